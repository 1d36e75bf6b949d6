// Completion and checks of a freshly read mesh, with its console report.
//
// The checks are public one by one; `finalize` runs them in their fixed order
// but does their work in a few passes on several threads, which matters on
// meshes of millions of faces: one over the faces (ears, normals, texture
// orientation) and one around the vertices (vertex normals, the manifold
// check, unused vertices). The console lines and their order, and every
// number, are the same as when the checks run one after the other.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Normals.h"
#include "mesh/Parallel.h"
#include "mesh/Progress.h"
#include "mesh/Traversal.h"
#include "mesh/Unfilled.h"

namespace {

using normals::faceCross;
using normals::normalize;
using normals::normalShift;

// Ear: more than two corners on the boundary.
bool isEar(const Face* f) {
    int corners = 0;
    for (const HalfEdge* e : faceSides(f))
        if (onBoundary(e->origin)) ++corners;
    return corners > 2;
}

void markCorners(const Face* f) {
    for (const HalfEdge* e : faceSides(f)) e->origin->isCone = true;
}

// The face normal from the first three corners; the unnormalised normal is
// added to every corner (larger faces weigh more).
void accumulateNormal(Face* f, int shift) {
    const Vector3 n = faceCross(f, shift);
    f->normal = n;
    for (const HalfEdge* e : faceSides(f)) e->origin->normal += n;
    normalize(f->normal);
}

// The first three corners run clockwise in the (u, v) plane.
bool isFlipped(const Face* f) {
    const HalfEdge* h0 = f->halfEdge;
    const Vector3& t0 = h0->origin->texCoord;
    const Vector3& t1 = h0->next->origin->texCoord;
    const Vector3& t2 = h0->next->next->origin->texCoord;
    return (t1.x - t0.x) * (t2.y - t0.y) - (t1.y - t0.y) * (t2.x - t0.x) < 0.0;
}

// "Face(s) i, j, ..." of the faces (by position) that `listed` takes, in
// face order, or nothing when it takes none: pieces of it written on
// several threads, then joined.
template <class Listed>
std::string listFaces(std::span<Face* const> faces, Listed&& listed) {
    constexpr std::size_t kPiece = 1 << 15;
    const std::size_t pieces = (faces.size() + kPiece - 1) / kPiece;
    std::vector<std::string> part(pieces);
    parallelFor(pieces, 1, [&](std::size_t b, std::size_t e) {
        for (std::size_t p = b; p < e; ++p) {
            std::string& list = part[p];
            for (std::size_t i = p * kPiece; i < std::min(faces.size(), (p + 1) * kPiece); ++i) {
                if (!listed(i)) continue;
                list += ", ";
                char digits[16];
                const auto r = std::to_chars(digits, digits + sizeof digits, faces[i]->index);
                list.append(digits, r.ptr);
            }
        }
    });
    std::size_t length = 0;
    for (const std::string& piece : part) length += piece.size();
    if (length == 0) return {};
    std::string list = "Face(s) ";
    list.reserve(list.size() + length);
    bool first = true;
    for (const std::string& piece : part) {
        if (piece.empty()) continue;
        list.append(piece, first ? 2 : 0);  // the first entry has no ", " before it
        first = false;
    }
    return list;
}

void printEars(const std::string& ears) {
    if (!ears.empty()) console::err(ears + " are ears. This could cause a problem when mapping to unit disk.");
}

void printLoops(int count) { console::err("This mesh has " + std::to_string(count) + " boundary loop(s)."); }

}  // namespace

double Mesh::measurePositions() {
    constexpr std::size_t kPerRange = 1 << 14;
    struct Extent {
        double largest = 0.0;
        Bounds box;
    };
    std::vector<Extent> extents((vertices.size() + kPerRange - 1) / kPerRange);
    parallelFor(extents.size(), 2, [&](std::size_t b, std::size_t e) {
        for (std::size_t r = b; r < e; ++r) {
            Extent& x = extents[r];
            const std::size_t end = std::min(vertices.size(), (r + 1) * kPerRange);
            for (std::size_t i = r * kPerRange; i < end; ++i) {
                const Vector3& p = vertices[i]->position;
                x.largest = std::max({x.largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
                x.box.add(p);
            }
        }
    });
    double largest = 0.0;
    bounds_ = Bounds();
    for (const Extent& x : extents) {
        largest = std::max(largest, x.largest);
        bounds_.add(x.box);
    }
    boundsKnown_ = true;
    return largest;
}

void Mesh::finalize(bool lengthsGiven) { finalize(lengthsGiven, FinalizeKnown{}); }

void Mesh::finalize(bool lengthsGiven, const FinalizeKnown& known) {
    // Progress in thousandths, at the end of each step: the shares are what
    // the steps took on large meshes.
    static constexpr std::uint64_t kDoneAfter[] = {0, 28, 86, 263, 280, 657, 702, 709, 837, 886, 934, 998, 1000};
    const auto stepsDone = [](int k) { progress::report(kDoneAfter[k], 1000); };
    // The mesh is complete: sort the half-edges once and drop the build index.
    halfEdges.compact();

    stepsDone(1);
    // The boundary half-edges as the build listed them, while the mesh is
    // still the one they were listed for; else searched for.
    const bool listed = known.boundaryListed || (preparedFor_.valid && preparedFor_.faces == faces.size() &&
                                                 preparedFor_.halfEdges == halfEdges.size());
    const int loops = listed ? linkListedBoundaries() : linkBoundaries();

    stepsDone(2);
    // Per face, on several threads: its normal (not yet normalised), whether
    // it is an ear and whether its texture triangle is flipped (which marks
    // it; the faces of a mesh with texture coordinates lie in the
    // parameterized region).
    const int shift = normalShift(measurePositions());
    constexpr unsigned char kEar = 1;
    constexpr unsigned char kFlipped = 2;
    UnfilledVector<unsigned char> found(faces.size());  // every entry written below
    const bool uv = hasUV;
    // The boundary vertices, from the boundary half-edges (once linked, a
    // vertex's halfEdge has no face exactly when one of them leaves it):
    // looked up per corner in a small table instead of through each
    // corner's half-edge; a closed mesh has no ears at all.
    const bool open = !boundarySides_.empty();
    UnfilledVector<std::uint8_t> rim = filledInParallel(open ? vertices.size() : 0, std::uint8_t{0});
    parallelFor(boundarySides_.size(), 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            std::atomic_ref<std::uint8_t>(rim[static_cast<std::size_t>(boundarySides_[k]->origin->index)])
                .store(1, std::memory_order_relaxed);
        }
    });
    const auto ear = [&rim](const Face* f) {
        int corners = 0;
        for (const HalfEdge* e : faceSides(f)) corners += rim[static_cast<std::size_t>(e->origin->index)];
        return corners > 2;
    };
    parallelFor(faces.size(), 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            Face* f = faces[i];
            f->normal = faceCross(f, shift);
            if (known.vertexNormals) normalize(f->normal);
            const bool flipped = uv && isFlipped(f);
            found[i] = static_cast<unsigned char>((open && ear(f) ? kEar : 0) | (flipped ? kFlipped : 0));
            if (uv) {
                f->textured = true;
                if (flipped) f->marked = true;
            }
        }
    });
    stepsDone(3);
    // Per vertex, on several threads, in one walk around it: the cone mark
    // cleared (the boundary linking used it as scratch), its normal as the
    // sum of the normals of its faces in face order (what one pass over the
    // faces adds), the half-edges met (all of them exactly when every
    // vertex has a single fan), and the first vertex that is no corner of
    // any face. Where a vertex has several fans the walk misses faces, and
    // the normals are added over the faces instead.
    const bool sumNormals = !known.vertexNormals;
    const bool walk = sumNormals || !known.manifold;
    std::atomic<std::size_t> reached{0};
    std::atomic<std::size_t> firstUnused{vertices.size()};
    parallelFor(vertices.size(), 1 << 14, [&](std::size_t b, std::size_t e) {
        std::size_t here = 0;
        std::size_t unused = vertices.size();
        std::vector<const Face*> many;
        for (std::size_t i = b; i < e; ++i) {
            Vertex* v = vertices[i];
            v->isCone = false;
            if (v->halfEdge == nullptr) unused = std::min(unused, i);
            if (v->halfEdge == nullptr || !walk) {
                v->normal = Vector3();
                continue;
            }
            constexpr std::size_t kFew = 24;
            const Face* few[kFew];
            std::size_t n = 0;
            many.clear();
            for (const HalfEdge* g : outgoing(static_cast<const Vertex*>(v))) {
                ++here;
                if (!sumNormals || g->face == nullptr) continue;
                if (n < kFew) {
                    few[n++] = g->face;
                } else {
                    if (many.empty()) many.assign(few, few + kFew);
                    many.push_back(g->face);
                }
            }
            if (!sumNormals) {
                v->normal = Vector3();
                continue;
            }
            const auto byIndex = [](const Face* x, const Face* y) { return x->index < y->index; };
            const Face* const* list = few;
            if (!many.empty()) {
                std::sort(many.begin(), many.end(), byIndex);
                list = many.data();
                n = many.size();
            } else {
                for (std::size_t k = 1; k < n; ++k) {
                    const Face* x = few[k];
                    std::size_t m = k;
                    for (; m > 0 && few[m - 1]->index > x->index; --m) few[m] = few[m - 1];
                    few[m] = x;
                }
            }
            Vector3 sum;
            for (std::size_t k = 0; k < n; ++k) sum += list[k]->normal;
            v->normal = sum;
        }
        reached.fetch_add(here, std::memory_order_relaxed);
        std::size_t was = firstUnused.load(std::memory_order_relaxed);
        while (unused < was && !firstUnused.compare_exchange_weak(was, unused, std::memory_order_relaxed)) {
        }
    });
    const bool singleFans = reached.load() == halfEdges.size();
    stepsDone(4);
    if (sumNormals && !singleFans) {
        parallelFor(vertices.size(), 1 << 16, [this](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i) vertices[i]->normal = Vector3();
        });
        for (const Face* f : faces) {
            for (const HalfEdge* e : faceSides(f)) e->origin->normal += f->normal;
        }
    }
    stepsDone(5);
    if (sumNormals) {
        parallelFor(faces.size(), 1 << 15, [this](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i) normalize(faces[i]->normal);
        });
        if (!known.vertexNormalSums) {
            parallelFor(vertices.size(), 1 << 15, [this](std::size_t b, std::size_t e) {
                for (std::size_t i = b; i < e; ++i) normalize(vertices[i]->normal);
            });
        }
    }

    stepsDone(6);
    printEars(listFaces(faces, [&found](std::size_t i) { return (found[i] & kEar) != 0; }));
    printLoops(loops);

    stepsDone(7);
    // Every half-edge met turning around the vertices: nothing to report.
    if (!known.manifold && !singleFans) checkManifold();
    singleFans_ = known.manifold || singleFans;
    stepsDone(8);
    // Every corner of a face has a half-edge leaving it, and nothing else
    // does: the first vertex without one is the first that no face uses.
    if (firstUnused.load() < vertices.size())
        console::err("Vertex " + std::to_string(vertices[firstUnused.load()]->index) + " is not connected.");
    stepsDone(9);
    if (hasUV) {
        console::err("Has UV");
        for (std::size_t i = 0; i < faces.size(); ++i) {
            if (found[i] & kFlipped) console::out("Flipped triangle " + std::to_string(faces[i]->index));
        }
    }
    stepsDone(10);
    if (!lengthsGiven) computeEdgeLengths();
    stepsDone(11);
    printReport();
    stepsDone(12);
}

std::vector<HalfEdge*> Mesh::boundaryHalfEdges() {
    // In storage order; face sides count as walked for the loop count.
    const std::size_t blocks = halfEdgePool_.blockCount();
    std::vector<std::vector<HalfEdge*>> found(blocks);
    parallelFor(blocks, 8, [&](std::size_t b0, std::size_t b1) {
        for (std::size_t b = b0; b < b1; ++b) {
            halfEdgePool_.forEachInBlock(b, [&found, b](HalfEdge& h) {
                h.visited = h.face != nullptr;
                if (!h.face) found[b].push_back(&h);
            });
        }
    });
    std::vector<HalfEdge*> all;
    for (const auto& f : found) all.insert(all.end(), f.begin(), f.end());
    return all;
}

int Mesh::linkBoundaries() {
    // The half-edges without a face, in storage order (the passes below
    // only need them: every face side is marked walked).
    preparedFor_ = {};
    UnfilledVector<HalfEdge*>().swap(preparedBoundary_);
    const std::vector<HalfEdge*> boundary = boundaryHalfEdges();
    boundarySides_.assign(boundary.begin(), boundary.end());
    std::sort(boundarySides_.begin(), boundarySides_.end(), [](const HalfEdge* a, const HalfEdge* b) {
        return HalfEdgeSet::packKey(a->origin->index, a->head()->index) <
               HalfEdgeSet::packKey(b->origin->index, b->head()->index);
    });
    boundaryListed_ = true;

    // 1. Boundary vertices point at a boundary half-edge leaving them: the
    //    last one in key order, that is the one with the largest key.
    parallelFor(vertices.size(), 1 << 16, [this](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) vertices[i]->isCone = false;  // scratch: "re-pointed in this pass"
    });
    for (HalfEdge* h : boundary) {
        Vertex* v = h->origin;
        if (!v->isCone || HalfEdgeSet::packKey(v->index, h->head()->index) >
                              HalfEdgeSet::packKey(v->index, v->halfEdge->head()->index)) {
            v->halfEdge = h;
            v->isCone = true;
        }
    }
    for (HalfEdge* h : boundary) h->origin->isCone = false;

    // 2. At each boundary vertex, turn from its boundary half-edge h across the
    //    faces to the boundary half-edge b arriving there, and link b -> h.
    //    The turn g -> g.twin.next never revisits a half-edge and never comes
    //    back to h (h has no face, so it is no face's next), so it ends. Each
    //    vertex links a half-edge of its own, so the order does not matter.
    for (HalfEdge* h : boundary) {
        if (h->origin->halfEdge != h) continue;
        HalfEdge* g = h;
        while (g->twin->face) g = g->twin->next;
        g->twin->next = h;
    }

    // 3. Count the loops. Where several boundary fans meet at one vertex, only
    //    the fan of its halfEdge is linked and the others leave open chains.
    return countBoundaryLoops(boundary);
}

int Mesh::countBoundaryLoops(std::span<HalfEdge* const> boundary) const {
    // The linking leaves every boundary half-edge with at most one half-edge
    // before it (each vertex links the one arriving there), so the links
    // form closed loops and open chains, none running into another; the
    // count is that of the loops. A half-edge that some other one links to
    // is the halfEdge of its origin, so the half-edges of loops are known by
    // their origin vertex.
    //
    // On several threads: from every such half-edge not yet claimed, a walk
    // claims half-edges along next until it is back at its start (a loop of
    // its own), at a chain's end, or at a half-edge another walk claimed,
    // which is that walk's start (each half-edge has at most one before it,
    // so no other walk can have come through it). Walks that stopped so are
    // then joined up in order: the loops are those of one walk, and the
    // rings of walks each continuing the next.
    //
    // A walk claims a half-edge by its walked mark, which every half-edge
    // without a face has clear here (the builds leave it so, and the search
    // for them clears it): the mark lies beside the next link the walk reads
    // anyway. The marks stay set afterwards; checkManifold clears all marks
    // before it uses them.
    constexpr std::uint32_t kNoWalk = std::numeric_limits<std::uint32_t>::max();
    // The walk that starts at a vertex's half-edge, by that vertex: written
    // before the start is claimed, and read only by a walk that found the
    // start claimed.
    UnfilledVector<std::uint32_t> walkFrom(vertices.size());
    UnfilledVector<std::uint32_t> continuedBy = filledInParallel(boundary.size(), kNoWalk);
    const auto claim = [](HalfEdge* h) {
        return !std::atomic_ref<bool>(h->visited).exchange(true, std::memory_order_acq_rel);
    };
    std::atomic<int> closed{0};
    parallelFor(boundary.size(), 1 << 13, [&](std::size_t b, std::size_t e) {
        int here = 0;
        for (std::size_t k = b; k < e; ++k) {
            HalfEdge* start = boundary[k];
            if (start->origin->halfEdge != start) continue;  // nothing links to it: no loop
            const auto walk = static_cast<std::uint32_t>(k);
            std::atomic_ref<std::uint32_t>(walkFrom[static_cast<std::size_t>(start->origin->index)])
                .store(walk, std::memory_order_relaxed);
            if (!claim(start)) continue;
            for (HalfEdge* g = start->next;; g = g->next) {
                if (g == start) {
                    ++here;
                    break;
                }
                if (g == nullptr) break;
                if (!claim(g)) {
                    std::uint32_t& by = walkFrom[static_cast<std::size_t>(g->origin->index)];
                    continuedBy[k] = std::atomic_ref<std::uint32_t>(by).load(std::memory_order_relaxed);
                    break;
                }
            }
        }
        closed.fetch_add(here, std::memory_order_relaxed);
    });
    int count = closed.load();
    // Rings of walks: each walk is continued by at most one and continues at
    // most one, so following them from any walk of a ring comes back to it.
    std::vector<std::uint32_t> joined;
    for (std::size_t k = 0; k < boundary.size(); ++k)
        if (continuedBy[k] != kNoWalk) joined.push_back(static_cast<std::uint32_t>(k));
    for (const std::uint32_t k : joined) {
        if (continuedBy[k] == kNoWalk) continue;  // taken with an earlier one
        std::uint32_t w = k;
        bool ring = false;
        for (;;) {
            const std::uint32_t n = continuedBy[w];
            continuedBy[w] = kNoWalk;
            if (n == kNoWalk) break;
            if (n == k) {
                ring = true;
                break;
            }
            w = n;
        }
        if (ring) ++count;
    }
    return count;
}

void Mesh::linkBoundaryLoops() {
    const int count = linkBoundaries();
    // 4. Ears, then 5. the loop count.
    printEars(listFaces(faces, [this](std::size_t i) { return isEar(faces[i]); }));
    printLoops(count);
}

bool Mesh::checkManifold() {
    parallelFor(halfEdgePool_.blockCount(), 8, [this](std::size_t b0, std::size_t b1) {
        for (std::size_t b = b0; b < b1; ++b) halfEdgePool_.forEachInBlock(b, [](HalfEdge& h) { h.visited = false; });
    });
    // Turning around v visits only half-edges leaving v, each at most once,
    // and an unlinked boundary fan (next missing) ends the turn early; so all
    // half-edges were reached exactly when the turns counted all of them.
    // Each half-edge leaves one vertex, so vertices can be turned around on
    // several threads.
    std::atomic<std::size_t> reached{0};
    parallelFor(vertices.size(), 1 << 15, [this, &reached](std::size_t b, std::size_t e) {
        std::size_t here = 0;
        for (std::size_t i = b; i < e; ++i) {
            for (HalfEdge* g : outgoing(vertices[i])) {
                g->visited = true;
                ++here;
            }
        }
        reached += here;
    });
    if (reached == halfEdges.size()) return true;
    for (const HalfEdge* h : halfEdges) {
        if (!h->visited) {
            console::err("Mesh is not manifold - more then one disk at vertex " + std::to_string(h->origin->index));
            return false;
        }
    }
    return true;
}

bool Mesh::checkConnected() {
    for (Vertex* v : vertices) v->isCone = false;
    for (const Face* f : faces) markCorners(f);
    return reportUnconnected();
}

bool Mesh::reportUnconnected() {
    bool connected = true;
    for (const Vertex* v : vertices) {
        if (!v->isCone) {
            console::err("Vertex " + std::to_string(v->index) + " is not connected.");
            connected = false;
            break;
        }
    }
    for (Vertex* v : vertices) v->isCone = false;
    return connected;
}

void Mesh::computeNormals() {
    for (Vertex* v : vertices) v->normal = Vector3();
    const int shift = normalShift(measurePositions());
    for (Face* f : faces) accumulateNormal(f, shift);
    for (Vertex* v : vertices) normalize(v->normal);
}

void Mesh::checkFlippedTriangles() {
    console::err("Has UV");
    for (Face* f : faces) {
        if (isFlipped(f)) {
            console::out("Flipped triangle " + std::to_string(f->index));
            f->marked = true;
        }
    }
}

void Mesh::computeEdgeLengths() {
    parallelFor(halfEdgePool_.blockCount(), 8, [this](std::size_t b0, std::size_t b1) {
        for (std::size_t b = b0; b < b1; ++b) {
            // Once per edge, from the half at the lower address, for both
            // halves: the difference only changes sign the other way round,
            // which gives the same length to the last bit.
            halfEdgePool_.forEachInBlock(b, [](HalfEdge& h) {
                if (std::greater<const HalfEdge*>()(&h, h.twin)) return;
                const double l = length(h.head()->position - h.origin->position);
                h.length = l;
                h.twin->length = l;
            });
        }
    });
}

void Mesh::printReport() const {
    console::out("*--------------------*");
    console::out("* Faces:    " + std::to_string(faceCount()));
    console::out("* Edges:    " + std::to_string(edgeCount()));
    console::out("* Vertices: " + std::to_string(vertexCount()));
    console::out("*--------------------*");
    console::out("");
}
