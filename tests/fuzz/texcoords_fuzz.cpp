// libFuzzer target for the texture coordinate (".vt") reader: it sets u and
// v of vertices in order and hasUV, and w only when it says it read the
// "u v w" layout; everything else stays. The file gives what the stream
// gives.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "io/SideFiles.h"

namespace {

// A tag token and numbers read with >>: one token is held in a string (up
// to the whole input, grown by doubling), the file through a 64 KiB block.
constexpr fuzz::MemoryBound kBound{4, 512 * fuzz::kKiB};

// What the reader says when it takes the list as "u v w" per line.
const std::pair<console::Stream, std::string> kReadAsUVW{console::Stream::Out,
                                                         "Texture coordinates read as u v w per vertex."};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;
    const fuzz::Input input("texcoords_fuzz", data, size, kBound);
    Mesh* mesh = &fuzz::gridMesh(0);
    Mesh* fromFile = &fuzz::gridMesh(1);
    const Mesh* before = &fuzz::pristineGrid();
    mesh->hasUV = false;
    fromFile->hasUV = false;
    auto in = input.stream();
    const auto memory = input.read("reading from memory", [&] {
        readTexCoordList(in, *mesh);
        return true;
    });
    const auto file = input.read("reading the file", [&] { return readTexCoordListFile(input.path(), *fromFile); });
    input.expectSame(memory, file);
    fuzz::expectSameMarks("texcoords_fuzz", *mesh, *fromFile);
    fuzz::checkUnchangedStructure("texcoords_fuzz", *mesh);
    if (!mesh->hasUV) fuzz::violated("texcoords_fuzz", "hasUV not set");
    const bool withW = std::find(memory.lines.begin(), memory.lines.end(), kReadAsUVW) != memory.lines.end();
    for (std::size_t i = 0; i < mesh->vertices.size(); ++i) {
        const Vector3& t = mesh->vertices[i]->texCoord;
        if (!withW && t.z != before->vertices[i]->texCoord.z) fuzz::violated("texcoords_fuzz", "w changed");
        if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z))
            fuzz::violated("texcoords_fuzz", "a coordinate is not finite");
    }
    return 0;
}
