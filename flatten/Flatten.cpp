#include "flatten/Flatten.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <numeric>
#include <utility>

#include "flatten/SparseSolver.h"
#include "mesh/Mesh.h"
#include "mesh/Traversal.h"

namespace flatten {

namespace {

constexpr double kPi = std::numbers::pi;
// Triangle inequalities must hold by this fraction of the mean edge length.
constexpr double kMollify = 1e-5;
// The cone values on a disc must add up to Gauss-Bonnet's within this (in
// units of pi).
constexpr double kGaussBonnetTolerance = 1e-9;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(double s, Point a) { return {s * a.x, s * a.y}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
Point perp(Point a) { return {-a.y, a.x}; }  // turned a quarter anticlockwise

std::string number(double v) { return distortion::toText(v); }

}  // namespace

std::string loopsText(int loops) {
    if (loops == 0) return "The cut leaves no boundary; cut the mesh open along a path.";
    return "The cut leaves " + std::to_string(loops) + " boundary loops; a disc has one.";
}

std::string genusText(int genus) {
    return "The cut leaves a surface of genus " + std::to_string(genus) + "; cut it open along more edges.";
}

std::string coneOffCutText(int vertex) {
    return "The cone at vertex " + std::to_string(vertex) + " is not on the cut; cut the mesh through it.";
}

std::string coneAngleText(int vertex, double value) {
    return "The cone at vertex " + std::to_string(vertex) + " has the angle " + number(value) +
           " pi; a cone angle must be positive.";
}

std::string gaussBonnetText(double found, double needed) {
    return "The cone angles give the cut mesh a curvature of " + number(found) + " pi; a disc needs " +
           number(needed) + " pi.";
}

// Everything a flattening along one cut needs again: per corner of the cut
// mesh (three per face, in face order) its vertex, angle and the cotangent of
// that angle; the boundary loop; the system and its factor.
struct Flattener::State {
    int sourceVertices = 0;
    int wedges = 0;  // vertices of the cut mesh
    int faces = 0;
    std::vector<std::int32_t> original;  // per wedge
    std::vector<int> cornerWedge;
    std::vector<double> cornerAngle;
    std::vector<double> cornerCot;  // weight of the opposite side, times two
    std::vector<double> sideLength;  // side k of a face: corner k to corner k + 1, mollified
    std::vector<unsigned char> boundary;   // per source vertex
    std::vector<unsigned char> inside;     // per source vertex: inside the cut disc
    std::vector<int> wedgeCount;           // per source vertex
    std::vector<double> angleSum;          // per source vertex
    std::vector<double> wedgeAngle;        // per wedge

    // The boundary loop of the cut mesh, anticlockwise (the faces on the
    // left): wedge i, then the edge from wedge i to wedge i + 1.
    std::vector<int> loop;
    std::vector<double> loopLength;
    std::vector<int> loopPair;  // edges from the same source edge share a number
    int pairs = 0;

    // The system: an unknown per source vertex that is not a free boundary
    // vertex (or the pinned one), those inside the disc first.
    std::vector<int> unknown;  // per source vertex, -1 for none
    int unknowns = 0;
    int leading = 0;
    std::vector<unsigned char> prescribed;  // per source vertex: boundary vertex with a value
    std::unique_ptr<SparseSolver> solver;

    // The cones used last.
    std::vector<unsigned char> isCone;
    std::vector<double> coneValue;
};

namespace {

using State = Flattener::State;

// Corner k of a face has the sides k (leaving it) and k + 2 (arriving).
double cornerAngleFromSides(double a, double b, double opposite) {
    const double c = (a * a + b * b - opposite * opposite) / (2.0 * a * b);
    return std::acos(std::clamp(c, -1.0, 1.0));
}

// The cotangent of the angle between the sides a and b, the side `opposite`
// facing it, from the lengths alone (Heron's area in a stable form).
double cotFromSides(double a, double b, double opposite) {
    std::array<double, 3> s = {a, b, opposite};
    std::sort(s.begin(), s.end(), std::greater<>());
    const double x = s[0], y = s[1], z = s[2];
    const double p = (x + (y + z)) * (z - (x - y)) * (z + (x - y)) * (x + (y - z));
    const double area = 0.25 * std::sqrt(std::max(p, 0.0));
    return (a * a + b * b - opposite * opposite) / (4.0 * area);
}

// Counts the boundary loops of a finalized mesh.
int countLoops(const Mesh& mesh) {
    std::vector<const HalfEdge*> sides(mesh.boundarySides().begin(), mesh.boundarySides().end());
    std::sort(sides.begin(), sides.end());
    std::vector<unsigned char> seen(sides.size(), 0);
    const auto at = [&](const HalfEdge* h) {
        return static_cast<std::size_t>(std::lower_bound(sides.begin(), sides.end(), h) - sides.begin());
    };
    int loops = 0;
    for (std::size_t i = 0; i < sides.size(); ++i) {
        if (seen[i]) continue;
        ++loops;
        const HalfEdge* h = sides[i];
        for (std::size_t guard = 0; guard <= sides.size(); ++guard) {
            const std::size_t k = at(h);
            if (k >= sides.size() || sides[k] != h || seen[k]) break;
            seen[k] = 1;
            h = h->next;
            if (h == nullptr) break;
        }
    }
    return loops;
}

// Connected pieces of the faces of `mesh`.
int countPieces(const Mesh& mesh) {
    std::vector<int> parent(mesh.faces.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto find = [&](int a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        return a;
    };
    for (const Face* f : mesh.faces) {
        for (const HalfEdge* h : faceSides(f)) {
            if (h->twin->face != nullptr) parent[find(f->index)] = find(h->twin->face->index);
        }
    }
    int pieces = 0;
    for (std::size_t i = 0; i < parent.size(); ++i) pieces += find(static_cast<int>(i)) == static_cast<int>(i);
    return pieces;
}

// Corners, wedges, angles and the boundary loop, from the source (lengths)
// and the cut mesh (which corner is which wedge).
void describe(const Mesh& source, const cut::CutMesh& cutMesh, State& s) {
    const Mesh& m = *cutMesh.mesh;
    s.sourceVertices = source.vertexCount();
    s.wedges = m.vertexCount();
    s.faces = m.faceCount();
    s.original = cutMesh.original;
    const std::size_t corners = 3 * static_cast<std::size_t>(s.faces);
    s.cornerWedge.resize(corners);
    s.sideLength.resize(corners);
    for (const Face* f : source.faces) {
        std::size_t k = 3 * static_cast<std::size_t>(f->index);
        for (const HalfEdge* h : faceSides(f)) s.sideLength[k++] = h->length;
    }
    for (const Face* f : m.faces) {
        std::size_t k = 3 * static_cast<std::size_t>(f->index);
        for (const HalfEdge* h : faceSides(f)) s.cornerWedge[k++] = h->origin->index;
    }

    // Mollification: lengths grow by the least common amount that makes
    // every triangle inequality hold by the margin.
    double mean = 0.0;
    for (double l : s.sideLength) mean += l;
    mean /= static_cast<double>(std::max<std::size_t>(corners, 1));
    const double margin = kMollify * mean;
    double grow = 0.0;
    for (std::size_t f = 0; f < corners; f += 3) {
        for (int k = 0; k < 3; ++k) {
            const double slack = s.sideLength[f + k] + s.sideLength[f + (k + 1) % 3] - s.sideLength[f + (k + 2) % 3];
            grow = std::max(grow, margin - slack);
        }
    }
    if (grow > 0.0) {
        for (double& l : s.sideLength) l += grow;
    }

    s.cornerAngle.resize(corners);
    s.cornerCot.resize(corners);
    for (std::size_t f = 0; f < corners; f += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            const double leaving = s.sideLength[f + k];
            const double arriving = s.sideLength[f + (k + 2) % 3];
            const double opposite = s.sideLength[f + (k + 1) % 3];
            s.cornerAngle[f + k] = cornerAngleFromSides(leaving, arriving, opposite);
            s.cornerCot[f + k] = cotFromSides(leaving, arriving, opposite);
        }
    }

    const auto nv = static_cast<std::size_t>(s.sourceVertices);
    s.boundary.assign(nv, 0);
    for (const Vertex* v : source.vertices) {
        s.boundary[v->index] = v->halfEdge != nullptr && v->halfEdge->face == nullptr;
    }
    s.wedgeCount.assign(nv, 0);
    for (std::int32_t o : s.original) ++s.wedgeCount[o];
    s.inside.assign(nv, 0);
    for (const Vertex* w : m.vertices) {
        const std::int32_t o = s.original[w->index];
        if (w->halfEdge != nullptr && w->halfEdge->face != nullptr && s.wedgeCount[o] == 1) s.inside[o] = 1;
    }
    s.wedgeAngle.assign(static_cast<std::size_t>(s.wedges), 0.0);
    s.angleSum.assign(nv, 0.0);
    for (std::size_t c = 0; c < corners; ++c) {
        s.wedgeAngle[s.cornerWedge[c]] += s.cornerAngle[c];
        s.angleSum[s.original[s.cornerWedge[c]]] += s.cornerAngle[c];
    }

    // The loop: the faceless halves run against the faces; the face sides
    // beside them, read backwards, run anticlockwise.
    s.loop.clear();
    s.loopLength.clear();
    s.loopPair.clear();
    const HalfEdge* start = m.boundarySides().front();
    std::vector<const HalfEdge*> walk;
    const HalfEdge* h = start;
    do {
        walk.push_back(h);
        h = h->next;
    } while (h != start && h != nullptr && walk.size() <= m.boundarySides().size());
    std::reverse(walk.begin(), walk.end());
    std::vector<std::pair<std::uint64_t, int>> keys;
    for (const HalfEdge* b : walk) {
        // The edge runs from b's head to b's origin along the face side
        // b->twin.
        const HalfEdge* side = b->twin;
        const Face* f = side->face;
        std::size_t k = 3 * static_cast<std::size_t>(f->index);
        for (const HalfEdge* g = f->halfEdge; g != side; g = g->next) ++k;
        s.loop.push_back(side->origin->index);
        s.loopLength.push_back(s.sideLength[k]);
        auto a = static_cast<std::uint64_t>(s.original[side->origin->index]);
        auto c = static_cast<std::uint64_t>(s.original[side->head()->index]);
        if (a > c) std::swap(a, c);
        keys.push_back({(a << 32) | c, static_cast<int>(keys.size())});
    }
    std::sort(keys.begin(), keys.end());
    s.loopPair.assign(keys.size(), 0);
    s.pairs = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0 && keys[i].first == keys[i - 1].first) {
            s.loopPair[keys[i].second] = s.pairs - 1;
        } else {
            s.loopPair[keys[i].second] = s.pairs++;
        }
    }
}

// The cone checks; empty when they pass.
std::string checkCones(const State& s) {
    const auto nv = static_cast<std::size_t>(s.sourceVertices);
    for (std::size_t v = 0; v < nv; ++v) {
        if (s.wedgeCount[v] == 0 || !s.isCone[v]) continue;
        if (!(s.coneValue[v] > 0.0)) return coneAngleText(static_cast<int>(v), s.coneValue[v]);
    }
    for (std::size_t v = 0; v < nv; ++v) {
        if (s.wedgeCount[v] == 0 || !s.isCone[v] || s.boundary[v]) continue;
        if (s.coneValue[v] != 2.0 && s.inside[v]) return coneOffCutText(static_cast<int>(v));
    }
    bool free = false;
    double found = 0.0;
    for (std::size_t v = 0; v < nv; ++v) {
        if (s.wedgeCount[v] == 0 || s.inside[v]) continue;
        if (s.boundary[v] && !s.isCone[v]) {
            free = true;
            break;
        }
        const double c = s.isCone[v] ? s.coneValue[v] : 2.0;
        found += static_cast<double>(s.wedgeCount[v]) - c;
    }
    if (!free && std::abs(found - 2.0) > kGaussBonnetTolerance) return gaussBonnetText(found, 2.0);
    return {};
}

// Numbers the unknowns for the current boundary cones and factors the
// system; false when the factorization fails.
bool buildSystem(State& s) {
    const auto nv = static_cast<std::size_t>(s.sourceVertices);
    s.prescribed.assign(nv, 0);
    bool free = false;
    for (std::size_t v = 0; v < nv; ++v) {
        if (s.wedgeCount[v] == 0 || !s.boundary[v]) continue;
        if (s.isCone[v]) {
            s.prescribed[v] = 1;
        } else {
            free = true;
        }
    }
    s.unknown.assign(nv, -1);
    int n = 0;
    for (std::size_t v = 0; v < nv; ++v) {
        if (s.wedgeCount[v] > 0 && s.inside[v]) s.unknown[v] = n++;
    }
    s.leading = n;
    int pinned = -1;
    for (std::size_t v = 0; v < nv; ++v) {
        if (s.wedgeCount[v] == 0 || s.inside[v] || (s.boundary[v] && !s.prescribed[v])) continue;
        // Without a free boundary u is fixed up to a constant: the first
        // vertex on the cut keeps u = 0.
        if (!free && pinned < 0) {
            pinned = static_cast<int>(v);
            continue;
        }
        s.unknown[v] = n++;
    }
    s.unknowns = n;

    std::vector<Eigen::Triplet<double, int>> entries;
    entries.reserve(3 * s.cornerCot.size());
    for (std::size_t f = 0; f < s.cornerCot.size(); f += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            const double w = 0.5 * s.cornerCot[f + k];
            const int a = s.unknown[s.original[s.cornerWedge[f + (k + 1) % 3]]];
            const int b = s.unknown[s.original[s.cornerWedge[f + (k + 2) % 3]]];
            if (a >= 0) entries.emplace_back(a, a, w);
            if (b >= 0) entries.emplace_back(b, b, w);
            if (a >= 0 && b >= 0) entries.emplace_back(std::max(a, b), std::min(a, b), -w);
        }
    }
    SparseSolver::Matrix a(n, n);
    a.setFromTriplets(entries.begin(), entries.end());
    std::vector<Eigen::Triplet<double, int>>().swap(entries);
    if (!s.solver) s.solver = makeSparseSolver();
    return s.solver->factor(a, s.leading);
}

// Closes the boundary loop with the least change: `length` per pair of
// edges, `turn` per wedge of the loop (turn[i] between edge i - 1 and edge
// i). Returns the positions of the loop's wedges.
std::vector<Point> closeLoop(const State& s, std::vector<double>& length, std::vector<double>& turn) {
    const std::size_t m = s.loop.size();
    std::vector<Point> p(m + 1);
    std::vector<Point> tangent(m);
    double total = 0.0;
    for (std::size_t i = 0; i < m; ++i) total += length[s.loopPair[i]];
    const auto place = [&] {
        double phi = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
            if (i > 0) phi += turn[i];
            tangent[i] = {std::cos(phi), std::sin(phi)};
            p[i + 1] = p[i] + length[s.loopPair[i]] * tangent[i];
        }
    };
    // Wedges of split vertices, grouped by vertex: their turns may trade
    // angle among themselves.
    std::vector<std::pair<int, int>> grouped;  // (source vertex, loop position)
    for (std::size_t i = 0; i < m; ++i) {
        const int v = s.original[s.loop[i]];
        if (s.wedgeCount[v] > 1) grouped.push_back({v, static_cast<int>(i)});
    }
    std::sort(grouped.begin(), grouped.end());
    // Weights: a relative change of length against a change of angle;
    // angles are traded only where lengths cannot close the loop.
    std::vector<double> weight(static_cast<std::size_t>(s.pairs), 0.0);
    for (std::size_t i = 0; i < m; ++i) weight[s.loopPair[i]] += 1.0 / s.loopLength[i];
    const double angleWeight = total * static_cast<double>(m);

    place();
    for (int iteration = 0; iteration < 50; ++iteration) {
        const Point gap = p[m] - p[0];
        if (std::sqrt(dot(gap, gap)) <= 1e-15 * total) break;
        // dGap = sum over pairs of g dx + sum over turns of h dturn, with the
        // turn at loop position i rotating everything after it about p[i].
        std::vector<Point> g(static_cast<std::size_t>(s.pairs));
        for (std::size_t i = 0; i < m; ++i) g[s.loopPair[i]] = g[s.loopPair[i]] + tangent[i];
        double mxx = 1e-300, mxy = 0.0, myy = 1e-300;
        for (std::size_t q = 0; q < g.size(); ++q) {
            const double c = 0.5 / weight[q];
            mxx += c * g[q].x * g[q].x;
            mxy += c * g[q].x * g[q].y;
            myy += c * g[q].y * g[q].y;
        }
        std::vector<Point> h(grouped.size());
        for (std::size_t b = 0; b < grouped.size();) {
            std::size_t e = b;
            Point mean;
            while (e < grouped.size() && grouped[e].first == grouped[b].first) {
                const auto i = static_cast<std::size_t>(grouped[e].second);
                h[e] = i == 0 ? Point{} : perp(p[m] - p[i]);
                mean = mean + h[e];
                ++e;
            }
            mean = (1.0 / static_cast<double>(e - b)) * mean;
            for (std::size_t k = b; k < e; ++k) {
                h[k] = h[k] - mean;
                const double c = 0.5 / angleWeight;
                mxx += c * h[k].x * h[k].x;
                mxy += c * h[k].x * h[k].y;
                myy += c * h[k].y * h[k].y;
            }
            b = e;
        }
        const double det = mxx * myy - mxy * mxy;
        if (!(det > 0.0)) break;
        const Point lambda = {-(myy * gap.x - mxy * gap.y) / det, -(mxx * gap.y - mxy * gap.x) / det};
        for (std::size_t q = 0; q < g.size(); ++q) length[q] += 0.5 / weight[q] * dot(g[q], lambda);
        for (std::size_t k = 0; k < grouped.size(); ++k) {
            turn[static_cast<std::size_t>(grouped[k].second)] += 0.5 / angleWeight * dot(h[k], lambda);
        }
        place();
    }
    p.pop_back();
    return p;
}

// Solves for the map and writes it into `mesh` (the cut mesh); returns the
// count of flipped faces.
int solveMap(const State& s, Mesh& mesh) {
    const auto nv = static_cast<std::size_t>(s.sourceVertices);
    // 1. Scale factors: A u = target - present curvature.
    SparseSolver::Vector rhs = SparseSolver::Vector::Zero(s.unknowns);
    for (std::size_t v = 0; v < nv; ++v) {
        const int k = s.unknown[v];
        if (k < 0) continue;
        const double c = s.isCone[v] ? s.coneValue[v] : 2.0;
        if (s.boundary[v]) {
            rhs[k] = (1.0 - c) * kPi - (kPi - s.angleSum[v]);
        } else {
            rhs[k] = (2.0 - c) * kPi - (2.0 * kPi - s.angleSum[v]);
        }
    }
    s.solver->solve(rhs);
    std::vector<double> u(nv, 0.0);
    for (std::size_t v = 0; v < nv; ++v) {
        if (s.unknown[v] >= 0) u[v] = rhs[s.unknown[v]];
    }

    // 2. The boundary: turning angles from the Neumann data of u on the cut
    // mesh, lengths scaled by u.
    std::vector<double> flux(static_cast<std::size_t>(s.wedges), 0.0);
    for (std::size_t f = 0; f < s.cornerCot.size(); f += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            const double w = 0.5 * s.cornerCot[f + k];
            const int a = s.cornerWedge[f + (k + 1) % 3];
            const int b = s.cornerWedge[f + (k + 2) % 3];
            const double d = w * (u[s.original[a]] - u[s.original[b]]);
            flux[a] += d;
            flux[b] -= d;
        }
    }
    const std::size_t m = s.loop.size();
    std::vector<double> turn(m);
    std::vector<double> length(static_cast<std::size_t>(s.pairs), 0.0);
    std::vector<int> share(static_cast<std::size_t>(s.pairs), 0);
    for (std::size_t i = 0; i < m; ++i) {
        const int w = s.loop[i];
        turn[i] = kPi - s.wedgeAngle[w] + flux[w];
        const int next = s.loop[(i + 1) % m];
        const double scale = std::exp(0.5 * (u[s.original[w]] + u[s.original[next]]));
        length[s.loopPair[i]] += scale * s.loopLength[i];
        ++share[s.loopPair[i]];
    }
    for (std::size_t q = 0; q < length.size(); ++q) length[q] /= share[q];
    const std::vector<Point> corner = closeLoop(s, length, turn);

    // 3. Harmonic extension of both coordinates into the disc.
    std::vector<Point> uv(static_cast<std::size_t>(s.wedges));
    for (std::size_t i = 0; i < m; ++i) uv[s.loop[i]] = corner[i];
    if (s.leading > 0) {
        SparseSolver::Vector bx = SparseSolver::Vector::Zero(s.leading);
        SparseSolver::Vector by = SparseSolver::Vector::Zero(s.leading);
        for (std::size_t f = 0; f < s.cornerCot.size(); f += 3) {
            for (std::size_t k = 0; k < 3; ++k) {
                const double w = 0.5 * s.cornerCot[f + k];
                const int a = s.cornerWedge[f + (k + 1) % 3];
                const int b = s.cornerWedge[f + (k + 2) % 3];
                const int ka = s.inside[s.original[a]] ? s.unknown[s.original[a]] : -1;
                const int kb = s.inside[s.original[b]] ? s.unknown[s.original[b]] : -1;
                if (ka >= 0 && kb < 0) {
                    bx[ka] += w * uv[b].x;
                    by[ka] += w * uv[b].y;
                } else if (kb >= 0 && ka < 0) {
                    bx[kb] += w * uv[a].x;
                    by[kb] += w * uv[a].y;
                }
            }
        }
        s.solver->solveLeading(bx);
        s.solver->solveLeading(by);
        for (const Vertex* w : mesh.vertices) {
            const std::int32_t o = s.original[w->index];
            if (s.inside[o]) uv[w->index] = {bx[s.unknown[o]], by[s.unknown[o]]};
        }
    }

    // Into the unit square, from (0, 0), the larger side 1.
    double lox = 1e300, loy = 1e300, hix = -1e300, hiy = -1e300;
    for (const Vertex* w : mesh.vertices) {
        if (w->halfEdge == nullptr) continue;
        const Point q = uv[w->index];
        lox = std::min(lox, q.x);
        loy = std::min(loy, q.y);
        hix = std::max(hix, q.x);
        hiy = std::max(hiy, q.y);
    }
    const double side = std::max(hix - lox, hiy - loy);
    const double scale = side > 0.0 ? 1.0 / side : 1.0;
    for (Vertex* w : mesh.vertices) {
        if (w->halfEdge == nullptr) continue;
        const Point q = uv[w->index];
        w->texCoord = Vector3{(q.x - lox) * scale, (q.y - loy) * scale, 0.0};
    }
    mesh.hasUV = true;
    int flipped = 0;
    for (Face* f : mesh.faces) {
        const Vector3& a = f->halfEdge->origin->texCoord;
        const Vector3& b = f->halfEdge->next->origin->texCoord;
        const Vector3& c = f->halfEdge->next->next->origin->texCoord;
        const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        f->textured = true;
        f->marked = !(area > 0.0);
        flipped += f->marked;
    }
    return flipped;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

Flattener::Flattener() = default;
Flattener::~Flattener() = default;

bool Flattener::canFlattenAgain() const { return state_ != nullptr; }

void Flattener::reset() { state_.reset(); }

Result Flattener::flatten(const Mesh& source, const Options& options) {
    const auto start = std::chrono::steady_clock::now();
    Result result;
    for (const Face* f : source.faces) {
        int sides = 0;
        for ([[maybe_unused]] const HalfEdge* h : faceSides(f)) ++sides;
        if (sides != 3) {
            result.error = "Face " + std::to_string(f->index) + " has " + std::to_string(sides) +
                           " corners; only a triangle mesh can be flattened.";
            return result;
        }
    }
    if (source.faces.empty()) {
        result.error = "The mesh has no faces to flatten.";
        return result;
    }
    const int pieces = countPieces(source);
    if (pieces > 1) {
        result.error = "The mesh has " + std::to_string(pieces) + " separate pieces; flatten one at a time.";
        return result;
    }

    // The cut, and whether it leaves a disc.
    cut::Options cutOptions;
    cutOptions.printReport = false;
    cut::CutMesh cutMesh = cut::cutAlong(
        source, [](const HalfEdge& h) { return h.selected || h.twin->selected; }, cutOptions);
    const Mesh& m = *cutMesh.mesh;
    const int loops = countLoops(m);
    if (loops != 1) {
        result.error = loopsText(loops);
        return result;
    }
    int used = 0;
    for (const Vertex* v : m.vertices) used += v->halfEdge != nullptr;
    const int euler = used - m.edgeCount() + m.faceCount();
    if (euler != 1) {
        result.error = genusText((1 - euler) / 2);
        return result;
    }

    auto state = std::make_unique<State>();
    describe(source, cutMesh, *state);
    state->isCone.resize(static_cast<std::size_t>(state->sourceVertices));
    state->coneValue.resize(static_cast<std::size_t>(state->sourceVertices));
    for (const Vertex* v : source.vertices) {
        state->isCone[v->index] = v->isCone;
        state->coneValue[v->index] = v->coneValue;
        result.cones += v->isCone;
    }
    result.error = checkCones(*state);
    if (!result.error.empty()) return result;
    if (!buildSystem(*state)) {
        result.error = "The mesh's Laplacian could not be factored; its triangles may be degenerate.";
        return result;
    }
    result.flipped = solveMap(*state, *cutMesh.mesh);
    if (options.measureDistortion) result.measures = distortion::measureDistortion(*cutMesh.mesh);
    result.cut = std::move(cutMesh);
    state_ = std::move(state);
    result.seconds = secondsSince(start);
    return result;
}

Result Flattener::again(Mesh& document, const Options& options) {
    const auto start = std::chrono::steady_clock::now();
    Result result;
    if (!state_) {
        result.error = "Nothing has been flattened yet.";
        return result;
    }
    State& s = *state_;
    if (document.vertexCount() != s.wedges || document.faceCount() != s.faces) {
        result.error = "The mesh is no longer the one flattened last; flatten it anew.";
        return result;
    }
    // The cones now: per source vertex, the copy that differs from the value
    // used last (the last such copy), else the value used last.
    const auto nv = static_cast<std::size_t>(s.sourceVertices);
    std::vector<unsigned char> isCone = s.isCone;
    std::vector<double> value = s.coneValue;
    for (const Vertex* w : document.vertices) {
        const std::int32_t o = s.original[w->index];
        const bool differs = w->isCone != static_cast<bool>(s.isCone[o]) || (w->isCone && w->coneValue != s.coneValue[o]);
        if (differs) {
            isCone[o] = w->isCone;
            value[o] = w->coneValue;
        }
    }
    std::vector<unsigned char> keptCone = std::move(s.isCone);
    std::vector<double> keptValue = std::move(s.coneValue);
    s.isCone = isCone;
    s.coneValue = value;
    result.error = checkCones(s);
    if (!result.error.empty()) {
        s.isCone = std::move(keptCone);
        s.coneValue = std::move(keptValue);
        return result;
    }
    for (std::size_t v = 0; v < nv; ++v) result.cones += isCone[v];
    bool same = true;
    for (std::size_t v = 0; v < nv && same; ++v) {
        same = s.prescribed[v] == (s.wedgeCount[v] > 0 && s.boundary[v] && isCone[v]);
    }
    result.reused = same;
    if (!same && !buildSystem(s)) {
        s.isCone = std::move(keptCone);
        s.coneValue = std::move(keptValue);
        buildSystem(s);
        result.error = "The mesh's Laplacian could not be factored; its triangles may be degenerate.";
        return result;
    }
    // Every copy of a vertex carries the value that applies.
    bool marks = false;
    for (Vertex* w : document.vertices) {
        const std::int32_t o = s.original[w->index];
        if (w->isCone != static_cast<bool>(isCone[o]) || w->coneValue != value[o]) {
            w->isCone = isCone[o];
            w->coneValue = value[o];
            marks = true;
        }
    }
    if (marks) ++document.marksRevision;
    result.flipped = solveMap(s, document);
    if (options.measureDistortion) result.measures = distortion::measureDistortion(document);
    result.seconds = secondsSince(start);
    return result;
}

}  // namespace flatten
