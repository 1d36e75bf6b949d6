// The .vt round trip through the window: what Save Parameterization writes
// (u v w per vertex) opens back through File > Open onto the mesh as the same
// coordinates, with a console line naming the layout.

#include <algorithm>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "common/TestMeshes.h"
#include "distortion/ErrorPlotsUI.h"
#include "mesh/Mesh.h"

using guitest::ConsoleCapture;
using guitest::findItem;
using guitest::statusText;
using guitest::WindowTest;

namespace {

const std::string kUvwLine = "Texture coordinates read as u v w per vertex.";

std::vector<Vector3> texCoords(const Mesh& m) {
    std::vector<Vector3> r;
    for (const Vertex* v : m.vertices) r.push_back(v->texCoord);
    return r;
}

std::vector<std::string> texts(const ConsoleCapture& capture) {
    std::vector<std::string> t;
    for (const testutil::Line& l : capture.lines) t.push_back(l.text);
    return t;
}

class TexCoordFileTest : public WindowTest {
protected:
    // File > Save Parameterization... answered with `name`.
    void saveParameterization(const QString& name) {
        script.fileNames.push_back(name);
        findItem(ui->fileMenu, "Save &Parameterization...")->trigger();
    }

    // "&Compute distorion" through the menu: the line with the average
    // quasi-conformal distortion.
    std::string averageQuasiConformal() {
        ConsoleCapture capture;
        findItem(ui->errorPlots->errorMenu, "&Compute distorion")->trigger();
        for (const std::string& line : texts(capture)) {
            if (line.rfind("Average quasi conformal: ", 0) == 0) return line;
        }
        ADD_FAILURE() << "no average in the distortion report";
        return {};
    }
};

}  // namespace

TEST_F(TexCoordFileTest, SavedParameterizationOpensBackUnchangedOntoTheSameMesh) {
    open(QString::fromStdString(testmeshes::fixturePath("spot_triangulated.obj")));
    ASSERT_TRUE(script.boxes.empty());
    Mesh* mesh = ui->mesh.get();
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->hasUV);
    const std::vector<Vector3> before = texCoords(*mesh);
    const std::string average = averageQuasiConformal();
    EXPECT_EQ(average, "Average quasi conformal: 16.5271");

    const QString vt = dir.filePath("spot.vt");
    saveParameterization(vt);
    ASSERT_TRUE(script.boxes.empty());
    ASSERT_TRUE(QFile::exists(vt));

    ConsoleCapture capture;
    open(vt);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(ui->mesh.get(), mesh);  // added to the open document, not replacing it
    const std::vector<std::string> lines = texts(capture);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kUvwLine), 1);
    // The texture coordinates of the fixture have six digits: twelve keep
    // them exactly.
    EXPECT_EQ(texCoords(*mesh), before);
    EXPECT_EQ(averageQuasiConformal(), average);
    EXPECT_EQ(statusText(window), "Ready");
}

TEST_F(TexCoordFileTest, SavedParameterizationRestoresTheCoordinatesOfTheBareMesh) {
    // The unit square with a texture, then the same square without one.
    open(writeFile("square.obj",
                   "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                   "vt 0.1 0.2\nvt 0.9 0.25\nvt 1 1\nvt 0.125 0.875\n"
                   "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n"));
    ASSERT_NE(ui->mesh, nullptr);
    ui->mesh->vertices[2]->texCoord.z = 0.5;  // w goes into the file too
    const std::vector<Vector3> saved = texCoords(*ui->mesh);
    const QString vt = dir.filePath("square.vt");
    saveParameterization(vt);
    ASSERT_TRUE(script.boxes.empty());

    open(writeFile("bare.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n"));
    Mesh* bare = ui->mesh.get();
    ASSERT_NE(bare, nullptr);
    ASSERT_FALSE(bare->hasUV);
    ConsoleCapture capture;
    open(vt);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(ui->mesh.get(), bare);
    EXPECT_TRUE(bare->hasUV);
    EXPECT_EQ(texCoords(*bare), saved);
    const std::vector<std::string> lines = texts(capture);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kUvwLine), 1);

    // A list in the tag layout opens as it always did, without that line.
    ConsoleCapture quiet;
    open(writeFile("tagged.vt", "0 0.5 0.5\n1 0.25 0.75\n2 1 0\n3 0 1\n"));
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(texCoords(*bare), std::vector<Vector3>({{0.5, 0.5, 0}, {0.25, 0.75, 0}, {1, 0, 0.5}, {0, 1, 0}}));
    const std::vector<std::string> quietLines = texts(quiet);
    EXPECT_EQ(std::count(quietLines.begin(), quietLines.end(), kUvwLine), 0);
    EXPECT_EQ(statusText(window), "Ready");
}
