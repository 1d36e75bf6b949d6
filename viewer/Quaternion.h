#pragma once

#include "mesh/Vector3.h"

// A rotation as a quaternion: scalar part w, vector part v. A unit
// quaternion has w² + |v|² = 1; the default is the identity.
struct Quaternion {
    double w = 1.0;
    Vector3 v;

    constexpr Quaternion() = default;
    constexpr Quaternion(double w_, const Vector3& v_) : w(w_), v(v_) {}

    // w = cos(angle / 2), v = axis · sin(angle / 2). The angle is in radians;
    // the axis is taken as it is, not normalised.
    static Quaternion fromAxisAngle(double angle, const Vector3& axis);

    // Scales to unit length, also when the squared length would overflow or
    // underflow; a quaternion whose squared length is exactly 1 is left as it
    // is. False, with nothing changed, for a zero or non-finite quaternion,
    // which has no direction.
    bool normalize();

    // The rotation as glRotate wants it: degrees and an axis of any positive
    // length. No rotation gives 0 degrees about (1, 0, 0).
    void toAxisAngle(double& degrees, Vector3& axis) const;

    constexpr bool operator==(const Quaternion&) const = default;
};

// The rotation b followed by a: (s, a) * (t, b) = (st − a·b, sb + ta + a × b).
constexpr Quaternion operator*(const Quaternion& p, const Quaternion& q) {
    return {p.w * q.w - dot(p.v, q.v), q.v.scaled(p.w) + p.v.scaled(q.w) + cross(p.v, q.v)};
}
