// libFuzzer target for the selection file reader: marks vertices and
// half-edges of the mesh, cone values stay finite, the structure stays; the
// file (which replaces the selection) gives what the stream gives on a mesh
// without marks.

#include <cmath>

#include "FuzzSupport.h"
#include "select/SelectionFiles.h"

namespace {

// Numbers read with >>: the characters of one number are gathered in a
// string (up to the whole input, grown by doubling), the file through a
// 64 KiB block.
constexpr fuzz::MemoryBound kBound{4, 512 * fuzz::kKiB};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;
    const fuzz::Input input("selection_fuzz", data, size, kBound);
    Mesh* mesh = &fuzz::gridMesh(0);
    Mesh* fromFile = &fuzz::gridMesh(1);
    auto in = input.stream();
    const auto memory = input.read("reading from memory", [&] {
        readSelection(in, *mesh);
        return true;
    });
    const auto file = input.read("reading the file", [&] { return loadSelectionFile(input.path(), *fromFile); });
    input.expectSame(memory, file);
    fuzz::expectSameMarks("selection_fuzz", *mesh, *fromFile);
    fuzz::checkUnchangedStructure("selection_fuzz", *mesh);
    for (const Vertex* v : mesh->vertices) {
        if (!std::isfinite(v->coneValue)) fuzz::violated("selection_fuzz", "a cone value is not finite");
        if (v->isCone && !v->selected) fuzz::violated("selection_fuzz", "a cone set on an unselected vertex");
    }
    return 0;
}
