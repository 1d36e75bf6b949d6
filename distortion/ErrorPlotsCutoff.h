#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The small dialog of "&Change cut off": one line edit for the value that
// maps to the end of the colour scale, OK and Cancel.
class ErrorPlotsCutoff : public QDialog {
    Q_OBJECT

public:
    explicit ErrorPlotsCutoff(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                              Qt::WindowFlags flags = {});
    ~ErrorPlotsCutoff() override = default;
    ErrorPlotsCutoff(const ErrorPlotsCutoff&) = delete;
    ErrorPlotsCutoff& operator=(const ErrorPlotsCutoff&) = delete;

    QLabel* curvatureTextLabel = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QLabel* piTextLabel = nullptr;
    QLineEdit* curvatureLineEdit = nullptr;

protected:
    // What is typed replaces the value shown: the field starts with the
    // keyboard focus and its text selected.
    void showEvent(QShowEvent* event) override;

protected slots:
    // Sets the caption and the texts in the current language.
    virtual void languageChange();
};
