// libFuzzer target for the CON reader: reads the input as CON text and checks
// the half-edge structure the reader leaves behind, whatever the result code,
// and the reader's own promises; then reads it from a file as File > Open
// does, and again from memory adding the faces one by one: both must give
// the same result, console lines and mesh as the first reading. A broken
// rule prints what failed and traps.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "common/MeshCompare.h"
#include "io/ConReader.h"
#include "io/ReadResult.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/StructureCheck.h"

namespace {

// A header-only file makes its vertices and nothing else: at most 16 bytes
// a file byte of the reader's own allocations. A face line ("f 1 2 3 1 1 1")
// takes at least 14 bytes and its face, half-edges and their entries in the
// edge set some 350; a "v" line at least 2 bytes and a vertex with its
// entries some 130. The file is read through a 1 MiB buffer.
constexpr fuzz::MemoryBound kBound{64, 4 * fuzz::kMiB};

[[noreturn]] void violated(const std::string& what) { fuzz::violated("con_fuzz", what); }

// What the CON reader promises beyond the structure every mesh keeps.
std::string brokenReaderRule(const Mesh& mesh, ReadResult result, std::size_t inputSize) {
    if (result != kReadSuccess && result != kReadNonManifold && result != kReadFailed)
        return "result " + std::to_string(result) + " is no reader code";
    // Header vertices are bounded by the input; "v" statements take bytes.
    if (mesh.vertices.size() > 2 * inputSize + static_cast<std::size_t>(kConSpareVertices) + 1)
        return "more vertices than the input can ask for: " + std::to_string(mesh.vertices.size());
    for (const Face* f : mesh.faces) {
        int corners = 0;
        for (const HalfEdge* h = f->halfEdge; corners == 0 || h != f->halfEdge; h = h->next) ++corners;
        if (corners != 3) return "face " + std::to_string(f->index) + " is no triangle";
    }
    const bool finalized = result == kReadSuccess;
    for (const Vertex* v : mesh.vertices) {
        if (v->texCoord != Vector3()) return "texture coordinate stored at vertex " + std::to_string(v->index);
        if (finalized && v->isCone) return "scratch mark left at vertex " + std::to_string(v->index);
    }
    if (!finalized) return {};
    for (const Face* f : mesh.faces) {
        if (f->textured != mesh.hasUV) return "textured flag differs at face " + std::to_string(f->index);
        if (f->marked) return "flipped face " + std::to_string(f->index) + " with all texture coordinates zero";
    }
    // Every length is one the file gave, usable by the shortest path; an
    // outer half carries its twin's.
    for (const HalfEdge* h : mesh.halfEdges) {
        if (!(h->length >= 0.0) || !std::isfinite(h->length)) return "length not finite and at least 0";
        if (h->face == nullptr && h->length != h->twin->length) return "boundary half without its twin's length";
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return -1;  // keep runs short; not added to the corpus
    const fuzz::Input input("con_fuzz", data, size, kBound);
    Mesh mesh, fromFile, byFace;
    const auto memory = input.read("reading from memory", [&] { return readConText(input.text(), mesh); });
    if (std::string broken = brokenInvariant(mesh, memory.result == kReadSuccess); !broken.empty()) violated(broken);
    if (std::string broken = brokenReaderRule(mesh, memory.result, size); !broken.empty()) violated(broken);

    const auto file = input.read("reading the file", [&] { return readCon(input.path(), fromFile); });
    input.expectSame(memory, file);
    if (std::string d = testutil::meshDifference(mesh, fromFile); !d.empty()) fuzz::differ("con_fuzz", d);

    const auto oneByOne = input.read("reading face by face",
                                     [&] { return readConText(input.text(), byFace, ConReadOptions{false}); });
    if (oneByOne.result != memory.result) violated("face by face gives " + std::to_string(oneByOne.result));
    if (oneByOne.lines != memory.lines) violated("face by face prints other console lines");
    if (byFace.vertexCount() != mesh.vertexCount() || byFace.faceCount() != mesh.faceCount() ||
        byFace.hasUV != mesh.hasUV)
        violated("face by face leaves other counts");
    if (memory.result == kReadSuccess) {
        if (std::string d = testutil::meshDifference(mesh, byFace); !d.empty()) violated("face by face differs: " + d);
    }
    return 0;
}
