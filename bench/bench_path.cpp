// Speed and memory of the shortest-path search and of the vertex pick.
//
//   bench_path [--repetitions=N] [benchmark flags] FILE.obj
//
// Loads the mesh, takes vertex 0 and the vertex farthest from it (by edge
// length) as the two ends, and times, interleaved in the same process:
//   - shortestPath: the search of the "Select Shortest Path" command, with
//     its scratch kept from one run to the next as the command keeps it;
//   - shortestPath_first: the same with a fresh scratch every time, so
//     including the reading of the mesh's adjacency into flat arrays that
//     the first search on a mesh does;
//   - baseline: a plain Dijkstra over the same edge lengths in a compressed
//     adjacency array (CSR, built once outside the timing) with
//     std::priority_queue, stopping when the end is taken;
//   - pickVertex: one click of the vertex pick on the last vertex, which
//     walks every vertex before reaching it;
//   - pickEdge: one click of the edge pick, which tests every half-edge.
// Afterwards a table gives the median times, the ratio to the baseline, the
// search's scratch memory per vertex and the heap allocations made by a
// search after the first one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <queue>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "io/ObjReader.h"
#include "io/ReadResult.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Traversal.h"
#include "select/Picking.h"
#include "select/ShortestPath.h"

// ---------------------------------------------------------------------------
// Counting allocator: how many heap allocations a search makes.

namespace {
std::atomic<std::size_t> gAllocations{0};
std::atomic<std::size_t> gAllocatedBytes{0};
}  // namespace

void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gAllocatedBytes.fetch_add(n, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// ---------------------------------------------------------------------------
// Baseline: Dijkstra over a CSR adjacency array with std::priority_queue.

struct Csr {
    std::vector<std::int32_t> first;  // per vertex, then the end
    std::vector<std::int32_t> target;
    std::vector<double> weight;
};

Csr buildCsr(const Mesh& mesh) {
    Csr g;
    g.first.reserve(mesh.vertices.size() + 1);
    g.target.reserve(mesh.halfEdges.size());
    g.weight.reserve(mesh.halfEdges.size());
    for (const Vertex* v : mesh.vertices) {
        g.first.push_back(static_cast<std::int32_t>(g.target.size()));
        for (const HalfEdge* h : outgoing(v)) {
            g.target.push_back(h->head()->index);
            g.weight.push_back(h->length);
        }
    }
    g.first.push_back(static_cast<std::int32_t>(g.target.size()));
    return g;
}

// Distance from `from` to `to`, and the predecessor of every vertex taken.
struct BaselineScratch {
    std::vector<double> dist;
    std::vector<std::int32_t> previous;
};

double baselineDijkstra(const Csr& g, std::int32_t from, std::int32_t to, BaselineScratch& s) {
    const std::size_t n = g.first.size() - 1;
    s.dist.assign(n, std::numeric_limits<double>::infinity());
    s.previous.assign(n, -1);
    using Entry = std::pair<double, std::int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    s.dist[static_cast<std::size_t>(from)] = 0.0;
    queue.push({0.0, from});
    while (!queue.empty()) {
        const auto [d, u] = queue.top();
        queue.pop();
        if (d > s.dist[static_cast<std::size_t>(u)]) continue;
        if (u == to) return d;
        const auto begin = static_cast<std::size_t>(g.first[static_cast<std::size_t>(u)]);
        const auto end = static_cast<std::size_t>(g.first[static_cast<std::size_t>(u) + 1]);
        for (std::size_t k = begin; k < end; ++k) {
            const auto w = static_cast<std::size_t>(g.target[k]);
            const double nd = d + g.weight[k];
            if (nd < s.dist[w]) {
                s.dist[w] = nd;
                s.previous[w] = u;
                queue.push({nd, g.target[k]});
            }
        }
    }
    return std::numeric_limits<double>::infinity();
}

// The vertex farthest from `from` (all vertices settled).
std::int32_t farthestFrom(const Csr& g, std::int32_t from) {
    BaselineScratch s;
    baselineDijkstra(g, from, -1, s);
    std::int32_t best = from;
    for (std::size_t i = 0; i < s.dist.size(); ++i) {
        if (s.dist[i] != std::numeric_limits<double>::infinity() && s.dist[i] > s.dist[static_cast<std::size_t>(best)])
            best = static_cast<std::int32_t>(i);
    }
    return best;
}

double pathLength(const std::vector<HalfEdge*>& path) {
    double sum = 0.0;
    for (auto it = path.rbegin(); it != path.rend(); ++it) sum += (*it)->length;
    return sum;
}

// ---------------------------------------------------------------------------

struct Setup {
    std::unique_ptr<Mesh> mesh;
    Csr csr;
    Vertex* from = nullptr;
    Vertex* to = nullptr;
    PathScratch scratch;
    BaselineScratch baseline;
};

Setup* gSetup = nullptr;

void benchShortestPath(benchmark::State& state) {
    Setup& s = *gSetup;
    for (auto _ : state) {
        std::vector<HalfEdge*> path = shortestPath(*s.mesh, s.from, s.to, s.scratch);
        benchmark::DoNotOptimize(path.data());
    }
}

void benchShortestPathFirst(benchmark::State& state) {
    Setup& s = *gSetup;
    for (auto _ : state) {
        PathScratch fresh;
        std::vector<HalfEdge*> path = shortestPath(*s.mesh, s.from, s.to, fresh);
        benchmark::DoNotOptimize(path.data());
    }
}

void benchBaseline(benchmark::State& state) {
    Setup& s = *gSetup;
    for (auto _ : state) {
        double d = baselineDijkstra(s.csr, s.from->index, s.to->index, s.baseline);
        benchmark::DoNotOptimize(d);
    }
}

void benchPickVertex(benchmark::State& state) {
    Setup& s = *gSetup;
    const bench::Quiet quiet;
    // The last vertex: the pick walks every vertex before it.
    const Vector3 point = s.mesh->vertices.back()->position;
    for (auto _ : state) {
        PathEnds ends;
        std::vector<Vertex*> changed = pickVertex(*s.mesh, point, PickOptions{}, ends);
        benchmark::DoNotOptimize(changed.data());
    }
}

void benchPickEdge(benchmark::State& state) {
    Setup& s = *gSetup;
    const bench::Quiet quiet;
    const HalfEdge* h = s.mesh->vertices.back()->halfEdge;
    const Vector3 point = (h->origin->position + h->head()->position).scaled(0.5);
    PickOptions options;
    for (auto _ : state) {
        options.deselect = !options.deselect;  // leave the mesh as it was every other click
        std::vector<HalfEdge*> reached = pickEdge(*s.mesh, point, options);
        benchmark::DoNotOptimize(reached.data());
    }
}

const bench::Usage kUsage{
    .program = "bench_path",
    .text = "bench_path [--repetitions=N] [--benchmark_...] FILE.obj",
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
    const int reps = args->repetitions;

    Setup setup;
    setup.mesh = bench::readMesh(file);
    if (setup.mesh == nullptr) {
        std::fprintf(stderr, "bench_path: cannot read %s\n", file);
        return 1;
    }
    setup.csr = buildCsr(*setup.mesh);
    setup.from = setup.mesh->vertices.front();
    setup.to = setup.mesh->vertices[static_cast<std::size_t>(farthestFrom(setup.csr, setup.from->index))];
    gSetup = &setup;

    // Both searches find the same distance.
    const std::vector<HalfEdge*> path = shortestPath(*setup.mesh, setup.from, setup.to, setup.scratch);
    const double expected = baselineDijkstra(setup.csr, setup.from->index, setup.to->index, setup.baseline);
    const double found = pathLength(path);
    std::printf("mesh %s: %d vertices, %d triangles; ends %d and %d, %zu edges, length %.9g (baseline %.9g)\n", file,
                setup.mesh->vertexCount(), setup.mesh->faceCount(), setup.from->index, setup.to->index, path.size(),
                found, expected);
    if (std::abs(found - expected) > 1e-9 * std::max(1.0, expected)) {
        std::fprintf(stderr, "bench_path: the search and the baseline disagree\n");
        return 1;
    }

    // Allocations of a search after the first one on this mesh.
    const std::size_t allocationsBefore = gAllocations.load();
    const std::size_t bytesBefore = gAllocatedBytes.load();
    {
        std::vector<HalfEdge*> again = shortestPath(*setup.mesh, setup.from, setup.to, setup.scratch);
        benchmark::DoNotOptimize(again.data());
    }
    const std::size_t allocations = gAllocations.load() - allocationsBefore;
    const std::size_t allocatedBytes = gAllocatedBytes.load() - bytesBefore;

    // As many runs a repetition as Google Benchmark finds worth it: a pick
    // is far shorter than a search.
    for (auto* b : {benchmark::RegisterBenchmark("shortestPath", benchShortestPath),
                    benchmark::RegisterBenchmark("shortestPath_first", benchShortestPathFirst),
                    benchmark::RegisterBenchmark("baseline", benchBaseline),
                    benchmark::RegisterBenchmark("pickVertex", benchPickVertex),
                    benchmark::RegisterBenchmark("pickEdge", benchPickEdge)}) {
        bench::timed(b, reps, 0);
    }
    bench::CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double vertices = static_cast<double>(setup.mesh->vertexCount());
    auto row = [&](const char* label, const char* name, const char* note) {
        const double m = reporter.median(name);
        const double f = reporter.min(name);
        const double bm = reporter.median("baseline");
        const double bf = reporter.min("baseline");
        std::printf("  %-34s %9.2f %9.2f", label, m * 1e3, f * 1e3);
        if (!std::string_view(name).starts_with("pick") && bm > 0.0 && bf > 0.0)
            std::printf("   %5.2fx (%5.2fx)", m / bm, f / bf);
        else
            std::printf("%18s", "");
        std::printf("  %s\n", note);
    };
    std::printf("\n%d runs each, interleaved        median ms  fastest ms   ratio (of fastest)\n", reps);
    row("baseline (CSR, priority_queue)", "baseline", "");
    row("shortestPath", "shortestPath", "target <= 1.5x");
    row("shortestPath, first on the mesh", "shortestPath_first", "with reading the adjacency");
    row("pickVertex, every vertex walked", "pickVertex", "target < 16 ms");
    row("pickEdge, every half-edge tested", "pickEdge", "");
    std::printf("  search scratch: %.1f bytes per vertex (%zu bytes); a repeated search allocates %zu times, %zu bytes "
                "(the path it returns)\n",
                static_cast<double>(setup.scratch.bytes()) / vertices, setup.scratch.bytes(), allocations,
                allocatedBytes);
    // For scripts: median ms of baseline, search, first search, pick; the
    // ratios of the medians and of the fastest runs; scratch bytes per vertex.
    const auto m = [&reporter](const char* name) { return reporter.median(name); };
    const auto f = [&reporter](const char* name) { return reporter.min(name); };
    std::printf("RESULT\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.1f\n", m("baseline") * 1e3,
                m("shortestPath") * 1e3, m("shortestPath_first") * 1e3, m("pickVertex") * 1e3,
                m("shortestPath") / m("baseline"), f("shortestPath") / f("baseline"),
                m("shortestPath_first") / m("baseline"), f("shortestPath_first") / f("baseline"),
                static_cast<double>(setup.scratch.bytes()) / vertices);
    return 0;
}
