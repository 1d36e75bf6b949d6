// libFuzzer target for the OBJ reader: reads the input as OBJ text with the
// console dropped and checks the half-edge structure the reader leaves behind,
// whatever the result code. A broken invariant prints what failed and traps.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "io/ObjReader.h"
#include "io/ReadResult.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"

namespace {

constexpr std::size_t kMaxInput = 65536;

[[noreturn]] void violated(const char* what, int line, long long item) {
    std::fprintf(stderr, "obj_fuzz: invariant violated (line %d, element %lld): %s\n", line, item, what);
    std::fflush(stderr);
    __builtin_trap();
}

#define FUZZ_CHECK(cond, item)                                \
    do {                                                      \
        if (!(cond)) violated(#cond, __LINE__, (long long)(item)); \
    } while (0)

bool sameLength(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void checkMesh(const Mesh& mesh, ReadResult result) {
    const bool finalized = result == kReadSuccess;
    const long long nv = static_cast<long long>(mesh.vertices.size());
    const long long nf = static_cast<long long>(mesh.faces.size());

    // Vertices and faces know their own positions.
    for (long long i = 0; i < nv; ++i) {
        const Vertex* v = mesh.vertices[static_cast<std::size_t>(i)];
        FUZZ_CHECK(v != nullptr, i);
        FUZZ_CHECK(v->index == i, i);
        FUZZ_CHECK(v->texCoord.z == 0.0, i);  // readers leave w = 0
        if (finalized) FUZZ_CHECK(!v->isCone, i);  // scratch mark of the connectivity check
    }
    for (long long i = 0; i < nf; ++i) {
        const Face* f = mesh.faces[static_cast<std::size_t>(i)];
        FUZZ_CHECK(f != nullptr, i);
        FUZZ_CHECK(f->index == i, i);
        if (finalized) FUZZ_CHECK(f->textured == mesh.hasUV, i);
        if (!mesh.hasUV) FUZZ_CHECK(!f->marked, i);
    }
    const auto isVertex = [&](const Vertex* v) {
        return v != nullptr && v->index >= 0 && v->index < nv && mesh.vertices[static_cast<std::size_t>(v->index)] == v;
    };
    const auto isFace = [&](const Face* f) {
        return f != nullptr && f->index >= 0 && f->index < nf && mesh.faces[static_cast<std::size_t>(f->index)] == f;
    };

    // The half-edge set: each one once, in pairs.
    std::unordered_set<const HalfEdge*> all;
    all.reserve(mesh.halfEdges.size());
    long long k = 0;
    for (const HalfEdge* h : mesh.halfEdges) {
        FUZZ_CHECK(h != nullptr, k);
        FUZZ_CHECK(all.insert(h).second, k);  // no half-edge twice
        ++k;
    }
    FUZZ_CHECK(all.size() == mesh.halfEdges.size(), k);
    FUZZ_CHECK(all.size() % 2 == 0, k);

    std::unordered_set<const Vertex*> used;  // corners of faces
    long long faceSides = 0;
    k = 0;
    for (const HalfEdge* h : mesh.halfEdges) {
        FUZZ_CHECK(isVertex(h->origin), k);
        FUZZ_CHECK(h->twin != nullptr, k);
        FUZZ_CHECK(all.count(h->twin) == 1, k);
        FUZZ_CHECK(h->twin->twin == h, k);
        FUZZ_CHECK(h->twin != h, k);
        FUZZ_CHECK(h->twin->origin != h->origin, k);
        // A side is stored once per direction and can be found again.
        FUZZ_CHECK(mesh.findHalfEdge(h->origin->index, h->twin->origin->index) == h, k);
        // An edge always has a face on at least one side.
        FUZZ_CHECK(h->face != nullptr || h->twin->face != nullptr, k);
        if (h->face != nullptr) {
            FUZZ_CHECK(isFace(h->face), k);
            FUZZ_CHECK(h->next != nullptr, k);
            ++faceSides;
            used.insert(h->origin);
        }
        if (h->next != nullptr) {
            FUZZ_CHECK(all.count(h->next) == 1, k);
            FUZZ_CHECK(h->next->origin == h->twin->origin, k);  // next starts where h ends
            FUZZ_CHECK(h->next->face == h->face, k);  // face sides to face sides, boundary to boundary
        }
        if (finalized) FUZZ_CHECK(sameLength(h->length, h->twin->length), k);
        ++k;
    }

    // Every face is a closed loop of its own sides, and the loops cover all sides.
    long long walked = 0;
    for (long long i = 0; i < nf; ++i) {
        const Face* f = mesh.faces[static_cast<std::size_t>(i)];
        const HalfEdge* start = f->halfEdge;
        FUZZ_CHECK(start != nullptr, i);
        FUZZ_CHECK(all.count(start) == 1, i);
        const HalfEdge* g = start;
        long long sides = 0;
        do {
            FUZZ_CHECK(g->face == f, i);
            FUZZ_CHECK(g->next != nullptr, i);
            g = g->next;
            ++sides;
            FUZZ_CHECK(sides <= faceSides, i);  // the loop must close
        } while (g != start);
        FUZZ_CHECK(sides >= 3, i);
        walked += sides;
    }
    FUZZ_CHECK(walked == faceSides, walked);

    // A vertex's half-edge leaves it.
    for (long long i = 0; i < nv; ++i) {
        const Vertex* v = mesh.vertices[static_cast<std::size_t>(i)];
        if (v->halfEdge != nullptr) {
            FUZZ_CHECK(all.count(v->halfEdge) == 1, i);
            FUZZ_CHECK(v->halfEdge->origin == v, i);
        }
        // A corner of a face always has a half-edge leaving it (faces with a
        // repeated corner are never stored).
        else {
            FUZZ_CHECK(used.count(v) == 0, i);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return -1;  // keep runs short; not added to the corpus
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    Mesh mesh;
    const ReadResult result = readObjText(text, mesh);
    FUZZ_CHECK(result == kReadSuccess || result == kReadNonManifold || result == kReadFailed, result);
    checkMesh(mesh, result);
    return 0;
}
