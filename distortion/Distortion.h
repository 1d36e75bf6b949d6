#pragma once

// How much a mesh's parameterization distorts its surface, face by face.
//
// For every face the triangle of its first three corners on the surface
// (vertex positions) is compared with the triangle they form in texture
// space (vertex texture coordinates, all three components). From the side
// lengths alone comes the 2 x 2 Jacobian of the linear map from the texture
// triangle to the surface triangle, and from it three measures: the
// quasi-conformal distortion (ratio of the singular values), the squared
// stretch (mean of the squared singular values) and the area ratio. The last
// two are normalised by the ratio of the total texture area to the total
// surface area, so that 1 means "the face takes the same share of the
// texture as of the surface".
//
// A face whose texture or surface triangle fails the strict triangle
// inequality (or is too thin for its angles to be told apart from 0 or pi in
// double precision) is degenerate: it is listed, its table entries are NaN,
// and it adds nothing to the sums, averages or extremes.

#include <string>
#include <vector>

class Mesh;

namespace distortion {

// The Jacobian in a frame where both triangles have their second corner at
// the origin, the side to the first corner along +x and the third corner
// above the x axis: row-major, j21 is 0 by construction and j11 * j22 >= 0.
struct Jacobian {
    double j11 = 0.0;
    double j12 = 0.0;
    double j21 = 0.0;
    double j22 = 0.0;
};

// The line printed for every step that finds a triangle degenerate.
inline constexpr const char* kDegenerateLine = "Degenetate triangle";

// The Jacobian from the side lengths of one face, in texture space (l01,
// l12, l20) and on the surface (L01, L12, L20), side 0->1 first, then 1->2,
// then 2->0. Stores it in `out` and returns true; or prints the degenerate
// line and returns false, leaving `out` as it was.
bool computeJacobian(double l01, double l12, double l20, double L01, double L12, double L20, Jacobian& out);

// Area of a triangle from its three side lengths; 0, with the degenerate
// line printed, when they make no proper triangle.
double triangleArea(double p, double q, double r);

// Ratio of the larger to the smaller singular value of `j`: 1 for a
// similarity, growing with anisotropy; never below 1.
double quasiConformalFactor(const Jacobian& j);

// Half the squared Frobenius norm of `j`: the mean of its two squared
// singular values.
inline double stretchSquared(const Jacobian& j) {
    return (j.j11 * j.j11 + j.j12 * j.j12 + j.j21 * j.j21 + j.j22 * j.j22) * 0.5;
}

// The summary over the measured (non-degenerate) faces. With no such face
// the averages are 0/0 (NaN) and the extremes keep their start value -1.
struct Statistics {
    double textureAreaSum = 0.0;
    double surfaceAreaSum = 0.0;
    double averageQuasiConformal = 0.0;  // surface-area weighted
    double averageStretchSq = 0.0;       // surface-area weighted, normalised
    double maxQuasiConformal = -1.0;
    double maxStretchSq = -1.0;
    double minAreaRatio = -1.0;
    double maxAreaRatio = -1.0;
};

struct Measures {
    // One entry per face, indexed by Face::index; NaN for degenerate faces.
    std::vector<double> quasiConformal;
    std::vector<double> areaRatio;  // normalised
    std::vector<double> stretchSq;  // normalised
    Statistics statistics;
    std::vector<int> degenerateFaces;  // Face::index of each, in face order
};

// Measures every face of `mesh` (which should have texture coordinates),
// printing the degenerate line(s) of each degenerate face as it goes: one
// for the Jacobian, one for the texture area, one for the surface area,
// for each of these that finds its triangle degenerate.
Measures measureDistortion(const Mesh& mesh);

// A number as a standard output stream writes it by default (general
// notation, six significant digits); every NaN reads "nan".
std::string toText(double value);

// The eight lines of the console summary.
std::vector<std::string> reportLines(const Statistics& s);

}  // namespace distortion
