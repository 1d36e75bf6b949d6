#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Image Size": the snapshot's resolution and width, at fixed positions.
class ImageResolutionDialog : public QDialog {
    Q_OBJECT

public:
    // Without a name the dialog names itself "ImageResolutionDialog".
    explicit ImageResolutionDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                   Qt::WindowFlags flags = {});

    QLabel* resTextLabel;
    QLabel* widthTextLabel;
    QLineEdit* widthLineEdit;
    QLineEdit* resolutionLineEdit;
    QLabel* dpiTextLabel;
    QLabel* inchtextlabel;
    QPushButton* okButton;
    QPushButton* cancelButton;

public slots:
    // Connected to nothing: OK accepts the dialog.
    virtual void okButton_clicked();

protected slots:
    // Caption and texts, through the translation.
    virtual void languageChange();
};
