#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Select vertex number": asks for the index of the vertex to pick, and
// whether to unmark it instead (what Shift does to a click).
class VertexNumberDialog : public QDialog {
    Q_OBJECT

public:
    // For a mesh of `vertexCount` vertices: the label names the range.
    VertexNumberDialog(QWidget* parent, int vertexCount);

    QLabel* numberLabel = nullptr;
    QLineEdit* numberLineEdit = nullptr;
    QCheckBox* deselectCheckBox = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
