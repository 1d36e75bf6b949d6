#pragma once

// Conformal flattening of a triangle mesh cut open into a disc, with cone
// angles, by boundary first flattening.
//
// The cut is every edge either of whose halves is `selected`, together with
// the mesh's boundary; the mesh cut along it must be one disc. Only edge
// lengths are read (HalfEdge::length), so a mesh read from a CON file
// flattens from the lengths in its file.
//
// Cone values (Vertex::isCone, coneValue, a multiple of pi) give the total
// angle of a vertex in the map: an interior vertex with value c gets the
// angle c pi (2 is flat), a boundary vertex with value c gets c pi (1 is
// straight). Interior vertices without a value get 2 pi; boundary vertices
// without one are free, and the map gives them the scale factor 0, which
// keeps the area distortion low. An interior cone other than 2 must lie on
// the cut, and when every boundary vertex has a value the values must add up
// to what Gauss-Bonnet asks of a disc.
//
// How the map is made:
//  1. The scale factors u on the uncut mesh: the cotan Laplacian A, with u =
//     0 at free boundary vertices, solves A u = (target - present) curvature
//     at every other vertex (angle defects inside, turning angles on the
//     boundary). The leading block of A, the vertices inside the cut disc,
//     is eliminated first, so its factor is also that of the cut disc's
//     Laplacian (flatten/SparseSolver.h): one factorization serves both
//     solves.
//  2. The boundary of the cut disc: the turning angle of each boundary
//     corner follows from u (the Neumann data of u on the cut disc), each
//     boundary edge is scaled by exp of the mean u at its ends. The loop is
//     closed with the least change of lengths (the two sides of a cut edge
//     change together, so they stay equal) and, where lengths cannot close
//     it (a cut along closed loops, as on a torus), of the split of a
//     vertex's angle among its copies, never of its total.
//  3. Harmonic extension of the boundary loop's two coordinates into the
//     disc; the result fitted into the unit square.
// Degenerate triangles are avoided by mollifying the lengths: when a
// triangle's inequality holds by less than a small fraction of the mean edge
// length, every length grows by the same amount so that all of them hold by
// at least that much.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cut/Cut.h"
#include "distortion/Distortion.h"

class Mesh;

namespace flatten {

// The title of the box that shows an error of the flattening.
inline constexpr const char* kBoxTitle = "Flatten";

struct Options {
    // Measure the distortion of the new map (distortion::measureDistortion,
    // which prints a line for every degenerate triangle).
    bool measureDistortion = true;
};

struct Result {
    // Empty on success; else the text for the "Flatten" box, and nothing was
    // made or changed.
    std::string error;
    // flatten(): the cut mesh with the map (texture coordinates fitted into
    // the unit square, hasUV set, every face textured) and the source
    // vertex of each of its vertices. Finalized without a report (the
    // caller may print it); Face::marked marks the faces flipped in the new
    // map, as finalize marks flipped texture triangles. again() leaves it
    // empty and writes the same into the document.
    cut::CutMesh cut;
    int cones = 0;     // source vertices marked as cones
    int flipped = 0;   // faces whose signed area in the map is <= 0
    double seconds = 0.0;
    bool reused = false;  // again(): no factorization was needed
    distortion::Measures measures;  // when Options::measureDistortion

    bool ok() const { return error.empty(); }
};

// Flattens and keeps what a second flattening along the same cut needs: the
// cut, the lengths, the angles and the factorization.
//
// Flatten again (again()) reads the cone values from the mesh that flatten()
// returned (a value set on any copy of a split vertex applies to that
// vertex; all its copies then carry it) and only solves when the cones that
// lie on the mesh's boundary are the same vertices as before: changed
// values, and interior cones added, moved or released anywhere on the cut,
// reuse the factorization. A boundary vertex that gains or loses a cone
// changes the system: again() then factors it anew (Result::reused false),
// still along the same cut.
class Flattener {
public:
    Flattener();
    ~Flattener();
    Flattener(const Flattener&) = delete;
    Flattener& operator=(const Flattener&) = delete;

    Result flatten(const Mesh& source, const Options& options = {});

    // Whether a flatten() succeeded and again() can follow.
    bool canFlattenAgain() const;

    // Flattens again into `document`, which must be the mesh the last
    // successful flatten() returned (same vertex and face counts): its
    // texture coordinates are replaced, nothing else but the cone marks of
    // copies changes. An error leaves it unchanged.
    Result again(Mesh& document, const Options& options = {});

    // Forgets the kept cut and factorization.
    void reset();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The texts of the errors, as the box shows them.
std::string loopsText(int loops);
std::string genusText(int genus);
std::string coneOffCutText(int vertex);
std::string coneAngleText(int vertex, double value);
std::string gaussBonnetText(double found, double needed);

}  // namespace flatten
