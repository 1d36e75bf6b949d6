// Load-time and memory benchmark of the mesh readers.
//
//   bench_open [--repetitions=N] [--summary=FILE] [benchmark flags] FILE.obj|FILE.con...
//       For every file, times its reader (readObj or readCon, which finalize
//       the mesh and print its console report, here written to a file in the
//       work folder) beside a baseline that reads the same file into memory
//       and only parses the numbers into flat arrays. Every load is timed on
//       its own, N times (default 5) in random order over all benchmarks;
//       after the run a table gives the median and the fastest time of each
//       and their ratios. --summary also writes the table as tab-separated
//       lines (file, triangles, baseline median s, reader median s, ratio of
//       medians, ratio of minima).
//
//       For OBJ files also `vedu report FILE` and `vedu measure FILE` as the
//       shell runs them (the subcommand in-process, its console to a file,
//       the mesh freed at its end as the process does), beside the core open
//       (readObj, as above) and the core open followed by measureDistortion
//       and the summary; the ratios are printed after the table.
//
//   bench_open --peak FILE.obj|FILE.con
//       Loads the file once, keeps the mesh and prints the peak resident set
//       (VmHWM) of the process and the bytes per triangle. Run it in a fresh
//       process for a meaningful peak.
//
//   bench_open --make-con FILE.obj FILE.con
//       Writes the triangle mesh of the OBJ file as a CON file: the vertex and
//       face counts, then per face its corners and the 3-D lengths of its
//       sides (six significant digits).
//
// The work folder is $TMPDIR/vedu-bench (/tmp/vedu-bench without TMPDIR).

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "app/Batch.h"
#include "distortion/Distortion.h"
#include "io/ConReader.h"
#include "io/ObjReader.h"
#include "io/ReadResult.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"

namespace fs = std::filesystem;

namespace {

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

// The same for a CON file: the header, then per "f" line its three corners
// and three lengths; every other line is passed over.
struct FlatCon {
    int vertexCount = 0;
    int faceCount = 0;
    std::vector<int> corners;      // three per face
    std::vector<double> lengths;   // three per face
};

inline const char* parseDouble(const char* p, const char* end, double& value) {
    const auto r = std::from_chars(p, end, value);
    return r.ec == std::errc() ? r.ptr : p;
}

void parseFlatCon(std::string_view text, FlatCon& con) {
    const char* p = text.data();
    const char* const end = p + text.size();
    auto skipSpace = [&] {
        while (p < end && (isBlank(*p) || *p == '\n')) ++p;
    };
    skipSpace();
    p = parseInt(p, end, con.vertexCount);
    skipSpace();
    p = parseInt(p, end, con.faceCount);
    while (p < end) {
        p = skipBlanks(p, end);
        const char* const lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* const stop = lineEnd != nullptr ? lineEnd : end;
        if (stop - p >= 2 && p[0] == 'f' && isBlank(p[1])) {
            const char* q = p + 2;
            for (int k = 0; k < 3; ++k) {
                int a = 0;
                q = parseInt(skipBlanks(q, stop), stop, a);
                con.corners.push_back(a);
            }
            for (int k = 0; k < 3; ++k) {
                double l = 0.0;
                q = parseDouble(skipBlanks(q, stop), stop, l);
                con.lengths.push_back(l);
            }
        }
        p = lineEnd != nullptr ? lineEnd + 1 : end;
    }
}

bool isCon(const std::string& fileName) { return fileName.ends_with(".con"); }

// ---------------------------------------------------------------------------
// The reader under test, with its console report written to a file.

ReadResult readMesh(const std::string& fileName, Mesh& mesh) {
    return isCon(fileName) ? readCon(fileName, mesh) : readObj(fileName, mesh);
}

const char* readerName(const std::string& fileName) { return isCon(fileName) ? "readCon" : "readObj"; }

fs::path reportPath(const std::string& fileName) {
    return bench::workDir() / (fs::path(fileName).filename().string() + ".report.txt");
}

void benchBaseline(benchmark::State& state, const std::string& fileName) {
    std::size_t triangles = 0;
    const bool con = isCon(fileName);
    for (auto _ : state) {
        auto bytes = std::make_unique<std::string>();
        auto obj = std::make_unique<FlatObj>();
        auto flatCon = std::make_unique<FlatCon>();
        if (!readWhole(fileName, *bytes)) {
            state.SkipWithError("cannot read the file");
            break;
        }
        if (con) {
            parseFlatCon(*bytes, *flatCon);
            benchmark::DoNotOptimize(flatCon->lengths.data());
            triangles = flatCon->corners.size() / 3;
        } else {
            parseFlat(*bytes, *obj);
            benchmark::DoNotOptimize(obj->corners.data());
            triangles = obj->faceSizes.size();
        }
        state.PauseTiming();  // freeing is not part of loading
        obj.reset();
        flatCon.reset();
        bytes.reset();
        state.ResumeTiming();
    }
    state.counters["faces"] = static_cast<double>(triangles);
}

void benchReader(benchmark::State& state, const std::string& fileName) {
    const fs::path report = reportPath(fileName);
    std::size_t triangles = 0;
    for (auto _ : state) {
        auto mesh = std::make_unique<Mesh>();
        ReadResult result = 0;
        {
            bench::ReportFile sink(report);
            result = readMesh(fileName, *mesh);
        }
        if (result != kReadSuccess) {
            state.SkipWithError((std::string(readerName(fileName)) + " returned " + std::to_string(result)).c_str());
            break;
        }
        triangles = mesh->faces.size();
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.counters["faces"] = static_cast<double>(triangles);
}

// The core open and then the distortion summary, as `vedu measure` prints
// it (the mesh is freed outside the timing, as in benchReader).
void benchOpenMeasure(benchmark::State& state, const std::string& fileName) {
    const fs::path report = bench::workDir() / (fs::path(fileName).filename().string() + ".measure.txt");
    for (auto _ : state) {
        auto mesh = std::make_unique<Mesh>();
        ReadResult result = 0;
        {
            bench::ReportFile sink(report);
            result = readMesh(fileName, *mesh);
            if (result == kReadSuccess && mesh->hasUV) {
                const distortion::Measures m = distortion::measureDistortion(*mesh);
                for (const std::string& line : distortion::reportLines(m.statistics)) console::out(line);
            }
        }
        if (result != kReadSuccess) {
            state.SkipWithError("the reader failed");
            break;
        }
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
}

// A shell subcommand on the file, in-process, from its arguments to its
// exit status: the mesh it opens is freed inside the timing.
void benchSubcommand(benchmark::State& state, const std::string& fileName, const std::string& command) {
    const fs::path report = bench::workDir() / (fs::path(fileName).filename().string() + "." + command + ".txt");
    for (auto _ : state) {
        int status = 0;
        {
            bench::ReportFile sink(report);
            status = batch::run({command, fileName});
        }
        if (status != batch::kExitSuccess) {
            state.SkipWithError(("vedu " + command + " exited with " + std::to_string(status)).c_str());
            break;
        }
    }
}

// The part of readCon that no parser can make faster: the mesh built from
// numbers parsed beforehand (addFace with the lengths for every face, then
// finalize), timed alone.
void benchBuildOnly(benchmark::State& state, const std::string& fileName) {
    auto con = std::make_unique<FlatCon>();
    {
        std::string bytes;
        if (!readWhole(fileName, bytes)) {
            state.SkipWithError("cannot read the file");
            return;
        }
        parseFlatCon(bytes, *con);
    }
    const fs::path report = reportPath(fileName);
    const std::size_t faces = con->corners.size() / 3;
    for (auto _ : state) {
        auto mesh = std::make_unique<Mesh>();
        bool ok = true;
        {
            bench::ReportFile sink(report);
            const auto n = static_cast<std::size_t>(std::max(con->vertexCount, 0));
            mesh->vertices.reserve(n);
            for (std::size_t i = 0; i < n; ++i) mesh->addVertex(Vector3());
            // As the reader adds them: all at once, then the lengths.
            std::vector<int> corners(con->corners.size());
            for (std::size_t k = 0; k < corners.size(); ++k) corners[k] = con->corners[k] - 1;
            std::vector<std::uint32_t> faceStart(faces + 1);
            for (std::size_t k = 0; k <= faces; ++k) faceStart[k] = static_cast<std::uint32_t>(3 * k);
            ok = mesh->addFacesInBulk(corners, faceStart);
            for (std::size_t k = 0; k < faces && ok; ++k) {
                HalfEdge* h = mesh->faces[k]->halfEdge;
                for (std::size_t j = 0; j < 3; ++j, h = h->next) {
                    h->length = con->lengths[3 * k + j];
                    if (h->twin->face == nullptr) h->twin->length = h->length;
                }
            }
            if (ok) {
                console::out("Numfaces " + std::to_string(mesh->faceCount()));
                console::out("Numverts " + std::to_string(mesh->vertexCount()));
                mesh->finalize(true);
            }
        }
        if (!ok) {
            state.SkipWithError("a face cannot be added");
            break;
        }
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.counters["faces"] = static_cast<double>(faces);
}

// ---------------------------------------------------------------------------
// The shared reporter, which also keeps the names of the benchmarks that ran:
// the table passes over a file whose loads the filter left out, and marks
// one whose loads failed.

class Reporter : public bench::CapturingReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) ran_.insert(run.run_name.function_name);
        bench::CapturingReporter::ReportRuns(runs);
    }

    bool ran(const std::string& name) const { return ran_.count(name) != 0; }

private:
    std::set<std::string> ran_;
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
        bench::ReportFile sink(reportPath(fileName));
        result = readMesh(fileName, *mesh);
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

// --make-con

int makeCon(const std::string& objFile, const std::string& conFile) {
    Mesh mesh;
    {
        const bench::Quiet quiet;
        if (readObj(objFile, mesh) != kReadSuccess) {
            std::fprintf(stderr, "bench_open: cannot read %s\n", objFile.c_str());
            return 1;
        }
    }
    std::FILE* out = std::fopen(conFile.c_str(), "w");
    if (out == nullptr) {
        std::fprintf(stderr, "bench_open: cannot write %s\n", conFile.c_str());
        return 1;
    }
    std::fprintf(out, "%d %d\n", mesh.vertexCount(), mesh.faceCount());
    for (const Face* f : mesh.faces) {
        const HalfEdge* a = f->halfEdge;
        const HalfEdge* b = a->next;
        const HalfEdge* c = b->next;
        if (c->next != a) {
            std::fprintf(stderr, "bench_open: face %d is no triangle\n", f->index);
            std::fclose(out);
            return 1;
        }
        std::fprintf(out, "f %d %d %d %.6g %.6g %.6g\n", a->origin->index + 1, b->origin->index + 1,
                     c->origin->index + 1, a->length, b->length, c->length);
    }
    const bool ok = std::fflush(out) == 0 && std::ferror(out) == 0;
    return std::fclose(out) == 0 && ok ? 0 : 1;
}

// --peak and --make-con are flags here only so that, anywhere but as the
// whole command line, they give the usage and no "unknown option".
const bench::Usage kUsage{
    .program = "bench_open",
    .text = "bench_open [--repetitions=N] [--summary=FILE] [--benchmark_...] FILE.obj|FILE.con...\n"
            "       bench_open --peak FILE.obj|FILE.con\n"
            "       bench_open --make-con FILE.obj FILE.con",
    .summary = true,
    .flags = {"--peak", "--make-con"},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) return runPeak(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--make-con") == 0) return makeCon(argv[2], argv[3]);

    const auto args = bench::parseArguments(argc, argv, kUsage);
    if (!args) return 2;
    if (!args->flags.empty()) {
        bench::printUsage(kUsage);
        return 2;
    }
    if (!bench::initializeBenchmark(argv[0], *args)) return 2;
    const std::vector<std::string>& files = args->files;
    if (files.empty()) {
        bench::printUsage(kUsage);
        return 2;
    }

    // Names of the registered benchmarks per file: baseline/<name> and
    // readObj/<name> or readCon/<name>.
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
        std::vector<benchmark::internal::Benchmark*> registered = {
            benchmark::RegisterBenchmark(("baseline/" + name).c_str(), benchBaseline, file),
            benchmark::RegisterBenchmark((readerName(file) + ("/" + name)).c_str(), benchReader, file)};
        if (isCon(file))
            registered.push_back(benchmark::RegisterBenchmark(("buildOnly/" + name).c_str(), benchBuildOnly, file));
        if (!isCon(file)) {
            registered.push_back(benchmark::RegisterBenchmark(("report/" + name).c_str(), benchSubcommand, file,
                                                              std::string("report")));
            registered.push_back(
                benchmark::RegisterBenchmark(("openMeasure/" + name).c_str(), benchOpenMeasure, file));
            registered.push_back(benchmark::RegisterBenchmark(("measure/" + name).c_str(), benchSubcommand, file,
                                                              std::string("measure")));
        }
        // One load per measurement, repeated: the spread between loads
        // (page faults on fresh memory, other work on the machine) is
        // larger than any per-iteration overhead.
        for (auto* b : registered) bench::timed(b, args->repetitions);
    }

    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::ostringstream table;
    std::ostringstream tsv;
    bool allOk = true;
    char line[512];
    std::snprintf(line, sizeof line, "\n%-24s %10s | %-21s | %-21s | %-15s\n%-24s %10s | %10s %10s | %10s %10s | %7s %7s\n", "",
                  "", "baseline s", "reader s", "ratio", "file", "triangles", "median", "min", "median", "min",
                  "median", "min");
    table << line;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string baseName = "baseline/" + names[i];
        const std::string readName = readerName(files[i]) + ("/" + names[i]);
        if (!reporter.ran(baseName) && !reporter.ran(readName)) continue;  // filtered out
        const auto& b = reporter[baseName];
        const auto& r = reporter[readName];
        const bool ok = b.ok && r.ok && b.median > 0.0 && b.min > 0.0;
        allOk = allOk && ok;
        const double faces = r.ok ? r.counter("faces") : b.counter("faces");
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
    // For CON files, how much of the reader's time the mesh alone takes.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& base = reporter["baseline/" + names[i]];
        const auto& build = reporter["buildOnly/" + names[i]];
        if (!base.ok || !build.ok || base.median <= 0.0) continue;
        std::snprintf(line, sizeof line,
                      "%s: the mesh alone (faces in bulk, lengths and finalize from parsed numbers) %.3f s median, %.2fx the "
                      "baseline\n",
                      names[i].c_str(), build.median, build.median / base.median);
        table << line;
    }
    // The shell's subcommands against the core work they do.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& open = reporter[readerName(files[i]) + ("/" + names[i])];
        for (const auto& [command, core] : {std::pair<std::string, std::string>{"report", readerName(files[i])},
                                            std::pair<std::string, std::string>{"measure", "openMeasure"}}) {
            const auto& shell = reporter[command + "/" + names[i]];
            const auto& base = core == "openMeasure" ? reporter["openMeasure/" + names[i]] : open;
            if (!shell.ok || !base.ok || base.median <= 0.0) continue;
            std::snprintf(line, sizeof line, "%s: vedu %s %.3f s median, %.3f s min: %.3fx (min %.3fx) %s %s\n",
                          names[i].c_str(), command.c_str(), shell.median, shell.min, shell.median / base.median,
                          shell.min / base.min, core == "openMeasure" ? "the open with measureDistortion"
                                                                       : "the core open",
                          shell.median / base.median <= 1.1 ? "(within 1.1x)" : "(OVER 1.1x)");
            table << line;
        }
    }
    std::cout << table.str() << std::flush;
    if (!bench::writeSummary(kUsage, *args, tsv.str())) return 1;
    return allOk ? 0 : 1;
}
