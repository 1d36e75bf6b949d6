/*
 * Turns a half-edge mesh into flat float and index arrays that a surface pass can draw from, and
 * keeps them between calls. A pass first runs prepare(), which settles the corner layout and drops
 * the cache if the mesh differs, then keepOnly(), which frees what the pass does not use, then the
 * builders, which fill what is absent. The builders read the mesh pointer and counts in cache_, so
 * they depend on prepare() having run. Boundary edges and marks sit beside the passes: keepOnly()
 * leaves both alone, and the marks have a validity check of their own.
 */
#include "viewer/DrawArrays.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "mesh/Mesh.h"
#include "mesh/Parallel.h"
#include "mesh/Traversal.h"

namespace {

inline float f(double x) { return static_cast<float>(x); }

// Under drawUV the texture coordinate takes the place of the position, so the same builders draw
// the mesh laid out in texture space.
inline const Vector3& pointOf(const Vertex* v, bool drawUV) { return drawUV ? v->texCoord : v->position; }

// Narrows three doubles to floats; p must have room for three.
inline void put3(float* p, const Vector3& a) {
    p[0] = f(a.x);
    p[1] = f(a.y);
    p[2] = f(a.z);
}

template <typename T, typename A>
std::size_t bytesOf(const std::vector<T, A>& v) {
    // Counts capacity, not size, since that is the memory really held after a vector has shrunk or
    // grown with slack.
    return v.capacity() * sizeof(T);
}

template <typename T, typename A>
void release(std::vector<T, A>& v) {
    // Swapping with an empty temporary gives the memory back when the temporary dies; clear()
    // would keep the capacity.
    std::vector<T, A>().swap(v);
}

}  // namespace

// Adds the time until it goes to seconds_, unless an outer one is counting
// already (a pass builds several arrays on its way).
class DrawArrays::BuildTimer {
public:
    // The first timer alive finds building_ false and becomes the outer one. One made inside it,
    // as when lineIndex() calls cornerIndex(), sees true and does nothing, so the shared time is
    // counted once.
    explicit BuildTimer(DrawArrays& d) : d_(d), outer_(!d.building_) {
        if (outer_) {
            d_.building_ = true;
            start_ = std::chrono::steady_clock::now();
        }
    }
    // An inner timer must leave building_ set, or a later sibling inside the same outer build
    // would count its time a second time.
    ~BuildTimer() {
        if (outer_) {
            d_.seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
            d_.building_ = false;
        }
    }
    // A copy would add the same span to seconds_ twice.
    BuildTimer(const BuildTimer&) = delete;
    BuildTimer& operator=(const BuildTimer&) = delete;

private:
    DrawArrays& d_;
    bool outer_;
    std::chrono::steady_clock::time_point start_;
};

// Leaves building_ alone, as that belongs to a timer that may be running. Assigning fresh objects
// also resets the counts and the "Of" tags, not just the arrays.
void DrawArrays::forget() {
    cache_ = Cache();
    marks_ = MarksCache();
    faceCorners_ = FaceCorners();
    seconds_ = 0.0;
}

// Stores the list unchecked; the comparison with the mesh waits until the corner indices are first
// built. The mesh is held by address, to be matched against the one being drawn.
void DrawArrays::adoptFaceCorners(const Mesh& mesh, std::vector<int>&& corners) {
    faceCorners_.mesh = &mesh;
    faceCorners_.corners = std::move(corners);
}

// The move empties the vectors but leaves the plain members, such as the mesh pointer and counts,
// as they were. Without forget() after it, prepare() would take the emptied cache for a current
// one.
std::shared_ptr<void> DrawArrays::take() {
    auto taken = std::make_shared<Cache>(std::move(cache_));
    forget();
    return taken;
}

std::size_t DrawArrays::bytes() const {
    const Cache& c = cache_;
    return bytesOf(marks_.found.vertices) + bytesOf(marks_.found.halfEdges) + bytesOf(c.faceFirst) +
           bytesOf(c.boundary) + bytesOf(c.boundaryPoint[0]) + bytesOf(c.boundaryPoint[1]) + bytesOf(c.cornerIndex) + bytesOf(c.lineIndex) + bytesOf(c.vertexPoint) +
           bytesOf(c.vertexTex) + bytesOf(c.vertexNormal) + bytesOf(c.cornerPoint) + bytesOf(c.cornerNormal) +
           bytesOf(c.cornerTex) + bytesOf(c.plotCoord);
}

// The corner layout and the boundary, once per document.
void DrawArrays::prepare(const Mesh& mesh) {
    // This reference stays good across forget() below, which assigns into cache_ in place.
    Cache& c = cache_;
    // The layout is reused while the address and all three counts agree. Moved vertices or changed
    // normals do not show here, which is why such edits need forget().
    if (c.mesh == &mesh && c.vertexCount == mesh.vertices.size() && c.faceCount == mesh.faces.size() &&
        c.halfEdgeCount == mesh.halfEdges.size()) {
        return;
    }
    // An adopted list arrives before the mesh is first drawn, and forget() would throw it away, so
    // it is set aside and put back if it names this mesh. A list for another mesh is freed on
    // return.
    FaceCorners adopted = std::move(faceCorners_);
    forget();
    if (adopted.mesh == &mesh) faceCorners_ = std::move(adopted);
    // Started after forget(), which zeroes seconds_, so that the layout's own time is the first to
    // be added.
    const BuildTimer timer(*this);
    c.mesh = &mesh;
    c.vertexCount = mesh.vertices.size();
    c.faceCount = mesh.faces.size();
    c.halfEdgeCount = mesh.halfEdges.size();
    if (mesh.boundaryListed()) {
        // Every half-edge with a face is a corner of it: no walk over the
        // faces is needed to count them, and three per face means triangles
        // only.
        c.cornerCount = mesh.halfEdges.size() - mesh.boundarySides().size();
        // Two triangles sharing an edge have 5 edges, so 10 half-edges; 4 lie on the boundary,
        // leaving 6 corners = 3 * 2 faces, and faceFirst is not needed.
        c.allTriangles = c.cornerCount == 3 * c.faceCount;
    } else {
        std::size_t corners = 0;
        for (const Face* face : mesh.faces) {
            const int n = ::cornerCount(face);
            // The flag starts true in a fresh Cache and is only ever cleared here, so one larger
            // face settles it for the whole mesh.
            if (n != 3) c.allTriangles = false;
            corners += static_cast<std::size_t>(n);
        }
        c.cornerCount = corners;
    }
    // Running sums of the corner counts: faces of 3, 4 and 3 corners give 0, 3, 7, 10. The extra
    // last entry lets cornersOf() subtract neighbours for the last face too, here 10 - 7 = 3. A
    // triangle mesh computes 3 * i instead and saves the array.
    if (!c.allTriangles) {
        c.faceFirst.reserve(c.faceCount + 1);
        std::uint32_t at = 0;
        for (const Face* face : mesh.faces) {
            c.faceFirst.push_back(at);
            at += static_cast<std::uint32_t>(::cornerCount(face));
        }
        c.faceFirst.push_back(at);
    }
    // Both halves of every boundary edge, in edge-key order, those with a
    // next.
    if (mesh.boundaryListed()) {
        for (const HalfEdge* b : mesh.boundarySides()) {
            // The half that starts at the smaller vertex index goes first: for a side from 9 to 4
            // its twin, 4 to 9, leads.
            const HalfEdge* low = b->origin->index < b->head()->index ? b : b->twin;
            const HalfEdge* const halves[2] = {low, low->twin};
            for (const HalfEdge* h : halves) {
                // boundaryPoints() reads the far end through next, so a half-edge without one
                // cannot be listed.
                if (h->next != nullptr) c.boundary.push_back(h);
            }
        }
    } else {
        for (const HalfEdge* h : mesh.halfEdges) {
            // One missing face on either side makes the edge a boundary, so its inner half passes
            // this test as well as its outer one.
            if ((h->face == nullptr || h->twin->face == nullptr) && h->next != nullptr) c.boundary.push_back(h);
        }
    }
}

// The corners face by face on several threads, each face's corners in the
// order they are kept (triangles from their second corner on): visit may
// only write what belongs to corner k.
template <typename Visit>
void DrawArrays::forEachCornerInParallel(Visit visit) const {
    // Uses the mesh pointer and layout that prepare() stored. Corner ranges of different faces do
    // not overlap, which is what lets the threads write without locks.
    const auto& faces = cache_.mesh->faces;
    parallelFor(faces.size(), 1 << 15, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            const Face* face = faces[i];
            std::size_t k = firstCorner(i);
            const HalfEdge* h = face->halfEdge;
            if (cornersOf(i) == 3) {
                // With corners c0 c1 c2 starting at face->halfEdge, slots k to k + 2 get c1 c2 c0.
                // takeFaceCorners() and lineIndex() use the same order, and the per-corner arrays
                // must agree with it to line up.
                visit(k, face, h->next->origin);
                visit(k + 1, face, h->next->next->origin);
                visit(k + 2, face, h->origin);
                continue;
            }
            for (const HalfEdge* s : faceSides(face)) visit(k++, face, s->origin);
        }
    });
}

// Called before the builders, so the old mode's arrays are gone before the new ones are allocated.
// The vertexPointOf, cornerPointOf and cornerNormalOf tags keep their old values, so the builders
// must test for an empty array as well as the tag.
void DrawArrays::keepOnly(const Layout& want) {
    Cache& c = cache_;
    if (!want.cornerIndex) release(c.cornerIndex);
    if (!want.lineIndex) release(c.lineIndex);
    if (want.vertexPoint == 0) release(c.vertexPoint);
    if (!want.vertexTex) release(c.vertexTex);
    if (!want.vertexNormal) release(c.vertexNormal);
    if (want.cornerPoint == 0) release(c.cornerPoint);
    if (want.cornerNormal == 0) release(c.cornerNormal);
    if (!want.cornerTex) release(c.cornerTex);
    if (!want.plot) {
        release(c.plotCoord);
        c.plotKey = 0;
    }
}

// The corner indices from the corners a reader gave (adoptFaceCorners), when
// they fit the mesh: the same count, and the faces tried at even steps
// through the list hold those vertices. Triangles are kept from their second
// corner on. The list goes once used.
bool DrawArrays::takeFaceCorners() {
    Cache& c = cache_;
    // Moved out first, so the list is used up whether it fits or not, and a rejected one is not
    // tried again.
    FaceCorners given = std::move(faceCorners_);
    faceCorners_ = FaceCorners();
    const std::vector<int>& from = given.corners;
    if (given.mesh != c.mesh || from.size() != c.cornerCount || c.cornerCount == 0) return false;
    const auto& faces = c.mesh->faces;
    // About 64 faces are sampled: 1000 faces give step 15 and 67 checks, while below 128 faces the
    // step is 1 and all are checked. It is a spot check, so a mismatch between the samples passes
    // unnoticed.
    const std::size_t step = std::max<std::size_t>(1, c.faceCount / 64);
    for (std::size_t i = 0; i < c.faceCount; i += step) {
        std::size_t k = firstCorner(i);
        for (const HalfEdge* s : faceSides(faces[i])) {
            // The list holds corners from c0 on, as the face is walked, so it is compared before
            // any reordering. The bound on k comes first to keep the read inside the list.
            if (k >= from.size() || from[k++] != s->origin->index) return false;
        }
        // The walk must end exactly where the layout says the face ends.
        if (k != firstCorner(i) + cornersOf(i)) return false;
    }
    // Sized only after the checks, so a refusal leaves cornerIndex empty and the caller can fall
    // back to walking the mesh.
    c.cornerIndex.resize(c.cornerCount);
    std::uint32_t* out = c.cornerIndex.data();
    const int* in = from.data();
    parallelFor(c.faceCount, 1 << 16, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            const std::size_t k = firstCorner(i);
            const std::size_t n = cornersOf(i);
            if (n == 3) {
                // A listed triangle 7 8 9 is stored as 8 9 7; larger faces are copied in their
                // given order.
                out[k] = static_cast<std::uint32_t>(in[k + 1]);
                out[k + 1] = static_cast<std::uint32_t>(in[k + 2]);
                out[k + 2] = static_cast<std::uint32_t>(in[k]);
                continue;
            }
            for (std::size_t j = 0; j < n; ++j) out[k + j] = static_cast<std::uint32_t>(in[k + j]);
        }
    });
    return true;
}

const std::uint32_t* DrawArrays::cornerIndex() {
    Cache& c = cache_;
    // Empty means not built yet; the count test keeps a mesh without corners from starting a build
    // on each call.
    if (c.cornerIndex.empty() && c.cornerCount > 0) {
        const BuildTimer timer(*this);
        if (takeFaceCorners()) return c.cornerIndex.data();
        c.cornerIndex.resize(c.cornerCount);
        forEachCornerInParallel([&](std::size_t k, const Face*, const Vertex* v) {
            c.cornerIndex[k] = static_cast<std::uint32_t>(v->index);
        });
    }
    return c.cornerIndex.data();
}

// Every face side from its corner to the next, face by face, as vertex
// pairs; taken from the corner indices (triangles are kept from their second
// corner on). Without corner indices yet, both are made in one walk over the
// faces.
const std::uint32_t* DrawArrays::lineIndex() {
    Cache& c = cache_;
    if (c.lineIndex.empty() && c.cornerCount > 0) {
        const BuildTimer timer(*this);
        // An adopted list is cheaper than a walk, so it gets its chance first. After this call the
        // corner indices exist, and the loop below just reads them.
        if (c.cornerIndex.empty() && faceCorners_.mesh == c.mesh) cornerIndex();
        const bool withCorners = c.cornerIndex.empty();
        if (withCorners) c.cornerIndex.resize(c.cornerCount);
        c.lineIndex.resize(2 * c.cornerCount);
        std::uint32_t* corner = c.cornerIndex.data();
        std::uint32_t* line = c.lineIndex.data();
        const auto& faces = c.mesh->faces;
        parallelFor(c.faceCount, 1 << 15, [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i) {
                const std::uint32_t first = firstCorner(i);
                const std::uint32_t n = cornersOf(i);
                std::uint32_t* t = corner + first;
                // Two indices per corner: a face whose first corner is 3 writes its lines from
                // entry 6.
                std::uint32_t* out = line + 2 * static_cast<std::size_t>(first);
                if (n == 3) {  // kept as c1 c2 c0: the sides c0 c1, c1 c2, c2 c0
                    if (withCorners) {
                        const HalfEdge* h = faces[i]->halfEdge;
                        t[0] = static_cast<std::uint32_t>(h->next->origin->index);
                        t[1] = static_cast<std::uint32_t>(h->next->next->origin->index);
                        t[2] = static_cast<std::uint32_t>(h->origin->index);
                    }
                    // A triangle 7 8 9 is held as 8 9 7, so this writes 7 8, 8 9, 9 7, starting
                    // again from the face's own first corner.
                    const std::uint32_t pairs[6] = {t[2], t[0], t[0], t[1], t[1], t[2]};
                    std::copy(pairs, pairs + 6, out);
                    continue;
                }
                if (withCorners) {
                    std::uint32_t k = 0;
                    for (const HalfEdge* side : faceSides(faces[i])) {
                        t[k++] = static_cast<std::uint32_t>(side->origin->index);
                    }
                }
                for (std::uint32_t k = 0; k < n; ++k) {
                    out[2 * k] = t[k];
                    // The last corner pairs with the first to close the outline: in a face of 4, k
                    // = 3 takes t[0].
                    out[2 * k + 1] = t[k + 1 < n ? k + 1 : 0];
                }
            }
        });
    }
    return c.lineIndex.data();
}

const float* DrawArrays::vertexPoints(bool drawUV) {
    Cache& c = cache_;
    const int want = drawUV ? 2 : 1;
    // One buffer serves both kinds of point, and the tag says which it holds, so switching drawUV
    // refills it in place. The empty test catches a buffer that keepOnly() released while the tag
    // stayed.
    if (c.vertexPointOf != want || c.vertexPoint.empty()) {
        const BuildTimer timer(*this);
        c.vertexPoint.resize(3 * c.vertexCount);
        parallelFor(c.vertexCount, 1 << 16, [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i) put3(&c.vertexPoint[3 * i], pointOf(c.mesh->vertices[i], drawUV));
        });
        c.vertexPointOf = want;
    }
    return c.vertexPoint.data();
}

const float* DrawArrays::vertexTexCoords() {
    Cache& c = cache_;
    // No tag is needed, as this array has a single source; being empty is the whole sign that it
    // must be built.
    if (c.vertexTex.empty() && c.vertexCount > 0) {
        const BuildTimer timer(*this);
        c.vertexTex.resize(2 * c.vertexCount);
        parallelFor(c.vertexCount, 1 << 16, [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i) {
                const Vector3& t = c.mesh->vertices[i]->texCoord;
                c.vertexTex[2 * i] = f(t.x);
                c.vertexTex[2 * i + 1] = f(t.y);
            }
        });
    }
    return c.vertexTex.data();
}

const float* DrawArrays::vertexNormals() {
    Cache& c = cache_;
    if (c.vertexNormal.empty() && c.vertexCount > 0) {
        const BuildTimer timer(*this);
        c.vertexNormal.resize(3 * c.vertexCount);
        parallelFor(c.vertexCount, 1 << 16, [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i) put3(&c.vertexNormal[3 * i], c.mesh->vertices[i]->normal);
        });
    }
    return c.vertexNormal.data();
}

const float* DrawArrays::cornerPoints(bool drawUV) {
    Cache& c = cache_;
    const int want = drawUV ? 2 : 1;
    // Works as in vertexPoints(), but a vertex is written once for each face corner that uses it,
    // so the size follows cornerCount.
    if (c.cornerPointOf != want || c.cornerPoint.empty()) {
        const BuildTimer timer(*this);
        c.cornerPoint.resize(3 * c.cornerCount);
        forEachCornerInParallel(
            [&](std::size_t k, const Face*, const Vertex* v) { put3(&c.cornerPoint[3 * k], pointOf(v, drawUV)); });
        c.cornerPointOf = want;
    }
    return c.cornerPoint.data();
}

// Per corner: the face's normal (flat shading) or the corner's vertex normal.
const float* DrawArrays::cornerNormals(bool ofFaces) {
    Cache& c = cache_;
    const int want = ofFaces ? 1 : 2;
    // The tag tells face normals from vertex normals, so changing between a flat and a smooth plot
    // refills the array although its size is the same.
    if (c.cornerNormalOf != want || c.cornerNormal.empty()) {
        const BuildTimer timer(*this);
        c.cornerNormal.resize(3 * c.cornerCount);
        forEachCornerInParallel([&](std::size_t k, const Face* face, const Vertex* v) {
            put3(&c.cornerNormal[3 * k], ofFaces ? face->normal : v->normal);
        });
        c.cornerNormalOf = want;
    }
    return c.cornerNormal.data();
}

const float* DrawArrays::cornerTexCoords() {
    Cache& c = cache_;
    if (c.cornerTex.empty() && c.cornerCount > 0) {
        const BuildTimer timer(*this);
        c.cornerTex.resize(2 * c.cornerCount);
        forEachCornerInParallel([&](std::size_t k, const Face*, const Vertex* v) {
            c.cornerTex[2 * k] = f(v->texCoord.x);
            c.cornerTex[2 * k + 1] = f(v->texCoord.y);
        });
    }
    return c.cornerTex.data();
}

const float* DrawArrays::plotCoords(const std::vector<float>& faceCoord, std::uint64_t key) {
    Cache& c = cache_;
    // A new key refills at the same size, and the size test covers an array that keepOnly()
    // released or that was never built. faceCoord needs an entry for each face.
    if (c.plotKey != key || c.plotCoord.size() != c.cornerCount) {
        const BuildTimer timer(*this);
        c.plotCoord.resize(c.cornerCount);
        float* p = c.plotCoord.data();
        std::atomic<std::size_t> neutral{0};
        parallelFor(c.faceCount, 1 << 16, [&](std::size_t b, std::size_t e) {
            // Counted locally and added once per block, so threads do not contend for the atomic
            // at each NaN face.
            std::size_t here = 0;
            for (std::size_t i = b; i < e; ++i) {
                float t = faceCoord[i];
                if (std::isnan(t)) {
                    ++here;
                    t = 0.0f;
                }
                // Coordinates 0.25 and NaN on a triangle and a quad become 0.25 three times and 0
                // four times, with one neutral face.
                std::fill(p + firstCorner(i), p + firstCorner(i) + cornersOf(i), t);
            }
            neutral.fetch_add(here, std::memory_order_relaxed);
        });
        // Kept beside the array, so that a later pass with the same key can report the count
        // without a rebuild.
        c.plotNeutralFaces = neutral.load();
        c.plotKey = key;
    }
    return c.plotCoord.data();
}

// ---- the passes ----

SurfaceArrays DrawArrays::plain(const Mesh& mesh, int drawMode, bool drawUV) {
    prepare(mesh);
    SurfaceArrays a;
    if (drawMode == 2) {
        // Flat shading: every corner carries its face's normal, so the
        // arrays are per corner.
        keepOnly({.cornerPoint = drawUV ? 2 : 1, .cornerNormal = 1});
        a.points = cornerPoints(drawUV);
        a.pointCount = cache_.cornerCount;
        a.normals = cornerNormals(true);
        return a;
    }
    // Per vertex, the corners drawn through their vertex indices.
    keepOnly({.cornerIndex = true, .lineIndex = drawMode == 1, .vertexPoint = drawUV ? 2 : 1,
              .vertexNormal = drawMode == 3});
    a.indexed = true;
    if (drawMode == 1) {
        a.lines = lineIndex();  // with the corner indices, in one walk
        // Read after lineIndex(), which is what gives the array its size: two entries per corner.
        a.lineIndices = cache_.lineIndex.size();
    }
    a.cornerIndex = cornerIndex();
    a.points = vertexPoints(drawUV);
    a.pointCount = cache_.vertexCount;
    if (drawMode == 3) a.normals = vertexNormals();
    return a;
}

SurfaceArrays DrawArrays::textured(const Mesh& mesh, int drawMode, bool drawUV) {
    prepare(mesh);
    SurfaceArrays a;
    if (drawMode == 2) {
        // Texture coordinates go per corner here too, because without indices all arrays must run
        // in step with the points.
        keepOnly({.cornerPoint = drawUV ? 2 : 1, .cornerNormal = 1, .cornerTex = true});
        a.points = cornerPoints(drawUV);
        a.pointCount = cache_.cornerCount;
        a.normals = cornerNormals(true);
        a.texCoords = cornerTexCoords();
        return a;
    }
    keepOnly({.cornerIndex = true, .vertexPoint = drawUV ? 2 : 1, .vertexTex = true, .vertexNormal = drawMode == 3});
    a.indexed = true;
    a.cornerIndex = cornerIndex();
    a.points = vertexPoints(drawUV);
    a.pointCount = cache_.vertexCount;
    if (drawMode == 3) a.normals = vertexNormals();
    a.texCoords = vertexTexCoords();
    return a;
}

SurfaceArrays DrawArrays::plot(const Mesh& mesh, int drawMode, bool drawUV, const std::vector<float>& faceCoord,
                               std::uint64_t key) {
    prepare(mesh);
    // Each face has one coordinate at all its corners: the arrays are per
    // corner.
    const int normals = drawMode == 1 ? 0 : (drawMode == 2 ? 1 : 2);
    // Wireframe maps to 0 (no normals), flat to 1 (the face's) and other modes to 2 (the
    // vertex's), the same codes that cornerNormalOf uses.
    keepOnly({.cornerPoint = drawUV ? 2 : 1, .cornerNormal = normals, .plot = true});
    SurfaceArrays a;
    a.points = cornerPoints(drawUV);
    a.pointCount = cache_.cornerCount;
    if (normals != 0) a.normals = cornerNormals(normals == 1);
    a.plotCoords = plotCoords(faceCoord, key);
    // Must follow plotCoords(), which sets the count when it rebuilds.
    a.neutralFaces = cache_.plotNeutralFaces;
    return a;
}

// The reference points into cache_, so its contents go when forget() runs or another mesh is
// prepared.
const std::vector<const HalfEdge*>& DrawArrays::boundary(const Mesh& mesh) {
    prepare(mesh);
    return cache_.boundary;
}

const float* DrawArrays::boundaryPoints(const Mesh& mesh, bool drawUV) {
    prepare(mesh);
    const std::vector<const HalfEdge*>& rim = cache_.boundary;
    // Positions and texture coordinates have a buffer each, so switching drawUV back and forth
    // does not refill them.
    std::vector<float>& out = cache_.boundaryPoint[drawUV ? 1 : 0];
    // Six floats per half-edge, two ends of xyz. An empty boundary matches at 0 and builds
    // nothing.
    if (out.size() != 6 * rim.size()) {
        const BuildTimer timer(*this);
        out.resize(6 * rim.size());
        parallelFor(rim.size(), 1 << 14, [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k) {
                const Vertex* ends[2] = {rim[k]->origin, rim[k]->next->origin};
                for (int j = 0; j < 2; ++j) {
                    const Vector3& p = drawUV ? ends[j]->texCoord : ends[j]->position;
                    // The second end (j = 1) of half-edge 2 starts at 6 * 2 + 3 = 15.
                    float* at = out.data() + 6 * k + 3 * static_cast<std::size_t>(j);
                    at[0] = static_cast<float>(p.x);
                    at[1] = static_cast<float>(p.y);
                    at[2] = static_cast<float>(p.z);
                }
            }
        });
    }
    return out.data();
}

// Does not call prepare(), so it can be used before a surface pass. When prepare() does meet a
// changed mesh, its forget() empties the marks as well, and the result returned here with them.
const DrawArrays::Marks& DrawArrays::marks(const Mesh& mesh) {
    MarksCache& m = marks_;
    // The revision catches changed marks, while the address and counts catch another mesh that
    // happens to have the same revision.
    if (m.mesh != &mesh || m.revision != mesh.marksRevision || m.vertexCount != mesh.vertices.size() ||
        m.halfEdgeCount != mesh.halfEdges.size()) {
        const BuildTimer timer(*this);
        m.mesh = &mesh;
        m.revision = mesh.marksRevision;
        m.vertexCount = mesh.vertices.size();
        m.halfEdgeCount = mesh.halfEdges.size();
        // Cleared even when no search follows, so that marks of the previous mesh do not linger at
        // revision 0.
        m.found.vertices.clear();
        m.found.halfEdges.clear();
        // A mesh as its reader left it has no marks; only commands set them,
        // and they count.
        if (mesh.marksRevision != 0) {
            const auto& vertices = mesh.vertices;
            m.found.vertices = selectInOrder(
                vertices.size(), [&](std::size_t i) -> const Vertex* { return vertices[i]; },
                [](const Vertex* v) { return v->selected; });
            // In the set's order: each edge's halves, by key.
            const std::span<const HalfEdgeSet::Entry> edges = mesh.halfEdges.sortedEntries();
            // Two positions per edge: i = 4 is the low half of edge 2 and i = 5 its twin, so both
            // halves are tested separately.
            m.found.halfEdges = selectInOrder(
                2 * edges.size(),
                [&](std::size_t i) -> const HalfEdge* { return i % 2 == 0 ? edges[i / 2].low : edges[i / 2].low->twin; },
                [](const HalfEdge* h) { return h->selected && h->next != nullptr; });
        }
    }
    return m.found;
}
