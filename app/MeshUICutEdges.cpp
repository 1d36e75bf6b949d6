// The document controller's cut-edge file commands.

#include <string>

#include "ui/Dialogs.h"
#include "ui/LocalFile.h"
#include "app/MainWindow.h"
#include "app/MeshUI.h"
#include "select/SelectionFiles.h"

namespace {

const QString kCutEdgeFilter = QStringLiteral("*.*");

// Both commands need a document once a name was chosen.
bool haveMesh(MeshUI* ui) {
    if (ui->mesh != nullptr) {
        return true;
    }
    dialogs().warning(ui, QStringLiteral("No mesh"), QStringLiteral("No mesh loaded."));
    return false;
}

}  // namespace

void MeshUI::saveCutEdges() {
    const QString name = dialogs().getSaveFileName(this, QString(), QString(), kCutEdgeFilter);
    if (name.isEmpty() || !haveMesh(this)) {
        return;
    }
    if (!saveCutEdgesFile(localFileName(name), *mesh)) {
        dialogs().warning(this, QStringLiteral("Save"), name + QStringLiteral("\nError saving file."));
    }
}

// Adds the listed half-edges to the selection. A file that cannot be opened
// reads as an empty one.
void MeshUI::openCutEdges() {
    const QString name = dialogs().getOpenFileName(this, QString(), QString(), kCutEdgeFilter);
    if (name.isEmpty() || !haveMesh(this)) {
        return;
    }
    loadCutEdgesFile(localFileName(name), *mesh);
    repaintView();
}
