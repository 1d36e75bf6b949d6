#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <vector>

struct HalfEdge;
class MainWindow;
class Mesh;
struct PathScratch;
class QAction;
class QMenu;
struct Vertex;
struct Vector3;

// The selection tool behind the "&Tools/Selection" menu. The marks themselves
// are flags of the mesh elements; this object keeps the path ends and the
// latest path, which point into the open mesh.
class MeshSelect : public QObject {
    Q_OBJECT

public:
    MeshSelect();
    ~MeshSelect() override;
    MeshSelect(const MeshSelect&) = delete;
    MeshSelect& operator=(const MeshSelect&) = delete;

    // Drops every pointer into the open mesh; called before it is destroyed.
    void forgetMesh();

    // A click at `point` on the drawn surface in selecting mode: marks the
    // element there, or unmarks it when `deselect` (Shift held).
    void pick(bool deselect, const Vector3& point);
    void editCone(Vertex& v);  // the cone dialog for `v`; applies the answer

    // The menu item with fixed id 1, 2, 3, 4 or 8; null for any other id.
    QAction* item(int id) const;

    QMenu* selectionMenu = nullptr;  // owned; parent widget is the main window
    MainWindow* mainWindow = nullptr;
    bool selecting = false;
    int selectionMode = 2;  // 2 vertex, 3 edge, 4 face: the ids of the mode items
    int boundaryOnly = 0;
    Vertex* pathStart = nullptr;
    Vertex* pathEnd = nullptr;
    std::vector<HalfEdge*> lastPath;

public slots:
    void pressSelect();
    void selectVert();
    void selectFace();
    void selectEdge();
    void pressBoundary();
    void deselectAll();
    void selectShortestPath();
    void undoLastPath();
    void saveSelection();
    void loadSelection();
    void setAngles();
    void setZeroBoundaryCurvatures();

private:
    // The open document, found afresh through the main window; null when
    // none is open.
    Mesh* currentMesh() const;
    // Asks the view to show the changed marks.
    void updateView() const;

    std::map<int, QAction*> items_;  // the items with fixed ids
    std::unique_ptr<PathScratch> pathScratch_;  // kept between path searches on one mesh
};

// The cone sum check of `mesh` after a cone edit (select/ConeCheck.h): one
// console line after the edit's own, and the same text in the status bar.
void reportConeSum(const Mesh& mesh);
