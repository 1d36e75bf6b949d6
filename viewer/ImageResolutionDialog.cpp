/*
 * Builds the small form for a snapshot's resolution and width, and leaves reading the fields to
 * its caller. The constructor creates the widgets, languageChange fills in their texts, and
 * fitToTexts then lays them out; OK and Cancel end the dialog with accept or reject.
 * ImageSize::runDialog sets validators and starting values, and reads the fields after an accept.
 */
#include "viewer/ImageResolutionDialog.h"

#include "ui/DialogFit.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtGlobal>

ImageResolutionDialog::ImageResolutionDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
    setObjectName(QString::fromLatin1(name != nullptr ? name : "ImageResolutionDialog"));
    setModal(modal);

    // This and the other widgets are children of the dialog, which deletes them with itself.
    resTextLabel = new QLabel(this);
    resTextLabel->setObjectName("resTextLabel");
    resTextLabel->setGeometry(10, 20, 60, 31);

    widthTextLabel = new QLabel(this);
    widthTextLabel->setObjectName("widthTextLabel");
    widthTextLabel->setGeometry(10, 70, 50, 31);

    widthLineEdit = new QLineEdit(this);
    widthLineEdit->setObjectName("widthLineEdit");
    widthLineEdit->setGeometry(70, 70, 80, 21);

    resolutionLineEdit = new QLineEdit(this);
    resolutionLineEdit->setObjectName("resolutionLineEdit");
    resolutionLineEdit->setGeometry(70, 20, 80, 21);

    dpiTextLabel = new QLabel(this);
    dpiTextLabel->setObjectName("dpiTextLabel");
    dpiTextLabel->setGeometry(160, 20, 30, 31);

    inchtextlabel = new QLabel(this);
    inchtextlabel->setObjectName("inchtextlabel");
    inchtextlabel->setGeometry(160, 70, 40, 31);

    okButton = new QPushButton(this);
    okButton->setObjectName("okButton");
    okButton->setGeometry(10, 120, 82, 25);

    cancelButton = new QPushButton(this);
    cancelButton->setObjectName("cancelButton");
    cancelButton->setGeometry(100, 120, 82, 25);

    // Must follow the creation of the widgets, whose pointers it uses, and precede the fitting,
    // which goes by the texts.
    languageChange();
    // The texts take the room they need; the two fields keep a common left
    // edge, and so do the two units.
    dialogfit::fitToTexts(*this, QSize(200, 167),
                          {{{resTextLabel, resolutionLineEdit, dpiTextLabel}, {widthTextLabel, widthLineEdit, inchtextlabel}},
                           {{okButton, cancelButton}}});

    // accept makes exec return Accepted, on which runDialog takes over the values; after reject it
    // leaves them unchanged.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ImageResolutionDialog::okButton_clicked() {
    qWarning("ImageResolutionDialog::okButton_clicked(): Not implemented yet");
}

void ImageResolutionDialog::languageChange() {
    // The context string must equal the one in the translation files, or the English text is shown
    // unchanged.
    auto translated = [](const char* text) { return QCoreApplication::translate("ImageResolutionDialog", text); };
    setWindowTitle(translated("Image Size"));
    resTextLabel->setText(translated("Resolution:"));
    widthTextLabel->setText(translated("Width:"));
    dpiTextLabel->setText(translated("dpi"));
    inchtextlabel->setText(translated("inches"));
    okButton->setText(translated("OK"));
    cancelButton->setText(translated("Cancel"));
}
