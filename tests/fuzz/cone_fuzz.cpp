// libFuzzer target for the cone file reader: lines mark listed vertices as
// selected and take their values; a loaded line never clears a cone.

#include <cmath>

#include "FuzzSupport.h"
#include "select/Cones.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;
    Mesh* mesh = &fuzz::gridMesh();
    mesh->vertices[4]->isCone = true;  // one cone before: it must stay one
    mesh->vertices[4]->coneValue = 0.5;
    auto in = fuzz::inputStream(data, size);
    {
        console::ScopedSink quiet([](console::Stream, std::string_view) {});
        readConeFile(in, *mesh);
    }
    fuzz::checkUnchangedStructure("cone_fuzz", *mesh);
    if (!mesh->vertices[4]->isCone) fuzz::violated("cone_fuzz", "a cone was cleared");
    for (const Vertex* v : mesh->vertices) {
        if (!std::isfinite(v->coneValue)) fuzz::violated("cone_fuzz", "a cone value is not finite");
        if ((v->isCone || v->coneValue != 0.0) && v->index != 4 && !v->selected)
            fuzz::violated("cone_fuzz", "a cone set on a vertex the file did not select");
    }
    return 0;
}
