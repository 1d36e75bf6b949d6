/*
 * Checks the exact text that console output leaves on standard output and standard error, and what
 * a sink receives in its place. The stream tests point both descriptors at files for the length of
 * a scope and read the files back; the sink tests install a receiver for a scope and compare what
 * it collected. Ending the scope is part of the check, since that restores the descriptors or
 * hands over an unfinished line. The files are opened for appending, so each test removes them
 * before its first redirect.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "test_util.h"

namespace {

// Reads in binary so that line ends are compared as written. A file that cannot be opened gives an
// empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Points file descriptors 1 and 2 at the given files while it lives.
class Redirect {
public:
    Redirect(const std::string& outPath, const std::string& errPath) {
        // Text still buffered from before must leave now, or it would end up in the redirected
        // file.
        std::fflush(stdout);
        savedOut_ = ::dup(1);
        savedErr_ = ::dup(2);
        FILE* o = std::fopen(outPath.c_str(), "a");
        // With one path for both, a single open file serves both descriptors, so their writes
        // follow one another instead of overwriting.
        FILE* e = outPath == errPath ? o : std::fopen(errPath.c_str(), "a");
        ::dup2(::fileno(o), 1);
        ::dup2(::fileno(e), 2);
        // Descriptors 1 and 2 are duplicates by now and keep the files open. When both paths are
        // equal, e is o and must not be closed twice.
        std::fclose(o);
        if (e != o) std::fclose(e);
    }
    // Flushes while the descriptors still point at the files, then puts the saved ones back and
    // closes the duplicates.
    ~Redirect() {
        std::cout.flush();
        std::fflush(stdout);
        ::dup2(savedOut_, 1);
        ::dup2(savedErr_, 2);
        ::close(savedOut_);
        ::close(savedErr_);
    }

private:
    int savedOut_, savedErr_;
};

// Built to draw messages on both streams: the normal is ignored, the fourth vertex is in no face,
// and the texture corners (0,0), (0,1), (1,0) run clockwise, so the triangle counts as flipped.
constexpr const char* kObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 9 9 9\nvn 0 0 1\nvt 0 0\nvt 0 1\nvt 1 0\nf 1/1 2/2 3/3\n";

}  // namespace

TEST(Console, LinesReachTheirStreamsFlushedAndInOrder) {
    const std::string dir = ::testing::TempDir();
    const std::string outPath = dir + "vedu-out.txt", errPath = dir + "vedu-err.txt", both = dir + "vedu-both.txt";
    for (const auto& p : {outPath, errPath, both}) std::remove(p.c_str());
    {
        Redirect r(outPath, errPath);
        Mesh m;
        readObjText(kObj, m);
    }
    {
        // Separate files cannot show how the two streams interleave. With one file, a line left in
        // a buffer would turn up after later lines of the other stream.
        Redirect r(both, both);
        Mesh m;
        readObjText(kObj, m);
    }
    EXPECT_EQ(slurp(outPath),
              "warning, line:  0 0 1 ignored.\nFlipped triangle 0\n*--------------------*\n* Faces:    1\n"
              "* Edges:    3\n* Vertices: 4\n*--------------------*\n\n");
    EXPECT_EQ(slurp(errPath),
              "Face(s) 0 are ears. This could cause a problem when mapping to unit disk.\n"
              "This mesh has 1 boundary loop(s).\nVertex 3 is not connected.\nHas UV\n");
    EXPECT_EQ(slurp(both),
              "warning, line:  0 0 1 ignored.\n"
              "Face(s) 0 are ears. This could cause a problem when mapping to unit disk.\n"
              "This mesh has 1 boundary loop(s).\nVertex 3 is not connected.\nHas UV\nFlipped triangle 0\n"
              "*--------------------*\n* Faces:    1\n* Edges:    3\n* Vertices: 4\n*--------------------*\n\n");
}

TEST(Console, PrintableEscapesControlCharactersOnly) {
    // The text is a std::string because one case holds a zero byte; its length of 8 is given
    // explicitly, since a plain literal would end after "nul".
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text, tabs\tand UTF-8 \xc3\xa9", "plain text, tabs\tand UTF-8 \xc3\xa9"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"two\nlines\r", "two\\x0alines\\x0d"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(console::printable(c.text), c.shown) << c.shown;
}

TEST(Console, TextWithoutALineEndIsFlushedAndTheNextOutputContinuesItsLine) {
    const std::string dir = ::testing::TempDir();
    const std::string both = dir + "vedu-open-line.txt";
    std::remove(both.c_str());
    std::string seenBeforeTheLineEnd;
    {
        Redirect r(both, both);
        console::outText("Select: 5");
        console::outText("Select: 6");
        // Read while the redirect is alive, because its destructor flushes and would hide a
        // missing flush.
        seenBeforeTheLineEnd = slurp(both);  // already in the file: flushed at once
        console::out("Select: 10");
        console::err("on its own line");
    }
    EXPECT_EQ(seenBeforeTheLineEnd, "Select: 5Select: 6");
    EXPECT_EQ(slurp(both), "Select: 5Select: 6Select: 10\non its own line\n");
}

TEST(Console, ASinkOfWholeLinesGetsOpenTextJoinedToTheNextLineOfItsStream) {
    std::vector<std::pair<console::Stream, std::string>> got;
    {
        // The view is copied into a string for each entry, so the collected text does not depend
        // on the sink's argument after the call.
        console::ScopedSink lines([&](console::Stream s, std::string_view l) { got.emplace_back(s, l); });
        console::outText("Select: 5");
        console::outText("Select: 6");
        console::err("other stream");  // does not close the open line of standard output
        console::out("Select: 10");
        console::out("next");
        console::outText("still open");  // handed over when the sink is replaced
    }
    using S = console::Stream;
    // The error line comes first although two pieces of output preceded it: those are held until
    // "Select: 10" ends their line. The last entry exists only because the list is compared after
    // the scope has closed.
    EXPECT_EQ(got, (std::vector<std::pair<S, std::string>>{{S::Err, "other stream"},
                                                           {S::Out, "Select: 5Select: 6Select: 10"},
                                                           {S::Out, "next"},
                                                           {S::Out, "still open"}}));
}

TEST(Console, ATextSinkSeesEveryPieceAndWhetherItEndsALine) {
    testutil::ConsoleCapture capture;
    console::outText("Select: 1Select: 2");
    console::out("Select: 3");
    EXPECT_EQ(capture.lines, testutil::Lines({testutil::outPart("Select: 1Select: 2"), testutil::out("Select: 3")}));
    // Joining the pieces adds a line end only after the whole line, not after the open part.
    EXPECT_EQ(capture.outText(), "Select: 1Select: 2Select: 3\n");
}
