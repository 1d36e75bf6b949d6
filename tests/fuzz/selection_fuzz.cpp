// libFuzzer target for the selection file reader: marks vertices and
// half-edges of the mesh, cone values stay finite, the structure stays.

#include <cmath>

#include "FuzzSupport.h"
#include "select/SelectionFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;
    Mesh* mesh = &fuzz::gridMesh();
    auto in = fuzz::inputStream(data, size);
    {
        console::ScopedSink quiet([](console::Stream, std::string_view) {});
        readSelection(in, *mesh);
    }
    fuzz::checkUnchangedStructure("selection_fuzz", *mesh);
    for (const Vertex* v : mesh->vertices) {
        if (!std::isfinite(v->coneValue)) fuzz::violated("selection_fuzz", "a cone value is not finite");
        if (v->isCone && !v->selected) fuzz::violated("selection_fuzz", "a cone set on an unselected vertex");
    }
    return 0;
}
