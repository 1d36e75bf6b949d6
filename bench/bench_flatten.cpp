// Time and memory of the flattening against the factorization it cannot do
// without.
//
//   bench_flatten [--repetitions=N] [--columns=C] [benchmark flags]
//   bench_flatten --peak [--columns=C]
//
// Generates a disc: a grid of C x C/2 squares (default 1000, 1 000 000
// triangles) on a smooth height field, cut from the middle of one side up to
// the centre, with 16 cones along the cut (1.5 and 2.5 pi in turn) and a
// free boundary. Then, in the same process, N times each (default 5) in
// random order, so that the three share the machine's state:
//   F        analysing and factoring the cotan Laplacian of the cut mesh's
//            inside (the vertices off the cut and the boundary) with the
//            flattening's solver;
//   flatten  the whole command: checks, cut, assembly, factorization,
//            solves, texture coordinates and the distortion measures;
//   again    flattening again after one cone's value changed.
// Only that call is timed: making the solver or the Flattener before it and
// freeing what it made after it are not. The last line gives the medians
// and the ratios flatten / F and again / F.
// With --peak, one flatten is run instead, and the memory it adds to the
// process's peak (VmHWM, reset before it) is printed per triangle.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "flatten/Flatten.h"
#include "flatten/SparseSolver.h"
#include "mesh/Mesh.h"

namespace {

int columns = 1000;

struct Disc {
    std::unique_ptr<Mesh> mesh;
    std::vector<int> cut;  // vertices along the cut, from the boundary
};

Disc makeDisc(int n) {
    const int rows = n / 2;
    Disc d;
    d.mesh = std::make_unique<Mesh>();
    Mesh& m = *d.mesh;
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= n; ++i) {
            const double x = static_cast<double>(i) / n, y = static_cast<double>(j) / n;
            m.addVertex({x, y, 0.1 * std::sin(6.0 * x) * std::cos(5.0 * y)});
        }
    }
    std::vector<int> corners;
    std::vector<std::uint32_t> start = {0};
    corners.reserve(6u * static_cast<std::size_t>(n) * rows);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            for (int c : {a, a + 1, a + n + 2, a, a + n + 2, a + n + 1}) corners.push_back(c);
            start.push_back(static_cast<std::uint32_t>(corners.size() - 3));
            start.push_back(static_cast<std::uint32_t>(corners.size()));
        }
    }
    {
        const bench::Quiet quiet;
        m.addFacesInBulk(corners, start);
        m.finalize(false);
    }
    for (int j = 0; j <= rows / 2; ++j) d.cut.push_back(j * (n + 1) + n / 2);
    for (std::size_t k = 0; k + 1 < d.cut.size(); ++k) {
        HalfEdge* h = m.findHalfEdge(d.cut[k], d.cut[k + 1]);
        h->selected = h->twin->selected = true;
    }
    for (int k = 0; k < 16; ++k) {
        Vertex* v = m.vertices[d.cut[d.cut.size() - 1 - k * (d.cut.size() - 2) / 16]];
        v->isCone = true;
        v->coneValue = k % 2 ? 2.5 : 1.5;
    }
    return d;
}

Disc& disc() {
    static Disc d = makeDisc(columns);
    return d;
}

// The cotan Laplacian of the vertices off the cut and the boundary.
flatten::SparseSolver::Matrix insideLaplacian(const Mesh& m, const std::vector<int>& cut) {
    std::vector<int> unknown(m.vertices.size(), 0);
    for (const Vertex* v : m.vertices) unknown[v->index] = v->halfEdge->face == nullptr ? -1 : 0;
    for (int v : cut) unknown[v] = -1;
    int n = 0;
    for (int& u : unknown) {
        if (u == 0) u = n++;
    }
    std::vector<Eigen::Triplet<double, int>> t;
    for (const Face* f : m.faces) {
        const HalfEdge* h = f->halfEdge;
        for (int k = 0; k < 3; ++k, h = h->next) {
            // The corner at h's origin faces the side h->next.
            const Vector3 p = h->origin->position;
            const Vector3 a = h->head()->position - p, b = h->next->head()->position - p;
            const Vector3 c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
            const double w = 0.5 * dot(a, b) / std::sqrt(dot(c, c));
            const int i = unknown[h->head()->index], j = unknown[h->next->head()->index];
            if (i >= 0) t.emplace_back(i, i, w);
            if (j >= 0) t.emplace_back(j, j, w);
            if (i >= 0 && j >= 0) t.emplace_back(std::max(i, j), std::min(i, j), -w);
        }
    }
    flatten::SparseSolver::Matrix a(n, n);
    a.setFromTriplets(t.begin(), t.end());
    return a;
}

void benchFactor(benchmark::State& state) {
    const flatten::SparseSolver::Matrix a = insideLaplacian(*disc().mesh, disc().cut);
    for (auto _ : state) {
        state.PauseTiming();
        auto solver = flatten::makeSparseSolver();
        state.ResumeTiming();
        if (!solver->factor(a, a.rows())) {
            state.SkipWithError("factorization failed");
            break;
        }
        state.PauseTiming();  // freeing the factor is not part of it
        state.counters["factor_nonzeros"] = static_cast<double>(solver->factorNonZeros());
        solver.reset();
        state.ResumeTiming();
    }
}

void benchFlatten(benchmark::State& state) {
    const bench::Quiet quiet;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<flatten::Flattener>();
        state.ResumeTiming();
        flatten::Result r = f->flatten(*disc().mesh);
        if (!r.ok()) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        state.PauseTiming();  // freeing the cut mesh and the factorization is not part of it
        state.counters["flipped"] = r.flipped;
        state.counters["mean_qc"] = r.measures.statistics.averageQuasiConformal;
        r = flatten::Result();
        f.reset();
        state.ResumeTiming();
    }
}

void benchAgain(benchmark::State& state) {
    flatten::Flattener f;
    const bench::Quiet quiet;
    flatten::Result first = f.flatten(*disc().mesh);
    if (!first.ok()) {
        state.SkipWithError(first.error.c_str());
        return;
    }
    Mesh& document = *first.cut.mesh;
    Vertex* cone = document.vertices[disc().cut.back()];  // the cut's tip
    int k = 0;
    for (auto _ : state) {
        cone->coneValue = ++k % 2 ? 1.25 : 1.5;
        flatten::Result r = f.again(document);
        if (!r.ok() || !r.reused) {
            state.SkipWithError("again did not reuse the factorization");
            break;
        }
        state.PauseTiming();
        r = flatten::Result();
        state.ResumeTiming();
    }
}

long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
    }
    return -1;
}

int peak() {
    Disc& d = disc();
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // resets VmHWM
    const long before = statusKiB("VmRSS");
    flatten::Flattener f;
    const bench::Quiet quiet;
    const flatten::Result r = f.flatten(*d.mesh);
    const long hwm = statusKiB("VmHWM");
    const double triangles = static_cast<double>(d.mesh->faceCount());
    std::printf("triangles:           %.0f\n", triangles);
    std::printf("VmRSS before:        %ld kB\n", before);
    std::printf("VmHWM during:        %ld kB\n", hwm);
    std::printf("added peak:          %.0f bytes per triangle (%s)\n", 1024.0 * static_cast<double>(hwm - before) / triangles,
                r.ok() ? "flattened" : r.error.c_str());
    return r.ok() ? 0 : 1;
}

// --peak is a flag, so that it may come anywhere on the command line (with
// --columns, which it reads too).
const bench::Usage kUsage{
    .program = "bench_flatten",
    .text = "bench_flatten [--repetitions=N] [--columns=C] [--benchmark_...]\n"
            "       bench_flatten --peak [--columns=C]",
    .flags = {"--peak"},
    .numbers = {"--columns"},
};

}  // namespace

int main(int argc, char** argv) {
    const auto args = bench::parseArguments(argc, argv, kUsage);
    if (!args) return 2;
    if (!args->files.empty()) {
        bench::printUsage(kUsage);
        return 2;
    }
    columns = static_cast<int>(std::max(4L, args->number("--columns", columns) / 2 * 2));
    if (args->has("--peak")) return peak();
    if (!bench::initializeBenchmark(argv[0], *args)) return 2;
    disc();
    bench::timed(benchmark::RegisterBenchmark("F_factor_inside", benchFactor), args->repetitions);
    bench::timed(benchmark::RegisterBenchmark("flatten", benchFlatten), args->repetitions);
    bench::timed(benchmark::RegisterBenchmark("again", benchAgain), args->repetitions);
    bench::CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double f = reporter.median("F_factor_inside"), whole = reporter.median("flatten"),
                 again = reporter.median("again");
    std::printf("triangles %d: F %.3f s, flatten %.3f s (%.2f F), again %.3f s (%.2f F)\n", disc().mesh->faceCount(), f,
                whole, whole / f, again, again / f);
    return 0;
}
