// libFuzzer target for the face list (".fc") reader: only listed faces get
// the textured flag, nothing else changes.

#include "FuzzSupport.h"
#include "io/SideFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;
    Mesh* mesh = &fuzz::gridMesh();
    for (Face* f : mesh->faces) f->textured = false;
    auto in = fuzz::inputStream(data, size);
    readFaceList(in, mesh);
    fuzz::checkUnchangedStructure("facelist_fuzz", *mesh);
    // Every textured face was listed: read the list again on its own.
    auto again = fuzz::inputStream(data, size);
    std::vector<bool> listed(mesh->faces.size(), false);
    int index = 0;
    while (again >> index)
        if (index >= 0 && index < mesh->faceCount()) listed[static_cast<std::size_t>(index)] = true;
    for (const Face* f : mesh->faces)
        if (f->textured != listed[static_cast<std::size_t>(f->index)]) fuzz::violated("facelist_fuzz", "flag differs");
    auto none = fuzz::inputStream(data, size);
    readFaceList(none, nullptr);  // no document: nothing to mark, nothing to break
    return 0;
}
