// Progress of work in phases (progress::Work, progress::Phase) and what an
// OBJ open reports through it: one count that never goes back, full only
// when the last step (finalize) is done.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/ConsoleCapture.h"
#include "io/ObjReader.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Progress.h"

namespace {

using Report = std::pair<std::uint64_t, std::uint64_t>;
using Reports = std::vector<Report>;

// Records every report while it lives.
struct Recorder {
    Reports reports;
    progress::ScopedSink sink{[this](std::uint64_t d, std::uint64_t t) { reports.emplace_back(d, t); }};
};

}  // namespace

TEST(Progress, WithoutAWorkReportsPassUnchanged) {
    Recorder r;
    progress::report(3, 7);
    {
        const progress::Phase phase(0.5, 1.0);  // changes nothing outside a Work
        progress::report(1, 2);
    }
    EXPECT_EQ(r.reports, (Reports{{3, 7}, {1, 2}}));
}

TEST(Progress, PhasesFillTheirShareOfTheWork) {
    struct Case {
        const char* label;
        void (*steps)();
        Reports expected;  // of a Work of 1000 units
    };
    const Case cases[] = {
        {"reports outside a phase fill the whole", [] { progress::report(1, 4); }, {{250, 1000}}},
        {"a phase maps its own units into its share",
         [] {
             const progress::Phase p(0.2, 0.6);
             progress::report(0, 8);
             progress::report(4, 8);
             progress::report(8, 8);
         },
         {{200, 1000}, {400, 1000}, {600, 1000}, {600, 1000}}},  // the last: the phase's end
        {"nested phases are shares of the enclosing one",
         [] {
             const progress::Phase outer(0.5, 1.0);
             const progress::Phase inner(0.0, 0.5);  // 0.5 .. 0.75 of the whole
             progress::report(1, 2);
         },
         {{625, 1000}, {750, 1000}, {1000, 1000}}},
        {"a phase that reports nothing still moves the count to its end",
         [] {
             { const progress::Phase quiet(0.0, 0.3); }
             progress::report(1, 10);  // behind: the count stays where it was
         },
         {{300, 1000}, {300, 1000}}},
        {"done past total counts as the total; total 0 as done",
         [] {
             const progress::Phase p(0.0, 0.5);
             progress::report(9, 3);
             progress::report(0, 0);
         },
         {{500, 1000}, {500, 1000}, {500, 1000}}},
        {"short of the end the count stays below the total",
         [] {
             const progress::Phase p(0.0, 0.9999999);
             progress::report(1, 1);
         },
         {{999, 1000}, {999, 1000}}},
    };
    for (const Case& c : cases) {
        Recorder r;
        {
            const progress::Work work(1000);
            c.steps();
        }
        EXPECT_EQ(r.reports, c.expected) << c.label;
        // After the Work, reports pass unchanged again.
        r.reports.clear();
        progress::report(2, 3);
        EXPECT_EQ(r.reports, (Reports{{2, 3}})) << c.label;
    }
}

TEST(Progress, AWorkInsideAnotherFillsThePartItIsIn) {
    Recorder r;
    {
        const progress::Work outer(100);
        const progress::Phase second(0.5, 1.0);
        {
            const progress::Work inner(7);  // its total does not reach the sink
            progress::report(1, 2);
        }
        progress::report(1, 1);
    }
    EXPECT_EQ(r.reports, (Reports{{75, 100}, {100, 100}, {100, 100}}));
}

namespace {

// A w x h grid of squares, two triangles each, with texture coordinates;
// `flipLast` writes the last face the other way round, so that the reader
// adds the faces one by one and turns that one.
std::string gridObj(int w, int h, bool flipLast) {
    std::string obj;
    for (int j = 0; j <= h; ++j)
        for (int i = 0; i <= w; ++i)
            obj += "v " + std::to_string(i) + " " + std::to_string(j) + " 0\nvt " + std::to_string(i) + " " +
                   std::to_string(j) + "\n";
    int face = 0;
    const auto corner = [w](int i, int j) { return std::to_string(j * (w + 1) + i + 1); };
    const auto addFace = [&](std::string a, std::string b, std::string c) {
        if (flipLast && ++face == 2 * w * h) std::swap(b, c);
        obj += "f " + a + " " + b + " " + c + "\n";
    };
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            addFace(corner(i, j), corner(i + 1, j), corner(i + 1, j + 1));
            addFace(corner(i, j), corner(i + 1, j + 1), corner(i, j + 1));
        }
    return obj;
}

}  // namespace

TEST(Progress, AnOpenReportsOneCountUpToTheFileSizeFullOnlyAfterTheReport) {
    struct Case {
        const char* label;
        bool flipLast;
        ObjReadOptions options;
    };
    const Case cases[] = {
        {"in bulk, chunks on worker threads", false, ObjReadOptions{std::size_t{64} << 10, 3, true}},
        {"in bulk, on the calling thread", false, ObjReadOptions{std::size_t{64} << 10, 0, true}},
        {"face by face, the last face turned", true, ObjReadOptions{std::size_t{64} << 10, 2, true}},
    };
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vedu-progress-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        const std::string path = (dir / "grid.obj").string();
        const std::string obj = gridObj(300, 200, c.flipLast);
        std::ofstream(path, std::ios::binary) << obj;

        // The reports and the console lines, in one sequence: a report is
        // recorded with the number of lines printed before it.
        std::vector<std::pair<Report, std::size_t>> seen;
        testutil::ConsoleCapture console;
        Mesh mesh;
        {
            const progress::ScopedSink sink(
                [&](std::uint64_t d, std::uint64_t t) { seen.push_back({{d, t}, console.lines.size()}); });
            ASSERT_EQ(readObj(path, mesh, c.options), kReadSuccess) << c.label;
        }
        EXPECT_EQ(c.flipLast, std::count(console.lines.begin(), console.lines.end(),
                                         testutil::out("A face was reversed")) == 1)
            << c.label;
        ASSERT_EQ(mesh.faceCount(), 2 * 300 * 200) << c.label;
        ASSERT_GT(seen.size(), 20u) << c.label;

        std::uint64_t last = 0;
        for (const auto& [report, linesBefore] : seen) {
            EXPECT_EQ(report.second, obj.size()) << c.label;  // the file's size, as the window judges it
            EXPECT_GE(report.first, last) << c.label;
            last = report.first;
        }
        EXPECT_EQ(seen.back().first.first, obj.size()) << c.label;  // full at the end

        // Full only once the report's last line is out: finalize is the last step.
        std::size_t reportEnd = 0;
        for (std::size_t i = 0; i < console.lines.size(); ++i)
            if (console.lines[i].text == "*--------------------*") reportEnd = i + 1;
        ASSERT_GT(reportEnd, 0u) << c.label;
        const auto firstFull = std::find_if(seen.begin(), seen.end(),
                                            [&](const auto& s) { return s.first.first == obj.size(); });
        EXPECT_GE(firstFull->second, reportEnd) << c.label;

        // Each step moves the count: values in the first, middle and last third.
        const auto anyIn = [&](double from, double to) {
            return std::any_of(seen.begin(), seen.end(), [&](const auto& s) {
                const double f = static_cast<double>(s.first.first) / static_cast<double>(obj.size());
                return f >= from && f < to;
            });
        };
        EXPECT_TRUE(anyIn(0.0, 1.0 / 3)) << c.label;
        EXPECT_TRUE(anyIn(1.0 / 3, 2.0 / 3)) << c.label;
        EXPECT_TRUE(anyIn(2.0 / 3, 1.0)) << c.label;
    }
    std::filesystem::remove_all(dir);
}
