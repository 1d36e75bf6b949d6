// The document controller's cone file commands.

#include "app/MeshUI.h"

// Not built yet (cone files).
void MeshUI::saveConeSing() {}
void MeshUI::openConeSing() {}
