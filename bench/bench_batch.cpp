// Many small files from the shell against starting the window for each.
//
//   bench_batch VEDU_BINARY [--copies=N] [--starts=K] [--rounds=R]
//
// Writes N copies (default 1000) of a 1000-face mesh (a 25 x 20 grid of
// squares, two triangles each, with a vt per vertex) into
// $TMPDIR/vedu-bench/small, then times, R times (default 3):
// - `vedu report` over all N copies in one process, its console to
//   /dev/null (needs no display);
// - K starts (default 20) of the window `vedu FILE`, each timed from the
//   start until the file's report is on its standard output, then ended
//   (needs a display: run it under xvfb-run). That is less than a start that
//   opens the file and quits takes, so the ratio is on the safe side.
// Prints the medians, the window's time scaled to N starts, and the ratio.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchSupport.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string gridObj(int columns, int rows) {
    std::string text;
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= columns; ++i) {
            text += "v " + std::to_string(i) + ' ' + std::to_string(j) + " 0\n";
            text += "vt " + std::to_string(double(i) / columns) + ' ' + std::to_string(double(j) / rows) + '\n';
        }
    }
    const auto at = [columns](int i, int j) { return std::to_string(j * (columns + 1) + i + 1); };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const std::string a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            text += "f " + a + '/' + a + ' ' + b + '/' + b + ' ' + c + '/' + c + '\n';
            text += "f " + a + '/' + a + ' ' + c + '/' + c + ' ' + d + '/' + d + '\n';
        }
    }
    return text;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One process over all files: until it exits.
double timeReport(const std::string& vedu, const std::vector<std::string>& files) {
    std::vector<std::string> args = {vedu, "report"};
    args.insert(args.end(), files.begin(), files.end());
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = bench::startProcess(args, nullptr);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_batch: vedu report failed\n");
        std::exit(1);
    }
    return seconds(Clock::now() - t0);
}

// One window start: until the file's report is on its standard output.
double timeWindowStart(const std::string& vedu, const std::string& file) {
    int out = -1;
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = bench::startProcess({vedu, file}, &out);
    if (pid < 0) {
        std::fprintf(stderr, "bench_batch: cannot start %s\n", vedu.c_str());
        std::exit(1);
    }
    std::string seen;
    char buffer[4096];
    double elapsed = -1.0;
    while (true) {
        const ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.find("* Vertices:") != std::string::npos && seen.find('\n', seen.find("* Vertices:")) != std::string::npos) {
            elapsed = seconds(Clock::now() - t0);
            break;
        }
    }
    kill(pid, SIGTERM);
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    if (elapsed < 0) {
        std::fprintf(stderr, "bench_batch: the window printed no report (is there a display?)\n");
        std::exit(1);
    }
    return elapsed;
}

const bench::Usage kUsage{
    .program = "bench_batch",
    .text = "bench_batch VEDU_BINARY [--copies=N] [--starts=K] [--rounds=R]",
    .defaultRepetitions = 0,
    .googleBenchmark = false,
    .numbers = {"--copies", "--starts", "--rounds"},
};

}  // namespace

int main(int argc, char** argv) {
    const auto args = bench::parseArguments(argc, argv, kUsage);
    if (!args) return 2;
    if (args->files.size() != 1) {
        bench::printUsage(kUsage);
        return 2;
    }
    const std::string vedu = fs::absolute(args->files[0]).string();
    const long copies = std::max(1L, args->number("--copies", 1000));
    const long starts = std::max(1L, args->number("--starts", 20));
    const long rounds = std::max(1L, args->number("--rounds", 3));

    const fs::path dir = bench::workDir("small");
    const std::string mesh = gridObj(25, 20);  // 1000 triangles
    std::vector<std::string> files;
    for (long i = 0; i < copies; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "mesh_%05ld.obj", i);
        const fs::path path = dir / name;
        std::error_code ec;
        if (!fs::exists(path, ec) || fs::file_size(path, ec) != mesh.size()) std::ofstream(path, std::ios::binary) << mesh;
        files.push_back(path.string());
    }

    std::vector<double> report;
    std::vector<double> window;
    for (long r = 0; r < rounds; ++r) {
        report.push_back(timeReport(vedu, files));
        for (long k = 0; k < starts; ++k) window.push_back(timeWindowStart(vedu, files[static_cast<std::size_t>(k % copies)]));
    }
    const double oneRun = bench::median(report);
    const double oneStart = bench::median(window);
    const double allStarts = oneStart * static_cast<double>(copies);
    std::printf("%ld copies of a 1000-face mesh\n", copies);
    std::printf("vedu report, one process:       %.3f s median of %ld (%.3f ms a file)\n", oneRun, rounds,
                1e3 * oneRun / static_cast<double>(copies));
    std::printf("window start to report:         %.3f s median of %zu starts\n", oneStart, window.size());
    std::printf("window starts for all files:    %.1f s (scaled)\n", allStarts);
    std::printf("ratio:                          %.1fx faster from the shell%s\n", allStarts / oneRun,
                allStarts / oneRun >= 20.0 ? "" : "  (BELOW 20x)");
    return 0;
}
