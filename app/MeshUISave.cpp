// The document controller's save commands.

#include "app/MeshUI.h"

// Not built yet (save commands).
void MeshUI::saveDoc() {}
void MeshUI::saveUV() {}
