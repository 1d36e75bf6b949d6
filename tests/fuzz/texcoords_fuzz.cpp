// libFuzzer target for the texture coordinate (".vt") reader: it sets u and
// v of vertices in order and hasUV, keeps w and everything else.

#include <cmath>

#include "FuzzSupport.h"
#include "io/SideFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;
    Mesh* mesh = &fuzz::gridMesh();
    const Mesh* before = &fuzz::pristineGrid();
    mesh->hasUV = false;
    auto in = fuzz::inputStream(data, size);
    readTexCoordList(in, *mesh);
    fuzz::checkUnchangedStructure("texcoords_fuzz", *mesh);
    if (!mesh->hasUV) fuzz::violated("texcoords_fuzz", "hasUV not set");
    for (std::size_t i = 0; i < mesh->vertices.size(); ++i) {
        const Vector3& t = mesh->vertices[i]->texCoord;
        if (t.z != before->vertices[i]->texCoord.z) fuzz::violated("texcoords_fuzz", "w changed");
        if (!std::isfinite(t.x) || !std::isfinite(t.y)) fuzz::violated("texcoords_fuzz", "a coordinate is not finite");
    }
    return 0;
}
