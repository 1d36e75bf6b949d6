#include "select/CurvatureDialog.h"

#include "ui/DialogFit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QSize>

namespace {

// A text of this dialog through the application's translation hook, or as
// Latin-1 when there is no application object.
QString translated(const char* text) {
    if (QCoreApplication::instance() == nullptr) {
        return QString::fromLatin1(text);
    }
    return QApplication::translate("CurvatureDialog", text);
}

}  // namespace

CurvatureDialog::CurvatureDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
    setObjectName(QString::fromLatin1(name != nullptr ? name : "CurvatureDialog"));
    setModal(modal);

    piTextLabel = new QLabel(this);
    piTextLabel->setObjectName(QStringLiteral("piTextLabel"));
    piTextLabel->setGeometry(QRect(160, 10, 20, 20));
    piTextLabel->setTextFormat(Qt::RichText);

    curvatureLineEdit = new QLineEdit(this);
    curvatureLineEdit->setObjectName(QStringLiteral("curvatureLineEdit"));
    curvatureLineEdit->setGeometry(QRect(80, 10, 70, 20));
    // A sunken line-edit panel: the framed look of QLineEdit.
    curvatureLineEdit->setFrame(true);
    curvatureLineEdit->setAlignment(Qt::AlignRight);

    curvatureTextLabel = new QLabel(this);
    curvatureTextLabel->setObjectName(QStringLiteral("curvatureTextLabel"));
    curvatureTextLabel->setGeometry(QRect(10, 10, 52, 20));

    okButton = new QPushButton(this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(QRect(20, 40, 82, 25));

    cancelButton = new QPushButton(this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(QRect(110, 40, 82, 25));

    languageChange();
    // The texts take the room they need; what follows them moves on.
    dialogfit::fitToTexts(*this, QSize(201, 71),
                          {{{curvatureTextLabel, curvatureLineEdit, piTextLabel}}, {{okButton, cancelButton}}});

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(curvatureLineEdit, okButton);
    setTabOrder(okButton, cancelButton);
}

// The widgets are children of the dialog and go with it.
CurvatureDialog::~CurvatureDialog() = default;

void CurvatureDialog::languageChange() {
    setWindowTitle(translated("Cone singularity"));
    piTextLabel->setText(translated("* <font face=\"Symbol\">p</font>"));
    curvatureTextLabel->setText(translated("Curvature:"));
    okButton->setText(translated("OK"));
    cancelButton->setText(translated("Cancel"));
}
