// Cutting a mesh open along chosen edges: the corners of every vertex that a
// cut edge touches are grouped into wedges by turning around the vertex, and
// the new vertex of every corner is written down. The new mesh's edges follow
// from the source's: an edge keeps its key unless an end of it moved to an
// extra wedge, so the source's edges in key order, less those, merged with
// the few new keys sorted, are the new mesh's edges in key order; the mesh
// is made from them directly (Mesh::adoptPreparedEdges) and finalized with
// what is known of it already (its boundary half-edges, and with the
// source's lengths its vertex normals, which are the source's). The slow
// road, kept to check the fast one against, builds the faces again on the new
// vertices (Mesh::addFacesInBulk) and runs all of finalize.
//
// Turning around a vertex goes from a corner across the side leaving it to
// the corner of the face on the other side (forwards), or across the side
// arriving at it (backwards). Each side belongs to one face and each edge has
// at most two sides, so a corner has at most one neighbour each way: a
// wedge is a chain or a cycle of corners, found by walking both ways from
// any of its corners until a cut edge, the boundary, or the start.

#include "cut/Cut.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "mesh/Console.h"
#include "mesh/Parallel.h"
#include "mesh/Progress.h"
#include "mesh/Traversal.h"
#include "mesh/Unfilled.h"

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

// finalize uses the cone marks as scratch; the surface is the same as
// before the cut, so every vertex of the cut mesh takes its source vertex's
// cone and, with the source's lengths, its normal.
void restoreSourceMarks(const Mesh& source, Mesh& mesh, const std::vector<std::int32_t>& original,
                        bool keepLengths) {
    parallelFor(mesh.vertices.size(), 1 << 15, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            const Vertex* from = source.vertices[static_cast<std::size_t>(original[i])];
            Vertex* v = mesh.vertices[i];
            v->isCone = from->isCone;
            v->coneValue = from->coneValue;
            if (keepLengths) v->normal = from->normal;
        }
    });
}

// Numbers the extra wedges after the source's nv vertices, by source
// vertex (wedges[v] wedges of vertex v, the first keeping v), fills
// result.original and counts the split vertices; returns the number of each
// vertex's first extra wedge.
UnfilledVector<std::uint32_t> numberExtraWedges(std::span<const std::uint32_t> wedges, CutMesh& result) {
    const std::size_t nv = wedges.size();
    // On several threads, in pieces of vertices: the extra wedges and split
    // vertices of each piece, then from where each piece's extras count.
    constexpr std::size_t kPiece = 1 << 15;
    const std::size_t pieces = (nv + kPiece - 1) / kPiece;
    std::vector<std::size_t> extraBefore(pieces + 1, 0);
    std::vector<std::size_t> splitIn(pieces, 0);
    parallelFor(pieces, 1, [&](std::size_t b, std::size_t e) {
        for (std::size_t p = b; p < e; ++p) {
            std::size_t extra = 0, split = 0;
            for (std::size_t v = p * kPiece; v < std::min(nv, (p + 1) * kPiece); ++v) {
                if (wedges[v] > 1) {
                    extra += wedges[v] - 1;
                    ++split;
                }
            }
            extraBefore[p + 1] = extra;
            splitIn[p] = split;
        }
    });
    for (std::size_t p = 0; p < pieces; ++p) {
        extraBefore[p + 1] += extraBefore[p];
        result.splitVertices += splitIn[p];
    }
    UnfilledVector<std::uint32_t> firstExtra(nv);  // every entry written below
    result.original.resize(nv + extraBefore[pieces]);
    parallelFor(pieces, 1, [&](std::size_t b, std::size_t e) {
        for (std::size_t p = b; p < e; ++p) {
            std::size_t next = nv + extraBefore[p];
            for (std::size_t v = p * kPiece; v < std::min(nv, (p + 1) * kPiece); ++v) {
                firstExtra[v] = static_cast<std::uint32_t>(next);
                result.original[v] = static_cast<std::int32_t>(v);
                for (std::uint32_t k = 1; k < wedges[v]; ++k) result.original[next++] = static_cast<std::int32_t>(v);
            }
        }
    });
    return firstExtra;
}

CutMesh cutByRebuilding(const Mesh& source, const CornerIndex& corners, std::vector<std::uint8_t> cutSide,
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
    const UnfilledVector<std::uint32_t> firstExtra = numberExtraWedges(wedges, result);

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
        FinalizeKnown known;
        known.vertexNormalSums = options.vertexNormalSums && !keepLengths;
        if (options.printReport) {
            mesh.finalize(keepLengths, known);
        } else {
            console::ScopedSink quiet([](console::Stream, std::string_view) {});
            mesh.finalize(keepLengths, known);
        }
    }

    restoreSourceMarks(source, mesh, result.original, keepLengths);
    return result;
}


// ---------------------------------------------------------------------------
// The fast road.

constexpr std::uint32_t kNone = PreparedEdge::kNoCorner;

// Corner arithmetic: the face of a corner, the corners after and before it
// in its face, and the corner of a face side.
class Corners {
public:
    explicit Corners(const Mesh& mesh) : Corners(cornerStart(mesh)) {}
    explicit Corners(std::vector<std::uint32_t> start) : start_(std::move(start)) {
        const std::size_t faces = start_.size() - 1;
        triangles_ = count() == 3 * faces;
        if (!triangles_) {
            faceOf_.resize(count());
            parallelFor(faces, 1 << 14, [&](std::size_t b, std::size_t e) {
                for (std::size_t f = b; f < e; ++f)
                    for (std::uint32_t s = start_[f]; s < start_[f + 1]; ++s) faceOf_[s] = static_cast<std::uint32_t>(f);
            });
        }
    }

    const std::vector<std::uint32_t>& start() const { return start_; }
    std::size_t count() const { return start_.back(); }

    std::uint32_t next(std::uint32_t s) const {
        if (triangles_) return s % 3 == 2 ? s - 2 : s + 1;
        const std::uint32_t f = faceOf_[s];
        return s + 1 < start_[f + 1] ? s + 1 : start_[f];
    }
    std::uint32_t previous(std::uint32_t s) const {
        if (triangles_) return s % 3 == 0 ? s + 2 : s - 1;
        const std::uint32_t f = faceOf_[s];
        return s > start_[f] ? s - 1 : start_[f + 1] - 1;
    }
    std::uint32_t of(const HalfEdge* h) const {
        const Face* f = h->face;
        std::uint32_t s = start_[static_cast<std::size_t>(f->index)];
        for (const HalfEdge* g = f->halfEdge; g != h; g = g->next) ++s;
        return s;
    }

private:
    std::vector<std::uint32_t> start_;
    std::vector<std::uint32_t> faceOf_;  // empty for a mesh of triangles
    bool triangles_ = true;
};

// Sorts edges by key (keys all different): a radix sort over the 16-bit
// digits in which the keys differ.
void sortByKey(std::vector<PreparedEdge>& data) {
    if (data.size() < 2) return;
    if (data.size() < 4096) {
        std::sort(data.begin(), data.end(), [](const PreparedEdge& a, const PreparedEdge& b) { return a.key < b.key; });
        return;
    }
    std::uint64_t orAll = 0, andAll = ~std::uint64_t{0};
    for (const PreparedEdge& e : data) {
        orAll |= e.key;
        andAll &= e.key;
    }
    const std::uint64_t varying = orAll ^ andAll;
    std::vector<PreparedEdge> tmp(data.size());
    std::vector<std::size_t> count(65536);
    for (unsigned shift = 0; shift < 64; shift += 16) {
        if (((varying >> shift) & 0xFFFF) == 0) continue;
        std::fill(count.begin(), count.end(), 0);
        for (const PreparedEdge& e : data) ++count[(e.key >> shift) & 0xFFFF];
        std::size_t sum = 0;
        for (std::size_t& c : count) {
            const std::size_t t = c;
            c = sum;
            sum += t;
        }
        for (const PreparedEdge& e : data) tmp[count[(e.key >> shift) & 0xFFFF]++] = e;
        data.swap(tmp);
    }
}

// The wedges of the vertices that cut edges touch, and the new vertex of
// every corner, into `newV` (which may be `oldV` itself: each corner's entry
// is read for the last time as its new one is written). `oldV`: the source
// vertex of each corner;
// `across`: the corner across each side, kNone at the boundary; `cutIn`:
// the sides named. Fills result.cutEdges, result.original and
// result.splitVertices; `cut` gets per side whether its edge is cut (both
// sides of a named interior edge), `touched` per source vertex whether a
// cut edge ends there, and `wedgeCorner` (when asked for) per new vertex of a
// touched vertex the first corner of its wedge.
void splitCorners(std::span<const int> oldV, std::span<int> newV, const Corners& corners,
                  std::span<const std::uint32_t> across, std::span<const std::uint8_t> cutIn, std::size_t nv,
                  std::span<const std::uint64_t> cornerOrder, CutMesh& result, UnfilledVector<std::uint8_t>& cut,
                  std::vector<std::uint8_t>& touched, std::unique_ptr<std::uint32_t[]>* wedgeCorner = nullptr) {
    const std::size_t nc = corners.count();
    // Both sides of every interior edge named are cut; boundary edges are
    // open already. The ends of cut edges are split.
    cut.resize(nc);  // every entry written below
    touched.assign(nv, 0);
    std::atomic<std::size_t> cutSides{0};
    parallelFor(nc, 1 << 15, [&](std::size_t b, std::size_t e) {
        std::size_t here = 0;
        for (std::size_t s = b; s < e; ++s) {
            const std::uint32_t t = across[s];
            const bool c = t != kNone && (cutIn[s] != 0 || cutIn[t] != 0);
            cut[s] = c ? 1 : 0;
            if (c) {
                ++here;
                std::atomic_ref<std::uint8_t>(touched[static_cast<std::size_t>(oldV[s])]).store(1, std::memory_order_relaxed);
            }
        }
        cutSides += here;
    });
    result.cutEdges = cutSides / 2;

    // Turning around a vertex: the next corner across the side leaving the
    // corner, or the one across the side arriving at it; kNone at a cut edge
    // or the boundary.
    const auto forward = [&](std::uint32_t g) { return cut[g] || across[g] == kNone ? kNone : corners.next(across[g]); };
    const auto backward = [&](std::uint32_t g) {
        const std::uint32_t p = corners.previous(g);
        return cut[p] || across[p] == kNone ? kNone : across[p];
    };

    // Wedges of the split vertices: per corner the wedge's label (a corner of
    // it), per label the wedge's first corner and its number at its vertex.
    UnfilledVector<std::uint32_t> wedges = filledInParallel(nv, std::uint32_t{0});
    // (One allocation for the three: fewer large blocks for the allocator to
    // place, which leaves more of its free memory to the mesh's storage.)
    auto perCorner = unfilled<std::uint32_t>(result.cutEdges > 0 ? 3 * nc : 0);
    std::uint32_t* const label = perCorner.get();
    std::uint32_t* const number = label + nc;
    std::uint32_t* const first = number + nc;
    if (result.cutEdges > 0) {
        std::vector<std::uint32_t> order =
            selectInOrder(nc, [](std::size_t s) { return static_cast<std::uint32_t>(s); },
                          [&](std::uint32_t s) { return touched[static_cast<std::size_t>(oldV[s])] != 0; });
        const std::span<const std::uint64_t> key = cornerOrder;
        const auto before = [&](std::uint32_t a, std::uint32_t b) {
            if (!key.empty() && key[a] != key[b]) return key[a] < key[b];
            return a < b;
        };
        if (!key.empty()) std::sort(order.begin(), order.end(), before);
        parallelFor(order.size(), 1 << 14, [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k) label[order[k]] = kNone;
        });
        // Wedges that are chains, each walked from its start.
        parallelFor(order.size(), 1 << 12, [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k) {
                const std::uint32_t s = order[k];
                if (backward(s) != kNone) continue;
                std::uint32_t best = s;
                for (std::uint32_t g = s; g != kNone; g = forward(g)) {
                    label[g] = s;
                    if (before(g, best)) best = g;
                }
                first[s] = best;
            }
        });
        // Wedges that go all the way round, and the numbering, in order.
        for (const std::uint32_t s : order) {
            if (label[s] == kNone) {
                std::uint32_t g = s;
                do {
                    label[g] = s;
                    g = forward(g);
                } while (g != s);
                first[s] = s;
            }
            if (first[label[s]] == s) number[label[s]] = wedges[static_cast<std::size_t>(oldV[s])]++;
        }
    }

    // Extra vertices after the source's, by source vertex.
    const UnfilledVector<std::uint32_t> firstExtra = numberExtraWedges(wedges, result);

    // The new vertex of every corner, and of every wedge its first corner
    // (a single one, so each entry is written once).
    std::uint32_t* firstOf = nullptr;
    if (wedgeCorner != nullptr) {
        *wedgeCorner = unfilled<std::uint32_t>(result.original.size());
        firstOf = wedgeCorner->get();
    }
    parallelFor(nc, 1 << 15, [&](std::size_t b, std::size_t e) {
        for (std::size_t s = b; s < e; ++s) {
            const auto v = static_cast<std::size_t>(oldV[s]);
            const bool split = touched[v] && result.cutEdges > 0;
            const std::uint32_t w = split ? number[label[s]] : 0;
            newV[s] = w == 0 ? static_cast<int>(v) : static_cast<int>(firstExtra[v] + w - 1);
            if (split && firstOf != nullptr && first[label[s]] == s)
                firstOf[static_cast<std::size_t>(newV[s])] = static_cast<std::uint32_t>(s);
        }
    });
}

CutMesh cutDirectly(const Mesh& source, const Corners& corners, std::span<const std::uint8_t> cutIn,
                    const Options& options) {
    CutMesh result;
    const std::size_t nv = source.vertices.size();
    const std::size_t nf = source.faces.size();
    const std::size_t nc = corners.count();

    // Per corner its source vertex.
    auto oldV = unfilled<int>(nc);
    parallelFor(nf, 1 << 13, [&](std::size_t b, std::size_t e) {
        for (std::size_t f = b; f < e; ++f) {
            std::uint32_t s = corners.start()[f];
            for (const HalfEdge* h : faceSides(source.faces[f])) oldV[s++] = h->origin->index;
        }
    });

    // The source's edges in key order with the corners of their halves, and
    // per corner the corner across its side.
    const std::span<const HalfEdgeSet::Entry> lows = source.halfEdges.sortedEntries();
    struct EdgeCorners {
        std::uint32_t a, b;
    };
    auto edgeCorners = unfilled<EdgeCorners>(lows.size());
    auto across = unfilled<std::uint32_t>(nc);
    parallelFor(lows.size(), 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            const HalfEdge* h = lows[k].low;
            const std::uint32_t ca = h->face ? corners.of(h) : kNone;
            const std::uint32_t cb = h->twin->face ? corners.of(h->twin) : kNone;
            edgeCorners[k] = {ca, cb};
            if (ca != kNone) across[ca] = cb;
            if (cb != kNone) across[cb] = ca;
        }
    });

    UnfilledVector<std::uint8_t> cut;
    std::vector<std::uint8_t> touched;
    auto newVStorage = unfilled<int>(nc);
    const std::span<const int> newV(newVStorage.get(), nc);
    splitCorners(std::span<const int>(oldV.get(), nc), std::span<int>(newVStorage.get(), nc), corners,
                 std::span<const std::uint32_t>(across.get(), nc), cutIn, nv, options.cornerOrder, result, cut,
                 touched);

    // The new edges: one per source edge, or two where a cut edge opens
    // (its sides no longer meet at the same vertices at both ends). Those
    // that keep their key stay in the source's order; the others are sorted
    // and merged in.
    const auto newEdgesOf = [&](std::size_t k, auto&& emit) {
        const auto [a, b] = edgeCorners[k];
        const auto make = [&](std::uint32_t c, std::uint32_t other) {
            const std::uint32_t n = corners.next(c);
            const PreparedEdge edge{HalfEdgeSet::packKey(newV[c], newV[n]), c, other};
            emit(edge, edge.key == HalfEdgeSet::packKey(oldV[c], oldV[n]));
        };
        if (a == kNone || b == kNone) {
            if (a != kNone) make(a, kNone);
            if (b != kNone) make(b, kNone);
            return;
        }
        const bool opens = cut[a] && !(newV[a] == newV[corners.next(b)] && newV[corners.next(a)] == newV[b]);
        if (!opens) {
            make(std::min(a, b), std::max(a, b));
        } else {
            make(a, kNone);
            make(b, kNone);
        }
    };
    std::unique_ptr<PreparedEdge[]> edges;
    std::size_t edgeCount = 0;
    {
        constexpr std::size_t kChunk = 1 << 14;
        const std::size_t ne = lows.size();
        const std::size_t chunks = (ne + kChunk - 1) / kChunk;
        std::vector<std::size_t> keptAt(chunks + 1, 0), movedAt(chunks + 1, 0);
        parallelFor(chunks, 1, [&](std::size_t b, std::size_t e) {
            for (std::size_t c = b; c < e; ++c) {
                std::size_t kept = 0, moved = 0;
                for (std::size_t k = c * kChunk; k < std::min(ne, (c + 1) * kChunk); ++k)
                    newEdgesOf(k, [&](const PreparedEdge&, bool same) { ++(same ? kept : moved); });
                keptAt[c + 1] = kept;
                movedAt[c + 1] = moved;
            }
        });
        for (std::size_t c = 0; c < chunks; ++c) {
            keptAt[c + 1] += keptAt[c];
            movedAt[c + 1] += movedAt[c];
        }
        const std::size_t keptCount = keptAt[chunks];
        auto kept = unfilled<PreparedEdge>(keptCount);
        std::vector<PreparedEdge> moved(movedAt[chunks]);
        parallelFor(chunks, 1, [&](std::size_t b, std::size_t e) {
            for (std::size_t c = b; c < e; ++c) {
                std::size_t ki = keptAt[c], mi = movedAt[c];
                for (std::size_t k = c * kChunk; k < std::min(ne, (c + 1) * kChunk); ++k)
                    newEdgesOf(k, [&](const PreparedEdge& edge, bool same) { (same ? kept[ki++] : moved[mi++]) = edge; });
            }
        });
        sortByKey(moved);
        // Merged in pieces on several threads: piece p takes its share of
        // the kept edges and the moved ones below the next piece's first
        // key (all keys differ).
        edgeCount = keptCount + moved.size();
        edges = unfilled<PreparedEdge>(edgeCount);
        const auto byKey = [](const PreparedEdge& x, const PreparedEdge& y) { return x.key < y.key; };
        const std::size_t pieces = keptCount >= (std::size_t{1} << 16) ? 64 : 1;
        std::vector<std::size_t> keptFrom(pieces + 1), movedFrom(pieces + 1);
        for (std::size_t p = 0; p <= pieces; ++p) {
            keptFrom[p] = p == pieces ? keptCount : keptCount * p / pieces;
            movedFrom[p] = p == 0 ? 0
                           : p == pieces
                               ? moved.size()
                               : static_cast<std::size_t>(std::lower_bound(moved.begin(), moved.end(),
                                                                           kept[keptFrom[p]], byKey) -
                                                          moved.begin());
        }
        parallelFor(pieces, 1, [&](std::size_t b, std::size_t e) {
            for (std::size_t p = b; p < e; ++p) {
                std::merge(kept.get() + keptFrom[p], kept.get() + keptFrom[p + 1],
                           moved.begin() + static_cast<std::ptrdiff_t>(movedFrom[p]),
                           moved.begin() + static_cast<std::ptrdiff_t>(movedFrom[p + 1]),
                           edges.get() + keptFrom[p] + movedFrom[p], byKey);
            }
        });
    }
    edgeCorners.reset();
    across.reset();
    UnfilledVector<std::uint8_t>().swap(cut);

    // The vertices, with what they carry over.
    result.mesh = std::make_unique<Mesh>();
    Mesh& mesh = *result.mesh;
    mesh.hasUV = source.hasUV;
    mesh.addVertices(result.original.size(), [&](std::size_t i, Vertex& v) {
        const Vertex* from = source.vertices[static_cast<std::size_t>(result.original[i])];
        v.position = from->position;
        v.texCoord = from->texCoord;
        v.selected = from->selected;
    });

    // The faces and half-edges; then face flags, and per side its selection
    // and length, a boundary half taking them from the source side across it
    // (or the source's boundary half), which is the same edge.
    UnfilledVector<HalfEdge*> sides;
    {
        progress::Phase phase(0.2, 0.55);
        mesh.adoptPreparedEdges(newV, corners.start(), std::span<const PreparedEdge>(edges.get(), edgeCount), sides);
    }
    edges.reset();
    const bool keepLengths = options.lengths == Options::Lengths::FromSource;
    parallelFor(nf, 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t f = b; f < e; ++f) {
            const Face* from = source.faces[f];
            Face* to = mesh.faces[f];
            to->marked = from->marked;
            to->textured = from->textured;
            const HalfEdge* g = from->halfEdge;
            for (std::uint32_t s = corners.start()[f]; s < corners.start()[f + 1]; ++s, g = g->next) {
                HalfEdge* h = sides[s];
                h->selected = g->selected;
                if (keepLengths) h->length = g->length;
                if (h->twin->face == nullptr) {
                    h->twin->selected = g->twin->selected;
                    if (keepLengths) h->twin->length = g->twin->length;
                }
            }
        }
    });

    if (options.beforeFinalize) options.beforeFinalize(mesh, result.original);

    {
        progress::Phase phase(0.55, 1.0);
        FinalizeKnown known;
        known.boundaryListed = true;
        known.vertexNormals = keepLengths;  // set from the source's below
        // A vertex the cut touches becomes one vertex per wedge, each with a
        // single fan, and every other keeps its fans: a source whose vertices
        // all had one keeps that.
        known.manifold = source.singleFans();
        known.vertexNormalSums = options.vertexNormalSums && !keepLengths;
        if (options.printReport) {
            mesh.finalize(keepLengths, known);
        } else {
            console::ScopedSink quiet([](console::Stream, std::string_view) {});
            mesh.finalize(keepLengths, known);
        }
    }

    restoreSourceMarks(source, mesh, result.original, keepLengths);
    return result;
}

}  // namespace

std::vector<std::uint32_t> cornerStart(const Mesh& mesh) {
    const std::size_t n = mesh.faces.size();
    std::vector<std::uint32_t> start(n + 1);
    parallelFor(n, 1 << 15, [&](std::size_t b, std::size_t e) {
        for (std::size_t f = b; f < e; ++f) start[f] = static_cast<std::uint32_t>(cornerCount(mesh.faces[f]));
    });
    std::uint32_t s = 0;
    for (std::size_t f = 0; f < n; ++f) {
        const std::uint32_t c = start[f];
        start[f] = s;
        s += c;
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
    if (!options.reference) {
        const Corners corners(source);
        std::vector<std::uint8_t> cutSide(corners.count(), 0);
        for (std::size_t f = 0; f < source.faces.size(); ++f) {
            std::uint32_t s = corners.start()[f];
            for (const HalfEdge* h : faceSides(source.faces[f])) cutSide[s++] = isCut(*h) ? 1 : 0;
        }
        return cutDirectly(source, corners, cutSide, options);
    }
    const CornerIndex corners(source);
    std::vector<std::uint8_t> cutSide(corners.count(), 0);
    forEachSide(source, corners, [&](const HalfEdge* h, std::uint32_t s) { cutSide[s] = isCut(*h) ? 1 : 0; });
    return cutByRebuilding(source, corners, std::move(cutSide), options);
}

CornerCut cutCorners(std::span<int> corners, const std::vector<std::uint32_t>& faceStart,
                     std::span<const std::uint32_t> across, std::span<const std::uint8_t> sideCut,
                     std::size_t vertexCount) {
    const Corners faces(faceStart);
    CutMesh counts;
    UnfilledVector<std::uint8_t> cut;
    CornerCut result;
    splitCorners(corners, corners, faces, across, sideCut, vertexCount, {}, counts, cut, result.touched,
                 &result.wedgeCorner);
    result.original = std::move(counts.original);
    result.splitVertices = counts.splitVertices;
    result.cutEdges = counts.cutEdges;
    return result;
}

CutMesh cutAlongSides(const Mesh& source, std::span<const std::uint8_t> sideCut, const Options& options) {
    if (!options.reference) {
        const Corners corners(source);
        if (sideCut.size() >= corners.count()) return cutDirectly(source, corners, sideCut, options);
        std::vector<std::uint8_t> cutSide(corners.count(), 0);
        std::copy(sideCut.begin(), sideCut.end(), cutSide.begin());
        return cutDirectly(source, corners, cutSide, options);
    }
    const CornerIndex corners(source);
    std::vector<std::uint8_t> cutSide(corners.count(), 0);
    const std::size_t n = std::min(cutSide.size(), sideCut.size());
    for (std::size_t s = 0; s < n; ++s) cutSide[s] = sideCut[s] != 0 ? 1 : 0;
    return cutByRebuilding(source, corners, std::move(cutSide), options);
}

}  // namespace cut
