// Speed of cutting a mesh open, against opening it.
//
//   bench_cut [--repetitions=N] [benchmark flags] TORUS.obj
//
// TORUS.obj is a torus written by the fixtures' gen_mesh.py (its first line
// "# torus NxM ..." gives the grid: vertex j N + i is the i-th around the
// large circle on the j-th ring around the tube). Times, interleaved in the
// same process:
//   - readObj: opening the file as File > Open does, with the validation and
//     its report (console lines dropped);
//   - seams/...: cutting along a few long seams, the ones a texture atlas
//     of the torus has: the ring j = 0 (N edges) and the rings i = 0, N / 3
//     and 2 N / 3 around the tube (M edges each);
//   - tenth/...: cutting along a seam around every tenth face (all three of
//     its edges), which makes each of them an island of its own;
// each once through the function asked per face side (".../predicate") and
// once through a flag per side made beforehand (".../flags"). A run is one
// open or one cut, N runs (default 9) of each. What is timed is the making
// of the new mesh, its finalize and report included; on both sides of the
// ratio the mesh is freed outside the timing. Afterwards a table gives the
// median and fastest times and the ratio of each cut to the open; the
// target is 0.3 or less.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "cut/Cut.h"
#include "io/ObjReader.h"
#include "io/ReadResult.h"
#include "mesh/Mesh.h"
#include "mesh/Traversal.h"

namespace {

struct Setup {
    std::string file;
    std::unique_ptr<Mesh> mesh;
    int n = 0;  // around the large circle
    int m = 0;  // around the tube
    std::function<bool(const HalfEdge&)> seams;
    std::function<bool(const HalfEdge&)> tenth;
    std::vector<std::uint8_t> seamFlags;
    std::vector<std::uint8_t> tenthFlags;
};

Setup* gSetup = nullptr;

void benchReadObj(benchmark::State& state) {
    const bench::Quiet quiet;
    for (auto _ : state) {
        auto mesh = std::make_unique<Mesh>();
        if (readObj(gSetup->file, *mesh) != kReadSuccess) {
            state.SkipWithError("readObj failed");
            break;
        }
        benchmark::DoNotOptimize(mesh.get());
        state.PauseTiming();  // freeing is not part of opening
        mesh.reset();
        state.ResumeTiming();
    }
}

void benchPredicate(benchmark::State& state, const std::function<bool(const HalfEdge&)>* isCut) {
    const bench::Quiet quiet;
    for (auto _ : state) {
        cut::CutMesh r = cut::cutAlong(*gSetup->mesh, *isCut);
        benchmark::DoNotOptimize(r.mesh.get());
        state.PauseTiming();  // freeing the cut mesh is not part of the cut
        r = {};
        state.ResumeTiming();
    }
}

void benchFlags(benchmark::State& state, const std::vector<std::uint8_t>* flags) {
    const bench::Quiet quiet;
    for (auto _ : state) {
        cut::CutMesh r = cut::cutAlongSides(*gSetup->mesh, *flags);
        benchmark::DoNotOptimize(r.mesh.get());
        state.PauseTiming();
        r = {};
        state.ResumeTiming();
    }
}

std::vector<std::uint8_t> sideFlags(const Mesh& mesh, const std::function<bool(const HalfEdge&)>& isCut) {
    std::vector<std::uint8_t> flags;
    flags.reserve(3 * mesh.faces.size());
    for (const Face* f : mesh.faces)
        for (const HalfEdge* h : faceSides(f)) flags.push_back(isCut(*h) ? 1 : 0);
    return flags;
}

const bench::Usage kUsage{
    .program = "bench_cut",
    .text = "bench_cut [--repetitions=N] [--benchmark_...] TORUS.obj",
    .defaultRepetitions = 9,
};

}  // namespace

int main(int argc, char** argv) {
    const auto args = bench::parseArguments(argc, argv, kUsage);
    if (!args) return 2;
    if (args->files.size() != 1) {
        bench::printUsage(kUsage);
        return 2;
    }
    if (!bench::initializeBenchmark(argv[0], *args)) return 2;
    const char* file = args->files[0].c_str();

    Setup setup;
    setup.file = file;
    {
        std::ifstream in(file);
        std::string first;
        std::getline(in, first);
        if (std::sscanf(first.c_str(), "# torus %dx%d", &setup.n, &setup.m) != 2 || setup.n < 3 || setup.m < 3) {
            std::fprintf(stderr, "bench_cut: %s is no torus of gen_mesh.py\n", file);
            return 1;
        }
    }
    setup.mesh = bench::readMesh(file);
    if (setup.mesh == nullptr || setup.mesh->vertexCount() != setup.n * setup.m) {
        std::fprintf(stderr, "bench_cut: cannot read %s as its header says\n", file);
        return 1;
    }
    const int n = setup.n;
    const int m = setup.m;
    // An edge of the ring j = 0 joins i and i + 1 there; an edge of a ring
    // around the tube at i joins (j, i) and (j + 1, i).
    setup.seams = [n, m](const HalfEdge& h) {
        const int a = h.origin->index;
        const int b = h.head()->index;
        const int ia = a % n, ja = a / n, ib = b % n, jb = b / n;
        if (ja == 0 && jb == 0) return (ib - ia + n) % n == 1 || (ia - ib + n) % n == 1;
        if (ia == ib && (ia == 0 || ia == n / 3 || ia == 2 * n / 3)) return (jb - ja + m) % m == 1 || (ja - jb + m) % m == 1;
        return false;
    };
    setup.tenth = [](const HalfEdge& h) {
        const Face* g = h.twin->face;
        return h.face->index % 10 == 0 || (g != nullptr && g->index % 10 == 0);
    };
    setup.seamFlags = sideFlags(*setup.mesh, setup.seams);
    setup.tenthFlags = sideFlags(*setup.mesh, setup.tenth);
    gSetup = &setup;

    // What each cut makes, and that both roads make the same.
    struct Made {
        const char* name;
        const std::function<bool(const HalfEdge&)>* isCut;
        const std::vector<std::uint8_t>* flags;
    };
    const Made made[] = {{"seams", &setup.seams, &setup.seamFlags}, {"tenth", &setup.tenth, &setup.tenthFlags}};
    std::printf("mesh %s: %d vertices, %d triangles\n", file, setup.mesh->vertexCount(), setup.mesh->faceCount());
    for (const Made& k : made) {
        const bench::Quiet quiet;
        const cut::CutMesh a = cut::cutAlong(*setup.mesh, *k.isCut, false);
        cut::Options options;
        options.printReport = false;
        const cut::CutMesh b = cut::cutAlongSides(*setup.mesh, *k.flags, options);
        std::printf("  %s: %zu edges cut, %zu vertices split, %d vertices, %d edges\n", k.name, a.cutEdges,
                    a.splitVertices, a.mesh->vertexCount(), a.mesh->edgeCount());
        if (a.original != b.original || a.mesh->edgeCount() != b.mesh->edgeCount()) {
            std::fprintf(stderr, "bench_cut: the predicate and the flags disagree\n");
            return 1;
        }
    }

    for (auto* b : {benchmark::RegisterBenchmark("readObj", benchReadObj),
                    benchmark::RegisterBenchmark("seams/predicate", benchPredicate, &setup.seams),
                    benchmark::RegisterBenchmark("seams/flags", benchFlags, &setup.seamFlags),
                    benchmark::RegisterBenchmark("tenth/predicate", benchPredicate, &setup.tenth),
                    benchmark::RegisterBenchmark("tenth/flags", benchFlags, &setup.tenthFlags)})
        bench::timed(b, args->repetitions);
    bench::CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& open = reporter["readObj"];
    if (!open.ok) return 0;  // filtered out: nothing to compare with
    std::printf("\n%d runs each, interleaved   median ms  fastest ms   cut/open (of fastest)\n", args->repetitions);
    std::printf("  %-24s %9.1f %10.1f\n", "readObj", open.median * 1e3, open.min * 1e3);
    std::string result = "RESULT\t" + std::to_string(open.median * 1e3);
    for (const char* name : {"seams/predicate", "seams/flags", "tenth/predicate", "tenth/flags"}) {
        const auto& r = reporter[name];
        if (!r.ok) continue;
        std::printf("  %-24s %9.1f %10.1f   %5.3f (%5.3f)  target <= 0.3\n", name, r.median * 1e3, r.min * 1e3,
                    r.median / open.median, r.min / open.min);
        result += "\t" + std::string(name) + "=" + std::to_string(r.median / open.median);
    }
    // For scripts: median ms of the open, then per cut the ratio of the
    // medians.
    std::printf("%s\n", result.c_str());
    return 0;
}
