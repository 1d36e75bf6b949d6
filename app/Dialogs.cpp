/*
 * Sends each dialog request to an installed Dialogs object when there is one, otherwise to a
 * standard object that shows Qt's own modal boxes.
 */
#include "app/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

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

namespace {
// Null selects the standard object. dialogs() reads this at every call, so an installed object has
// to live until another one or null is set.
Dialogs* installed = nullptr;
}

Dialogs& dialogs() {
    static Dialogs standard;
    return installed != nullptr ? *installed : standard;
}

void setDialogs(Dialogs* d) { installed = d; }
