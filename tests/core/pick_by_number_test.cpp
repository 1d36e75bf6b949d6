// Picking a vertex named by its number, the typed number itself, and the
// status readouts of a picked vertex and edge.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "select/Picking.h"
#include "test_util.h"

using namespace testutil;

namespace {

//   2 ----- 3        Two triangles; vertex 4 belongs to no face.
//   | \     |
//   |   \   |        4 (isolated)
//   0 ----- 1
constexpr const char* kSquare =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 5 5 5\n"
    "vt 0 0\nvt 0.5 0\nvt 0 0.5\nvt 0.5 0.5\n"
    "f 1/1 2/2 3/3\nf 2/2 4/4 3/3\n";

}  // namespace

TEST(VertexNumber, TakesDigitsBelowTheVertexCount) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> index;
    };
    const std::vector<Case> cases = {
        {"0", 0},          {"7", 7},          {" 3\t", 3},         {"007", 7},      {"8", std::nullopt},
        {"-1", std::nullopt}, {"+2", std::nullopt}, {"2.0", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt},
        {"1e2", std::nullopt}, {"2 3", std::nullopt}, {"99999999999", std::nullopt}, {"x", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseVertexNumber(c.text, 8), c.index) << '"' << c.text << '"';
    }
    EXPECT_EQ(parseVertexNumber("0", 0), std::nullopt);
}

TEST(VertexNumber, PicksAsAClickOnThatVertexAlone) {
    // The same sequence by clicks and by numbers: the same lines, marks and ends.
    struct Step {
        int vertex;
        bool deselect;
    };
    const std::vector<Step> steps = {{0, false}, {3, false}, {3, false}, {1, false}, {0, true}, {2, false}};
    Mesh clicked;
    Mesh named;
    ASSERT_EQ(load(kSquare, clicked).result, kReadSuccess);
    ASSERT_EQ(load(kSquare, named).result, kReadSuccess);
    PathEnds clickEnds;
    PathEnds nameEnds;
    ConsoleCapture byClick;
    for (const Step& s : steps) {
        PickOptions options;
        options.deselect = s.deselect;
        pickVertex(clicked, clicked.vertices[static_cast<std::size_t>(s.vertex)]->position, options, clickEnds);
    }
    const Lines clickLines = byClick.lines;
    ConsoleCapture byNumber;
    for (const Step& s : steps) {
        EXPECT_EQ(pickVertexNumber(named, s.vertex, s.deselect, nameEnds), NumberPick::Picked);
    }
    EXPECT_EQ(byNumber.lines, clickLines);
    ASSERT_EQ(clickLines.size(), 2 * steps.size());
    for (std::size_t i = 0; i < clicked.vertices.size(); ++i) {
        EXPECT_EQ(named.vertices[i]->selected, clicked.vertices[i]->selected) << i;
    }
    ASSERT_NE(clickEnds.start, nullptr);
    ASSERT_NE(nameEnds.end, nullptr);
    EXPECT_EQ(nameEnds.start->index, clickEnds.start->index);
    EXPECT_EQ(nameEnds.end->index, clickEnds.end->index);
    EXPECT_EQ(nameEnds.start->index, 1);
    EXPECT_EQ(nameEnds.end->index, 2);

    // No such vertex, or one no click can reach: nothing changes.
    const std::uint64_t revision = named.marksRevision;
    ConsoleCapture none;
    EXPECT_EQ(pickVertexNumber(named, 5, false, nameEnds), NumberPick::NoSuchVertex);
    EXPECT_EQ(pickVertexNumber(named, -1, false, nameEnds), NumberPick::NoSuchVertex);
    EXPECT_EQ(pickVertexNumber(named, 4, false, nameEnds), NumberPick::InNoFace);
    EXPECT_TRUE(none.lines.empty());
    EXPECT_FALSE(named.vertices[4]->selected);
    EXPECT_EQ(named.marksRevision, revision);
}

TEST(PickReadout, NamesTheVertexAndTheEdge) {
    Mesh m;
    ASSERT_EQ(load(kSquare, m).result, kReadSuccess);
    EXPECT_EQ(vertexReadout(*m.vertices[1]), "Vertex 1: position (1, 0, 0), texture (0.5, 0), valence 3");
    m.vertices[0]->isCone = true;
    m.vertices[0]->coneValue = 0.5;
    EXPECT_EQ(vertexReadout(*m.vertices[0]), "Vertex 0: position (0, 0, 0), texture (0, 0), valence 2, cone 0.5 pi");

    // Smaller end first, from either half.
    HalfEdge* h = m.findHalfEdge(2, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(edgeReadout(*h), "Edge 1 - 2: length 1.41421");
    EXPECT_EQ(edgeReadout(*h->twin), "Edge 1 - 2: length 1.41421");
    // Lengths a file gave (as a CON file does, whose vertices all lie at the
    // origin) are what the readout shows, both when the halves differ.
    h->length = 2.5;
    h->twin->length = 2.5;
    EXPECT_EQ(edgeReadout(*h), "Edge 1 - 2: length 2.5");
    h->length = 3.0;  // 2 -> 1
    EXPECT_EQ(edgeReadout(*h), "Edge 1 - 2: length 2.5 (3 from 2)");
}
