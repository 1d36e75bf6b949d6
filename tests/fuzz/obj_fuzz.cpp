// libFuzzer target for the OBJ reader: reads the input as OBJ text with the
// console dropped and checks the half-edge structure the reader leaves behind,
// whatever the result code. A broken invariant prints what failed and traps.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "io/ObjReader.h"
#include "io/ReadResult.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/StructureCheck.h"

namespace {

constexpr std::size_t kMaxInput = 65536;

[[noreturn]] void violated(const std::string& what) {
    std::fprintf(stderr, "obj_fuzz: invariant violated: %s\n", what.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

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
    if (size > kMaxInput) return -1;  // keep runs short; not added to the corpus
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    Mesh mesh;
    const ReadResult result = readObjText(text, mesh);
    if (std::string broken = brokenInvariant(mesh, result == kReadSuccess); !broken.empty()) violated(broken);
    if (std::string broken = brokenReaderRule(mesh, result); !broken.empty()) violated(broken);
    return 0;
}
