#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/Mesh.h"
#include "mesh/Vector3.h"

// Picking vertices and edges of a mesh at a point of the drawn surface, and
// the selection marks they set. A click reaches elements by distance alone,
// measured in model space, or in texture-coordinate space while the view
// lays the mesh out at its texture coordinates.

// The two path ends of the selection tool: normally the two most recently
// picked vertices (start the older one). Either may be null.
struct PathEnds {
    Vertex* start = nullptr;
    Vertex* end = nullptr;
};

struct PickOptions {
    bool useUV = false;         // distances between texture coordinates (all three components)
    bool boundaryOnly = false;  // reach boundary vertices and edges only
    bool deselect = false;      // unmark instead of mark (Shift held)
};

// Where `v` is drawn: its texture coordinate or its position.
inline const Vector3& pickSpacePoint(const Vertex& v, bool useUV) { return useUV ? v.texCoord : v.position; }

// Absolute reach of the edge pick, in the units of the pick space.
inline constexpr double kEdgeReach = 0.005;

// `point` lies closer to `v` than 0.4 times the length of the edge along v's
// stored out-going half-edge (strictly). False for a vertex without one.
bool vertexInReach(const Vertex& v, const Vector3& point, bool useUV);

// |A - point| + |B - point| - |A - B| < kEdgeReach (strictly), A and B the
// two ends of `h`.
bool edgeInReach(const HalfEdge& h, const Vector3& point, bool useUV);

// The vertex pick of one click. Walks the vertices in index order; each one
// within reach (and on the boundary, with boundaryOnly) prints
// "Select: <index>" and its 3-D position, and gets `selected` = !deselect.
//  - Unmarking goes on through every vertex within reach and clears the end
//    that was the vertex.
//  - Marking stops at the first vertex that is not the current end: it
//    fills the empty start, or becomes the end with the old end as start.
// Returns the vertices whose flag was set or cleared, in order.
std::vector<Vertex*> pickVertex(Mesh& mesh, const Vector3& point, const PickOptions& options, PathEnds& ends);

// What a pick does to one vertex it reached: prints "Select: <index>" and
// its 3-D position, sets `selected` = !deselect and moves the path ends as
// pickVertex says. True when the pick ends with it (it marked the vertex
// and it was not the current end).
bool markPickedVertex(Vertex& v, bool deselect, PathEnds& ends);

// A vertex index typed by the user: decimal digits only (blanks around them
// allowed), below `vertexCount`; nothing for anything else.
std::optional<std::int32_t> parseVertexNumber(std::string_view text, std::size_t vertexCount);

enum class NumberPick { Picked, NoSuchVertex, InNoFace };

// A pick of vertex `index` named by its number: what a click reaching that
// vertex alone does (console lines, flag, path ends), whatever lies near
// it. A vertex that belongs to no face cannot be clicked and is not picked.
NumberPick pickVertexNumber(Mesh& mesh, std::int32_t index, bool deselect, PathEnds& ends);

// The status bar's readout of a picked vertex: index, position, texture
// coordinate (u, v), valence and cone value (a multiple of pi) if any.
std::string vertexReadout(const Vertex& v);

// The readout of a picked edge: its ends, smaller index first, and its
// length (the file's edge length where the file gave them, the length of
// each half when they differ).
std::string edgeReadout(const HalfEdge& h);

// The edge pick of one click. Every half-edge within reach (in edge-set
// order, so both halves of each reached edge) sets `selected` on itself and
// its twin to !deselect; with boundaryOnly interior edges are passed over.
// The reached half-edges are named on the console, "Select: <origin index>"
// for each one, so a reached edge shows as the pair of its two end vertices,
// smaller first. The trace has no line end: the next output continues on
// its line. Path ends are not touched. Returns the reached half-edges in
// order. On a mesh cut open (Mesh::originalIndex set), where both sides of
// a seam edge lie in reach of the same click, marking takes one side: an
// edge whose ends come from the same source vertices as an edge already
// reached by the click is passed over (not marked, not named); unmarking
// still clears every edge in reach.
std::vector<HalfEdge*> pickEdge(Mesh& mesh, const Vector3& point, const PickOptions& options);

// Clears `selected` on every vertex and half-edge and `marked` on every
// face. Cone flags and values stay.
void clearSelection(Mesh& mesh);
