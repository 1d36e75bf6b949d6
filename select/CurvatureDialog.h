#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The "Cone singularity" dialog: the cone value of one vertex, typed as a
// factor of pi, with OK and Cancel. Laid out at fixed pixel positions; every
// text is set in languageChange().
class CurvatureDialog : public QDialog {
    Q_OBJECT

public:
    // Without a name the dialog is named "CurvatureDialog".
    explicit CurvatureDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                             Qt::WindowFlags flags = {});
    ~CurvatureDialog() override;
    CurvatureDialog(const CurvatureDialog&) = delete;
    CurvatureDialog& operator=(const CurvatureDialog&) = delete;

    QLabel* piTextLabel;
    QLineEdit* curvatureLineEdit;
    QLabel* curvatureTextLabel;
    QPushButton* okButton;
    QPushButton* cancelButton;

protected slots:
    // Sets the caption and the texts of the widgets through the translation
    // hook.
    virtual void languageChange();
};
