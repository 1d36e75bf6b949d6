#pragma once

#include <QObject>
#include <string>

#include "flatten/Flatten.h"

class MainWindow;
class MeshUI;
class QAction;
class QMenu;

// The "&Parameterization" menu: flattens the open document along its cut
// (flatten/Flatten.h) and makes the cut mesh with its new map the document,
// then shows the map's distortion as "&Compute distorion" would. The
// flattening keeps the cut and its factorization, so "Flatten &again" after
// a cone edit only solves; that item is enabled from a successful Flatten
// until the document is replaced or closed.
class FlattenUI : public QObject {
    Q_OBJECT

public:
    FlattenUI();
    ~FlattenUI() override;
    FlattenUI(const FlattenUI&) = delete;
    FlattenUI& operator=(const FlattenUI&) = delete;

    // The document controller calls this whenever the document is replaced
    // or closed: what was kept for flattening again belongs to a mesh that
    // is gone, so it is dropped and "Flatten &again" disabled. (The Flatten
    // command's own replacement keeps it.)
    void documentReplaced();

    MainWindow* mainWindow = nullptr;
    QMenu* menu = nullptr;            // owned; parent widget is the main window
    QAction* flattenItem = nullptr;   // "&Flatten", Ctrl+F
    QAction* againItem = nullptr;     // "Flatten &again", Ctrl+Shift+F

public slots:
    void flatten();
    void flattenAgain();

private:
    // The document controller, found through the main window; null when none.
    MeshUI* meshUI() const;
    // The "No mesh" box; true when it was shown.
    bool noMesh(const MeshUI* ui);
    // Shows the distortion the flattening measured and the closing line.
    void report(MeshUI& ui, flatten::Result& result, bool again);

    flatten::Flattener flattener_;
    bool adopting_ = false;  // the document is being replaced by the flattened mesh
};

// The console line that closes a flattening: its time, the cone count and
// the count of flipped triangles, e.g.
// "Flattened in 1.23 s with 4 cones; 0 flipped triangles." ("Flattened
// again in ..." after Flatten again).
std::string flattenedLine(double seconds, int cones, int flipped, bool again);
