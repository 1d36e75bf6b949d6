// Speed of opening a mesh with its UV seams, against opening the same file
// plainly.
//
//   bench_seams [--repetitions=N] [--grid=N] [--first-opens] [benchmark flags]
//
// Writes two tori of 2 N (N / 2) triangles (N = 1000 by default: 1 000 000
// triangles, laid out as the fixtures' gen_mesh.py lays them out) into the
// benchmarks' work folder, each with a "vt" per wedge:
//   - seams.obj: the atlas of the torus cut open along a few long seams (the
//     ring j = 0 and the rings i = 0, N / 3 and 2 N / 3 around the tube);
//   - tenth.obj: every tenth face a chart of its own (a seam around it).
// Times, interleaved in the same process, for each file: the plain open
// (readObj, as File > Open) and the open with seams (readObjWithSeams, as
// File > "Open with UV seams..."), console lines dropped, the mesh freed
// outside the timing (on both sides: that belongs to closing it, which the
// bench_cut figures leave out the same way). Afterwards a table
// gives the median and fastest times and the ratio of the open with seams to
// the plain open; the target is 1.3 or less. For reference a third row per
// file times a plain open of the cut mesh itself, written as a file of its
// own (seams-cut.obj, tenth-cut.obj: a "v" and a "vt" per vertex of the
// mesh the open with seams makes): what building that larger mesh costs
// without finding any seam.
//
// Those opens follow one another in one process, so each gets much of its
// memory back from the one before. With --first-opens a second table times
// the open a user makes first after starting the program: every open in a
// process of its own (the benchmark started again, alternately for either
// kind of open, N times each), timed in that process from the start of the
// read to the mesh's report, so that its memory is all fresh.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "io/MeshWriters.h"
#include "io/SeamOpen.h"
#include "mesh/Mesh.h"

namespace {

struct Torus {
    int n = 0;  // around the large circle
    int m = 0;  // around the tube
};

void writePositions(std::FILE* f, const Torus& t) {
    const double R = 1.0, r = 0.35;
    for (int j = 0; j < t.m; ++j) {
        const double a = 2.0 * M_PI * j / t.m;
        for (int i = 0; i < t.n; ++i) {
            const double s = 2.0 * M_PI * i / t.n;
            std::fprintf(f, "v %.6f %.6f %.6f\n", (R + r * std::cos(a)) * std::cos(s), (R + r * std::cos(a)) * std::sin(s),
                         r * std::sin(a));
        }
    }
}

// The quad (i, j) as two triangles of corners (i', j'), each i' in i, i + 1
// and j' in j, j + 1; `corner(face, i', j')` writes one corner.
template <typename Corner>
void writeFaces(std::FILE* f, const Torus& t, Corner&& corner) {
    long face = 0;
    for (int j = 0; j < t.m; ++j) {
        for (int i = 0; i < t.n; ++i) {
            const int quad[2][3][2] = {{{i, j}, {i + 1, j}, {i + 1, j + 1}}, {{i, j}, {i + 1, j + 1}, {i, j + 1}}};
            for (const auto& tri : quad) {
                std::fputc('f', f);
                for (const auto& c : tri) corner(face, c[0], c[1]);
                std::fputc('\n', f);
                ++face;
            }
        }
    }
}

long vertexOf(const Torus& t, int i, int j) { return static_cast<long>(j % t.m) * t.n + i % t.n; }

// The atlas cut along the ring j = 0 and the rings i = 0, n / 3, 2 n / 3: a
// chart per third, each a grid of (i', j') with its own coordinates.
bool writeSeams(const std::string& path, const Torus& t) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    writePositions(f, t);
    const int cut[4] = {0, t.n / 3, 2 * t.n / 3, t.n};
    std::vector<long> first(4, 0);
    for (int b = 0; b < 3; ++b) {
        first[b + 1] = first[b] + static_cast<long>(cut[b + 1] - cut[b] + 1) * (t.m + 1);
        for (int i = cut[b]; i <= cut[b + 1]; ++i)
            for (int j = 0; j <= t.m; ++j) std::fprintf(f, "vt %.6f %.6f\n", double(i) / t.n, double(j) / t.m);
    }
    int block = 0;
    writeFaces(f, t, [&](long face, int i, int j) {
        const int quadI = static_cast<int>((face / 2) % t.n);
        block = quadI < cut[1] ? 0 : quadI < cut[2] ? 1 : 2;
        const long vt = first[block] + static_cast<long>(i - cut[block]) * (t.m + 1) + j;
        std::fprintf(f, " %ld/%ld", vertexOf(t, i, j) + 1, vt + 1);
    });
    return std::fclose(f) == 0;
}

// A coordinate per vertex, except that every tenth face has three of its own.
bool writeTenth(const std::string& path, const Torus& t) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    writePositions(f, t);
    for (int j = 0; j < t.m; ++j)
        for (int i = 0; i < t.n; ++i) std::fprintf(f, "vt %.6f %.6f\n", double(i) / t.n, double(j) / t.m);
    const long faces = 2L * t.n * t.m;
    for (long face = 0; face < faces; face += 10)
        for (int k = 0; k < 3; ++k) std::fprintf(f, "vt %.6f %.6f\n", 0.1 * k, 0.001 * double(face % 1000));
    long own = static_cast<long>(t.n) * t.m;
    writeFaces(f, t, [&](long face, int i, int j) {
        const long v = vertexOf(t, i, j) + 1;
        std::fprintf(f, " %ld/%ld", v, face % 10 == 0 ? ++own : v);
    });
    return std::fclose(f) == 0;
}

void benchPlain(benchmark::State& state, const std::string* file) {
    const bench::Quiet quiet;
    for (auto _ : state) {
        auto mesh = std::make_unique<Mesh>();
        if (readObj(*file, *mesh) != kReadSuccess) state.SkipWithError("readObj failed");
        benchmark::DoNotOptimize(mesh.get());
        state.PauseTiming();  // freeing the mesh is not part of opening it
        mesh.reset();
        state.ResumeTiming();
    }
}

void benchSeams(benchmark::State& state, const std::string* file) {
    const bench::Quiet quiet;
    for (auto _ : state) {
        std::unique_ptr<Mesh> mesh;
        if (readObjWithSeams(*file, mesh) != kReadSuccess) state.SkipWithError("readObjWithSeams failed");
        benchmark::DoNotOptimize(mesh.get());
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
}

// The hidden mode of a first open: `--open-once=plain FILE` or
// `--open-once=seams FILE` opens FILE once and prints the milliseconds it
// took.
constexpr std::string_view kOpenOnce = "--open-once=";

int openOnce(std::string_view how, const std::string& file) {
    if (how != "plain" && how != "seams") return 2;
    const bench::Quiet quiet;
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<Mesh> mesh = std::make_unique<Mesh>();
    const ReadResult r = how == "seams" ? readObjWithSeams(file, mesh) : readObj(file, *mesh);
    const double ms = 1e3 * bench::seconds(t0, std::chrono::steady_clock::now());
    if (r != kReadSuccess) return 1;
    std::printf("%.3f\n", ms);
    std::fflush(stdout);
    std::_Exit(0);  // the mesh is not freed: the process ends here
}

// One first open in a fresh process: its milliseconds, or a negative number.
double firstOpen(const std::string& self, const char* how, const std::string& file) {
    int out = -1;
    const pid_t pid = bench::startProcess({self, std::string(kOpenOnce) + how, file}, &out);
    if (pid < 0) return -1.0;
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(out);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return std::strtod(text.c_str(), nullptr);
}

// The table of first opens, N of each kind per file, alternately (and as
// many of the cut mesh's own file).
bool printFirstOpens(const std::string files[2], const std::string cutFiles[2], const char* const names[2],
                     int repetitions) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::printf("\n%d first opens each, a process each, alternately   median ms  fastest ms   seams/plain (of fastest)\n",
                repetitions);
    for (int k = 0; k < 2; ++k) {
        std::vector<double> plain, seams, cut;
        for (int r = 0; r < repetitions; ++r) {
            plain.push_back(firstOpen(self, "plain", files[k]));
            seams.push_back(firstOpen(self, "seams", files[k]));
            cut.push_back(firstOpen(self, "plain", cutFiles[k]));
            if (plain.back() < 0 || seams.back() < 0 || cut.back() < 0) {
                std::fprintf(stderr, "bench_seams: a first open of %s failed\n", files[k].c_str());
                return false;
            }
        }
        const std::string p = std::string(names[k]) + "/plain";
        const std::string s = std::string(names[k]) + "/seams";
        std::printf("  %-24s %9.1f  %10.1f\n", p.c_str(), bench::median(plain), bench::fastest(plain));
        std::printf("  %-24s %9.1f  %10.1f   %.3f (%.3f)  target <= 1.3\n", s.c_str(), bench::median(seams),
                    bench::fastest(seams), bench::median(seams) / bench::median(plain),
                    bench::fastest(seams) / bench::fastest(plain));
        const std::string c = std::string(names[k]) + "/cut-mesh";
        std::printf("  %-24s %9.1f  %10.1f   %.3f (%.3f)  for reference\n", c.c_str(), bench::median(cut),
                    bench::fastest(cut), bench::median(cut) / bench::median(plain),
                    bench::fastest(cut) / bench::fastest(plain));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]).starts_with(kOpenOnce))
        return openOnce(std::string_view(argv[1]).substr(kOpenOnce.size()), argv[2]);
    const bench::Usage usage{"bench_seams",
                             "bench_seams [--repetitions=N] [--grid=N] [--first-opens] [--benchmark_...]",
                             7,
                             false,
                             true,
                             {"--first-opens"},
                             {"--grid"}};
    const auto args = bench::parseArguments(argc, argv, usage);
    if (!args) return 2;
    if (!bench::initializeBenchmark(argv[0], *args)) return 2;
    Torus torus;
    torus.n = static_cast<int>(args->number("--grid", 1000));
    torus.m = torus.n / 2;
    if (torus.n < 6) {
        std::fprintf(stderr, "bench_seams: --grid needs at least 6\n");
        return 2;
    }
    const std::filesystem::path dir = bench::workDir("seams");
    static std::string files[2] = {(dir / "seams.obj").string(), (dir / "tenth.obj").string()};
    if (!writeSeams(files[0], torus) || !writeTenth(files[1], torus)) {
        std::fprintf(stderr, "bench_seams: cannot write into %s\n", dir.string().c_str());
        return 1;
    }
    const char* names[2] = {"seams", "tenth"};
    static std::string cutFiles[2] = {(dir / "seams-cut.obj").string(), (dir / "tenth-cut.obj").string()};
    for (int k = 0; k < 2; ++k) {
        SeamSplit split;
        std::unique_ptr<Mesh> mesh;
        const bench::Quiet quiet;
        if (readObjWithSeams(files[k], mesh, {}, &split) != kReadSuccess) {
            std::fprintf(stderr, "bench_seams: cannot read %s\n", files[k].c_str());
            return 1;
        }
        std::printf("%s: %d triangles, %zu seam edges, %zu vertices split, %d vertices after the cut\n", names[k],
                    mesh->faceCount(), split.seamEdges, split.splitVertices, mesh->vertexCount());
        // Without its map to the file's vertices the mesh is written as any
        // other: a "v" and a "vt" per vertex, which a plain open reads into
        // the same mesh.
        mesh->originalIndex.clear();
        if (writeObj(cutFiles[k], mesh.get()) != kReadSuccess) {
            std::fprintf(stderr, "bench_seams: cannot write into %s\n", dir.string().c_str());
            return 1;
        }
    }

    for (int k = 0; k < 2; ++k) {
        bench::timed(benchmark::RegisterBenchmark((std::string(names[k]) + "/plain").c_str(), benchPlain, &files[k]),
                     args->repetitions);
        bench::timed(benchmark::RegisterBenchmark((std::string(names[k]) + "/seams").c_str(), benchSeams, &files[k]),
                     args->repetitions);
        bench::timed(
            benchmark::RegisterBenchmark((std::string(names[k]) + "/cut-mesh").c_str(), benchPlain, &cutFiles[k]),
            args->repetitions);
    }
    bench::CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%d runs each, interleaved   median ms  fastest ms   seams/plain (of fastest)\n", args->repetitions);
    bool ok = true;
    for (const char* name : names) {
        const std::string plain = std::string(name) + "/plain";
        const std::string seams = std::string(name) + "/seams";
        const std::string cutMesh = std::string(name) + "/cut-mesh";
        if (!reporter[plain].ok || !reporter[seams].ok || !reporter[cutMesh].ok) {
            ok = false;
            continue;
        }
        std::printf("  %-24s %9.1f  %10.1f\n", plain.c_str(), 1e3 * reporter.median(plain), 1e3 * reporter.min(plain));
        std::printf("  %-24s %9.1f  %10.1f   %.3f (%.3f)  target <= 1.3\n", seams.c_str(), 1e3 * reporter.median(seams),
                    1e3 * reporter.min(seams), reporter.median(seams) / reporter.median(plain),
                    reporter.min(seams) / reporter.min(plain));
        std::printf("  %-24s %9.1f  %10.1f   %.3f (%.3f)  for reference\n", cutMesh.c_str(),
                    1e3 * reporter.median(cutMesh), 1e3 * reporter.min(cutMesh),
                    reporter.median(cutMesh) / reporter.median(plain), reporter.min(cutMesh) / reporter.min(plain));
    }
    if (ok && args->has("--first-opens")) ok = printFirstOpens(files, cutFiles, names, args->repetitions);
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
