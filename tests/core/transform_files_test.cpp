// The camera and texture transform files: exact text, tolerant reading,
// partial reads, and files that cannot be written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "io/TransformFiles.h"

namespace {

// A fresh stream for each call keeps the format state of one write from reaching the next, so the
// result is exactly what the writer puts out.
std::string cameraText(const CameraTransform& t) {
    std::ostringstream out;
    writeCameraTransform(out, t);
    return out.str();
}

std::string textureText(const TextureTransform& t) {
    std::ostringstream out;
    writeTextureTransform(out, t);
    return out.str();
}

// The stream buffer iterators skip no white space, so double blanks and a stray line end would
// show in the comparison. A file that cannot be opened gives an empty string.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test an empty folder named by the process id, so test processes running at once do
// not share files. `dir` is set when the fixture is built, before SetUp creates it, and TearDown
// removes it with whatever the test saved.
class TransformFileTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }

    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vedu-transform-" + std::to_string(::getpid()));
};

}  // namespace

TEST(TransformText, CameraIsSevenNumbersWithTheirBlanksAndNoLineEnd) {
    struct Row {
        CameraTransform t;
        const char* text;
    };
    // Two blanks separate the numbers of a vector and one blank separates the fields. Numbers
    // carry six significant digits: 1/3 becomes 0.333333 and 1234567 becomes 1.23457e+06, so a
    // written value need not read back exactly.
    const Row rows[] = {
        {{}, "0  0  0 1 0  0  0"},
        {{{1.5, -2, -312.25}, 0.707107, {0, 0.707107, 0}}, "1.5  -2  -312.25 0.707107 0  0.707107  0"},
        {{{1.0 / 3.0, 1234567, 1e-7}, -1, {0.1, 0.2, 0.3}}, "0.333333  1.23457e+06  1e-07 -1 0.1  0.2  0.3"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(cameraText(r.t), r.text);
    }
}

TEST(TransformText, TextureIsEightNumbersWithTheirBlanksAndNoLineEnd) {
    struct Row {
        TextureTransform t;
        const char* text;
    };
    // The order is scale, rotationW, rotationV, translation. An untouched transform has scale 0.25
    // and rotationW 1.
    const Row rows[] = {
        {{}, "0.25 1 0  0  0 0  0  0"},
        {{2, 0.5, {0, 0, 0.866025}, {-0.125, 3, 0}}, "2 0.5 0  0  0.866025 -0.125  3  0"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(textureText(r.t), r.text);
    }
}

TEST(TransformText, ReadsWhatWasWrittenAndAnyWhiteSpace) {
    // Each value is a binary fraction of at most six digits, so it survives the text and can be
    // compared with EXPECT_EQ.
    const CameraTransform c{{1.5, -2, -312.25}, 0.5, {0.5, -0.5, 0.5}};
    for (const std::string& text : {cameraText(c), std::string("\n 1.5\t-2\r\n-312.25\n\n0.5 0.5\t\t-0.5 0.5\n")}) {
        // A new object for each text, so values from the first pass cannot hide a field the second
        // did not read.
        CameraTransform back;
        std::istringstream in(text);
        EXPECT_EQ(readCameraTransform(in, back), kCameraTransformNumbers) << text;
        EXPECT_EQ(back.translation, c.translation);
        EXPECT_EQ(back.rotationW, c.rotationW);
        EXPECT_EQ(back.rotationV, c.rotationV);
    }

    const TextureTransform t{0.75, 0.5, {0, 0, -0.5}, {0.25, -1, 0}};
    TextureTransform back;
    std::istringstream in(textureText(t));
    EXPECT_EQ(readTextureTransform(in, back), kTextureTransformNumbers);
    EXPECT_EQ(back.scale, t.scale);
    EXPECT_EQ(back.rotationW, t.rotationW);
    EXPECT_EQ(back.rotationV, t.rotationV);
    EXPECT_EQ(back.translation, t.translation);
}

// Reading stops at the first number it cannot take; that field and the rest
// keep what they had.
TEST(TransformText, MalformedTextKeepsTheFieldsItDoesNotReach) {
    struct Row {
        const char* text;
        int count;
        TextureTransform expected;
    };
    // The eight values all differ, so a field that was kept, cleared or filled from the wrong
    // place can be told apart.
    const TextureTransform before{9, 8, {7, 6, 5}, {4, 3, 2}};
    // "0.5 1 0" fills scale, rotationW and the first part of rotationV, which goes from {7, 6, 5}
    // to {0, 6, 5}. 1e999 is too large for a double and counts as unreadable: its field keeps 5
    // instead of taking the largest double. Numbers after the eighth are ignored, and a comma ends
    // the reading because only white space separates.
    const Row rows[] = {
        {"", 0, before},
        {"garbage", 0, before},
        {"0.5 1 0", 3, {0.5, 1, {0, 6, 5}, {4, 3, 2}}},
        {"0.5 1 x 0 0 0 0 0", 2, {0.5, 1, {7, 6, 5}, {4, 3, 2}}},
        {"0.5 1 0 0 1e999 0 0 0", 4, {0.5, 1, {0, 0, 5}, {4, 3, 2}}},
        {"0.5 1 0 0 0 1 2 3 4 5", 8, {0.5, 1, {0, 0, 0}, {1, 2, 3}}},
        {"0.5,1,0,0,0,0,0,0", 1, {0.5, 8, {7, 6, 5}, {4, 3, 2}}},
    };
    for (const Row& r : rows) {
        TextureTransform t = before;
        std::istringstream in(r.text);
        EXPECT_EQ(readTextureTransform(in, t), r.count) << r.text;
        EXPECT_EQ(t.scale, r.expected.scale) << r.text;
        EXPECT_EQ(t.rotationW, r.expected.rotationW) << r.text;
        EXPECT_EQ(t.rotationV, r.expected.rotationV) << r.text;
        EXPECT_EQ(t.translation, r.expected.translation) << r.text;
    }

    CameraTransform c{{1, 2, 3}, 4, {5, 6, 7}};
    std::istringstream in("-1 -2 -3 nope");
    EXPECT_EQ(readCameraTransform(in, c), 3);
    EXPECT_EQ(c.translation, Vector3(-1, -2, -3));
    EXPECT_EQ(c.rotationW, 4);
    EXPECT_EQ(c.rotationV, Vector3(5, 6, 7));
}

TEST_F(TransformFileTest, SavedFilesHoldExactlyTheTextAndLoadBack) {
    const CameraTransform c{{0.5, 0.25, -40}, 0.5, {0.5, 0.5, 0.5}};
    ASSERT_TRUE(saveTransformFile(path("camera.txt"), c));
    EXPECT_EQ(fileText(path("camera.txt")), "0.5  0.25  -40 0.5 0.5  0.5  0.5");
    CameraTransform cb;
    EXPECT_EQ(loadTransformFile(path("camera.txt"), cb), kCameraTransformNumbers);
    EXPECT_EQ(cameraText(cb), cameraText(c));

    // Saving again replaces the file, it does not append.
    ASSERT_TRUE(saveTransformFile(path("camera.txt"), CameraTransform{}));
    // This text is shorter than the one before it, so writing over the old file without truncating
    // it would leave a tail.
    EXPECT_EQ(fileText(path("camera.txt")), "0  0  0 1 0  0  0");

    ASSERT_TRUE(saveTransformFile(path("texture.txt"), TextureTransform{}));
    EXPECT_EQ(fileText(path("texture.txt")), "0.25 1 0  0  0 0  0  0");
    // Starts away from the defaults, since a default object would match the expected text even if
    // nothing were loaded.
    TextureTransform tb{1, 2, {3, 4, 5}, {6, 7, 8}};
    EXPECT_EQ(loadTransformFile(path("texture.txt"), tb), kTextureTransformNumbers);
    EXPECT_EQ(textureText(tb), "0.25 1 0  0  0 0  0  0");
}

TEST_F(TransformFileTest, FileThatCannotBeCreatedOrFilledIsAFailure) {
    // The first name lacks its parent folder and the second is a folder, so neither can be opened
    // for writing. /dev/full, a Linux device, opens but refuses the data, which a buffered stream
    // may notice only when it flushes; success must therefore not be reported before that.
    const std::string names[] = {path("no/such/folder/t.txt"), dir.string(), "/dev/full"};
    for (const std::string& name : names) {
        EXPECT_FALSE(saveTransformFile(name, CameraTransform{})) << name;
        EXPECT_FALSE(saveTransformFile(name, TextureTransform{})) << name;
    }
}

TEST_F(TransformFileTest, MissingFileLoadsNothing) {
    CameraTransform c{{1, 2, 3}, 4, {5, 6, 7}};
    EXPECT_EQ(loadTransformFile(path("missing.txt"), c), 0);
    EXPECT_EQ(cameraText(c), "1  2  3 4 5  6  7");
}
