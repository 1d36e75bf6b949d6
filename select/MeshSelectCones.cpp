// The selection tool's cone commands.

#include "select/MeshSelect.h"

// Not built yet (cone singularities).
void MeshSelect::setAngles() {}
void MeshSelect::setZeroBoundaryCurvatures() {}
