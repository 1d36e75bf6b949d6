// libFuzzer target for the cone file reader: lines mark listed vertices as
// selected and take their values; a loaded line never clears a cone; the
// file gives what the stream gives.

#include <cmath>

#include "FuzzSupport.h"
#include "select/Cones.h"

namespace {

// Numbers read with >>: the characters of one number are gathered in a
// string (up to the whole input, grown by doubling), the file through a
// 64 KiB block.
constexpr fuzz::MemoryBound kBound{4, 512 * fuzz::kKiB};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;
    const fuzz::Input input("cone_fuzz", data, size, kBound);
    Mesh* mesh = &fuzz::gridMesh(0);
    Mesh* fromFile = &fuzz::gridMesh(1);
    for (Mesh* m : {mesh, fromFile}) {
        m->vertices[4]->isCone = true;  // one cone before: it must stay one
        m->vertices[4]->coneValue = 0.5;
    }
    auto in = input.stream();
    const auto memory = input.read("reading from memory", [&] {
        readConeFile(in, *mesh);
        return true;
    });
    const auto file = input.read("reading the file", [&] { return loadConeFile(input.path(), *fromFile); });
    input.expectSame(memory, file);
    fuzz::expectSameMarks("cone_fuzz", *mesh, *fromFile);
    fuzz::checkUnchangedStructure("cone_fuzz", *mesh);
    if (!mesh->vertices[4]->isCone) fuzz::violated("cone_fuzz", "a cone was cleared");
    for (const Vertex* v : mesh->vertices) {
        if (!std::isfinite(v->coneValue)) fuzz::violated("cone_fuzz", "a cone value is not finite");
        if ((v->isCone || v->coneValue != 0.0) && v->index != 4 && !v->selected)
            fuzz::violated("cone_fuzz", "a cone set on a vertex the file did not select");
    }
    return 0;
}
