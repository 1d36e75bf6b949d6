// The document controller's save commands: File > Save Mesh and the
// parameterization save, which has no menu item.

#include <QString>
#include <string>

#include "ui/Dialogs.h"
#include "ui/LocalFile.h"
#include "app/MainWindow.h"
#include "app/MeshUI.h"
#include "app/ProgressDisplay.h"
#include "export/EpsCapture.h"
#include "viewer/GLViewer.h"
#include "io/MeshWriters.h"
#include "io/ReadResult.h"

namespace {

const QString kSaveTitle = QStringLiteral("Save");

}  // namespace

// Picks the writer by the name's ending; each ending is tested on its own.
// Every writer reports a file it could not write whole, and the file that
// was there before then stays as it was.
void MeshUI::saveDoc() {
    const QString name = dialogs().getSaveFileName(this, QString(), QString(),
                                                   QStringLiteral("Wavefront OBJ (*.obj);;All Files (*.*)"));
    if (name.isEmpty()) {
        return;
    }
    mainWindow->setBusy("Saving " + name);
    const ProgressDisplay progress(mainWindow, ProgressDisplay::kElements);
    const std::string path = localFileName(name);
    bool failed = true;
    if (name.endsWith(QStringLiteral(".eps"))) {
        // Wireframe views are drawn as hidden-line pictures of the mesh, the
        // shaded views as OpenGL returns them in feedback mode.
        GLViewer& view = mainWindow->pictureView();
        failed = !(drawMode == 1 ? writeProjectedEps(view, path.c_str(), mesh.get(), mainWindow->pictureAtTexCoords())
                                 : writeFeedbackEps(view, path.c_str()));
    }
    if (name.endsWith(QStringLiteral(".obj")) && writeObj(path, mesh.get()) == kReadSuccess) {
        failed = false;
    }
    if (name.endsWith(QStringLiteral(".png"))) {
        failed = !mainWindow->glViewer->imageSize.saveImage(mainWindow->pictureView(), path.c_str());
    }
    if (name.endsWith(QStringLiteral(".n"))) {
        failed = writeNormals(path, mesh.get()) != kReadSuccess;
    }
    mainWindow->setReady();
    if (failed) {
        dialogs().warning(this, kSaveTitle, name + QStringLiteral("\nError saving file."));
    }
}

void MeshUI::saveUV() {
    const QString name =
        dialogs().getSaveFileName(this, QString(), QString(), QStringLiteral("Pelmix xml (*.xml);;All Files (*.*)"));
    if (name.isEmpty()) {
        return;
    }
    mainWindow->setBusy("Saving " + name);
    const ProgressDisplay progress(mainWindow, ProgressDisplay::kElements);
    const std::string path = localFileName(name);
    ReadResult result = kReadFailed;
    if (name.endsWith(QStringLiteral(".obj"))) {
        result = writeObj(path, mesh.get());
    }
    if (name.endsWith(QStringLiteral(".xml"))) {
        result = writeXml(path, mesh.get());
    }
    if (name.endsWith(QStringLiteral(".spa"))) {
        result = writeSphericalXml(path, mesh.get());  // writes name + ".xml"
    }
    if (name.endsWith(QStringLiteral(".vt"))) {
        result = writeTexCoords(path, mesh.get());
    }
    if (name.endsWith(QStringLiteral(".fc"))) {
        result = writeFaceList(path, mesh.get());
    }
    mainWindow->setReady();
    if (result != kReadSuccess) {
        dialogs().warning(this, kSaveTitle, name + QStringLiteral("\nError saving UV file."));
    }
}
