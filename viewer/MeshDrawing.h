#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
// positions, normals, texture coordinates, boundary edges. The marks that
// other code sets on the mesh at any time (selected and cone vertices,
// selected edges, marked and textured faces) are read afresh every frame.
// Whoever replaces the document or changes vertex positions, normals or
// texture coordinates calls `forget()`.
class MeshDrawing {
public:
    MeshDrawing() = default;
    MeshDrawing(const MeshDrawing&) = delete;
    MeshDrawing& operator=(const MeshDrawing&) = delete;

    // Face by face in immediate mode instead of the arrays.
    bool immediate = false;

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
    void drawPlot(const Mesh& mesh, int drawMode, bool drawUV, const std::vector<float>& faceCoord,
                  std::uint64_t key);

    // Bytes held by the cached arrays.
    std::size_t cachedBytes() const;

private:
    struct Cache {
        const Mesh* mesh = nullptr;
        std::size_t vertexCount = 0;
        std::size_t faceCount = 0;
        std::size_t halfEdgeCount = 0;
        bool allTriangles = true;
        std::vector<std::uint32_t> faceFirst;  // first corner of each face, then the corner count
        std::vector<const Vertex*> cornerVertex;
        std::vector<const HalfEdge*> boundary;  // boundary half-edges with a next, in set order
        // Built on first use, per corner:
        std::vector<float> position;      // xyz of the vertex position
        std::vector<float> uvPoint;       // xyz of the texture coordinate
        std::vector<float> texCoord;      // uv
        std::vector<float> vertexNormal;  // xyz
        std::vector<float> faceNormal;    // xyz of the face's normal
        std::vector<std::uint32_t> edgeLines;  // corner pairs of every face side, face by face
        // The plot's 1-D texture coordinate per corner, for plotKey.
        std::vector<float> plotCoord;
        std::uint64_t plotKey = 0;
        std::size_t plotNeutralFaces = 0;  // faces drawn in the neutral grey
    };

    void prepare(const Mesh& mesh);
    const std::vector<float>& points(bool drawUV);
    const std::vector<float>& texCoords();
    const std::vector<float>& vertexNormals();
    const std::vector<float>& faceNormals();
    const std::vector<std::uint32_t>& edgeLines();
    const std::vector<float>& plotCoords(const std::vector<float>& faceCoord, std::uint64_t key);

    void drawPlainArrays(const Mesh& mesh, int drawMode, bool drawUV);
    void drawTexturedArrays(const Mesh& mesh, int drawMode, bool drawUV);
    void drawFaceRuns(const Mesh& mesh, int only, bool highlightMarked);
    void drawPlotArrays(int drawMode, bool drawUV, const std::vector<float>& faceCoord, std::uint64_t key);
    template <typename Include>
    void drawRunsWhere(Include include);

    Cache cache_;
};
