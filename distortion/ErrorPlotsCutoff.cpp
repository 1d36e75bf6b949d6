/*
 * Builds a small dialog that asks for a new cutoff number, with a prompt, a field, a hint and two
 * buttons. The constructor makes the widgets at fixed places, has languageChange fill in the
 * texts, and only then fits the layout to them. The number is not parsed here: the buttons just
 * end the dialog as accepted or rejected.
 */
#include "distortion/ErrorPlotsCutoff.h"

#include "ui/DialogFit.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ErrorPlotsCutoff::ErrorPlotsCutoff(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
    setObjectName(name != nullptr ? QString::fromUtf8(name) : QStringLiteral("ErrorPlotsCutoff"));
    setModal(modal);

    // The widgets are children of the dialog, so Qt deletes them along with it.
    curvatureTextLabel = new QLabel(this);
    curvatureTextLabel->setObjectName("curvatureTextLabel");
    curvatureTextLabel->setGeometry(QRect(10, 10, 52, 20));

    okButton = new QPushButton(this);
    okButton->setObjectName("okButton");
    okButton->setGeometry(QRect(60, 40, 82, 25));

    cancelButton = new QPushButton(this);
    cancelButton->setObjectName("cancelButton");
    cancelButton->setGeometry(QRect(150, 40, 82, 25));

    piTextLabel = new QLabel(this);
    piTextLabel->setObjectName("piTextLabel");
    piTextLabel->setGeometry(QRect(180, 10, 140, 20));

    curvatureLineEdit = new QLineEdit(this);
    curvatureLineEdit->setObjectName("curvatureLineEdit");
    curvatureLineEdit->setGeometry(QRect(80, 10, 90, 20));
    curvatureLineEdit->setFrame(true);  // the sunken line-edit panel
    curvatureLineEdit->setAlignment(Qt::AlignRight);

    // Must run before the fit below, which measures the texts; the labels and buttons are still
    // empty up to here.
    languageChange();
    // The texts take the room they need: the prompt, the field and the hint
    // move right as far as the texts before them ask, the buttons below.
    dialogfit::fitToTexts(*this, QSize(334, 71),
                          {{{curvatureTextLabel, curvatureLineEdit, piTextLabel}}, {{okButton, cancelButton}}});

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(curvatureLineEdit, okButton);
    setTabOrder(okButton, cancelButton);
    curvatureLineEdit->setFocus();  // the first in the tab order, not the OK button made first
}

// Each time the dialog is shown, the field gets the focus with its whole text selected, so typing
// replaces the old value at once.
void ErrorPlotsCutoff::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    curvatureLineEdit->setFocus();
    curvatureLineEdit->selectAll();
}

// Sets texts only, so it can be called again; the fit to the texts is made in the constructor and
// not repeated here.
void ErrorPlotsCutoff::languageChange() {
    setWindowTitle(QCoreApplication::translate("ErrorPlotsCutoff", "Change Cutoff for Error Visualization"));
    curvatureTextLabel->setText(QCoreApplication::translate("ErrorPlotsCutoff", "Enter new:"));
    okButton->setText(QCoreApplication::translate("ErrorPlotsCutoff", "OK"));
    cancelButton->setText(QCoreApplication::translate("ErrorPlotsCutoff", "Cancel"));
    piTextLabel->setText(QCoreApplication::translate("ErrorPlotsCutoff", "(should be greater then 1)"));
}
