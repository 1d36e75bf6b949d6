#pragma once

#include <string>

class Mesh;

// The cone sum check: does the curvature the cones prescribe add up to what
// the Gauss-Bonnet theorem requires of the mesh?
//
// Cone values are angles in multiples of pi: 2 is a flat interior vertex, 1
// a straight boundary vertex. An interior cone of value c therefore carries
// the curvature (2 - c) pi and a boundary cone of value c the curvature
// (1 - c) pi. Interior vertices that are no cone are flat (curvature 0);
// boundary vertices that are no cone are free, and take up whatever the
// cones leave. Gauss-Bonnet asks for a total of 2 pi chi, where chi is the
// Euler characteristic V - E + F.
//
// A cube's eight corners of value 1.5 carry (2 - 1.5) pi = pi/2 each, 4 pi
// in all, which is 2 pi chi for chi = 2: consistent.
struct ConeSum {
    double prescribed = 0.0;  // the cones' curvature, in units of pi
    int cones = 0;            // the vertices that carry it
    int eulerCharacteristic = 0;
    double required = 0.0;     // 2 chi, in units of pi
    int freeBoundaryVertices = 0;
    // With no free boundary vertex: whether prescribed and required agree
    // to kConeSumTolerance.
    bool consistent = false;
    std::string line;  // the console line that says all this
};

// How close the two sums must be to count as equal, in units of pi.
inline constexpr double kConeSumTolerance = 1e-9;

// The check over the vertices that belong to faces; a vertex of no face is
// neither counted in chi nor, should it be marked as one, as a cone.
//   "Cone sum: 4 pi prescribed at 8 cones, Gauss-Bonnet asks 4 pi (Euler
//    characteristic 2): consistent."
//   "...: off by 0.5 pi."  (prescribed minus required)
//   "...: 2 pi left to 8 free boundary vertices."
ConeSum coneSum(const Mesh& mesh);
