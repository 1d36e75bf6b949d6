// libFuzzer target for the face list (".fc") reader: only listed faces get
// the textured flag, nothing else changes; the file gives what the stream
// gives.

#include <vector>

#include "FuzzSupport.h"
#include "io/SideFiles.h"

namespace {

// Integers read with >>: the digits of one number are gathered in a string
// (up to the whole input, grown by doubling), the file through a 64 KiB
// block.
constexpr fuzz::MemoryBound kBound{4, 512 * fuzz::kKiB};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;
    const fuzz::Input input("facelist_fuzz", data, size, kBound);
    Mesh* mesh = &fuzz::gridMesh(0);
    Mesh* fromFile = &fuzz::gridMesh(1);
    for (Face* f : mesh->faces) f->textured = false;
    for (Face* f : fromFile->faces) f->textured = false;
    auto in = input.stream();
    const auto memory = input.read("reading from memory", [&] {
        readFaceList(in, mesh);
        return true;
    });
    const auto file = input.read("reading the file", [&] { return readFaceListFile(input.path(), fromFile); });
    input.expectSame(memory, file);
    fuzz::expectSameMarks("facelist_fuzz", *mesh, *fromFile);
    fuzz::checkUnchangedStructure("facelist_fuzz", *mesh);
    // Every textured face was listed: read the list again on its own.
    auto again = input.stream();
    std::vector<bool> listed(mesh->faces.size(), false);
    int index = 0;
    while (again >> index)
        if (index >= 0 && index < mesh->faceCount()) listed[static_cast<std::size_t>(index)] = true;
    for (const Face* f : mesh->faces)
        if (f->textured != listed[static_cast<std::size_t>(f->index)]) fuzz::violated("facelist_fuzz", "flag differs");
    // No document: nothing to mark, nothing to break.
    input.read("reading the file without a mesh", [&] { return readFaceListFile(input.path(), nullptr); });
    return 0;
}
