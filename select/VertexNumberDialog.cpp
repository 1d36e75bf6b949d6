/*
 * Builds a modal form with a number field, a deselect box and OK and Cancel buttons, all owned by
 * the dialog through Qt's parent links. Nothing here acts on the input: the buttons only end the
 * dialog.
 */
#include "select/VertexNumberDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// With CustomizeWindowHint the default decorations are off, so the title bar and system menu must
// be asked for by name.
VertexNumberDialog::VertexNumberDialog(QWidget* parent, int vertexCount)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint) {
    setObjectName(QStringLiteral("VertexNumberDialog"));
    setWindowTitle(tr("Select vertex number"));
    setModal(true);

    // Indices count from 0, so a mesh of 8 vertices shows "0 to 7".
    numberLabel = new QLabel(tr("Vertex number (0 to %1):").arg(vertexCount - 1), this);
    numberLineEdit = new QLineEdit(this);
    numberLineEdit->setObjectName(QStringLiteral("numberLineEdit"));
    // Only steers typing; the text is checked on its own when accepted.
    numberLineEdit->setValidator(new QIntValidator(0, vertexCount > 0 ? vertexCount - 1 : 0, numberLineEdit));
    numberLabel->setBuddy(numberLineEdit);
    deselectCheckBox = new QCheckBox(tr("&Deselect (as a click with Shift)"), this);
    deselectCheckBox->setObjectName(QStringLiteral("deselectCheckBox"));
    okButton = new QPushButton(tr("&OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    cancelButton = new QPushButton(tr("&Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));

    // Made without a parent; addLayout below hands it to the outer layout.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(numberLabel);
    layout->addWidget(numberLineEdit);
    layout->addWidget(deselectCheckBox);
    layout->addLayout(buttons);

    // Both slots hide the dialog and set its result code; the widgets live on, so their values
    // stay readable until it is destroyed.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}
