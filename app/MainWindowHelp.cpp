// The main window's Help menu: the mouse and the keys, and what the program
// is.

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

#include "app/MainWindow.h"
#include "ui/Dialogs.h"
#include "ui/MenuItems.h"

namespace {

// A menu text as shown: the mnemonic marks taken out ("&&" is a real "&").
QString shownText(QString text) {
    // The order matters. A doubled "&&" is parked as the character 0x01 so that removing the
    // single marks can't eat it: "Cut && &Paste" becomes "Cut \x01 &Paste", then "Cut \x01 Paste",
    // then "Cut & Paste".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// One line per item with an accelerator, "Menu > Item" and its keys, for
// `menu` and the menus in it, in their order.
void listKeys(const QMenu* menu, const QString& path, QStringList& lines) {
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            continue;
        }
        const QString name = path + QStringLiteral(" > ") + shownText(a->text());
        // An item that opens a menu gets no line of its own. Its name becomes the path for the
        // items inside, which are appended to the same list before the walk goes on.
        if (a->menu() != nullptr) {
            listKeys(a->menu(), name, lines);
            continue;
        }
        // An item without keys adds nothing, and one with two key sequences adds two lines.
        for (const QKeySequence& key : a->shortcuts()) {
            if (!key.isEmpty()) {
                // The width -14 pads the keys on the right, so "Ctrl+O" gets 8 spaces and the
                // names line up. Longer keys are not cut; they push the name to the right.
                lines << QStringLiteral("  %1  %2").arg(key.toString(QKeySequence::NativeText), -14).arg(name);
            }
        }
    }
}

// Written by hand, unlike the key list, so it must be changed along with the mouse handling and
// the menu texts it quotes. It is read as Latin-1: a UTF-8 character outside ASCII would show as
// several wrong ones.
const char* const kMouseText =
    "Mouse in the 3-D view\n"
    "  Left drag       pan\n"
    "  Right drag      turn\n"
    "  Middle drag     zoom (drag down: nearer)\n"
    "  With View > Move texture on, the drags move the texture plane instead.\n"
    "\n"
    "Mouse in the layout view (View > Side by side)\n"
    "  Left drag       pan\n"
    "  Right drag      pan (the layout never turns)\n"
    "  Middle drag     zoom (drag down: nearer)\n"
    "\n"
    "Picking (Tools/Selection > Select on; in either view)\n"
    "  Left press          marks the vertex or the edges under the cursor\n"
    "                      (in the layout view: at texture coordinates)\n"
    "  Shift + left press  unmarks them\n"
    "  V, E, F             pick vertices, edges, faces\n"
    "  Tools/Selection > Select vertex number...  picks a vertex by its index\n"
    "                      (a check box does what Shift does)\n"
    "  After a pick the status bar shows what was picked.\n"
    "\n"
    "Pictures (File > Save Mesh as .png or .eps) draw the view with the\n"
    "keyboard focus: click a view to give it the focus.\n";

}  // namespace

// The menu goes after those already on the bar, so the call order sets its place. Its parent is
// the window because addMenu takes no ownership.
void MainWindow::buildHelpMenu() {
    helpMenu = new QMenu(QStringLiteral("&Help"), this);
    addMenuItem(helpMenu, "&Mouse and keys", this, &MainWindow::showMouseAndKeys);
    addMenuItem(helpMenu, "&About", this, &MainWindow::showAbout);
    menuBar()->addMenu(helpMenu);
}

// Reads the live menu bar, so a new shortcut in any menu is listed without a change here. "&Open"
// in "&File" gives "Ctrl+O", padding, then "File > Open".
QString MainWindow::mouseAndKeysText() {
    QStringList lines;
    for (const QAction* a : menuBar()->actions()) {
        if (a->menu() != nullptr) {
            listKeys(a->menu(), shownText(a->text()), lines);
        }
    }
    return QString::fromLatin1(kMouseText) + QStringLiteral("\nKeys of the menus\n") + lines.join(QLatin1Char('\n')) +
           QStringLiteral("\n");
}

void MainWindow::showMouseAndKeys() {
    // Built on the first call and then kept: closing only hides it, as it is not set to delete
    // itself on close, so the pointer stays good until the main window destroys its children.
    if (keysWindow_ == nullptr) {
        keysWindow_ = new QDialog(this, Qt::Window);
        keysWindow_->setObjectName(QStringLiteral("mouseAndKeys"));
        keysWindow_->setWindowTitle(QStringLiteral("Mouse and keys"));
        auto* text = new QPlainTextEdit(keysWindow_);
        text->setObjectName(QStringLiteral("keysText"));
        text->setReadOnly(true);
        // Wrapping would break the columns, which are made of spaces; the fixed-width font below
        // is needed for the same reason.
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont fixed(QStringLiteral("Monospace"));
        fixed.setStyleHint(QFont::TypeWriter);
        text->setFont(fixed);
        auto* close = new QPushButton(QStringLiteral("&Close"), keysWindow_);
        connect(close, &QPushButton::clicked, keysWindow_, &QDialog::close);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(close);
        auto* layout = new QVBoxLayout(keysWindow_);
        layout->addWidget(text);
        layout->addLayout(buttons);
        keysWindow_->resize(620, 560);
    }
    // Made anew each time: items change their texts.
    keysWindow_->findChild<QPlainTextEdit*>(QStringLiteral("keysText"))->setPlainText(mouseAndKeysText());
    // For a window already open, show() changes nothing; the next two calls bring it to the front.
    keysWindow_->show();
    keysWindow_->raise();
    keysWindow_->activateWindow();
}

QString MainWindow::aboutText() {
    // %2 is the Qt version compiled against and %3 the one loaded at run time; they can differ
    // with a shared Qt.
    return QStringLiteral(
               "Vedu v Ududov\n"
               "Version %1\n"
               "\n"
               "A viewer for triangle meshes and their planar parameterizations.\n"
               "\n"
               "Copyright (c) 2026 The Vedu developers\n"
               "Licence: MIT (see LICENSE). There is NO WARRANTY.\n"
               "\n"
               "Made with Qt %2 (running on Qt %3), OpenGL and GLU, Eigen and zlib;\n"
               "tested with GoogleTest and Google Benchmark.")
        .arg(QStringLiteral(VEDU_VERSION), QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()));
}

void MainWindow::showAbout() {
    // CustomizeWindowHint drops the default title bar buttons, leaving just the hints listed. The
    // dialog lives on the stack, so it must be finished before this function returns.
    QDialog about(this, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    about.setObjectName(QStringLiteral("about"));
    about.setWindowTitle(QStringLiteral("About Vedu"));
    auto* text = new QLabel(aboutText(), &about);
    text->setObjectName(QStringLiteral("aboutText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* ok = new QPushButton(QStringLiteral("&OK"), &about);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
    auto* layout = new QVBoxLayout(&about);
    layout->addWidget(text);
    layout->addWidget(ok, 0, Qt::AlignRight);
    dialogs().exec(about);
}
