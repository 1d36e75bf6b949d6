#pragma once

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct HalfEdge;
class MainWindow;
class Mesh;
struct PathScratch;
class QAction;
class QMenu;
struct Vertex;
struct Vector3;

// The two vertices (by Vertex::index) at the ends of one edge of a path, the
// first nearer the path's start.
struct PathEdge {
    std::int32_t from = -1;
    std::int32_t to = -1;
    bool operator==(const PathEdge&) const = default;
};

// The selection tool behind the "&Tools/Selection" menu. The marks themselves
// are flags of the mesh elements; this object keeps the path ends and the
// latest path as element indices of the open document, together with that
// document's generation number (MeshUI::documentGeneration): when another
// document is open they are dropped before any command looks at them, so no
// command reaches an element of a document that is gone, also when
// forgetMesh was not called.
class MeshSelect : public QObject {
    Q_OBJECT

public:
    MeshSelect();
    ~MeshSelect() override;
    MeshSelect(const MeshSelect&) = delete;
    MeshSelect& operator=(const MeshSelect&) = delete;

    // Drops the path ends, the path and the search's scratch of the open
    // mesh; called before it is destroyed.
    void forgetMesh();

    // Makes vertices `start` and `end` (Vertex::index, -1 for none) of the
    // open document the path ends, as picks of them would.
    void setPathEnds(std::int32_t start, std::int32_t end);

    // A click at `point` on the drawn surface in selecting mode: marks the
    // element there, or unmarks it when `deselect` (Shift held).
    void pick(bool deselect, const Vector3& point);
    // The same, with `point` in texture-coordinate space (`atTexCoords`, a
    // view of the layout) or in model space, whatever the single view shows.
    void pick(bool deselect, const Vector3& point, bool atTexCoords);
    void editCone(Vertex& v);  // the cone dialog for `v`; applies the answer

    // The menu item with fixed id 1, 2, 3, 4 or 8; null for any other id.
    QAction* item(int id) const;

    QMenu* selectionMenu = nullptr;  // owned; parent widget is the main window
    MainWindow* mainWindow = nullptr;
    bool selecting = false;
    int selectionMode = 2;  // 2 vertex, 3 edge, 4 face: the ids of the mode items
    int boundaryOnly = 0;
    std::int32_t pathStart = -1;  // Vertex::index of the older end; -1 none
    std::int32_t pathEnd = -1;    // and of the newer one
    std::vector<PathEdge> lastPath;  // the latest path, from the end back to the start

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

public:
    // "Select vertex &number...": asks for a vertex index and picks that
    // vertex as a click on it alone would, Shift by a check box; for
    // vertices no click can reach. (Not a slot: the tool's slot table is
    // the classic one.)
    void selectVertexNumber();

private:
    // The open document, found afresh through the main window; null when
    // none is open. The ends and the path of another document are dropped.
    Mesh* currentMesh();
    // The generation number of the open document; 0 without a controller.
    std::uint64_t currentGeneration() const;
    // Asks the views to show the changed marks.
    void updateView() const;
    // The status bar's readout of what a pick reached; nothing when it
    // reached nothing.
    void showReadout(const std::string& text) const;

    std::map<int, QAction*> items_;  // the items with fixed ids
    std::unique_ptr<PathScratch> pathScratch_;  // kept between path searches on one document
    std::uint64_t generation_ = 0;  // the document pathStart, pathEnd and lastPath refer to
};

// The vertex with `index` in `mesh`; null for none (a path end of -1, or of
// another document).
Vertex* vertexAt(Mesh& mesh, std::int32_t index);

// The cone sum check of `mesh` after a cone edit (select/ConeCheck.h): one
// console line after the edit's own, and the same text in the status bar.
void reportConeSum(const Mesh& mesh);
