// libFuzzer target for the OBJ reader: reads the input as OBJ text and checks
// the half-edge structure the reader leaves behind, whatever the result code;
// then reads it again as File > Open does, from a file in one chunk, which
// must give the same result, console lines and mesh. A broken
// invariant prints what failed and traps.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "io/ObjReader.h"
#include "io/ReadResult.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/StructureCheck.h"

namespace {

// The mesh takes about 350 bytes a triangle and a triangle line is at least
// 8 bytes; a line the reader does not know costs a warning kept until its
// chunk is built (about 70 bytes for the 2 bytes of "x\n"). The chunk being
// parsed is held besides.
constexpr fuzz::MemoryBound kBound{96, 4 * fuzz::kMiB};

[[noreturn]] void violated(const std::string& what) { fuzz::violated("obj_fuzz", what); }

bool sameLength(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// What the OBJ reader promises beyond the structure every mesh keeps.
std::string brokenReaderRule(const Mesh& mesh, ReadResult result) {
    if (result != kReadSuccess && result != kReadNonManifold && result != kReadFailed)
        return "result " + std::to_string(result) + " is no reader code";
    const bool finalized = result == kReadSuccess;
    for (const Vertex* v : mesh.vertices) {
        if (v->texCoord.z != 0.0) return "texture w not 0 at vertex " + std::to_string(v->index);
        if (finalized && v->isCone) return "scratch mark left at vertex " + std::to_string(v->index);
    }
    for (const Face* f : mesh.faces) {
        if (finalized && f->textured != mesh.hasUV) return "textured flag differs at face " + std::to_string(f->index);
        if (!mesh.hasUV && f->marked) return "marked face without UV " + std::to_string(f->index);
    }
    if (finalized) {
        for (const HalfEdge* h : mesh.halfEdges)
            if (!sameLength(h->length, h->twin->length)) return "halves of an edge differ in length";
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;  // keep runs short; not added to the corpus
    const fuzz::Input input("obj_fuzz", data, size, kBound);
    Mesh mesh, fromFile;
    const auto memory = input.read("reading from memory", [&] { return readObjText(input.text(), mesh); });
    if (std::string broken = brokenInvariant(mesh, memory.result == kReadSuccess); !broken.empty()) violated(broken);
    if (std::string broken = brokenReaderRule(mesh, memory.result); !broken.empty()) violated(broken);
    // The file as File > Open reads it: one chunk for the whole file and no
    // workers, which is what the default options give for any file under
    // 4 MiB, but without a 4 MiB buffer for each tiny input.
    ObjReadOptions options;
    options.chunkBytes = std::max<std::size_t>(size, 1);
    const auto file = input.read("reading the file", [&] { return readObj(input.path(), fromFile, options); });
    input.expectSame(memory, file);
    if (std::string d = testutil::meshDifference(mesh, fromFile); !d.empty()) fuzz::differ("obj_fuzz", d);
    return 0;
}
