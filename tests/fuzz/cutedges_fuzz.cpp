// libFuzzer target for the cut-edge file reader: it only ever selects
// half-edges that bound a face, and changes nothing else; the file gives
// what the stream gives.

#include "FuzzSupport.h"
#include "select/SelectionFiles.h"

namespace {

// Numbers read with >>: the digits of one number are gathered in a string
// (up to the whole input, grown by doubling), the file through a 64 KiB
// block.
constexpr fuzz::MemoryBound kBound{4, 512 * fuzz::kKiB};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;
    const fuzz::Input input("cutedges_fuzz", data, size, kBound);
    Mesh* mesh = &fuzz::gridMesh(0);
    Mesh* fromFile = &fuzz::gridMesh(1);
    auto in = input.stream();
    const auto memory = input.read("reading from memory", [&] {
        readCutEdges(in, *mesh);
        return true;
    });
    const auto file = input.read("reading the file", [&] { return loadCutEdgesFile(input.path(), *fromFile); });
    input.expectSame(memory, file);
    fuzz::expectSameMarks("cutedges_fuzz", *mesh, *fromFile);
    fuzz::checkUnchangedStructure("cutedges_fuzz", *mesh);
    for (const HalfEdge* h : mesh->halfEdges)
        if (h->selected && h->face == nullptr) fuzz::violated("cutedges_fuzz", "a boundary half selected");
    for (const Vertex* v : mesh->vertices)
        if (v->selected || v->isCone) fuzz::violated("cutedges_fuzz", "a vertex mark set");
    return 0;
}
