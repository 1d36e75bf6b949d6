// libFuzzer target for the cut-edge file reader: it only ever selects
// half-edges that bound a face, and changes nothing else.

#include "FuzzSupport.h"
#include "select/SelectionFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;
    Mesh* mesh = &fuzz::gridMesh();
    auto in = fuzz::inputStream(data, size);
    {
        console::ScopedSink quiet([](console::Stream, std::string_view) {});
        readCutEdges(in, *mesh);
    }
    fuzz::checkUnchangedStructure("cutedges_fuzz", *mesh);
    for (const HalfEdge* h : mesh->halfEdges)
        if (h->selected && h->face == nullptr) fuzz::violated("cutedges_fuzz", "a boundary half selected");
    for (const Vertex* v : mesh->vertices)
        if (v->selected || v->isCone) fuzz::violated("cutedges_fuzz", "a vertex mark set");
    return 0;
}
