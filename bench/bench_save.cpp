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
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "io/MeshWriters.h"
#include "io/ObjReader.h"
#include "io/ReadResult.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Traversal.h"

namespace fs = std::filesystem;

namespace {

fs::path workDir() {
    const char* tmp = std::getenv("TMPDIR");
    fs::path dir = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "vedu-bench";
    fs::create_directories(dir);
    return dir;
}

class ReportFile {
public:
    explicit ReportFile(const fs::path& path)
        : os_(path, std::ios::trunc),
          sink_([this](console::Stream s, std::string_view line) {
              if (s == console::Stream::Err) os_ << "[err] ";
              os_ << line << '\n';
          }) {}

private:
    std::ofstream os_;
    console::ScopedSink sink_;
};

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
    const fs::path dir = workDir();
    s->saved = dir / (name + ".saved.obj");
    s->baseline = dir / (name + ".baseline.obj");
    s->report = dir / (name + ".save-report.txt");
    s->mesh = std::make_unique<Mesh>();
    ReadResult result = 0;
    {
        ReportFile sink(s->report);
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
            ReportFile sink(s->report);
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

// ---------------------------------------------------------------------------
// Passes everything on to the usual display reporter and keeps the runs for
// the ratio table printed at the end.

class CapturingReporter : public benchmark::BenchmarkReporter {
public:
    struct Result {
        double median = 0.0;  // real time per run, over the repetitions
        double min = 0.0;
        double faces = 0.0;
        double bytes = 0.0;
        bool ok = false;
    };

    explicit CapturingReporter(benchmark::BenchmarkReporter* display) : display_(display) {}

    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            Result& r = results_[run.run_name.function_name];
            if (run.error_occurred) {
                r.ok = false;
                break;
            }
            if (run.run_type != Run::RT_Aggregate || run.iterations == 0) continue;
            const double s = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (run.aggregate_name == "median") r.median = s;
            else if (run.aggregate_name == "min") r.min = s;
            else continue;
            if (const auto it = run.counters.find("faces"); it != run.counters.end()) r.faces = it->second.value;
            if (const auto it = run.counters.find("bytes"); it != run.counters.end()) r.bytes = it->second.value;
            r.ok = true;
        }
        display_->ReportRuns(runs);
    }

    void Finalize() override { display_->Finalize(); }

    const Result* find(const std::string& name) const {
        const auto it = results_.find(name);
        return it == results_.end() ? nullptr : &it->second;
    }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> display_;
    std::map<std::string, Result> results_;
};

void usage() {
    std::fprintf(stderr, "usage: bench_save [--repetitions=N] [--summary=FILE] [--benchmark_...] FILE.obj...\n");
}

}  // namespace

int main(int argc, char** argv) {
    long repetitions = 5;
    std::string summaryFile;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a.starts_with("--repetitions=")) {
            repetitions = std::strtol(argv[i] + std::strlen("--repetitions="), nullptr, 10);
            if (repetitions < 2) {  // the table is made of the median and minimum
                usage();
                return 2;
            }
        } else if (a.starts_with("--summary=")) {
            summaryFile = std::string(a.substr(std::strlen("--summary=")));
        } else if (a == "-h" || a == "--help") {
            usage();
            return 2;
        } else {
            rest.push_back(argv[i]);
        }
    }
    // Shuffle the runs of all benchmarks, so that a slow phase of the machine
    // does not fall on one side of a ratio only.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(rest.begin(), rest.end(), [](const char* arg) {
            return std::string_view(arg).starts_with("--benchmark_enable_random_interleaving");
        }))
        rest.insert(rest.begin() + 1, interleave);
    int n = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&n, rest.data());

    std::vector<std::string> files;
    for (int i = 1; i < n; ++i) {
        if (rest[static_cast<std::size_t>(i)][0] == '-') {
            std::fprintf(stderr, "bench_save: unknown option %s\n", rest[static_cast<std::size_t>(i)]);
            usage();
            return 2;
        }
        files.emplace_back(rest[static_cast<std::size_t>(i)]);
    }
    if (files.empty()) {
        usage();
        return 2;
    }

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
        for (auto* b : {benchmark::RegisterBenchmark(("baseline/" + name).c_str(), benchBaseline, s),
                        benchmark::RegisterBenchmark(("writeObj/" + name).c_str(), benchWriteObj, s),
                        benchmark::RegisterBenchmark(("readObj/" + name).c_str(), benchReadObj, s)}) {
            b->Iterations(1)
                ->Repetitions(static_cast<int>(repetitions))
                ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
                ->DisplayAggregatesOnly(true)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }

    CapturingReporter reporter(benchmark::CreateDefaultDisplayReporter());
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
        const CapturingReporter::Result none;
        const auto pick = [&](const char* kind) {
            const auto* r = reporter.find(std::string(kind) + "/" + s->name);
            return r != nullptr && r->ok ? *r : none;
        };
        const auto base = pick("baseline");
        const auto save = pick("writeObj");
        const auto open = pick("readObj");
        const bool ok = base.ok && save.ok && open.ok && base.min > 0.0 && open.min > 0.0;
        allOk = allOk && ok;
        const double r1 = ok ? save.median / base.median : 0.0;
        const double r1min = ok ? save.min / base.min : 0.0;
        const double r2 = ok ? save.median / open.median : 0.0;
        const double r2min = ok ? save.min / open.min : 0.0;
        std::snprintf(line, sizeof line,
                      "%-16s %9.0f | %7.3f %7.3f | %7.3f %7.3f | %7.3f %7.3f | %6.2fx %6.2fx | %6.2fx %6.2fx%s\n",
                      s->name.c_str(), save.faces, base.median, base.min, save.median, save.min, open.median, open.min,
                      r1, r1min, r2, r2min, ok ? "" : "  (failed)");
        table << line;
        std::snprintf(line, sizeof line, "file sizes: baseline %.0f bytes, writeObj %.0f bytes\n", base.bytes,
                      save.bytes);
        table << line;
        std::snprintf(line, sizeof line, "%s\t%.0f\t%.6f\t%.6f\t%.6f\t%.4f\t%.4f\t%.4f\t%.4f\n", s->name.c_str(),
                      save.faces, base.median, save.median, open.median, r1, r1min, r2, r2min);
        tsv << line;
    }
    std::fputs(table.str().c_str(), stdout);
    std::fflush(stdout);
    if (!summaryFile.empty()) {
        std::ofstream out(summaryFile, std::ios::trunc);
        out << tsv.str();
        if (!out) {
            std::fprintf(stderr, "bench_save: cannot write %s\n", summaryFile.c_str());
            return 1;
        }
    }
    return allOk ? 0 : 1;
}
