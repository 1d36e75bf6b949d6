#pragma once

// What the benchmarks share: their work folder, the console of the program
// sent to a file or dropped, a mesh read for timing, the arguments every
// benchmark takes (--repetitions=N, --summary=FILE, the flags of Google
// Benchmark), the registration of a timed run with its median and fastest
// repetition, and the reporter that keeps those for the tables printed at
// the end.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/ObjReader.h"
#include "io/ReadResult.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"

namespace bench {

// ---------------------------------------------------------------------------
// Files and the console.

// $TMPDIR/vedu-bench (/tmp/vedu-bench without TMPDIR), or the folder `sub`
// in it; made when missing.
inline std::filesystem::path workDir(std::string_view sub = {}) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path dir = std::filesystem::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "vedu-bench";
    if (!sub.empty()) dir /= sub;
    std::filesystem::create_directories(dir);
    return dir;
}

// The program's console lines go to `path` while this lives (those of
// standard error marked "[err] ").
class ReportFile {
public:
    explicit ReportFile(const std::filesystem::path& path)
        : os_(path, std::ios::trunc), sink_([this](console::Stream s, std::string_view line) {
              if (s == console::Stream::Err) os_ << "[err] ";
              os_ << line << '\n';
          }) {}

private:
    std::ofstream os_;
    console::ScopedSink sink_;
};

// The program's console lines are dropped while this lives.
class Quiet {
public:
    Quiet() : sink_([](console::Stream, std::string_view) {}) {}

private:
    console::ScopedSink sink_;
};

// Opens an OBJ file as File > Open reads it, its console dropped; null when
// it cannot be read.
inline std::unique_ptr<Mesh> readMesh(const std::string& file) {
    auto mesh = std::make_unique<Mesh>();
    const Quiet quiet;
    if (readObj(file, *mesh) != kReadSuccess) return nullptr;
    return mesh;
}

// ---------------------------------------------------------------------------
// Arguments.

// What a benchmark takes on its command line beside the shared options.
struct Usage {
    const char* program;  // "bench_save"
    const char* text;     // the usage lines, each starting with the program
    // --repetitions=N, N at least 2 (the tables are made of medians and
    // fastest runs); 0: the benchmark takes no --repetitions.
    int defaultRepetitions = 5;
    bool summary = false;          // takes --summary=FILE
    bool googleBenchmark = true;   // passes --benchmark_... on to Google Benchmark
    std::vector<std::string_view> flags = {};    // its own options without a value: "--peak"
    std::vector<std::string_view> numbers = {};  // its own options with a whole number: "--copies" (--copies=N)
};

struct Arguments {
    int repetitions = 0;
    std::string summaryFile;                  // empty without --summary
    std::vector<std::string> files;           // the arguments that are no option, in order
    std::vector<std::string> benchmarkFlags;  // --benchmark_..., for initializeBenchmark
    std::vector<std::string> flags;           // the benchmark's own flags given
    std::map<std::string, long, std::less<>> numbers;  // the benchmark's own numbers given

    bool has(std::string_view flag) const { return std::find(flags.begin(), flags.end(), flag) != flags.end(); }
    long number(std::string_view name, long fallback) const {
        const auto it = numbers.find(name);
        return it == numbers.end() ? fallback : it->second;
    }
};

inline void printUsage(const Usage& usage) { std::fprintf(stderr, "usage: %s\n", usage.text); }

namespace detail {

inline std::optional<long> wholeNumber(std::string_view text) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The value of "--name=value" in `arg`, or nothing when `arg` is not that option.
inline std::optional<std::string_view> valueOf(std::string_view arg, std::string_view name) {
    if (!arg.starts_with(name) || arg.size() <= name.size() || arg[name.size()] != '=') return std::nullopt;
    return arg.substr(name.size() + 1);
}

}  // namespace detail

// Reads the command line. On a usage error, and for -h and --help, prints
// what is wrong and the usage and returns nothing: the benchmark then exits
// with status 2.
inline std::optional<Arguments> parseArguments(int argc, char** argv, const Usage& usage) {
    Arguments a;
    a.repetitions = usage.defaultRepetitions;
    const auto fail = [&usage](const std::string& what) -> std::optional<Arguments> {
        if (!what.empty()) std::fprintf(stderr, "%s: %s\n", usage.program, what.c_str());
        printUsage(usage);
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") return fail("");
        if (!arg.starts_with("-")) {
            a.files.emplace_back(arg);
            continue;
        }
        if (const auto value = detail::valueOf(arg, "--repetitions"); value && usage.defaultRepetitions > 0) {
            const auto n = detail::wholeNumber(*value);
            if (!n || *n < 2 || *n > 1000000) return fail("--repetitions needs a whole number of at least 2");
            a.repetitions = static_cast<int>(*n);
            continue;
        }
        if (const auto value = detail::valueOf(arg, "--summary"); value && usage.summary) {
            a.summaryFile = std::string(*value);
            continue;
        }
        if (arg.starts_with("--benchmark_") && usage.googleBenchmark) {
            a.benchmarkFlags.emplace_back(arg);
            continue;
        }
        if (std::find(usage.flags.begin(), usage.flags.end(), arg) != usage.flags.end()) {
            a.flags.emplace_back(arg);
            continue;
        }
        bool known = false;
        for (const std::string_view name : usage.numbers) {
            if (const auto value = detail::valueOf(arg, name)) {
                const auto n = detail::wholeNumber(*value);
                if (!n) return fail(std::string(name) + " needs a whole number");
                a.numbers[std::string(name)] = *n;
                known = true;
                break;
            }
        }
        if (!known) return fail("unknown option " + std::string(arg));
    }
    return a;
}

// Hands the --benchmark_... flags to Google Benchmark, with the runs of all
// benchmarks shuffled unless the flags say otherwise (so that a slow phase
// of the machine does not fall on one side of a ratio only). False, with a
// message, for a flag Google Benchmark does not know.
inline bool initializeBenchmark(char* program, const Arguments& args) {
    // Google Benchmark keeps pointers into the arguments: they live to the
    // end of the process.
    static std::vector<std::string> kept;
    static std::vector<char*> argv;
    kept.assign(1, program);
    if (std::none_of(args.benchmarkFlags.begin(), args.benchmarkFlags.end(), [](const std::string& f) {
            return f.starts_with("--benchmark_enable_random_interleaving");
        }))
        kept.emplace_back("--benchmark_enable_random_interleaving=true");
    kept.insert(kept.end(), args.benchmarkFlags.begin(), args.benchmarkFlags.end());
    argv.clear();
    for (std::string& s : kept) argv.push_back(s.data());
    int n = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    benchmark::Initialize(&n, argv.data());
    return !benchmark::ReportUnrecognizedArguments(n, argv.data());
}

// ---------------------------------------------------------------------------
// Runs and their results.

// A registered benchmark timed as the tables read it: `iterations` runs a
// repetition (0: as many as Google Benchmark finds worth it), `repetitions`
// repetitions, real time in milliseconds, the median and the fastest
// repetition ("min") shown instead of every repetition.
inline benchmark::internal::Benchmark* timed(benchmark::internal::Benchmark* b, int repetitions,
                                             int iterations = 1) {
    if (iterations > 0) b->Iterations(iterations);
    return b->Repetitions(repetitions)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->DisplayAggregatesOnly(true)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

// Passes everything on to the display reporter that the flags ask for and
// keeps, per benchmark, the median and fastest time of a run and the
// counters, for the tables printed after the runs.
class CapturingReporter : public benchmark::BenchmarkReporter {
public:
    struct Result {
        double median = 0.0;  // real seconds per iteration, over the repetitions
        double min = 0.0;
        std::map<std::string, double> counters;
        bool ok = false;  // false when a run failed or none was reported

        double counter(const std::string& name) const {
            const auto it = counters.find(name);
            return it == counters.end() ? 0.0 : it->second;
        }
    };

    CapturingReporter() : display_(benchmark::CreateDefaultDisplayReporter()) {}

    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            Result& r = results_[run.run_name.function_name];
            if (run.error_occurred) {
                r.ok = false;
                failed_.insert(run.run_name.function_name);
                break;
            }
            if (run.run_type != Run::RT_Aggregate || run.iterations == 0) continue;
            const double s = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (run.aggregate_name == "median") r.median = s;
            else if (run.aggregate_name == "min") r.min = s;
            else continue;
            for (const auto& [name, counter] : run.counters) r.counters[name] = counter.value;
            r.ok = failed_.count(run.run_name.function_name) == 0;
        }
        display_->ReportRuns(runs);
    }

    void Finalize() override { display_->Finalize(); }

    // The result of the benchmark `name`, one with ok false when it failed
    // or did not run.
    const Result& operator[](const std::string& name) const {
        static const Result none;
        const auto it = results_.find(name);
        return it == results_.end() || !it->second.ok ? none : it->second;
    }
    double median(const std::string& name) const { return (*this)[name].median; }
    double min(const std::string& name) const { return (*this)[name].min; }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> display_;
    std::map<std::string, Result> results_;
    std::set<std::string> failed_;
};

// ---------------------------------------------------------------------------
// Processes.

// Starts `args` (the program's path first) with its standard output on a
// pipe (returned in `out`, or /dev/null when `out` is null) and standard
// error on /dev/null; -1 when it cannot be started.
inline pid_t startProcess(const std::vector<std::string>& args, int* out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (out != nullptr) {
        if (pipe(pipeFds) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out != nullptr) {
        close(pipeFds[1]);
        *out = pipeFds[0];
    }
    return rc == 0 ? pid : -1;
}

// ---------------------------------------------------------------------------
// Numbers of rounds timed by hand.

inline double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

inline double fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

// Writes `text` to the --summary file (nothing without one); false, with a
// message, when it cannot.
inline bool writeSummary(const Usage& usage, const Arguments& args, const std::string& text) {
    if (args.summaryFile.empty()) return true;
    std::ofstream out(args.summaryFile, std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", usage.program, args.summaryFile.c_str());
        return false;
    }
    return true;
}

}  // namespace bench
