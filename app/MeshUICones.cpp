// The document controller's cone file commands.

#include <string>

#include "ui/Dialogs.h"
#include "ui/LocalFile.h"
#include "app/MainWindow.h"
#include "app/MeshUI.h"
#include "select/MeshSelect.h"
#include "select/Cones.h"

namespace {

const QString kConeFilter = QStringLiteral("*.*");

}  // namespace

// Lists the selected vertices with their cone values. Asks for the name
// first; without a document there is nothing to write, which a box says.
void MeshUI::saveConeSing() {
    const QString name = dialogs().getSaveFileName(this, QString(), QString(), kConeFilter);
    if (name.isEmpty()) {
        return;
    }
    if (mesh == nullptr) {
        dialogs().warning(this, QStringLiteral("No mesh"), QStringLiteral("No mesh loaded."));
        return;
    }
    if (!saveConeFile(localFileName(name), *mesh)) {
        dialogs().warning(this, QStringLiteral("Save"), name + QStringLiteral("\nError saving file."));
    }
}

// Selects the listed vertices and sets their cone values, then shows the
// cone sum check on the console and in the status bar. A file that cannot be
// opened reads as an empty one and changes nothing, so has nothing to check.
void MeshUI::openConeSing() {
    const QString name = dialogs().getOpenFileName(this, QString(), QString(), kConeFilter);
    if (name.isEmpty()) {
        return;
    }
    if (mesh == nullptr) {
        dialogs().warning(this, QStringLiteral("No mesh"), QStringLiteral("No mesh loaded."));
        return;
    }
    if (loadConeFile(localFileName(name), *mesh)) {
        reportConeSum(*mesh);
    }
    repaintView();
}
