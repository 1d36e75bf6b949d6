/*
 * Measures how much the texture mapping distorts each face and sums the results up for a console
 * report. measureDistortion goes over the faces twice: the first pass turns side lengths in both
 * spaces into a Jacobian, raw measures and running area sums, the second scales the stored values
 * and finds the extremes. The scaling has to wait because the totals are known only after the
 * first pass. The helpers print a line when a triangle fails, so calling them has a visible
 * effect.
 */
#include "distortion/Distortion.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

#include "mesh/Console.h"
#include "mesh/Mesh.h"

namespace distortion {

namespace {

inline double distance(const Vector3& a, const Vector3& b) { return length(a - b); }

}  // namespace

// The matrix must take the texture corners (a, 0) and (b cos theta, b sin theta) to the surface
// corners (d, 0) and (e cos phi, e sin phi); solving that gives the entries. Texture sides 1, 1,
// sqrt 2 and surface sides 2, 1, sqrt 5 both have a right angle at the second corner, giving j11 =
// 2, j12 = 0, j22 = 1.
bool computeJacobian(double l01, double l12, double l20, double L01, double L12, double L20, Jacobian& out) {
    const double a = l01, b = l12, c = l20, d = L01, e = L12, f = L20;
    // The strict triangle inequality in both triangles; a side of length 0
    // fails it.
    if (2.0 * a * b < 0.0 || 2.0 * d * e < 0.0 || c < 0.0 || f < 0.0 || b + c <= a || a + c <= b || a + b <= c ||
        e + f <= d || d + f <= e || d + e <= f) {
        console::out(kDegenerateLine);
        return false;
    }
    // The angle at the second corner, in texture space and on the surface.
    const double cosTheta = (a * a + b * b - c * c) / (2.0 * a * b);
    const double sinTheta = std::sqrt(1.0 - cosTheta * cosTheta);
    const double cosPhi = (d * d + e * e - f * f) / (2.0 * d * e);
    const double sinPhi = std::sqrt(1.0 - cosPhi * cosPhi);
    // A sliver whose angle rounds to 0 or pi (or sides that are no numbers)
    // leaves no map to speak of.
    if (!(sinTheta > 0.0) || !(sinPhi > 0.0)) {
        console::out(kDegenerateLine);
        return false;
    }
    const double scale = d / a;
    const double inverseHeight = 1.0 / (b * sinTheta);
    out.j11 = scale;
    out.j12 = (e * cosPhi - scale * (b * cosTheta)) * inverseHeight;
    out.j21 = 0.0;
    out.j22 = (e * sinPhi) * inverseHeight;
    return true;
}

double triangleArea(double p, double q, double r) {
    if (p <= 0.0 || q <= 0.0 || r <= 0.0 || p + q <= r || p + r <= q || q + r <= p) {
        console::out(kDegenerateLine);
        return 0.0;
    }
    // The angle lies between q and r, opposite p. Sides 3, 4, 5 give a cosine of 32 / 40 = 0.8, a
    // sine of 0.6 and an area of 6.
    const double cosAlpha = (r * r + q * q - p * p) / (2.0 * q * r);
    const double area = q * r * std::sqrt(1.0 - cosAlpha * cosAlpha) * 0.5;
    if (!(area > 0.0)) {  // too thin to measure, or sides that are no numbers
        console::out(kDegenerateLine);
        return 0.0;
    }
    return area;
}

double quasiConformalFactor(const Jacobian& j) {
    const double det = j.j11 * j.j22 - j.j21 * j.j12;
    // For singular values in ratio r, k is (r + 1/r) / 2, and k + sqrt(k * k - 1) solves that for
    // r; the determinant must be positive. With j11 = 2, j22 = 1 and zeros elsewhere, k = 1.25 and
    // the result is 1.25 + 0.75 = 2.
    const double k = (j.j11 * j.j11 + j.j12 * j.j12 + j.j21 * j.j21 + j.j22 * j.j22) / (2.0 * det);
    if (k < 1.0) {  // only through rounding
        return 1.0;
    }
    return k + std::sqrt(k * k - 1.0);
}

Measures measureDistortion(const Mesh& mesh) {
    Measures m;
    const std::size_t n = mesh.faces.size();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    m.quasiConformal.assign(n, kNaN);
    m.areaRatio.assign(n, kNaN);
    m.stretchSq.assign(n, kNaN);
    std::vector<std::uint8_t> measured(n, 0);
    Statistics& s = m.statistics;
    double weightedQuasiConformal = 0.0;
    double weightedStretchSq = 0.0;

    for (const Face* face : mesh.faces) {
        const auto i = static_cast<std::size_t>(face->index);
        const HalfEdge* h0 = face->halfEdge;
        const HalfEdge* h1 = h0->next;
        const Vertex* c0 = h0->origin;
        const Vertex* c1 = h1->origin;
        const Vertex* c2 = h1->next->origin;
        const double L01 = distance(c0->position, c1->position);
        const double L12 = distance(c1->position, c2->position);
        const double L20 = distance(c2->position, c0->position);
        const double l01 = distance(c0->texCoord, c1->texCoord);
        const double l12 = distance(c1->texCoord, c2->texCoord);
        const double l20 = distance(c2->texCoord, c0->texCoord);

        Jacobian j;
        // All three calls run before the test, so one failure does not hide the lines of the
        // others; j holds a result only when mapped is true.
        const bool mapped = computeJacobian(l01, l12, l20, L01, L12, L20, j);
        const double textureArea = triangleArea(l01, l12, l20);
        const double surfaceArea = triangleArea(L01, L12, L20);
        if (!mapped || textureArea == 0.0 || surfaceArea == 0.0) {
            m.degenerateFaces.push_back(face->index);
            continue;
        }
        const double qc = quasiConformalFactor(j);
        const double st = stretchSquared(j);
        m.quasiConformal[i] = qc;
        m.stretchSq[i] = st;
        m.areaRatio[i] = surfaceArea / textureArea;
        measured[i] = 1;
        s.textureAreaSum += textureArea;
        s.surfaceAreaSum += surfaceArea;
        weightedQuasiConformal += surfaceArea * qc;
        weightedStretchSq += surfaceArea * st;
    }

    // Normalise by the total area ratio; the extremes follow the normalised
    // values. The comparisons are strict: the first face replaces the start
    // value -1 of each, and a minimum area ratio of 0 gives way to the next.
    const double k = s.textureAreaSum / s.surfaceAreaSum;
    for (std::size_t i = 0; i < n; ++i) {
        if (measured[i] == 0) {
            continue;
        }
        const double area = (m.areaRatio[i] *= k);
        const double stretch = (m.stretchSq[i] *= k);
        const double qc = m.quasiConformal[i];
        if (s.maxQuasiConformal < qc) s.maxQuasiConformal = qc;
        if (s.maxStretchSq < stretch) s.maxStretchSq = stretch;
        if (s.minAreaRatio <= 0.0 || s.minAreaRatio > area) s.minAreaRatio = area;
        if (s.maxAreaRatio < area) s.maxAreaRatio = area;
    }
    // The quasi-conformal average needs no k, since a ratio of singular values does not change
    // with scale; the stretch sum was gathered from unscaled values, so k is applied to it here,
    // once.
    s.averageQuasiConformal = weightedQuasiConformal / s.surfaceAreaSum;
    s.averageStretchSq = k * (weightedStretchSq / s.surfaceAreaSum);
    return m;
}

std::string toText(double value) {
    if (std::isnan(value)) {
        return "nan";  // whatever its sign bit
    }
    std::ostringstream os;
    os << value;
    return os.str();
}

std::vector<std::string> reportLines(const Statistics& s) {
    return {
        " * Errors: -------------------------  *",
        "Average quasi conformal: " + toText(s.averageQuasiConformal),
        "Average stretch sqrt:    " + toText(std::sqrt(s.averageStretchSq)),
        "Min area ratio:          " + toText(s.minAreaRatio),
        "Max area ratio:          " + toText(s.maxAreaRatio),
        "Max quasi conformal:     " + toText(s.maxQuasiConformal),
        "Max streatch:            " + toText(s.maxStretchSq),
        " * ---------------------------------  *",
    };
}

}  // namespace distortion
