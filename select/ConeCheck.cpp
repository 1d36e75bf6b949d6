#include "select/ConeCheck.h"

#include <cmath>

#include "io/NumberText.h"
#include "mesh/Mesh.h"
#include "mesh/Traversal.h"

namespace {

// `value` as the console prints numbers: six significant digits; values
// within the tolerance of 0 as 0, so that rounding in the sums shows as
// nothing rather than as "-4.44089e-16".
std::string number(double value) {
    if (std::fabs(value) <= kConeSumTolerance) value = 0.0;
    char buffer[numtext::kNumberTextMax];
    return std::string(buffer, numtext::general(buffer, value, 6));
}

std::string counted(int n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

}  // namespace

ConeSum coneSum(const Mesh& mesh) {
    ConeSum sum;
    // Vertices of no face are left out of V: they are not part of the
    // surface whose topology the theorem speaks of (the reader keeps them
    // and the report warns about them).
    int usedVertices = 0;
    for (const Vertex* v : mesh.vertices) {
        if (v->halfEdge == nullptr) continue;
        ++usedVertices;
        const bool boundary = onBoundary(v);
        if (v->isCone) {
            sum.prescribed += (boundary ? 1.0 : 2.0) - v->coneValue;
            ++sum.cones;
        } else if (boundary) {
            ++sum.freeBoundaryVertices;
        }
    }
    // E as the report counts it: every edge once, boundary edges included.
    sum.eulerCharacteristic = usedVertices - mesh.edgeCount() + mesh.faceCount();
    sum.required = 2.0 * sum.eulerCharacteristic;
    sum.consistent =
        sum.freeBoundaryVertices == 0 && std::fabs(sum.prescribed - sum.required) <= kConeSumTolerance;

    sum.line = "Cone sum: " + number(sum.prescribed) + " pi prescribed at " + counted(sum.cones, "cone", "cones") +
               ", Gauss-Bonnet asks " + number(sum.required) + " pi (Euler characteristic " +
               std::to_string(sum.eulerCharacteristic) + "): ";
    if (sum.freeBoundaryVertices > 0) {
        sum.line += number(sum.required - sum.prescribed) + " pi left to " +
                    counted(sum.freeBoundaryVertices, "free boundary vertex", "free boundary vertices") + ".";
    } else if (sum.consistent) {
        sum.line += "consistent.";
    } else {
        sum.line += "off by " + number(sum.prescribed - sum.required) + " pi.";
    }
    return sum;
}
