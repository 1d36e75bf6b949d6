// The document controller's cut-edge file commands.

#include "app/MeshUI.h"

// Not built yet (cut-edge files).
void MeshUI::saveCutEdges() {}
void MeshUI::openCutEdges() {}
