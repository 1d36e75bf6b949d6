#pragma once

// The arithmetic of face and vertex normals, shared by the validation and by
// whatever must give the same normals as it (to the last bit).

#include <algorithm>
#include <cmath>

#include "mesh/Mesh.h"
#include "mesh/Vector3.h"

namespace normals {

// v · 2^e, exact; component-wise, since 2^e itself may not be a double.
inline Vector3 shifted(const Vector3& v, int e) { return {std::ldexp(v.x, e), std::ldexp(v.y, e), std::ldexp(v.z, e)}; }

// Divides by the length unless it is zero: degenerate faces and unused
// vertices keep the zero normal instead of NaN. A vector whose squared
// length would overflow or underflow is first brought near 1 by a power of
// two (exact), so every finite non-zero vector becomes a unit one.
inline void normalize(Vector3& n) {
    const double m = std::max({std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)});
    if (!(m > 0.0) || !std::isfinite(m)) return;
    if (m > 0x1p500 || m < 0x1p-500) n = shifted(n, -std::ilogb(m));
    n = n.scaled(1.0 / length(n));
}

// The power of two the positions are scaled by for the normals: 0 for
// coordinates of ordinary size, and for coordinates beyond about 1e75 (or
// below 1e-75) the one that brings the largest near 1, so that the
// differences and cross products of the face normals neither overflow nor
// underflow. A power of two changes no direction, and all faces share it, so
// the area weights of the vertex normals stay as they are.
inline int normalShift(double largest) {
    const double m = largest;
    if (!(m > 0.0) || !std::isfinite(m) || (m <= 0x1p250 && m >= 0x1p-250)) return 0;
    return -std::ilogb(m);
}

// The cross product of the first two sides from the first corner, the
// positions scaled by 2^shift: the face normal before it is normalised
// (larger faces give longer ones).
inline Vector3 faceCross(const Face* f, int shift) {
    const HalfEdge* h0 = f->halfEdge;
    const Vector3* p[3] = {&h0->origin->position, &h0->next->origin->position, &h0->next->next->origin->position};
    Vector3 scaled[3];
    if (shift != 0) {
        for (int k = 0; k < 3; ++k) {
            scaled[k] = shifted(*p[k], shift);
            p[k] = &scaled[k];
        }
    }
    return cross(*p[1] - *p[0], *p[2] - *p[0]);
}

}  // namespace normals
