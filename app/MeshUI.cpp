#include "app/MeshUI.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "ui/Dialogs.h"
#include "ui/LocalFile.h"
#include "app/MainWindow.h"
#include "ui/MenuItems.h"
#include "app/ProgressDisplay.h"
#include "distortion/ErrorPlotsUI.h"
#include "flatten/FlattenUI.h"
#include "io/OpenFile.h"
#include "io/ReadResult.h"
#include "io/SideFiles.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "select/MeshSelect.h"
#include "viewer/GLViewer.h"
#include "viewer/MeshDrawing.h"
#include "viewer/TextureImage.h"

namespace {

// The allocator keeps freed memory for reuse instead of returning it: after a
// mesh of millions of faces, hundreds of megabytes would stay with the
// process while no document is open. Hand the free pages back.
void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

const QString kOpenTitle = QStringLiteral("Open");

}  // namespace

MeshUI::MeshUI() : QWidget(nullptr), mainWindow(MainWindow::instance()) {
    buildFileMenu();
    buildViewMenu();
    mainWindow->menuBar()->addMenu(fileMenu);
    mainWindow->menuBar()->addMenu(viewMenu);
    drawMode = 1;
    drawUV = false;
    textureOn = false;
    texture = std::make_unique<TextureImage>(mainWindow->glViewer);
    drawing = std::make_unique<MeshDrawing>();
}

MeshUI::~MeshUI() {
    if (meshSelect != nullptr) {
        meshSelect->forgetMesh();
    }
    mesh.reset();
    ++documentGeneration;
    flattenUI.reset();
    errorPlots.reset();
    meshSelect.reset();
    texture.reset();
    drawing.reset();
}

void MeshUI::buildFileMenu() {
    fileMenu = new QMenu(QStringLiteral("&File"), this);
    addMenuItem(fileMenu, "&Open", this, &MeshUI::openDoc, QKeySequence(Qt::CTRL | Qt::Key_O));
    addMenuItem(fileMenu, "Open with UV &seams...", this, &MeshUI::openSeamsDoc);
    addMenuItem(fileMenu, "&Save Mesh", this, &MeshUI::saveDoc, QKeySequence(Qt::CTRL | Qt::Key_S));
    // The parameterization writers (".obj", ".xml", ".spa", ".vt", ".fc")
    // get an item of their own, beside the mesh save.
    addMenuItem(fileMenu, "Save &Parameterization...", this, &MeshUI::saveUV);
    addMenuItem(fileMenu, "&Close", this, &MeshUI::closeDoc, QKeySequence(Qt::CTRL | Qt::Key_W));
    fileMenu->addSeparator();
    addMenuItem(fileMenu, "&Save Cut Edges", this, &MeshUI::saveCutEdges);
    addMenuItem(fileMenu, "&Open Cut Edges", this, &MeshUI::openCutEdges);
    addMenuItem(fileMenu, "&Save Cone Sing.", this, &MeshUI::saveConeSing);
    addMenuItem(fileMenu, "&Open Cone Sing.", this, &MeshUI::openConeSing);
    fileMenu->addSeparator();
    auto* exitItem = new QAction(QStringLiteral("&Exit"), fileMenu);
    exitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exitItem, &QAction::triggered, qApp, &QCoreApplication::quit);
    fileMenu->addAction(exitItem);  // last, as in every desktop program
}

void MeshUI::buildViewMenu() {
    viewMenu = new QMenu(QStringLiteral("&View"), this);
    addMenuItem(viewMenu, "&Mesh", this, &MeshUI::justMesh, QKeySequence(Qt::CTRL | Qt::Key_1));
    addMenuItem(viewMenu, "&Flat Shaded", this, &MeshUI::flatMesh, QKeySequence(Qt::CTRL | Qt::Key_2));
    addMenuItem(viewMenu, "&Smooth Shaded", this, &MeshUI::smoothMesh, QKeySequence(Qt::CTRL | Qt::Key_3));
    // Ctrl+T: free in every menu of the window.
    addMenuItem(viewMenu, "&Texture", this, &MeshUI::setTextureDraw, QKeySequence(Qt::CTRL | Qt::Key_T));
    viewMenu->addSeparator();
    QAction* move =
        addMenuItem(viewMenu, "&Move texture", this, &MeshUI::moveTexturePlane, QKeySequence(Qt::CTRL | Qt::Key_M));
    move->setCheckable(true);
    viewItems_[177] = move;
    addMenuItem(viewMenu, "&Reset texture", this, &MeshUI::resetTexturePlane);
    addMenuItem(viewMenu, "&Change Texture Image", this, &MeshUI::changeTextureImage);
    viewMenu->addSeparator();
    viewItems_[2] = addMenuItem(viewMenu, "&Draw UV", this, &MeshUI::changeUVDraw);
    viewMenu->addSeparator();
    addMenuItem(viewMenu, "&Camera reset", this, &MeshUI::cameraReset, QKeySequence(Qt::CTRL | Qt::Key_0));
    viewItems_[1] =
        addMenuItem(viewMenu, "&Freeze camera", this, &MeshUI::freezeCamera, QKeySequence(Qt::CTRL | Qt::Key_H));
    viewMenu->addSeparator();
    addMenuItem(viewMenu, "&Load Texture Transform", this, &MeshUI::loadTextureTransform);
    addMenuItem(viewMenu, "&Save Texture Transform", this, &MeshUI::saveTextureTransform);
    addMenuItem(viewMenu, "&Load Camera Transform", this, &MeshUI::loadCameraTransform);
    addMenuItem(viewMenu, "&Save Camera Transform", this, &MeshUI::saveCameraTransform);
    viewMenu->addSeparator();
    addMenuItem(viewMenu, "&Change image size", this, &MeshUI::changeImageSize);
    // The colour legend of the distortion plots, on until switched off.
    viewMenu->addSeparator();
    legendItem = addMenuItem(viewMenu, "Show &legend", this, &MeshUI::toggleLegend);
    legendItem->setCheckable(true);
    legendItem->setChecked(true);
}

QAction* MeshUI::viewItem(int id) const {
    const auto it = viewItems_.find(id);
    return it != viewItems_.end() ? it->second : nullptr;
}

// ---- documents ----

void MeshUI::closeDoc() { dropDocument(true); }

void MeshUI::dropDocument(bool giveMemoryBack) {
    const bool hadMesh = mesh != nullptr;
    if (hadMesh && meshSelect != nullptr) {
        // The selection tool must not keep pointers into the mesh it outlives.
        meshSelect->forgetMesh();
    }
    if (errorPlots != nullptr) {
        errorPlots->reset();
    }
    if (flattenUI != nullptr) {
        flattenUI->documentReplaced();
    }
    if (hadMesh) {
        ++documentGeneration;
    }
    if (giveMemoryBack) {
        release_.wait();
        mesh.reset();
        drawing->forget();
        if (hadMesh) {
            releaseFreedMemory();
        }
        repaintView();
    } else {
        // Replaced by a mesh about to be read: it is freed on another thread
        // while the read goes on, and the view is asked for a paint once
        // the read is done (one meanwhile would show no mesh).
        release_.release({std::shared_ptr<Mesh>(std::move(mesh)), drawing->takeArrays()});
    }
}

void MeshUI::replaceDocument(std::unique_ptr<Mesh> next) {
    dropDocument(false);
    mesh = std::move(next);
    ++documentGeneration;
    drawing->forget();
    if (drawUV && mesh != nullptr) {
        GLViewer* view = mainWindow->glViewer;
        view->camera.fitToMesh(*mesh, true);
        view->updateProjection();
    }
    repaintView();
}

void MeshUI::repaintView() { mainWindow->repaintView(); }

bool MeshUI::picking() const { return meshSelect != nullptr && meshSelect->selecting; }

void MeshUI::pick(bool deselect, const Vector3& point) {
    if (meshSelect != nullptr) {
        meshSelect->pick(deselect, point);
    }
}

SceneFacts MeshUI::sceneFacts() const {
    SceneFacts facts;
    facts.mesh = mesh.get();
    facts.drawMode = drawMode;
    facts.plot = mesh != nullptr && errorPlots != nullptr && errorPlots->plotMode != 0;
    facts.drawing = drawing.get();
    return facts;
}

void MeshUI::openDoc() { openDocument(false); }

void MeshUI::openSeamsDoc() { openDocument(true); }

void MeshUI::openDocument(bool withSeams) {
    // The view keeps its frame from before the dialog until the open is
    // done: the window may ask for a paint as the dialog closes (it becomes
    // the active window again), and drawing the document about to be
    // replaced would keep the user waiting for nothing. The open asks for
    // one paint at its end; after a cancelled dialog a paint put off is
    // made then.
    const GLViewer::PaintHold hold(*mainWindow->glViewer);
    const QString name = dialogs().getOpenFileName(this, QString(), QString(),
                                                   QStringLiteral("Wavefront OBJ (*.obj);;All Files (*.*)"));
    if (name.isEmpty()) {
        return;
    }
    openFile(name, withSeams);
}

void MeshUI::openFile(const QString& name, bool withSeams) {
    // No paint of the view until the open is done (the progress display
    // lets the window paint): it would show the old document, or none.
    const GLViewer::PaintHold hold(*mainWindow->glViewer);
    console::out("\nMesh " + console::printable(name.toStdString()));
    mainWindow->setBusy("Opening " + name);
    const ProgressDisplay progress(mainWindow, ProgressDisplay::kFileBytes);

    ReadResult result = kReadFailed;
    const OpenKind kind = openKind(name.toStdString());
    // The corners the mesh is built from, kept for the first frame's arrays.
    std::vector<int> faceCorners;
    if (kind == OpenKind::Mesh) {
        // The new mesh is about to take the memory the old one frees, so it
        // is not handed back to the system.
        dropDocument(false);
        // The mesh becomes the document once it is read: the view may paint
        // while a large file is read, and must not see a mesh half built.
        auto read = std::make_unique<Mesh>();
        ObjReadOptions options;
        options.faceCorners = &faceCorners;
        result = withSeams ? readMeshFileWithSeams(localFileName(name), read, options)
                           : readMeshFile(localFileName(name), *read, options);
        mesh = std::move(read);
        ++documentGeneration;
    }
    if (kind == OpenKind::FaceList && readFaceListFile(localFileName(name), mesh.get())) {
        result = kReadSuccess;
    }
    if (kind == OpenKind::TexCoords && mesh != nullptr && readTexCoordListFile(localFileName(name), *mesh)) {
        result = kReadSuccess;
    }

    if (const char* failure = openFailureText(kind, result)) {
        if (kind == OpenKind::Mesh) {
            // A failed read leaves an unfinished mesh; it never becomes the document.
            mesh.reset();
            ++documentGeneration;
        }
        const QString text = QString::fromLatin1(failure);
        const bool namesTheFile = kind != OpenKind::TexCoords && result == kReadFailed;
        dialogs().warning(this, kOpenTitle, namesTheFile ? name + QStringLiteral("\n") + text : text);
    } else {
        finishOpen();
        if (kind == OpenKind::Mesh && !faceCorners.empty()) drawing->adoptFaceCorners(*mesh, std::move(faceCorners));
    }
    mainWindow->setReady();
    repaintView();
}

void MeshUI::finishOpen() {
    drawing->forget();  // a new document, or new texture coordinates
    drawUV = false;
    viewItem(2)->setText(QStringLiteral("&Draw UV"));
    if (mesh != nullptr) {
        GLViewer* view = mainWindow->glViewer;
        view->camera.fitToMesh(*mesh, false);
        view->updateProjection();
    }
}

// ---- view and mode ----

void MeshUI::justMesh() {
    drawMode = 1;
    repaintView();
}

void MeshUI::flatMesh() {
    drawMode = 2;
    repaintView();
}

void MeshUI::smoothMesh() {
    drawMode = 3;
    repaintView();
}

void MeshUI::changeUVDraw() {
    drawUV = !drawUV;
    viewItem(2)->setText(drawUV ? QStringLiteral("&Draw Mesh 3D") : QStringLiteral("&Draw UV"));
    if (mesh != nullptr) {
        GLViewer* view = mainWindow->glViewer;
        view->camera.fitToMesh(*mesh, drawUV);
        view->updateProjection();
    }
    repaintView();
}

void MeshUI::cameraReset() {
    mainWindow->glViewer->camera.resetToHome();
    repaintView();
}

void MeshUI::freezeCamera() {
    Camera& camera = mainWindow->glViewer->camera;
    camera.movable = !camera.movable;
    viewItem(1)->setText(camera.movable ? QStringLiteral("&Freeze camera") : QStringLiteral("&Unfreeze camera"));
}

void MeshUI::moveTexturePlane() {
    Camera& camera = mainWindow->glViewer->camera;
    camera.moveTexture = !camera.moveTexture;
    viewItem(177)->setChecked(camera.moveTexture);
}

void MeshUI::resetTexturePlane() {
    mainWindow->glViewer->camera.resetTexturePlane();
    repaintView();
}

