#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "app/BackgroundRelease.h"
#include "distortion/Legend.h"
#include "viewer/ViewContent.h"

class ErrorPlotsUI;
class FlattenUI;
class MainWindow;
class Mesh;
class MeshDrawing;
class MeshSelect;
class QAction;
class QMenu;
class TextureImage;

// Document controller: owns the File and View menus and the open mesh. It is
// never shown; it exists to own the menus, receive their commands and hold
// the document. It is what the view draws.
class MeshUI : public QWidget, public ViewContent {
    Q_OBJECT

public:
    MeshUI();
    ~MeshUI() override;
    MeshUI(const MeshUI&) = delete;
    MeshUI& operator=(const MeshUI&) = delete;

    // Restores GL state (texture, colour ramp) in a newly made GL context.
    void initGLState() override;

    // The View item with the fixed id 177 ("&Move texture"), 2 ("&Draw UV")
    // or 1 ("&Freeze camera"); null for any other id.
    QAction* viewItem(int id) const;

    // File > Open with `name` chosen: the reader or side input by ending,
    // the boxes, busy and ready. Also for files given on the command line
    // and dropped on the window. `withSeams`: an ".obj" file is opened with
    // the seams of its texture atlas (File > "Open with UV seams...").
    void openFile(const QString& name, bool withSeams = false);

    // Makes `next` (finalized) the document in place of the open one, as an
    // open does: the old mesh is freed on another thread, the selection,
    // the plots and the drawing's arrays are dropped and the generation
    // number changes. The camera stays (the surface is the same); it fits
    // the new texture coordinates when they are drawn.
    void replaceDocument(std::unique_ptr<Mesh> next);

    // Asks the view for a repaint. A modal dialog closing over the GL view
    // brings no paint of its own, so every command that changes what the
    // view shows calls this.
    void repaintView();

    // The legend of the distortion plot the view draws, while "Show &legend"
    // is on; nothing without a plot.
    std::optional<distortion::LegendContent> legend() override;

    // The selection tool's picking, for a press in the view.
    bool picking() const override;
    void pick(bool deselect, const Vector3& point) override;

    SceneFacts sceneFacts() const override;

    // File > "Open with UV &seams...": File > Open with the file's seams
    // kept (openFile with withSeams). Not a slot: the controller's slot table
    // is the classic one.
    void openSeamsDoc();

    // View > "Show &legend": the legend on or off, and a repaint. (Not a
    // slot: the controller's slot table is the classic one.)
    void toggleLegend();

    QMenu* fileMenu = nullptr;  // child of this object
    QMenu* viewMenu = nullptr;  // child of this object
    MainWindow* mainWindow = nullptr;
    std::unique_ptr<MeshSelect> meshSelect;   // set by MainWindow::createControllers
    std::unique_ptr<ErrorPlotsUI> errorPlots;  // set by MainWindow::createControllers
    std::unique_ptr<FlattenUI> flattenUI;      // set by MainWindow::createControllers
    std::unique_ptr<TextureImage> texture;
    std::unique_ptr<Mesh> mesh;  // the open document; null when none is open
    std::unique_ptr<MeshDrawing> drawing;  // the arrays drawMesh keeps between frames
    // Changes whenever the document is replaced or closed (never 0), so that
    // what refers to the elements of one document can tell it from the next.
    std::uint64_t documentGeneration = 1;
    int drawMode = 1;      // 1 wireframe, 2 flat shaded, 3 smooth shaded
    bool drawUV = false;   // draw vertices at their texture coordinates
    bool textureOn = false;
    bool showLegend = true;            // View > "Show &legend"
    QAction* legendItem = nullptr;     // that item, checkable

public slots:
    void closeDoc();
    void openDoc();
    void saveDoc();
    void saveUV();
    void drawMesh() override;
    void justMesh();
    void flatMesh();
    void smoothMesh();
    void changeUVDraw();
    void cameraReset();
    void freezeCamera();
    void setTextureDraw();
    void changeTextureImage();
    void moveTexturePlane();
    void resetTexturePlane();
    void changeImageSize();
    void saveCutEdges();
    void openCutEdges();
    void saveConeSing();
    void openConeSing();
    void loadTextureTransform();
    void saveTextureTransform();
    void loadCameraTransform();
    void saveCameraTransform();

private:
    // closeDoc's work; `giveMemoryBack` frees the document here and now and
    // hands the freed pages to the system, else it is freed on release_.
    void dropDocument(bool giveMemoryBack);
    void buildFileMenu();
    // File > Open and File > "Open with UV seams...": the file dialog, then openFile.
    void openDocument(bool withSeams);
    void buildViewMenu();
    void finishOpen();

    std::map<int, QAction*> viewItems_;  // the View items with fixed ids
    BackgroundRelease release_;          // frees replaced documents
};
