#pragma once

// Cutting a mesh open along chosen edges into a new mesh whose vertices
// remember where they came from.
//
// The corners of a vertex (one per face it belongs to) fall into wedges: the
// runs of corners that turning around the vertex meets without crossing a cut
// edge or the boundary. Every vertex that a cut edge touches becomes one
// vertex per wedge; every other vertex stays as it is. So an interior vertex
// with k >= 2 cut edges gives k vertices, an interior vertex with one cut
// edge stays one (the end of a slit), and a boundary vertex with k cut edges
// gives k + 1. A vertex never gets more vertices than it has corners, and
// each new vertex has a single fan of faces, so the cut never makes a vertex
// non-manifold: a vertex whose faces already formed several fans in the
// source becomes one vertex per fan once a cut edge touches it (and stays as
// it was otherwise).
//
// Numbering. The wedge holding the vertex's first corner keeps the vertex's
// index; its other wedges are appended after all the source's vertices, by
// source vertex, and for one vertex in the order of their own first corners.
// A corner comes before another when it lies in a face of lower index (a
// vertex is a corner of a face at most once), or, with
// Options::cornerOrder, when its key is lower.
//
// Corners are numbered face by face in face order, each face from its
// halfEdge along next: corner `cornerStart(mesh)[f] + k` is the origin of the
// k-th side of face f, and "side s" is the half-edge leaving corner s in its
// face.
//
// What the new mesh keeps: faces keep their indices, corner order and
// orientation, and Face::marked and Face::textured; every vertex made from a
// source vertex gets its position, texture coordinate, normal, selection and
// cone mark and value; both halves of every edge made from a source edge get
// its selection; Mesh::hasUV carries over; edge lengths are those of the
// source (see Options::lengths). The new mesh is finalized as a mesh read
// from a file is, with the same console lines, so finalize also marks its
// flipped texture triangles. Cutting along no edge gives a mesh identical to
// the source, with the same report.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "mesh/Mesh.h"

namespace cut {

struct CutMesh {
    std::unique_ptr<Mesh> mesh;          // finalized
    std::vector<std::int32_t> original;  // per vertex of `mesh`: the source vertex it came from
    std::size_t splitVertices = 0;       // source vertices that got more than one vertex
    std::size_t cutEdges = 0;            // interior edges named in the cut (boundary edges are open already)
};

struct Options {
    // false: finalize's console lines (ears, loops, checks, flipped
    // triangles, the report) are dropped.
    bool printReport = true;

    enum class Lengths {
        // Every half-edge keeps the length of the source half-edge it comes
        // from (a new boundary half of a cut edge that of the edge's other
        // half): what a CON mesh needs, whose lengths come from its file and
        // whose positions are all at the origin.
        FromSource,
        // Computed from the positions, as finalize does for an OBJ mesh: for
        // a source that has not been finalized.
        FromPositions,
    };
    Lengths lengths = Lengths::FromSource;

    // One key per corner (in the corner numbering above), or empty: which
    // wedge of a vertex comes first is decided by the lowest key among its
    // corners instead of by face order. Equal keys fall back to face order.
    std::span<const std::uint64_t> cornerOrder;

    // Runs on the new mesh once its vertices and faces are made and the
    // carried values set, before finalize: to give wedges values of their
    // own (texture coordinates per wedge, which finalize's flipped-triangle
    // check then reads). `original` is CutMesh::original.
    std::function<void(Mesh& cut, std::span<const std::int32_t> original)> beforeFinalize;

    // true: finalize leaves every vertex normal the sum of its faces'
    // normals, not normalised (FinalizeKnown::vertexNormalSums), for a caller
    // that combines them; only with Lengths::FromPositions.
    bool vertexNormalSums = false;

    // true: the mesh is built by adding its faces again and running the whole
    // of finalize on it, the slow road the fast one is checked against. Both
    // give the same mesh, element for element, with the same console lines.
    bool reference = false;
};

// Cuts `source` along the edges `isCut` names. It is asked once for each face
// side (so an interior edge through both its halves; it is cut when either
// answer is true) and never for a half-edge without a face. The source must
// have been finalized unless Options::lengths is FromPositions (it then keeps
// the normals finalize computes for the new mesh instead of the source's).
CutMesh cutAlong(const Mesh& source, const std::function<bool(const HalfEdge&)>& isCut, bool printReport = true);
CutMesh cutAlong(const Mesh& source, const std::function<bool(const HalfEdge&)>& isCut, const Options& options);

// The same with one flag per side, in the corner numbering (non-zero: the
// side's edge is cut); faster than asking a function on large meshes.
// `sideCut` must have one entry per corner.
CutMesh cutAlongSides(const Mesh& source, std::span<const std::uint8_t> sideCut, const Options& options = {});

// The same cut worked out on the corners of faces that are still lists, for
// a reader that makes the cut mesh at once instead of the source first:
// `corners` the source vertex of each corner, which becomes its vertex in
// the cut mesh (written over in place: a copy of the corner list would be
// fresh memory, dear on large meshes), and `faceStart` where each face's
// corners start, as Mesh::addFacesInBulk takes them; `across` per corner the
// corner whose side runs the other way along its edge, or
// PreparedEdge::kNoCorner (bulkOppositeSides); `sideCut` one flag per side.
// Building the faces on the corners so written over vertices copied from
// CornerCut::original (Mesh::addFacesInBulk) gives the mesh cutAlongSides
// gives for the mesh built from the corners before, element for element,
// before its carried values and finalize. original[c] of each corner's new
// vertex c is its source vertex again.
struct CornerCut {
    std::vector<std::int32_t> original;  // per vertex of the cut mesh, the source vertex
    std::vector<std::uint8_t> touched;   // per source vertex: a cut edge ends there
    // Per vertex of the cut mesh made from a touched source vertex, the first
    // corner of its wedge; the entries of the other vertices are not set.
    std::unique_ptr<std::uint32_t[]> wedgeCorner;
    std::size_t splitVertices = 0;       // as in CutMesh
    std::size_t cutEdges = 0;
};
CornerCut cutCorners(std::span<int> corners, const std::vector<std::uint32_t>& faceStart,
                     std::span<const std::uint32_t> across, std::span<const std::uint8_t> sideCut,
                     std::size_t vertexCount);

// Where each face's corners start in the corner numbering: face f has the
// corners cornerStart[f] up to cornerStart[f + 1]; the last entry is the
// number of corners.
std::vector<std::uint32_t> cornerStart(const Mesh& mesh);

}  // namespace cut
