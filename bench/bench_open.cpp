// Load-time and memory benchmark of the OBJ reader.
//
//   bench_open [--repetitions=N] [--summary=FILE] [benchmark flags] FILE.obj...
//       For every file, times readObj (which finalizes the mesh and prints its
//       console report, here written to a file in the work folder) beside a
//       baseline that reads the same file into memory and only parses the
//       numbers into flat arrays. Every load is timed on its own, N times
//       (default 5) in random order over all benchmarks; after the run a
//       table gives the median and the fastest time of each and their
//       ratios. --summary also writes the table as tab-separated lines (file,
//       triangles, baseline median s, readObj median s, ratio of medians,
//       ratio of minima).
//
//   bench_open --peak FILE.obj
//       Loads the file once, keeps the mesh and prints the peak resident set
//       (VmHWM) of the process and the bytes per triangle. Run it in a fresh
//       process for a meaningful peak.
//
// The work folder is $TMPDIR/vedu-bench (/tmp/vedu-bench without TMPDIR).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "io/ObjReader.h"
#include "io/ReadResult.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"

namespace fs = std::filesystem;

namespace {

fs::path workDir() {
    const char* tmp = std::getenv("TMPDIR");
    fs::path dir = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "vedu-bench";
    fs::create_directories(dir);
    return dir;
}

// ---------------------------------------------------------------------------
// Baseline: the least any OBJ loader has to do — get the bytes into memory and
// turn the numbers into binary. No topology, no checks, no report.

struct FlatObj {
    std::vector<float> positions;  // x y z per "v"
    std::vector<float> texCoords;  // u v per "vt"
    std::vector<int> corners;      // a t n per face corner, 0 where absent
    std::vector<int> faceSizes;    // corners per face
};

bool readWhole(const std::string& fileName, std::string& bytes) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    std::error_code ec;
    const auto size = fs::file_size(fileName, ec);
    if (ec) return false;
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<std::size_t>(in.gcount()) == bytes.size();
}

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline const char* skipBlanks(const char* p, const char* end) {
    while (p < end && isBlank(*p)) ++p;
    return p;
}

// Parses up to `n` floats from [p, end) into `out`; stops at the line end.
inline const char* parseFloats(const char* p, const char* end, int n, std::vector<float>& out) {
    for (int k = 0; k < n; ++k) {
        p = skipBlanks(p, end);
        float value = 0.0f;
        const auto r = std::from_chars(p, end, value);
        if (r.ec == std::errc()) p = r.ptr;
        out.push_back(value);
    }
    return p;
}

inline const char* parseInt(const char* p, const char* end, int& value) {
    const auto r = std::from_chars(p, end, value);
    return r.ec == std::errc() ? r.ptr : p;
}

void parseFlat(std::string_view text, FlatObj& obj) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        p = skipBlanks(p, end);
        const char* const lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* const stop = lineEnd != nullptr ? lineEnd : end;
        if (stop - p >= 2 && p[0] == 'v' && isBlank(p[1])) {
            parseFloats(p + 2, stop, 3, obj.positions);
        } else if (stop - p >= 3 && p[0] == 'v' && p[1] == 't' && isBlank(p[2])) {
            parseFloats(p + 3, stop, 2, obj.texCoords);
        } else if (stop - p >= 2 && p[0] == 'f' && isBlank(p[1])) {
            const char* q = p + 2;
            int count = 0;
            for (;;) {
                q = skipBlanks(q, stop);
                if (q == stop) break;
                int a = 0, t = 0, n = 0;
                const char* after = parseInt(q, stop, a);
                if (after == q) break;  // not a corner
                q = after;
                if (q < stop && *q == '/') {
                    ++q;
                    if (q < stop && *q != '/') q = parseInt(q, stop, t);
                    if (q < stop && *q == '/') q = parseInt(q + 1, stop, n);
                }
                obj.corners.push_back(a);
                obj.corners.push_back(t);
                obj.corners.push_back(n);
                ++count;
            }
            obj.faceSizes.push_back(count);
        }
        p = lineEnd != nullptr ? lineEnd + 1 : end;
    }
}

// ---------------------------------------------------------------------------
// The reader under test, with its console report written to a file.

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

fs::path reportPath(const std::string& fileName) {
    return workDir() / (fs::path(fileName).stem().string() + ".report.txt");
}

void benchBaseline(benchmark::State& state, const std::string& fileName) {
    std::size_t triangles = 0;
    for (auto _ : state) {
        auto bytes = std::make_unique<std::string>();
        auto obj = std::make_unique<FlatObj>();
        if (!readWhole(fileName, *bytes)) {
            state.SkipWithError("cannot read the file");
            break;
        }
        parseFlat(*bytes, *obj);
        benchmark::DoNotOptimize(obj->corners.data());
        triangles = obj->faceSizes.size();
        state.PauseTiming();  // freeing is not part of loading
        obj.reset();
        bytes.reset();
        state.ResumeTiming();
    }
    state.counters["faces"] = static_cast<double>(triangles);
}

void benchReadObj(benchmark::State& state, const std::string& fileName) {
    const fs::path report = reportPath(fileName);
    std::size_t triangles = 0;
    for (auto _ : state) {
        auto mesh = std::make_unique<Mesh>();
        ReadResult result = 0;
        {
            ReportFile sink(report);
            result = readObj(fileName, *mesh);
        }
        if (result != kReadSuccess) {
            state.SkipWithError(("readObj returned " + std::to_string(result)).c_str());
            break;
        }
        triangles = mesh->faces.size();
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.counters["faces"] = static_cast<double>(triangles);
}

// ---------------------------------------------------------------------------
// Passes everything on to the usual display reporter and keeps the runs for
// the ratio table printed at the end.

class CapturingReporter : public benchmark::BenchmarkReporter {
public:
    struct Result {
        double median = 0.0;  // real time per load, over the repetitions
        double min = 0.0;
        double faces = 0.0;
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
            const auto it = run.counters.find("faces");
            if (it != run.counters.end()) r.faces = it->second.value;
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

// ---------------------------------------------------------------------------
// --peak

long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    }
    return -1;
}

int runPeak(const std::string& fileName) {
    const long before = statusKiB("VmHWM");
    auto mesh = std::make_unique<Mesh>();
    ReadResult result = 0;
    {
        ReportFile sink(reportPath(fileName));
        result = readObj(fileName, *mesh);
    }
    const long hwm = statusKiB("VmHWM");
    const long rss = statusKiB("VmRSS");
    const std::size_t faces = mesh->faces.size();
    const double perFace = faces > 0 ? static_cast<double>(hwm) * 1024.0 / static_cast<double>(faces) : 0.0;
    const double rssPerFace = faces > 0 ? static_cast<double>(rss) * 1024.0 / static_cast<double>(faces) : 0.0;
    std::printf("file:               %s\n", fileName.c_str());
    std::printf("result:             %d\n", result);
    std::printf("triangles:          %zu\n", faces);
    std::printf("vertices:           %zu\n", mesh->vertices.size());
    std::printf("VmHWM before load:  %ld kB\n", before);
    std::printf("VmHWM:              %ld kB\n", hwm);
    std::printf("VmRSS (mesh open):  %ld kB\n", rss);
    std::printf("peak bytes/triangle: %.1f\n", perFace);
    std::printf("open bytes/triangle: %.1f\n", rssPerFace);
    // One line for scripts.
    std::printf("PEAK\t%s\t%zu\t%ld\t%.1f\t%.1f\n", fileName.c_str(), faces, hwm, perFace, rssPerFace);
    std::fflush(stdout);
    benchmark::DoNotOptimize(mesh.get());
    return result == kReadSuccess ? 0 : 1;
}

void usage() {
    std::fprintf(stderr,
                 "usage: bench_open [--repetitions=N] [--summary=FILE] [--benchmark_...] FILE.obj...\n"
                 "       bench_open --peak FILE.obj\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) return runPeak(argv[2]);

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
        } else if (a == "--peak" || a == "-h" || a == "--help") {
            usage();
            return 2;
        } else {
            rest.push_back(argv[i]);
        }
    }
    // Shuffle the loads of all benchmarks, so that a slow phase of the
    // machine does not fall on one side of a ratio only.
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
            std::fprintf(stderr, "bench_open: unknown option %s\n", rest[static_cast<std::size_t>(i)]);
            usage();
            return 2;
        }
        files.emplace_back(rest[static_cast<std::size_t>(i)]);
    }
    if (files.empty()) {
        usage();
        return 2;
    }

    // Names of the registered benchmarks per file: baseline/<name>, readObj/<name>.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        std::string data;
        if (!readWhole(file, data)) {  // also warms the page cache
            std::fprintf(stderr, "bench_open: cannot read %s\n", file.c_str());
            return 2;
        }
        std::string name = fs::path(file).filename().string();
        if (std::find(names.begin(), names.end(), name) != names.end()) name = std::to_string(i) + ":" + name;
        names.push_back(name);
        for (auto* b : {benchmark::RegisterBenchmark(("baseline/" + name).c_str(), benchBaseline, file),
                        benchmark::RegisterBenchmark(("readObj/" + name).c_str(), benchReadObj, file)}) {
            // One load per measurement, repeated: the spread between loads
            // (page faults on fresh memory, other work on the machine) is
            // larger than any per-iteration overhead.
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
    std::snprintf(line, sizeof line, "\n%-24s %10s | %-21s | %-21s | %-15s\n%-24s %10s | %10s %10s | %10s %10s | %7s %7s\n", "",
                  "", "baseline s", "readObj s", "ratio", "file", "triangles", "median", "min", "median", "min",
                  "median", "min");
    table << line;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto* base = reporter.find("baseline/" + names[i]);
        const auto* read = reporter.find("readObj/" + names[i]);
        if (base == nullptr && read == nullptr) continue;  // filtered out
        const CapturingReporter::Result none;
        const auto& b = base != nullptr && base->ok ? *base : none;
        const auto& r = read != nullptr && read->ok ? *read : none;
        const bool ok = b.ok && r.ok && b.median > 0.0 && b.min > 0.0;
        allOk = allOk && ok;
        const double faces = r.ok ? r.faces : b.faces;
        const double ratio = ok ? r.median / b.median : 0.0;
        const double ratioMin = ok ? r.min / b.min : 0.0;
        std::snprintf(line, sizeof line, "%-24s %10.0f | %10.3f %10.3f | %10.3f %10.3f | %6.2fx %6.2fx%s\n",
                      names[i].c_str(), faces, b.median, b.min, r.median, r.min, ratio, ratioMin,
                      ok ? "" : "  (failed)");
        table << line;
        std::snprintf(line, sizeof line, "%s\t%.0f\t%.6f\t%.6f\t%.4f\t%.4f\n", files[i].c_str(), faces, b.median,
                      r.median, ratio, ratioMin);
        tsv << line;
    }
    std::cout << table.str() << std::flush;
    if (!summaryFile.empty()) {
        std::ofstream out(summaryFile, std::ios::trunc);
        out << tsv.str();
        if (!out) {
            std::fprintf(stderr, "bench_open: cannot write %s\n", summaryFile.c_str());
            return 1;
        }
    }
    return allOk ? 0 : 1;
}
