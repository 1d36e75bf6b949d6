// Save-time benchmark of the OBJ writer.
//
//   bench_save [--repetitions=N] [--summary=FILE] [benchmark flags] FILE.obj...
//       Opens every file once, then times three things on it, each N times
//       (default 5) in random order over all benchmarks:
//         baseline  the same numbers put into one buffer with std::to_chars
//                   (positions shortest, texture coordinates with twelve
//                   digits, the corners as integers) and written with one
//                   fwrite: the least any OBJ writer has to do;
//         writeObj  the program's save of the mesh, through its temporary
//                   file and rename;
//         readObj   opening the saved file again (with the validation and
//                   its report, written to a file in the work folder).
//       After the run a table gives the median and the fastest time of each
//       and the ratios writeObj / baseline and writeObj / readObj. --summary
//       also writes them as tab-separated lines (file, triangles, baseline
//       median s, writeObj median s, readObj median s, save/baseline ratio of
//       medians, of minima, save/open ratio of medians, of minima).
//
// The work folder is $TMPDIR/vedu-bench (/tmp/vedu-bench without TMPDIR).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "io/MeshWriters.h"
#include "bench/BenchSupport.h"
#include "io/ObjReader.h"
#include "io/ReadResult.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Traversal.h"

namespace fs = std::filesystem;

namespace {

// One mesh, open, with its numbers also in flat arrays for the baseline.
struct Subject {
    std::string name;
    fs::path saved;     // written by writeObj, read by readObj
    fs::path baseline;  // written by the baseline
    fs::path report;
    std::unique_ptr<Mesh> mesh;
    std::vector<double> positions;  // x y z per vertex
    std::vector<double> texCoords;  // u v per vertex, empty without
    std::vector<int> corners;       // 1-based vertex numbers
    std::vector<int> faceSizes;
};

std::unique_ptr<Subject> openSubject(const std::string& file, const std::string& name) {
    auto s = std::make_unique<Subject>();
    s->name = name;
    const fs::path dir = bench::workDir();
    s->saved = dir / (name + ".saved.obj");
    s->baseline = dir / (name + ".baseline.obj");
    s->report = dir / (name + ".save-report.txt");
    s->mesh = std::make_unique<Mesh>();
    ReadResult result = 0;
    {
        const bench::ReportFile sink(s->report);
        result = readObj(file, *s->mesh);
    }
    if (result != kReadSuccess) return nullptr;
    const Mesh& m = *s->mesh;
    for (const Vertex* v : m.vertices) {
        s->positions.insert(s->positions.end(), {v->position.x, v->position.y, v->position.z});
        if (m.hasUV) s->texCoords.insert(s->texCoords.end(), {v->texCoord.x, v->texCoord.y});
    }
    for (const Face* f : m.faces) {
        int n = 0;
        for (const HalfEdge* h : faceSides(f)) {
            s->corners.push_back(h->origin->index + 1);
            ++n;
        }
        s->faceSizes.push_back(n);
    }
    // The file readObj reads back exists before the first measurement.
    if (writeObj(s->saved.string(), s->mesh.get()) != kReadSuccess) return nullptr;
    return s;
}

// ---------------------------------------------------------------------------

template <typename... Args>
inline char* put(char* p, Args... args) {
    return std::to_chars(p, p + 32, args...).ptr;
}

inline char* text(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

void benchBaseline(benchmark::State& state, const Subject* s) {
    const std::size_t vertices = s->positions.size() / 3;
    const std::size_t bound = vertices * (3 + 3 * 26 + 2 + 1) + s->texCoords.size() / 2 * (3 + 2 * 20 + 2) +
                              s->corners.size() * 24 + s->faceSizes.size() * 2;
    for (auto _ : state) {
        auto buffer = std::make_unique_for_overwrite<char[]>(bound);
        char* p = buffer.get();
        for (std::size_t i = 0; i < vertices; ++i) {
            p = text(p, "v ");
            p = put(p, s->positions[3 * i]);
            p = text(p, "  ");
            p = put(p, s->positions[3 * i + 1]);
            p = text(p, "  ");
            p = put(p, s->positions[3 * i + 2]);
            *p++ = '\n';
        }
        for (std::size_t i = 0; i < s->texCoords.size(); i += 2) {
            p = text(p, "vt ");
            p = put(p, s->texCoords[i], std::chars_format::general, 12);
            *p++ = ' ';
            p = put(p, s->texCoords[i + 1], std::chars_format::general, 12);
            *p++ = '\n';
        }
        std::size_t c = 0;
        for (const int n : s->faceSizes) {
            *p++ = 'f';
            for (int k = 0; k < n; ++k, ++c) {
                *p++ = ' ';
                p = put(p, s->corners[c]);
                *p++ = '/';
                p = put(p, s->corners[c]);
            }
            *p++ = '\n';
        }
        std::FILE* out = std::fopen(s->baseline.c_str(), "wb");
        const std::size_t size = static_cast<std::size_t>(p - buffer.get());
        const bool ok = out != nullptr && std::fwrite(buffer.get(), 1, size, out) == size;
        if (out == nullptr || std::fclose(out) != 0 || !ok) {
            state.SkipWithError("cannot write the baseline file");
            break;
        }
        state.counters["bytes"] = static_cast<double>(size);
    }
    state.counters["faces"] = static_cast<double>(s->faceSizes.size());
}

void benchWriteObj(benchmark::State& state, const Subject* s) {
    for (auto _ : state) {
        if (writeObj(s->saved.string(), s->mesh.get()) != kReadSuccess) {
            state.SkipWithError("writeObj failed");
            break;
        }
    }
    std::error_code ec;
    state.counters["bytes"] = static_cast<double>(fs::file_size(s->saved, ec));
    state.counters["faces"] = static_cast<double>(s->mesh->faces.size());
}

void benchReadObj(benchmark::State& state, const Subject* s) {
    for (auto _ : state) {
        auto mesh = std::make_unique<Mesh>();
        ReadResult result = 0;
        {
            const bench::ReportFile sink(s->report);
            result = readObj(s->saved.string(), *mesh);
        }
        if (result != kReadSuccess) {
            state.SkipWithError(("readObj returned " + std::to_string(result)).c_str());
            break;
        }
        state.PauseTiming();  // freeing is not part of opening
        mesh.reset();
        state.ResumeTiming();
    }
    state.counters["faces"] = static_cast<double>(s->mesh->faces.size());
}

const bench::Usage kUsage{
    .program = "bench_save",
    .text = "bench_save [--repetitions=N] [--summary=FILE] [--benchmark_...] FILE.obj...",
    .summary = true,
};

}  // namespace

int main(int argc, char** argv) {
    const auto args = bench::parseArguments(argc, argv, kUsage);
    if (!args) return 2;
    if (!bench::initializeBenchmark(argv[0], *args)) return 2;
    const std::vector<std::string>& files = args->files;
    if (files.empty()) {
        bench::printUsage(kUsage);
        return 2;
    }
    const int repetitions = args->repetitions;

    std::vector<std::unique_ptr<Subject>> subjects;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string name = fs::path(files[i]).stem().string();
        for (const auto& s : subjects) {
            if (s->name == name) name = std::to_string(i) + "_" + name;
        }
        auto subject = openSubject(files[i], name);
        if (subject == nullptr) {
            std::fprintf(stderr, "bench_save: cannot open or save %s\n", files[i].c_str());
            return 2;
        }
        const Subject* s = subject.get();
        subjects.push_back(std::move(subject));
        bench::timed(benchmark::RegisterBenchmark(("baseline/" + name).c_str(), benchBaseline, s), repetitions);
        bench::timed(benchmark::RegisterBenchmark(("writeObj/" + name).c_str(), benchWriteObj, s), repetitions);
        bench::timed(benchmark::RegisterBenchmark(("readObj/" + name).c_str(), benchReadObj, s), repetitions);
    }

    bench::CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::ostringstream table;
    std::ostringstream tsv;
    bool allOk = true;
    char line[512];
    std::snprintf(line, sizeof line,
                  "\n%-16s %9s | %-15s | %-15s | %-15s | %-15s | %-15s\n"
                  "%-16s %9s | %7s %7s | %7s %7s | %7s %7s | %7s %7s | %7s %7s\n",
                  "", "", "baseline s", "writeObj s", "readObj s", "save/baseline", "save/open", "file", "triangles",
                  "median", "min", "median", "min", "median", "min", "median", "min", "median", "min");
    table << line;
    for (const auto& s : subjects) {
        const auto& base = reporter["baseline/" + s->name];
        const auto& save = reporter["writeObj/" + s->name];
        const auto& open = reporter["readObj/" + s->name];
        const bool ok = base.ok && save.ok && open.ok && base.min > 0.0 && open.min > 0.0;
        allOk = allOk && ok;
        const double r1 = ok ? save.median / base.median : 0.0;
        const double r1min = ok ? save.min / base.min : 0.0;
        const double r2 = ok ? save.median / open.median : 0.0;
        const double r2min = ok ? save.min / open.min : 0.0;
        std::snprintf(line, sizeof line,
                      "%-16s %9.0f | %7.3f %7.3f | %7.3f %7.3f | %7.3f %7.3f | %6.2fx %6.2fx | %6.2fx %6.2fx%s\n",
                      s->name.c_str(), save.counter("faces"), base.median, base.min, save.median, save.min, open.median, open.min,
                      r1, r1min, r2, r2min, ok ? "" : "  (failed)");
        table << line;
        std::snprintf(line, sizeof line, "file sizes: baseline %.0f bytes, writeObj %.0f bytes\n",
                      base.counter("bytes"), save.counter("bytes"));
        table << line;
        std::snprintf(line, sizeof line, "%s\t%.0f\t%.6f\t%.6f\t%.6f\t%.4f\t%.4f\t%.4f\t%.4f\n", s->name.c_str(),
                      save.counter("faces"), base.median, save.median, open.median, r1, r1min, r2, r2min);
        tsv << line;
    }
    std::fputs(table.str().c_str(), stdout);
    std::fflush(stdout);
    if (!bench::writeSummary(kUsage, *args, tsv.str())) return 1;
    return allOk ? 0 : 1;
}
