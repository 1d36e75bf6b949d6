// The document controller's picture command: the snapshot size.

#include "app/MeshUI.h"

// Not built yet (image size).
void MeshUI::changeImageSize() {}
