#pragma once

#include <QString>

class QDialog;
class QWidget;

// Every file dialog, modal dialog and warning box of the program goes through
// this seam, so that tests can answer them without a person at the screen.
// The default implementation shows the toolkit's own dialogs.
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

    // Runs a dialog of the program (the cone, cut-off and image size
    // dialogs) modally; QDialog::Accepted or QDialog::Rejected.
    virtual int exec(QDialog& dialog);
};

// The dialogs in use: the installed ones, or the default.
Dialogs& dialogs();

// Installs `d` (not owned) in place of the current dialogs and returns them;
// null restores the default.
Dialogs* setDialogs(Dialogs* d);

// Installs dialogs for the lifetime of the object and restores the previous
// ones afterwards.
class ScopedDialogs {
public:
    explicit ScopedDialogs(Dialogs& d) : previous_(setDialogs(&d)) {}
    ~ScopedDialogs() { setDialogs(previous_); }
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

private:
    Dialogs* previous_;
};
