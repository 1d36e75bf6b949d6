/*
 * Forwards the virtual calls to Qt's own modal dialogs, and keeps one program-wide pointer that
 * decides which object dialogs() hands out.
 */
#include "ui/Dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <utility>

QString Dialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString Dialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

void Dialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

int Dialogs::exec(QDialog& dialog) { return dialog.exec(); }

namespace {
Dialogs* installed = nullptr;
}

Dialogs& dialogs() {
    static Dialogs standard;
    // Chosen anew on each call: a reference kept across setDialogs still names the earlier object.
    return installed != nullptr ? *installed : standard;
}

// Returns null if the default was in use; passing that back restores it, so nested replacements
// must be undone in reverse order.
Dialogs* setDialogs(Dialogs* d) { return std::exchange(installed, d); }
