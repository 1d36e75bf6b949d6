#pragma once

// Compares two meshes element by element: what a reader built from the same
// bytes by two roads, or a mesh and its saved-and-read-back copy.

#include <cstddef>
#include <cstring>
#include <string>

#include "mesh/Mesh.h"
#include "mesh/Traversal.h"

namespace testutil {

// Bitwise equal (so 0.0 and -0.0 differ, and NaN equals the same NaN).
inline bool sameBits(const Vector3& a, const Vector3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first difference between `a` and `b`, or an empty string: element
// counts, positions, normals and texture coordinates bit for bit, corner
// lists of the faces, face flags, half-edge keys in set order and lengths.
inline std::string meshDifference(const Mesh& a, const Mesh& b) {
    if (a.vertexCount() != b.vertexCount()) return "vertex count";
    if (a.faceCount() != b.faceCount()) return "face count";
    if (a.halfEdges.size() != b.halfEdges.size()) return "half-edge count";
    if (a.hasUV != b.hasUV) return "hasUV";
    for (std::size_t i = 0; i < a.vertices.size(); ++i) {
        const Vertex* u = a.vertices[i];
        const Vertex* v = b.vertices[i];
        const std::string at = " of vertex " + std::to_string(i);
        if (!sameBits(u->position, v->position)) return "position" + at;
        if (!sameBits(u->normal, v->normal)) return "normal" + at;
        if (!sameBits(u->texCoord, v->texCoord)) return "texture coordinate" + at;
        if ((u->halfEdge == nullptr) != (v->halfEdge == nullptr)) return "half-edge presence" + at;
        if (u->halfEdge != nullptr && (u->halfEdge->twin->origin->index != v->halfEdge->twin->origin->index))
            return "outgoing half-edge" + at;
    }
    for (std::size_t i = 0; i < a.faces.size(); ++i) {
        const Face* f = a.faces[i];
        const Face* g = b.faces[i];
        const std::string at = " of face " + std::to_string(i);
        if (f->textured != g->textured || f->marked != g->marked) return "flags" + at;
        if (!sameBits(f->normal, g->normal)) return "normal" + at;
        auto hb = faceSides(g).begin();
        for (const HalfEdge* h : faceSides(f)) {
            if (hb == faceSides(g).end() || h->origin->index != (*hb)->origin->index) return "corners" + at;
            ++hb;
        }
        if (hb != faceSides(g).end()) return "corner count" + at;
    }
    auto hb = b.halfEdges.begin();
    for (const HalfEdge* h : a.halfEdges) {
        const HalfEdge* g = *hb;
        ++hb;
        if (h->origin->index != g->origin->index || h->twin->origin->index != g->twin->origin->index)
            return "half-edge order";
        if (std::memcmp(&h->length, &g->length, sizeof h->length) != 0) return "edge length";
        if ((h->face == nullptr) != (g->face == nullptr)) return "boundary side";
        if ((h->next == nullptr) != (g->next == nullptr) ||
            (h->next != nullptr && h->next->twin->origin->index != g->next->twin->origin->index))
            return "next of a half-edge";
    }
    return {};
}

}  // namespace testutil
