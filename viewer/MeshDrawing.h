#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class Camera;
class Mesh;
struct HalfEdge;
struct Vertex;

// Draws the open mesh: the surface (plain, textured or a distortion plot) and
// the overlays of selected and cone vertices, selected edges and boundary
// edges.
//
// The surface goes out of client-side vertex arrays kept between frames:
// runs of consecutive triangles as one GL_TRIANGLES call, every face of more
// than three corners as its own GL_POLYGON, so that the primitives, their
// order, colours and normals are exactly those of sending the faces one by
// one in list order (which `immediate` does, for comparison).
//
// The arrays hold what only changes when the document does: corner layout,
// positions, normals, texture coordinates, boundary edges; only those the
// mode shown needs are kept. The selected and cone vertices and the
// selected edges are looked for again when Mesh::marksRevision changes;
// marked and textured faces are read every frame. Whoever replaces the
// document or changes vertex positions, normals or texture coordinates
// calls `forget()`; whoever changes the marks adds to marksRevision.
class MeshDrawing {
public:
    MeshDrawing() = default;
    MeshDrawing(const MeshDrawing&) = delete;
    MeshDrawing& operator=(const MeshDrawing&) = delete;

    // Face by face in immediate mode instead of the arrays.
    bool immediate = false;

    // Puts the feedback pass-through marks feedback::kPlotFacesBegin and
    // kPlotFacesEnd (export/EpsWriter.h) around the ramp-coloured faces of a
    // plot, for the EPS capture, which sets it while it captures: feedback
    // returns no texture colour, so the marks tell it which primitives the
    // ramp colours. Painting ignores pass-through.
    bool markPlotFaces = false;

    // Drops the cached arrays; the next frame builds them again.
    void forget();

    // One frame of the document. `plot` draws the distortion plot and
    // returns whether it did; it may be empty. drawMode: 1 wireframe,
    // 2 flat, 3 smooth. drawUV: every vertex at its texture coordinate.
    void drawFrame(const Mesh& mesh, int drawMode, bool drawUV, bool textureOn, const Camera& camera,
                   const std::function<bool()>& plot);

    // The surface of a distortion plot, for `plot` above to call: each face
    // in one flat colour of the 1-D texture loaded in the context, picked by
    // its coordinate in `faceCoord` (one per face, by index) and modulated
    // like the plain surface (lit in flat and smooth shading, by the
    // wireframe fill colour in wireframe). Faces whose coordinate is NaN are
    // drawn afterwards, unlit, in the neutral grey (0.5, 0.5, 0.5). `key`
    // names the contents of `faceCoord`: the per-corner copy is made again
    // only when it changes (or after forget()). Leaves 1-D texturing off.
    // With markPlotFaces the ramp-coloured faces come between the marks.
    void drawPlot(const Mesh& mesh, int drawMode, bool drawUV, const std::vector<float>& faceCoord,
                  std::uint64_t key);

    // forget(), handing the arrays to the caller to free when it likes.
    std::shared_ptr<void> takeArrays();

    // Bytes held by the cached arrays.
    std::size_t cachedBytes() const;
    // Seconds the frames spent building the cached arrays since forget().
    double arraysSeconds() const { return arraysSeconds_; }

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

    // What one frame draws from: every other array is let go, so the cache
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

    void prepare(const Mesh& mesh);
    void keepOnly(const Layout& want);
    std::uint32_t firstCorner(std::size_t face) const;
    std::uint32_t cornersOf(std::size_t face) const;
    template <typename Visit>
    void forEachCorner(Visit visit) const;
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

    void drawCorners(unsigned mode, std::uint32_t first, std::uint32_t count) const;
    template <typename Include, typename Marked>
    void drawRunsWhere(Include include, Marked marked);
    void drawAllFaces();
    void drawPlainArrays(const Mesh& mesh, int drawMode, bool drawUV);
    void drawTexturedArrays(const Mesh& mesh, int drawMode, bool drawUV);
    void drawPlotArrays(int drawMode, bool drawUV, const std::vector<float>& faceCoord, std::uint64_t key);

    // The marks as the last frame found them.
    struct Marks {
        const Mesh* mesh = nullptr;
        std::uint64_t revision = 0;
        std::size_t vertexCount = 0;
        std::size_t halfEdgeCount = 0;
        std::vector<const Vertex*> vertices;     // selected, in index order
        std::vector<const HalfEdge*> halfEdges;  // selected with a next, in set order
    };
    void drawMarks(const Mesh& mesh, bool drawUV);

    bool indexed_ = false;  // the frame's arrays are per vertex
    Marks marks_;
    Cache cache_;
    double arraysSeconds_ = 0.0;
    bool building_ = false;
};
