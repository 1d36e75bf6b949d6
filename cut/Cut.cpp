// Cutting a mesh open along chosen edges: the corners of every vertex that a
// cut edge touches are grouped into wedges by turning around the vertex, the
// new vertex of every corner is written down, and the faces are built again
// on those vertices in one go (Mesh::addFacesInBulk), then finalized.
//
// Turning around a vertex goes from a corner across the side leaving it to
// the corner of the face on the other side (forwards), or across the side
// arriving at it (backwards). Each side belongs to one face and each edge has
// at most two sides, so a corner has at most one neighbour each way: a
// wedge is a chain or a cycle of corners, found by walking both ways from
// any of its corners until a cut edge, the boundary, or the start.

#include "cut/Cut.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string_view>
#include <utility>
#include <vector>

#include "mesh/Console.h"
#include "mesh/Parallel.h"
#include "mesh/Progress.h"
#include "mesh/Traversal.h"

namespace cut {

namespace {

constexpr std::uint32_t kNoWedge = std::numeric_limits<std::uint32_t>::max();

// The corner numbering of a mesh: corner of a face side, and back.
class CornerIndex {
public:
    explicit CornerIndex(const Mesh& mesh) : start_(cornerStart(mesh)) {}

    const std::vector<std::uint32_t>& start() const { return start_; }
    std::size_t count() const { return start_.back(); }

    // The corner whose side is `h` (h has a face).
    std::uint32_t of(const HalfEdge* h) const {
        const Face* f = h->face;
        std::uint32_t s = start_[static_cast<std::size_t>(f->index)];
        for (const HalfEdge* g = f->halfEdge; g != h; g = g->next) ++s;
        return s;
    }

    // The side arriving at the corner of `h` in its face, with its corner.
    std::pair<const HalfEdge*, std::uint32_t> previous(const HalfEdge* h, std::uint32_t s) const {
        const Face* f = h->face;
        const std::uint32_t first = start_[static_cast<std::size_t>(f->index)];
        const std::uint32_t end = start_[static_cast<std::size_t>(f->index) + 1];
        const HalfEdge* p = h;
        while (p->next != h) p = p->next;
        return {p, s == first ? end - 1 : s - 1};
    }

private:
    std::vector<std::uint32_t> start_;
};

// Face sides in corner order, with their corner numbers.
template <typename F>
void forEachSide(const Mesh& mesh, const CornerIndex& corners, F&& f) {
    for (const Face* face : mesh.faces) {
        std::uint32_t s = corners.start()[static_cast<std::size_t>(face->index)];
        for (const HalfEdge* h : faceSides(face)) f(h, s++);
    }
}

// Gives every corner of the wedge of corner `s` (side `h`) the wedge number
// `w`.
void fillWedge(const CornerIndex& corners, const std::vector<std::uint8_t>& cutSide, const HalfEdge* h,
               std::uint32_t s, std::uint32_t w, std::vector<std::uint32_t>& wedge) {
    wedge[s] = w;
    // Forwards: across the side leaving the corner.
    const HalfEdge* g = h;
    std::uint32_t sg = s;
    for (;;) {
        if (cutSide[sg]) break;
        const HalfEdge* t = g->twin;
        if (t->face == nullptr) break;
        g = t->next;
        sg = corners.of(g);
        if (sg == s) return;  // all the way round: nothing is left for the backward walk
        wedge[sg] = w;
    }
    // Backwards: across the side arriving at the corner.
    g = h;
    sg = s;
    for (;;) {
        const auto [p, sp] = corners.previous(g, sg);
        if (cutSide[sp]) break;
        const HalfEdge* t = p->twin;
        if (t->face == nullptr) break;
        g = t;
        sg = corners.of(g);
        wedge[sg] = w;
    }
}

CutMesh cutWithFlags(const Mesh& source, const CornerIndex& corners, std::vector<std::uint8_t> cutSide,
                     const Options& options) {
    CutMesh result;
    const std::size_t nv = source.vertices.size();
    const std::size_t sides = corners.count();

    // Both sides of every interior edge named get the flag; boundary edges
    // lose it (they are open already and must not split a vertex whose fans
    // meet there). The vertices at the ends of cut edges are split.
    std::vector<std::uint8_t> touched(nv, 0);
    std::size_t cutSides = 0;
    forEachSide(source, corners, [&](const HalfEdge* h, std::uint32_t s) {
        if (!cutSide[s]) return;
        const HalfEdge* t = h->twin;
        if (t->face == nullptr) {
            cutSide[s] = 0;
            return;
        }
        const std::uint32_t ts = corners.of(t);
        if (!cutSide[ts]) {
            cutSide[ts] = 1;
            if (ts < s) ++cutSides;  // passed already
        }
        ++cutSides;
        touched[static_cast<std::size_t>(h->origin->index)] = 1;
        touched[static_cast<std::size_t>(t->origin->index)] = 1;
    });
    result.cutEdges = cutSides / 2;

    // Wedges of the split vertices, numbered per vertex in the order of
    // their first corners.
    std::vector<std::uint32_t> wedge;
    std::vector<std::uint32_t> wedges(nv, 0);
    if (result.cutEdges > 0) {
        wedge.assign(sides, kNoWedge);
        std::vector<const HalfEdge*> side(sides, nullptr);
        std::vector<std::uint32_t> order;
        forEachSide(source, corners, [&](const HalfEdge* h, std::uint32_t s) {
            if (!touched[static_cast<std::size_t>(h->origin->index)]) return;
            side[s] = h;
            order.push_back(s);
        });
        if (!options.cornerOrder.empty()) {
            const std::span<const std::uint64_t> key = options.cornerOrder;
            std::sort(order.begin(), order.end(),
                      [key](std::uint32_t a, std::uint32_t b) { return key[a] != key[b] ? key[a] < key[b] : a < b; });
        }
        for (const std::uint32_t s : order) {
            if (wedge[s] != kNoWedge) continue;
            const HalfEdge* h = side[s];
            fillWedge(corners, cutSide, h, s, wedges[static_cast<std::size_t>(h->origin->index)]++, wedge);
        }
    }

    // Extra vertices after the source's, by source vertex.
    std::vector<std::uint32_t> firstExtra(nv, 0);
    std::size_t extra = 0;
    for (std::size_t v = 0; v < nv; ++v) {
        firstExtra[v] = static_cast<std::uint32_t>(nv + extra);
        if (wedges[v] > 1) {
            extra += wedges[v] - 1;
            ++result.splitVertices;
        }
    }
    result.original.resize(nv + extra);
    std::iota(result.original.begin(), result.original.begin() + static_cast<std::ptrdiff_t>(nv), 0);
    for (std::size_t v = 0; v < nv; ++v) {
        for (std::uint32_t k = 1; k < wedges[v]; ++k)
            result.original[firstExtra[v] + k - 1] = static_cast<std::int32_t>(v);
    }

    // The new corner list.
    std::vector<int> newCorner(sides);
    forEachSide(source, corners, [&](const HalfEdge* h, std::uint32_t s) {
        const auto v = static_cast<std::size_t>(h->origin->index);
        const std::uint32_t w = wedge.empty() ? kNoWedge : wedge[s];
        newCorner[s] = (w == kNoWedge || w == 0) ? static_cast<int>(v) : static_cast<int>(firstExtra[v] + w - 1);
    });
    std::vector<std::uint32_t>().swap(wedge);

    // The vertices, with what they carry over.
    result.mesh = std::make_unique<Mesh>();
    Mesh& mesh = *result.mesh;
    mesh.hasUV = source.hasUV;
    mesh.vertices.reserve(result.original.size());
    for (const std::int32_t o : result.original) {
        const Vertex* from = source.vertices[static_cast<std::size_t>(o)];
        Vertex* v = mesh.addVertex(from->position);
        v->texCoord = from->texCoord;
        v->selected = from->selected;
    }

    // The faces. Each new directed side comes from one source side and each
    // new edge from one source edge, so no side is taken twice and no edge
    // gets more than two sides: the faces always go in at once, none turned.
    if (!source.faces.empty()) {
        progress::Phase phase(0.2, 0.55);
        if (!mesh.addFacesInBulk(newCorner, corners.start())) {
            for (std::size_t f = 0; f + 1 < corners.start().size(); ++f) {
                const std::uint32_t b = corners.start()[f];
                const std::uint32_t e = corners.start()[f + 1];
                mesh.addFace(std::span<const int>(newCorner.data() + b, e - b));
            }
        }
    }

    // Face flags, and per side its selection and length; a boundary half
    // takes them from the source side across it (or the source's boundary
    // half), which is the same edge.
    const bool keepLengths = options.lengths == Options::Lengths::FromSource;
    parallelFor(std::min(mesh.faces.size(), source.faces.size()), 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            const Face* from = source.faces[i];
            Face* to = mesh.faces[i];
            to->marked = from->marked;
            to->textured = from->textured;
            const HalfEdge* g = from->halfEdge;
            for (HalfEdge* h : faceSides(to)) {
                h->selected = g->selected;
                if (keepLengths) h->length = g->length;
                if (h->twin->face == nullptr) {
                    h->twin->selected = g->twin->selected;
                    if (keepLengths) h->twin->length = g->twin->length;
                }
                g = g->next;
            }
        }
    });

    if (options.beforeFinalize) options.beforeFinalize(mesh, result.original);

    {
        progress::Phase phase(0.55, 1.0);
        if (options.printReport) {
            mesh.finalize(keepLengths);
        } else {
            console::ScopedSink quiet([](console::Stream, std::string_view) {});
            mesh.finalize(keepLengths);
        }
    }

    // finalize uses the cone marks as scratch and works out normals per
    // wedge; the surface is the same as before the cut, so every vertex
    // takes its source vertex's cone and normal.
    parallelFor(mesh.vertices.size(), 1 << 15, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            const Vertex* from = source.vertices[static_cast<std::size_t>(result.original[i])];
            Vertex* v = mesh.vertices[i];
            v->isCone = from->isCone;
            v->coneValue = from->coneValue;
            if (keepLengths) v->normal = from->normal;
        }
    });
    return result;
}

}  // namespace

std::vector<std::uint32_t> cornerStart(const Mesh& mesh) {
    std::vector<std::uint32_t> start(mesh.faces.size() + 1);
    std::uint32_t s = 0;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        start[f] = s;
        s += static_cast<std::uint32_t>(cornerCount(mesh.faces[f]));
    }
    start.back() = s;
    return start;
}

CutMesh cutAlong(const Mesh& source, const std::function<bool(const HalfEdge&)>& isCut, bool printReport) {
    Options options;
    options.printReport = printReport;
    return cutAlong(source, isCut, options);
}

CutMesh cutAlong(const Mesh& source, const std::function<bool(const HalfEdge&)>& isCut, const Options& options) {
    const CornerIndex corners(source);
    std::vector<std::uint8_t> cutSide(corners.count(), 0);
    forEachSide(source, corners, [&](const HalfEdge* h, std::uint32_t s) { cutSide[s] = isCut(*h) ? 1 : 0; });
    return cutWithFlags(source, corners, std::move(cutSide), options);
}

CutMesh cutAlongSides(const Mesh& source, std::span<const std::uint8_t> sideCut, const Options& options) {
    const CornerIndex corners(source);
    std::vector<std::uint8_t> cutSide(corners.count(), 0);
    const std::size_t n = std::min(cutSide.size(), sideCut.size());
    for (std::size_t s = 0; s < n; ++s) cutSide[s] = sideCut[s] != 0 ? 1 : 0;
    return cutWithFlags(source, corners, std::move(cutSide), options);
}

}  // namespace cut
