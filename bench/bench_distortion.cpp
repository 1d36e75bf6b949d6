// Time of the distortion measures on a mesh.
//
//   bench_distortion [--repetitions=N] [benchmark flags] FILE.obj
//
// Opens the mesh (it needs texture coordinates), then times measureDistortion
// (per-face tables, statistics, degenerate list, through the half-edge mesh)
// beside a reference loop that computes the same three measures, sums,
// normalisation and extremes from flat arrays: vertex positions and texture
// coordinates, and three corner indices per face. Both are repeated N times
// (default 5) in random order; at the end a line gives the median of each
// and their ratio.
//
// A second row times writing the per-face CSV table of those measures
// (writeDistortionCsv to a file beside the system's temporary files, through
// the temporary file and rename of every writer) against measureDistortion,
// interleaved with the others in the same process.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchSupport.h"
#include "distortion/Distortion.h"
#include "distortion/DistortionCsv.h"
#include "io/ObjReader.h"
#include "io/ReadResult.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"

namespace {

// Weighs the library's distortion measures against a plain array version of the same arithmetic,
// and the CSV writer against the measures. main flattens the mesh once, runs both computations and
// stops unless they agree exactly, so the ratio compares equal work. The benchmark functions take
// their input through file-level pointers, which main must set before the runs start. The medians
// are then looked up by the names the benchmarks were registered under.
struct Flat {
    std::vector<double> positions;  // xyz per vertex
    std::vector<double> texCoords;  // uvw per vertex
    std::vector<int> corners;       // the first three corners of every face
};

// Corners are stored as vertex indices while the coordinates are appended in list order, so this
// relies on each vertex's index being its place in mesh.vertices. Only three corners are taken per
// face, found by following next from the face's half-edge.
Flat flatten(const Mesh& mesh) {
    Flat f;
    for (const Vertex* v : mesh.vertices) {
        f.positions.insert(f.positions.end(), {v->position.x, v->position.y, v->position.z});
        f.texCoords.insert(f.texCoords.end(), {v->texCoord.x, v->texCoord.y, v->texCoord.z});
    }
    for (const Face* face : mesh.faces) {
        const HalfEdge* h = face->halfEdge;
        f.corners.insert(f.corners.end(), {h->origin->index, h->next->origin->index, h->next->next->origin->index});
    }
    return f;
}

// Distance between vertices i and j in an array of three doubles per vertex; vertex 4, for
// example, starts at element 12. It serves positions and texture coordinates alike.
inline double gap(const double* a, int i, int j) {
    const double* p = a + 3 * i;
    const double* q = a + 3 * j;
    const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The same measures as measureDistortion, from the flat arrays.
distortion::Measures reference(const Flat& f) {
    using namespace distortion;
    Measures m;
    const std::size_t n = f.corners.size() / 3;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // Faces that cannot be measured keep NaN in all three tables, so the tables stay indexed by
    // face number.
    m.quasiConformal.assign(n, kNaN);
    m.areaRatio.assign(n, kNaN);
    m.stretchSq.assign(n, kNaN);
    std::vector<unsigned char> measured(n, 0);
    Statistics& s = m.statistics;
    double wq = 0.0, ws = 0.0;
    const double* pos = f.positions.data();
    const double* tex = f.texCoords.data();
    for (std::size_t i = 0; i < n; ++i) {
        const int a = f.corners[3 * i], b = f.corners[3 * i + 1], c = f.corners[3 * i + 2];
        const double L01 = gap(pos, a, b), L12 = gap(pos, b, c), L20 = gap(pos, c, a);
        const double l01 = gap(tex, a, b), l12 = gap(tex, b, c), l20 = gap(tex, c, a);
        Jacobian j;
        // Lower-case lengths are in the texture, upper-case ones on the surface. The texture
        // lengths go first, and both triples must list the edges in the same order.
        const bool mapped = computeJacobian(l01, l12, l20, L01, L12, L20, j);
        const double at = triangleArea(l01, l12, l20);
        const double as = triangleArea(L01, L12, L20);
        // Leaving here keeps the face out of the area sums and weighted sums as well as the
        // tables, and avoids dividing by a zero texture area below.
        if (!mapped || at == 0.0 || as == 0.0) {
            m.degenerateFaces.push_back(static_cast<int>(i));
            continue;
        }
        const double qc = quasiConformalFactor(j);
        const double st = stretchSquared(j);
        m.quasiConformal[i] = qc;
        m.stretchSq[i] = st;
        m.areaRatio[i] = as / at;
        measured[i] = 1;
        s.textureAreaSum += at;
        s.surfaceAreaSum += as;
        wq += as * qc;
        ws += as * st;
    }
    // The factor is known only after all faces are summed, hence the second loop. It cancels the
    // overall scale between texture and surface: surface areas 6 and 2 with texture areas 1 and 1
    // give k = 2 / 8 = 0.25, and the area ratios 6 and 2 become 1.5 and 0.5.
    const double k = s.textureAreaSum / s.surfaceAreaSum;
    for (std::size_t i = 0; i < n; ++i) {
        // Without this skip a NaN could be stored as the minimum, because the test for an unset
        // minimum does not look at the new value.
        if (measured[i] == 0) continue;
        const double area = (m.areaRatio[i] *= k);
        const double stretch = (m.stretchSq[i] *= k);
        const double qc = m.quasiConformal[i];
        if (s.maxQuasiConformal < qc) s.maxQuasiConformal = qc;
        if (s.maxStretchSq < stretch) s.maxStretchSq = stretch;
        // A minimum of zero or less counts as not set yet, so the next measured face replaces it.
        if (s.minAreaRatio <= 0.0 || s.minAreaRatio > area) s.minAreaRatio = area;
        if (s.maxAreaRatio < area) s.maxAreaRatio = area;
    }
    s.averageQuasiConformal = wq / s.surfaceAreaSum;
    // ws was summed from stretches before scaling, so k is applied once here.
    s.averageStretchSq = k * (ws / s.surfaceAreaSum);
    return m;
}

const Mesh* gMesh = nullptr;
const Flat* gFlat = nullptr;
const distortion::Measures* gMeasures = nullptr;
std::string gCsvPath;
bool gCsvFailed = false;

void benchMeasure(benchmark::State& state) {
    // The tables are freed at the end of each pass, inside the timing; benchReference does the
    // same, so the cost falls on both sides.
    for (auto _ : state) {
        distortion::Measures m = distortion::measureDistortion(*gMesh);
        benchmark::DoNotOptimize(m.statistics.averageQuasiConformal);
    }
}

void benchReference(benchmark::State& state) {
    for (auto _ : state) {
        distortion::Measures m = reference(*gFlat);
        benchmark::DoNotOptimize(m.statistics.averageQuasiConformal);
    }
}

void benchCsv(benchmark::State& state) {
    for (auto _ : state) {
        // A failed write does not stop the runs; the flag stays set and main turns it into an
        // error afterwards.
        if (!distortion::writeDistortionCsv(gCsvPath, *gMesh, *gMeasures)) gCsvFailed = true;
    }
}

// Unmeasured faces hold NaN, which never equals itself, so two NaNs count as a match. Other values
// must be identical, with no tolerance: even reordering a sum in the reference loop can make the
// check fail.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

const bench::Usage kUsage{
    .program = "bench_distortion",
    .text = "bench_distortion [--repetitions=N] [--benchmark_...] FILE.obj",
};

}  // namespace

int main(int argc, char** argv) {
    const auto args = bench::parseArguments(argc, argv, kUsage);
    if (!args) return 2;
    if (!bench::initializeBenchmark(argv[0], *args)) return 2;
    if (args->files.size() != 1) {
        bench::printUsage(kUsage);
        return 2;
    }
    const std::string& file = args->files[0];
    const int repetitions = args->repetitions;

    const std::unique_ptr<Mesh> mesh = bench::readMesh(file);
    if (mesh == nullptr || !mesh->hasUV) {
        std::fprintf(stderr, "bench_distortion: cannot open %s with texture coordinates\n", file.c_str());
        return 2;
    }
    const Flat flat = flatten(*mesh);
    gMesh = mesh.get();
    gFlat = &flat;

    // Both compute the same numbers.
    distortion::Measures measures;
    {
        const bench::Quiet quiet;
        // Kept beyond this block because each CSV run writes this one result, which leaves the
        // measuring out of the csv row.
        measures = distortion::measureDistortion(*mesh);
        const distortion::Measures& a = measures;
        const distortion::Measures b = reference(flat);
        bool equal = a.degenerateFaces == b.degenerateFaces &&
                     same(a.statistics.averageQuasiConformal, b.statistics.averageQuasiConformal) &&
                     same(a.statistics.maxStretchSq, b.statistics.maxStretchSq);
        for (std::size_t i = 0; equal && i < a.quasiConformal.size(); ++i) {
            equal = same(a.quasiConformal[i], b.quasiConformal[i]) && same(a.areaRatio[i], b.areaRatio[i]) &&
                    same(a.stretchSq[i], b.stretchSq[i]);
        }
        if (!equal) {
            std::fprintf(stderr, "bench_distortion: the reference loop disagrees with measureDistortion\n");
            return 1;
        }
    }

    gMeasures = &measures;
    // The process id keeps two benchmarks running at once from writing to the same file.
    gCsvPath = (std::filesystem::temp_directory_path() / ("bench_distortion_" + std::to_string(::getpid()) + ".csv"))
                   .string();

    // These names are also the keys of the median lookups below, so both places must change
    // together.
    for (const char* name : {"reference", "measure", "csv"}) {
        const std::string_view which(name);
        const auto run = which == "reference" ? benchReference : which == "measure" ? benchMeasure : benchCsv;
        bench::timed(benchmark::RegisterBenchmark(name, run), repetitions);
    }
    bench::CapturingReporter reporter;
    {
        const bench::Quiet quiet;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    std::error_code ignored;
    // The size has to be read before the file is removed. If a benchmark filter left csv out there
    // is no file, and the error code argument keeps both calls from throwing.
    const auto csvBytes = std::filesystem::file_size(gCsvPath, ignored);
    std::filesystem::remove(gCsvPath, ignored);
    if (gCsvFailed) {
        std::fprintf(stderr, "bench_distortion: cannot write %s\n", gCsvPath.c_str());
        return 1;
    }

    const double base = reporter.median("reference") * 1e3;
    const double measure = reporter.median("measure") * 1e3;
    const double csv = reporter.median("csv") * 1e3;
    std::printf("\n%zu faces, median of %d runs\n%-14s %12s %12s %8s\n", mesh->faces.size(), repetitions, "",
                "reference ms", "measure ms", "ratio");
    // A row without positive medians is left out, which also avoids dividing by zero. Medians of
    // 10 ms for the reference and 15 ms for the measures would print 1.50x.
    if (base > 0.0 && measure > 0.0) {
        std::printf("%-14s %12.1f %12.1f %7.2fx\n", "distortion", base, measure, measure / base);
    }
    std::printf("\n%-14s %12s %12s %8s\n", "", "measure ms", "csv ms", "ratio");
    if (measure > 0.0 && csv > 0.0) {
        std::printf("%-14s %12.1f %12.1f %7.2fx   (%llu bytes)\n", "csv", measure, csv, csv / measure,
                    static_cast<unsigned long long>(csvBytes));
    }
    std::fflush(stdout);
    return 0;
}
