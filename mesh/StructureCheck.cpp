/*
 * Walks the half-edge structure of a mesh without changing it and stops at the first broken rule.
 * The passes build on each other: vertex and face positions come first, because the membership
 * tests look pointers up by index. The half-edges are then gathered into a set and checked link by
 * link, which also yields the number of face sides and the vertices used as corners. The face
 * loops are measured against that number, and the vertices against those corners.
 */
#include "mesh/StructureCheck.h"

#include <cstddef>
#include <string>
#include <unordered_set>

#include "mesh/Mesh.h"

namespace {

// Gives, for example, "null face (face 3)". For half-edges the number is mostly the position in
// the set's iteration order, not a stored index.
std::string at(const char* rule, const char* what, long long item) {
    return std::string(rule) + " (" + what + " " + std::to_string(item) + ")";
}

}  // namespace

std::string brokenInvariant(const Mesh& mesh, bool finalized) {
    const long long nv = static_cast<long long>(mesh.vertices.size());
    const long long nf = static_cast<long long>(mesh.faces.size());

    // A vertex listed twice fails here too, since its one index cannot match both positions.
    for (long long i = 0; i < nv; ++i) {
        const Vertex* v = mesh.vertices[static_cast<std::size_t>(i)];
        if (v == nullptr) return at("null vertex", "vertex", i);
        if (v->index != i) return at("vertex index differs from its position", "vertex", i);
    }
    for (long long i = 0; i < nf; ++i) {
        const Face* f = mesh.faces[static_cast<std::size_t>(i)];
        if (f == nullptr) return at("null face", "face", i);
        if (f->index != i) return at("face index differs from its position", "face", i);
    }
    // Comparing the pointer as well rejects a vertex of another mesh that has a valid index. The
    // index is read through `v`, so `v` must be null or point to a live object.
    const auto isVertex = [&](const Vertex* v) {
        return v != nullptr && v->index >= 0 && v->index < nv && mesh.vertices[static_cast<std::size_t>(v->index)] == v;
    };
    const auto isFace = [&](const Face* f) {
        return f != nullptr && f->index >= 0 && f->index < nf && mesh.faces[static_cast<std::size_t>(f->index)] == f;
    };

    // The set holds each half-edge once, in twin pairs.
    std::unordered_set<const HalfEdge*> all;
    all.reserve(mesh.halfEdges.size());
    long long k = 0;
    for (const HalfEdge* h : mesh.halfEdges) {
        if (h == nullptr) return at("null half-edge in the set", "half-edge", k);
        if (!all.insert(h).second) return at("half-edge twice in the set", "half-edge", k);
        ++k;
    }
    if (all.size() % 2 != 0) return at("odd number of half-edges", "half-edge", k);

    std::unordered_set<const Vertex*> corners;
    long long faceSides = 0;
    k = 0;
    for (const HalfEdge* h : mesh.halfEdges) {
        if (!isVertex(h->origin)) return at("origin is no vertex of the mesh", "half-edge", k);
        if (h->twin == nullptr || all.count(h->twin) == 0) return at("twin missing from the set", "half-edge", k);
        if (h->twin->twin != h) return at("twin of twin is not the half-edge", "half-edge", k);
        // Also catches a half-edge that is its own twin, which passes the two tests before.
        if (h->twin->origin == h->origin) return at("half-edge from a vertex to itself", "half-edge", k);
        // Two half-edges with the same ends cannot both pass, as the lookup returns only one of
        // them.
        if (mesh.findHalfEdge(h->origin->index, h->twin->origin->index) != h)
            return at("lookup does not find the half-edge", "half-edge", k);
        if (h->face == nullptr && h->twin->face == nullptr) return at("edge without a face", "half-edge", k);
        if (h->face != nullptr) {
            if (!isFace(h->face)) return at("face is no face of the mesh", "half-edge", k);
            if (h->next == nullptr) return at("face side without next", "half-edge", k);
            ++faceSides;
            corners.insert(h->origin);
        }
        // Without a face, a missing next is accepted even after finalize, because boundary linking
        // may leave open chains.
        if (h->next != nullptr) {
            if (all.count(h->next) == 0) return at("next missing from the set", "half-edge", k);
            if (h->next->origin != h->twin->origin) return at("next does not start at the head", "half-edge", k);
            if (h->next->face != h->face) return at("next lies on another face", "half-edge", k);
        }
        // The vertex may point at another boundary half-edge than `h`, since several can leave it
        // where fans meet.
        if (finalized && h->face == nullptr &&
            (h->origin->halfEdge == nullptr || h->origin->halfEdge->face != nullptr))
            return at("boundary vertex does not point at a boundary half-edge", "vertex", h->origin->index);
        ++k;
    }

    // Every face is a closed loop of its own sides, and the loops cover all
    // face sides.
    long long walked = 0;
    for (long long i = 0; i < nf; ++i) {
        const Face* f = mesh.faces[static_cast<std::size_t>(i)];
        const HalfEdge* start = f->halfEdge;
        if (start == nullptr || all.count(start) == 0) return at("face half-edge not in the set", "face", i);
        const HalfEdge* g = start;
        long long sides = 0;
        do {
            if (g->face != f) return at("face side on another face", "face", i);
            g = g->next;
            // A chain such as a, b, c, b never returns to its start a; the count of all face sides
            // bounds the walk.
            if (++sides > faceSides) return at("face loop does not close", "face", i);
        } while (g != start);
        if (sides < 3) return at("face with fewer than three sides", "face", i);
        walked += sides;
    }
    // Two separate triangles naming the same face give 6 face sides but only 3 walked.
    if (walked != faceSides) return at("face loops do not cover all face sides", "half-edge", walked);

    for (long long i = 0; i < nv; ++i) {
        const Vertex* v = mesh.vertices[static_cast<std::size_t>(i)];
        if (v->halfEdge != nullptr) {
            if (all.count(v->halfEdge) == 0) return at("vertex half-edge not in the set", "vertex", i);
            if (v->halfEdge->origin != v) return at("vertex half-edge does not leave it", "vertex", i);
        } else if (corners.count(v) != 0) {
            return at("face corner without a half-edge", "vertex", i);
        }
    }
    return {};
}
