#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "mesh/HalfEdgeSet.h"
#include "mesh/Pool.h"
#include "mesh/Unfilled.h"
#include "mesh/Vector3.h"

struct HalfEdge;
struct Face;

// An axis-aligned box, growing to take points in; coordinates that are not
// numbers are passed over. Empty, it runs from 1e10 down to -1e10.
struct Bounds {
    Vector3 lo{1e10, 1e10, 1e10};
    Vector3 hi{-1e10, -1e10, -1e10};
    void add(const Vector3& p);
    void add(const Bounds& other);
};

struct Vertex {
    HalfEdge* halfEdge = nullptr;  // one half-edge leaving this vertex, none if unused
    Vector3 position;
    Vector3 normal;    // unit normal, set by finalize
    Vector3 texCoord;  // (u, v, w); readers leave w = 0
    double coneValue = 0.0;  // cone curvature as a multiple of pi
    std::int32_t index = 0;  // position in Mesh::vertices
    bool isCone = false;
    bool selected = false;
};

struct HalfEdge {
    HalfEdge* next = nullptr;  // next side of the face, or next boundary half-edge
    HalfEdge* twin = nullptr;  // opposite half, never null
    Vertex* origin = nullptr;
    Face* face = nullptr;  // null on the outside of a boundary side
    double length = 0.0;
    bool visited = false;   // scratch mark of the finalize walks
    bool selected = false;  // set and cleared on both halves together

    Vertex* head() const { return twin->origin; }
};

// What finalize may take as known instead of working it out, for a mesh made
// from one already finalized (cut open along edges): the console lines are
// the same either way.
struct FinalizeKnown {
    // The caller sets every vertex normal afterwards: finalize does not sum
    // the face normals into them (the face normals are computed all the same).
    bool vertexNormals = false;
    // The half-edges without a face are the ones adoptPreparedEdges listed,
    // in edge-key order: finalize links them without searching for them.
    bool boundaryListed = false;
    // Every vertex has a single fan: the check could not report anything.
    bool manifold = false;
    // The caller combines the vertex normals and normalises them itself:
    // finalize leaves each the sum of its faces' normals (as computed, larger
    // faces weighing more), not normalised.
    bool vertexNormalSums = false;
};

// One edge for Mesh::adoptPreparedEdges: its key, the corner whose side is
// its first half (leaving that corner's vertex), and the corner whose side is
// its second half, or kNoCorner when that half has no face.
struct PreparedEdge {
    static constexpr std::uint32_t kNoCorner = 0xFFFFFFFFu;
    std::uint64_t key;  // HalfEdgeSet::packKey of its two vertices
    std::uint32_t made;
    std::uint32_t other;
};

// For corners and faces as Mesh::addFacesInBulk takes them, over
// `vertexCount` vertices: per corner, the corner whose side runs the other
// way along the same edge (PreparedEdge::kNoCorner where the edge has one
// side), worked out as addFacesInBulk sorts the sides: one entry per
// corner. Null when addFacesInBulk would refuse the faces.
std::unique_ptr<std::uint32_t[]> bulkOppositeSides(std::span<const int> corners,
                                                  const std::vector<std::uint32_t>& faceStart,
                                                  std::size_t vertexCount);

struct Face {
    HalfEdge* halfEdge = nullptr;  // from the first listed corner to the second
    Vector3 normal;
    bool marked = false;    // highlight (flipped texture triangle)
    bool textured = false;  // lies in the parameterized region
    std::int32_t index = 0;  // position in Mesh::faces
};

// Half-edge polygon mesh. Owns all its elements; elements are never removed or
// reordered once added and keep their addresses while the mesh lives.
class Mesh {
public:
    // (Resizing leaves new entries unwritten: the builds fill them on several
    // threads.)
    UnfilledVector<Vertex*> vertices;
    UnfilledVector<Face*> faces;
    HalfEdgeSet halfEdges;  // both halves of every edge, in edge-key order
    bool hasUV = false;
    // Per vertex, the vertex it was split from when the mesh was cut open; empty if never cut.
    std::vector<std::int32_t> originalIndex;
    // Counts changes of the marks (Vertex::selected, isCone, coneValue,
    // HalfEdge::selected): whoever sets or clears them adds one, so that the
    // drawing knows when to look at them again instead of every frame.
    std::uint64_t marksRevision = 0;

    Mesh() = default;
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    Vertex* addVertex(const Vector3& position);
    // Adds n vertices at the origin at once (made on several threads); the
    // caller then sets what they carry through `vertices`.
    void addVertices(std::size_t n);
    // The same, `init(index, vertex)` setting up each new vertex on the
    // thread that makes it (each vertex's memory written in one go); it may
    // read the vertices there were before.
    void addVertices(std::size_t n, const std::function<void(std::size_t, Vertex&)>& init);

    // Adds a face with the given 0-based corner indices, or returns null and
    // leaves the mesh exactly as it was. A face is refused when a side's
    // directed edge already belongs to a face, when it has fewer than three
    // corners, when a vertex occurs twice among its corners (a side from a
    // vertex to itself cannot be stored, and a face running along one of its
    // own sides would leave a corner without a half-edge), or when a corner is
    // no vertex index.
    Face* addFace(std::span<const int> corners);
    Face* addFace(std::initializer_list<int> corners) {
        return addFace(std::span<const int>(corners.begin(), corners.size()));
    }

    // Finds or creates the half-edge i -> j for a new face side; null when the
    // directed side already has a face.
    HalfEdge* addEdge(int i, int j);

    // Adds all the faces at once, into a mesh that has vertices and no faces
    // yet: face k has the corners corners[faceStart[k]] up to
    // corners[faceStart[k + 1]] (0-based vertex indices, at least three, all
    // different). Gives exactly the mesh that addFace for each face in order
    // gives when none of them needs turning around, in a fraction of the
    // time: false, with the mesh unchanged, when some directed side occurs
    // twice or an edge has more than two sides, where adding face by face
    // decides (turning faces, refusing them). `beforeBuilding` runs once
    // that is settled, before the mesh changes, to let the caller drop what
    // it kept for adding face by face (the peak of a read comes after it);
    // for the same reason `corners` is emptied once the edges are made, when
    // the faces go in, unless `keepCorners` asks for them (a caller that uses
    // them after the build pays for them at the peak).
    bool addFacesInBulk(std::vector<int>& corners, const std::vector<std::uint32_t>& faceStart,
                        const std::function<void()>& beforeBuilding = {}, bool keepCorners = false);

    // Adds all the faces and half-edges at once, into a mesh that has
    // vertices and no faces yet, from edges worked out beforehand: `corners`
    // and `faceStart` as for addFacesInBulk, and `edges` every edge in key
    // order, each face side (corner) in exactly one of them, the first half
    // of an edge that of the lower of its two corners, no key twice. Gives
    // the mesh addFacesInBulk gives for the same corners, element for
    // element, and lists its faceless half-edges for
    // FinalizeKnown::boundaryListed. `sides[s]` becomes the half-edge of the
    // side leaving corner s.
    void adoptPreparedEdges(std::span<const int> corners, std::span<const std::uint32_t> faceStart,
                            std::span<const PreparedEdge> edges, UnfilledVector<HalfEdge*>& sides);

    // Drops the vertices from index n on; they must belong to no face.
    void truncateVertices(std::size_t n);

    // The half-edge from vertex i to vertex j, if the mesh has one.
    HalfEdge* findHalfEdge(int i, int j) const { return halfEdges.find(i, j); }

    // Completion, checks and console report after loading.
    void finalize(bool lengthsGiven);
    void finalize(bool lengthsGiven, const FinalizeKnown& known);
    void linkBoundaryLoops();
    bool checkManifold();
    bool checkConnected();
    void computeNormals();
    void checkFlippedTriangles();
    void computeEdgeLengths();
    void printReport() const;

    // The half-edges without a face, in edge-key order, as finalize found
    // them (one per boundary edge); boundaryListed says whether finalize has
    // run, so that an empty list means a closed mesh.
    std::span<HalfEdge* const> boundarySides() const { return boundarySides_; }
    bool boundaryListed() const { return boundaryListed_; }

    // Every vertex had a single fan of faces when finalize last ran, and no
    // edge or face has been added since (false before finalize).
    bool singleFans() const { return singleFans_; }

    // The box around the vertex positions, as finalize found it (vertices
    // do not move afterwards); null before finalize.
    const Bounds* positionBounds() const { return boundsKnown_ ? &bounds_ : nullptr; }

    int vertexCount() const { return static_cast<int>(vertices.size()); }
    int faceCount() const { return static_cast<int>(faces.size()); }
    int edgeCount() const { return static_cast<int>(halfEdges.size() / 2); }

    // Capacity hints for readers that know roughly what is coming.
    void reserveFaces(std::size_t n);

private:
    // A new pair of halves i -> j and j -> i, side by side in the pool, each
    // the twin of the other; the first is returned. Not yet in the edge set.
    HalfEdge* newEdge(int i, int j);
    HalfEdge* obtainEdge(int i, int j, bool& created);
    void rollBack();
    bool hasRepeatedCorner(std::span<const int> corners);  // some vertex occurs twice
    int linkBoundaries();      // boundary re-pointing, linking and loop count
    int linkListedBoundaries();  // the same on the half-edges adoptPreparedEdges listed
    int countBoundaryLoops(std::span<HalfEdge* const> boundary) const;  // once linked
    double measurePositions();  // sets bounds_; the largest coordinate
    std::vector<HalfEdge*> boundaryHalfEdges();  // and marks the face sides walked
    bool reportUnconnected();  // reports the first vertex without the corner mark

    struct UndoStep {
        HalfEdge* h;
        HalfEdge* next;      // h->next before this face (reused half-edges)
        Vertex* head;        // vertex whose halfEdge a new side set
        HalfEdge* headWas;   // its halfEdge before
        bool created;
    };
    UnfilledVector<HalfEdge*> boundarySides_;
    bool boundaryListed_ = false;
    bool singleFans_ = false;
    UnfilledVector<HalfEdge*> preparedBoundary_;  // from adoptPreparedEdges or addFacesInBulk, in key order
    // The face and half-edge counts preparedBoundary_ was listed for: while
    // the mesh still has them, finalize takes the list instead of searching.
    struct PreparedFor {
        bool valid = false;
        std::size_t faces = 0;
        std::size_t halfEdges = 0;
        // Every vertex that a listed half-edge leaves points at the last one
        // listed that leaves it already (what the linking's first step does).
        bool pointed = false;
    } preparedFor_;
    Bounds bounds_;
    bool boundsKnown_ = false;
    std::vector<UndoStep> undo_;
    std::vector<int> scratch_;

    Pool<Vertex> vertexPool_;
    Pool<HalfEdge> halfEdgePool_;  // halves of an edge are allocated side by side
    Pool<Face> facePool_;
};
