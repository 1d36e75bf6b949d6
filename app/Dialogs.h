#pragma once

#include <QString>

class QWidget;

// Every file dialog and warning box of the program goes through this seam, so
// that tests can answer them without a person at the screen. The default
// implementation shows the toolkit's own dialogs.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The chosen file name, or an empty string when the dialog was cancelled.
    virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter);

    // The file name to write to, or an empty string when the dialog was
    // cancelled.
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter);

    // A modal warning box with a single OK button.
    virtual void warning(QWidget* parent, const QString& title, const QString& text);
};

// The dialogs in use: the installed ones, or the default.
Dialogs& dialogs();

// Installs `d` (not owned) in place of the default; null restores the default.
void setDialogs(Dialogs* d);
