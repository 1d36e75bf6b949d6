#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class Mesh;
struct HalfEdge;
struct Vertex;

// The client-side arrays one surface pass of the mesh drawing is sent from,
// as DrawArrays hands them out: per vertex (drawn through the corners'
// vertex indices) or per corner (the corners face by face, each face's
// corners side by side). Pointers into the builder's arrays, valid until
// its next call.
struct SurfaceArrays {
    bool indexed = false;                       // per vertex: drawn through cornerIndex
    const std::uint32_t* cornerIndex = nullptr;  // the vertex of each corner (indexed only)
    const float* points = nullptr;               // xyz: position, or texture coordinate under drawUV
    std::size_t pointCount = 0;                  // points in `points`: vertices, or corners
    const float* normals = nullptr;              // xyz; null where the pass sends none
    const float* texCoords = nullptr;            // uv, the textured pass
    const float* plotCoords = nullptr;           // the plot's 1-D coordinate of each corner
    const std::uint32_t* lines = nullptr;        // vertex pairs of every face side (plain wireframe)
    std::size_t lineIndices = 0;                 // entries of `lines`
    std::size_t neutralFaces = 0;                // plot faces without a coordinate (drawn grey)
};

// One draw call of a surface pass: the corners [first, first + count) as
// triangles (a run of consecutive triangles) or as one polygon, in the
// highlight colour when `highlight` is set.
struct CornerRun {
    bool polygon = false;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool highlight = false;

    bool operator==(const CornerRun&) const = default;
};

// Builds the arrays the mesh drawing sends to GL, from the mesh alone: no GL,
// no display. The drawing's primitives, their order, colours and normals are
// those of sending the faces one by one in list order; the arrays and the
// runs below are what makes that so.
//
// The corners are kept face by face; a polygon of three corners comes back
// from the pipeline (and from feedback) starting at its second corner, while
// GL_TRIANGLES keeps the order given, so triangles are kept from their
// second corner on (c1 c2 c0). Larger faces keep their corners from the
// first.
//
// The arrays are kept between frames: they hold what only changes when the
// document does (corner layout, positions, normals, texture coordinates,
// boundary edges), and only those the pass last asked for. The selected and
// cone vertices and the selected edges are looked for again when
// Mesh::marksRevision changes. Whoever replaces the document or changes
// vertex positions, normals or texture coordinates calls forget().
class DrawArrays {
public:
    DrawArrays() = default;
    DrawArrays(const DrawArrays&) = delete;
    DrawArrays& operator=(const DrawArrays&) = delete;

    // The plain pass: wireframe (drawMode 1: per vertex, with the side
    // lines), flat (2: per corner, each with its face's normal) or smooth
    // (3: per vertex, with vertex normals).
    SurfaceArrays plain(const Mesh& mesh, int drawMode, bool drawUV);
    // The textured pass: the plain pass's layout with texture coordinates
    // and no side lines.
    SurfaceArrays textured(const Mesh& mesh, int drawMode, bool drawUV);
    // A distortion plot: per corner, every corner of a face with the face's
    // coordinate from `faceCoord` (one per face, by index; NaN faces get 0
    // and are counted in neutralFaces), normals of the face (flat) or the
    // vertex (smooth), none in wireframe. `key` names the contents of
    // `faceCoord`: the corner copy is made again only when it changes.
    SurfaceArrays plot(const Mesh& mesh, int drawMode, bool drawUV, const std::vector<float>& faceCoord,
                       std::uint64_t key);

    // Both halves of every boundary edge that have a next, in the mesh's
    // half-edge set order.
    const std::vector<const HalfEdge*>& boundary(const Mesh& mesh);
    // The ends of those half-edges as xyz pairs (origin, then the origin of
    // next): positions, or texture coordinates under drawUV; one GL_LINES
    // call draws them as the half-edges one by one would.
    const float* boundaryPoints(const Mesh& mesh, bool drawUV);

    // The selected vertices (in index order) and selected half-edges with a
    // next (in set order), looked for again only when the marks changed.
    struct Marks {
        std::vector<const Vertex*> vertices;
        std::vector<const HalfEdge*> halfEdges;
    };
    const Marks& marks(const Mesh& mesh);

    // The corner layout of the mesh last drawn.
    std::size_t faceCount() const { return cache_.faceCount; }
    std::size_t cornerCount() const { return cache_.cornerCount; }
    bool allTriangles() const { return cache_.allTriangles; }
    std::uint32_t firstCorner(std::size_t face) const {
        return cache_.allTriangles ? static_cast<std::uint32_t>(3 * face) : cache_.faceFirst[face];
    }
    std::uint32_t cornersOf(std::size_t face) const {
        return cache_.allTriangles ? 3u : cache_.faceFirst[face + 1] - cache_.faceFirst[face];
    }

    // The draw calls of the faces i in list order for which include(i)
    // holds, to send(const CornerRun&): consecutive triangles as one run,
    // every larger face as a polygon of its own, and a face that
    // highlight(i) says so of as a call of its own with `highlight` set.
    template <typename Include, typename Highlight, typename Send>
    void forEachRun(Include include, Highlight highlight, Send send) const;
    // The same for every face, none highlighted: one run on a triangle mesh.
    template <typename Send>
    void forEachRunOfAll(Send send) const;

    // Drops the arrays; the next pass builds them again.
    void forget();
    // The vertex of every face corner of `mesh`, face after face, each face
    // from Face::halfEdge->origin along next (the list a reader built the
    // mesh from, ObjReadOptions::faceCorners): the corner indices are then
    // made from it instead of a walk over the mesh. Kept until they are
    // made or forget(); ignored where it does not fit the mesh.
    void adoptFaceCorners(const Mesh& mesh, std::vector<int>&& corners);
    // forget(), handing the arrays to the caller to free when it likes.
    std::shared_ptr<void> take();

    // Bytes held by the arrays.
    std::size_t bytes() const;
    // Seconds spent building the arrays since forget().
    double seconds() const { return seconds_; }

private:
    class BuildTimer;

    // Leaves new elements uninitialised: every array is written in full
    // right after it is sized, on several threads, and zeroing it first
    // on one would take about as long as filling it.
    template <typename T>
    struct NoInit : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = NoInit<U>;
        };
        NoInit() = default;
        template <typename U>
        NoInit(const NoInit<U>&) noexcept {}
        template <typename U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        template <typename U, typename... Args>
        void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    template <typename T>
    using Array = std::vector<T, NoInit<T>>;

    struct Cache {
        const Mesh* mesh = nullptr;
        std::size_t vertexCount = 0;
        std::size_t faceCount = 0;
        std::size_t halfEdgeCount = 0;
        std::size_t cornerCount = 0;
        bool allTriangles = true;
        std::vector<std::uint32_t> faceFirst;   // first corner of each face, then the corner count (polygon meshes)
        std::vector<const HalfEdge*> boundary;  // boundary half-edges with a next, in set order
        std::vector<float> boundaryPoint[2];     // their ends, at positions (0) or texture coordinates (1)
        // Per vertex, for the modes whose attributes belong to vertices,
        // drawn through the corners' vertex indices:
        Array<std::uint32_t> cornerIndex;  // vertex of each corner
        Array<std::uint32_t> lineIndex;    // vertex pairs of every face side, face by face
        Array<float> vertexPoint;          // xyz of the position (1) or texture coordinate (2)
        int vertexPointOf = 0;
        Array<float> vertexTex;            // uv
        Array<float> vertexNormal;         // xyz
        // Per corner, for flat shading and the plots, whose attributes
        // belong to faces:
        Array<float> cornerPoint;   // xyz of the position (1) or texture coordinate (2)
        int cornerPointOf = 0;
        Array<float> cornerNormal;  // xyz of the face's normal (1) or the vertex's (2)
        int cornerNormalOf = 0;
        Array<float> cornerTex;     // uv
        Array<float> plotCoord;     // the plot's 1-D texture coordinate, for plotKey
        std::uint64_t plotKey = 0;
        std::size_t plotNeutralFaces = 0;  // faces drawn in the neutral grey
    };

    // What one pass draws from: every other array is let go, so the cache
    // holds what the mode shown needs and no more.
    struct Layout {
        bool cornerIndex = false;
        bool lineIndex = false;
        int vertexPoint = 0;
        bool vertexTex = false;
        bool vertexNormal = false;
        int cornerPoint = 0;
        int cornerNormal = 0;
        bool cornerTex = false;
        bool plot = false;
    };

    struct MarksCache {
        const Mesh* mesh = nullptr;
        std::uint64_t revision = 0;
        std::size_t vertexCount = 0;
        std::size_t halfEdgeCount = 0;
        Marks found;
    };

    // What adoptFaceCorners was given, for the mesh it names.
    struct FaceCorners {
        const Mesh* mesh = nullptr;
        std::vector<int> corners;
    };

    void prepare(const Mesh& mesh);
    bool takeFaceCorners();
    void keepOnly(const Layout& want);
    template <typename Visit>
    void forEachCornerInParallel(Visit visit) const;

    const std::uint32_t* cornerIndex();
    const std::uint32_t* lineIndex();
    const float* vertexPoints(bool drawUV);
    const float* vertexTexCoords();
    const float* vertexNormals();
    const float* cornerPoints(bool drawUV);
    const float* cornerNormals(bool ofFaces);
    const float* cornerTexCoords();
    const float* plotCoords(const std::vector<float>& faceCoord, std::uint64_t key);

    Cache cache_;
    MarksCache marks_;
    FaceCorners faceCorners_;
    double seconds_ = 0.0;
    bool building_ = false;
};

template <typename Include, typename Highlight, typename Send>
void DrawArrays::forEachRun(Include include, Highlight highlight, Send send) const {
    CornerRun run;
    auto flush = [&] {
        if (run.count > 0) {
            send(run);
            run.count = 0;
        }
    };
    for (std::size_t i = 0; i < cache_.faceCount; ++i) {
        if (!include(i)) {
            flush();
            continue;
        }
        const std::uint32_t first = firstCorner(i);
        const std::uint32_t count = cornersOf(i);
        const bool lit = highlight(i);
        if (count == 3 && !lit) {
            if (run.count == 0) run.first = first;
            run.count += 3;
            continue;
        }
        flush();
        send(CornerRun{count != 3, first, count, lit});
    }
    flush();
}

template <typename Send>
void DrawArrays::forEachRunOfAll(Send send) const {
    if (cache_.allTriangles) {
        if (cache_.cornerCount > 0) send(CornerRun{false, 0, static_cast<std::uint32_t>(cache_.cornerCount), false});
        return;
    }
    forEachRun([](std::size_t) { return true; }, [](std::size_t) { return false; }, send);
}
