// The shell subcommands run in-process: what they write besides the
// console (the per-mesh table, the per-face tables), how the files of one
// run follow each other, and that --threads changes nothing but the threads.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Batch.h"
#include "common/ConsoleCapture.h"
#include "common/TestMeshes.h"
#include "distortion/Distortion.h"
#include "distortion/DistortionCsv.h"
#include "io/ObjReader.h"
#include "io/SeamOpen.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"

namespace fs = std::filesystem;
using testutil::ConsoleCapture;

namespace {

// A square of two faces whose texture squeezes the second:
//
//   3 ---- 2      vt: 0 (0, 0)  1 (1, 0)  2 (1, 1)  3 (0, 2)
//   |  1 / |
//   | / 0  |
//   0 ---- 1
constexpr const char* kSquareObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 2\n"
    "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
// The same square without texture coordinates.
constexpr const char* kPlainObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";

class BatchRun : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vedu-batch-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::string& content) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string slurp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    struct Result {
        int status;
        std::string out;
        std::string err;
    };
    static Result run(const std::vector<std::string>& arguments) {
        ConsoleCapture console;
        const int status = batch::run(arguments);
        return {status, console.outText(), console.errText()};
    }

    fs::path dir;
};

}  // namespace

TEST_F(BatchRun, TableHasOneRowPerFileWithTheSummarysFigures) {
    const std::string square = write("square.obj", kSquareObj);
    const std::string plain = write("plain.obj", kPlainObj);
    const std::string odd = write("a, \"b\".obj", kSquareObj);
    const std::string missing = (dir / "missing.obj").string();
    const std::string table = (dir / "table.csv").string();
    const Result r = run({"measure", square, plain, missing, odd, "--table", table});
    EXPECT_EQ(r.status, batch::kExitFailed);  // the missing file
    // The name quoted, its quotes doubled.
    std::string q(1, '"');
    q.append((dir / "a, \"\"b\"\".obj").string()).push_back('"');
    Mesh m;
    {
        ConsoleCapture quiet;
        ASSERT_EQ(readObjText(kSquareObj, m), 10);
    }
    const distortion::Statistics s = distortion::measureDistortion(m).statistics;
    EXPECT_NEAR(s.averageQuasiConformal, (5 + std::sqrt(5.0)) / 4, 1e-12);
    EXPECT_NEAR(std::sqrt(s.averageStretchSq), std::sqrt(21.0) / 4, 1e-12);
    EXPECT_NEAR(s.maxQuasiConformal, (3 + std::sqrt(5.0)) / 2, 1e-12);
    const std::string rows = slurp(table);
    std::istringstream lines(rows);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(line.ends_with('\r')) << line;  // CRLF, as the per-face tables
        line.pop_back();
        got.push_back(line);
    }
    ASSERT_EQ(got.size(), 5u) << rows;
    EXPECT_EQ(got[0], batch::kTableHeader);
    EXPECT_EQ(got[2], plain + ",2,5,4,,,,,,,,10");
    EXPECT_EQ(got[3], missing + ",,,,,,,,,,,12");
    // The figures read back as the summary's doubles: for the square,
    // (5 + sqrt 5) / 4, sqrt(21) / 4, 0.75, 1.5, (3 + sqrt 5) / 2 and 1.5.
    for (const std::size_t row : {std::size_t{1}, std::size_t{4}}) {
        const std::string& line = got[row];
        const std::string name = row == 1 ? square : q;
        ASSERT_TRUE(line.starts_with(name + ",2,5,4,")) << line;
        std::vector<double> values;
        std::istringstream fields(line.substr(name.size() + 7));
        for (std::string field; std::getline(fields, field, ',');) values.push_back(std::strtod(field.c_str(), nullptr));
        ASSERT_EQ(values.size(), 8u) << line;
        const std::vector<double> expected = {s.averageQuasiConformal, std::sqrt(s.averageStretchSq),
                                              s.minAreaRatio,          s.maxAreaRatio,
                                              s.maxQuasiConformal,     s.maxStretchSq,
                                              0.0,                     10.0};
        EXPECT_EQ(values, expected) << line;
    }
}

TEST_F(BatchRun, PerFaceTablesGoToTheFolderByTheFilesStem) {
    const std::string square = write("square.obj", kSquareObj);
    const std::string plain = write("plain.obj", kPlainObj);
    const fs::path out = dir / "new" / "tables";  // made as needed
    const Result r = run({"measure", "--csv", out.string(), square, plain});
    EXPECT_EQ(r.status, batch::kExitSuccess) << r.err;
    Mesh m;
    {
        ConsoleCapture quiet;
        ASSERT_EQ(readObjText(kSquareObj, m), 10);
    }
    std::ostringstream expected;
    distortion::writeDistortionCsv(expected, m, distortion::measureDistortion(m));
    EXPECT_EQ(slurp(out / "square.csv"), expected.str());
    EXPECT_FALSE(fs::exists(out / "plain.csv"));  // nothing to measure
    // A folder that cannot be made is a failure before anything is read.
    write("file", "");
    const Result blocked = run({"measure", "--csv", (dir / "file" / "sub").string(), square});
    EXPECT_EQ(blocked.status, batch::kExitFailed);
    EXPECT_EQ(blocked.out, "");
    EXPECT_NE(blocked.err.find("cannot make the folder"), std::string::npos) << blocked.err;
    // Two files of one name from different folders: the first's table stays,
    // the second is a failure named on standard error.
    fs::create_directories(dir / "other");
    const std::string twin = write("other/square.obj", kPlainObj + std::string("vt 0 0\nvt 2 0\nvt 2 1\nvt 0 1\n"));
    const fs::path twins = dir / "twins";
    const Result same = run({"measure", "--csv", twins.string(), square, twin});
    EXPECT_EQ(same.status, batch::kExitFailed);
    EXPECT_EQ(slurp(twins / "square.csv"), expected.str());
    EXPECT_NE(same.err.find("square.csv: written for an earlier file of the same name; not replaced."),
              std::string::npos)
        << same.err;
}

TEST_F(BatchRun, SideFilesAddToTheMeshBeforeThemAndMeasureSeesThem) {
    const std::string plain = write("plain.obj", kPlainObj);
    // u v per vertex after a tag: the square's own positions, a similarity.
    const std::string uv = write("plain.vt", "a 0 0\nb 1 0\nc 1 1\nd 0 1\n");
    const Result r = run({"measure", plain, uv});
    EXPECT_EQ(r.status, batch::kExitSuccess);
    const std::size_t noUv = r.out.find("Mesh has no UV. \n");
    const std::size_t summary = r.out.find("Average quasi conformal: 1\n");
    EXPECT_NE(noUv, std::string::npos) << r.out;
    EXPECT_NE(summary, std::string::npos) << r.out;
    EXPECT_LT(noUv, summary);
    EXPECT_NE(r.out.find("vedu: " + uv + ": result 10\n"), std::string::npos) << r.out;
}

TEST_F(BatchRun, OptionsEndAtTheDoubleDashAndThreadsChangeNothingElse) {
    const std::string square = write("square.obj", kSquareObj);
    const std::string dashed = write("-x.obj", kSquareObj);
    const Result plain = run({"measure", square});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"measure", "--threads", "1", square},
          std::vector<std::string>{"measure", "--threads=3", square},
          std::vector<std::string>{"measure", "--", square}}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, batch::kExitSuccess);
        EXPECT_EQ(r.out, plain.out) << args[1];
        EXPECT_EQ(r.err, plain.err) << args[1];
    }
    // After "--" a name that starts with a dash is a file. (By its full
    // path it would be one anyway; the bare name is what the test needs.)
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    const int asOption = run({"report", "-x.obj"}).status;
    const Result r = run({"report", "--", "-x.obj"});
    fs::current_path(before);
    EXPECT_EQ(asOption, batch::kExitUsage);
    EXPECT_EQ(r.status, batch::kExitSuccess) << r.err;
    EXPECT_TRUE(r.out.ends_with("vedu: -x.obj: result 10\n")) << r.out;
    EXPECT_EQ(dashed, (dir / "-x.obj").string());
}

TEST_F(BatchRun, SeamsOpenTheFileAfterThemAsFileOpenWithUvSeams) {
    const std::string square = write("seams.obj", testmeshes::kSeamSquare);
    const std::string table = (dir / "table.csv").string();
    const fs::path csv = dir / "tables";
    const Result r = run({"measure", "--seams", square, "--table", table, "--csv", csv.string()});
    EXPECT_EQ(r.status, batch::kExitSuccess) << r.err;
    std::unique_ptr<Mesh> cut = std::make_unique<Mesh>();
    std::string expectedOut;
    {
        ConsoleCapture console;
        console::out("\nMesh " + square);
        ASSERT_EQ(readObjWithSeams(square, cut), 10);
        expectedOut = console.outText();
    }
    ASSERT_EQ(cut->vertexCount(), 6);
    const distortion::Measures measures = distortion::measureDistortion(*cut);
    std::ostringstream expectedCsv;
    distortion::writeDistortionCsv(expectedCsv, *cut, measures);
    EXPECT_TRUE(r.out.starts_with(expectedOut)) << r.out;
    EXPECT_NE(r.out.find("Split 2 vertices along 1 seam edges.\n"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(csv / "seams.csv"), expectedCsv.str());
    EXPECT_NE(slurp(table).find("\r\n" + square + ",2,6,6,"), std::string::npos) << slurp(table);

    // The same file twice, plainly and with seams, each as the window opens it.
    const Result plain = run({"measure", square, "--seams=" + square});
    const std::size_t split = plain.out.find("Split 2 vertices");
    EXPECT_NE(split, std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.rfind("\nMesh " + square + "\n", split), plain.out.rfind("\nMesh " + square + "\n"))
        << "only the second open splits: " << plain.out;

    // convert keeps the seams in the OBJ it writes: a "v" per vertex of the
    // file, a "vt" per vertex of the cut mesh.
    const std::string out = (dir / "out.obj").string();
    const Result converted = run({"convert", "--seams", square, out});
    EXPECT_EQ(converted.status, batch::kExitSuccess) << converted.err;
    const std::string written = slurp(out);
    std::size_t vs = 0, vts = 0;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);) {
        vs += line.starts_with("v ");
        vts += line.starts_with("vt ");
    }
    EXPECT_EQ(vs, 4u) << written;
    EXPECT_EQ(vts, 6u) << written;

    // "--seams" needs its file, and names IN of convert, never OUT.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"report", "--seams"},
                                                 std::vector<std::string>{"convert", square, "--seams", out}}) {
        const Result bad = run(args);
        EXPECT_EQ(bad.status, batch::kExitUsage) << args.back();
        EXPECT_EQ(bad.out, "");
        EXPECT_NE(bad.err.find("--seams"), std::string::npos) << bad.err;
    }
}
