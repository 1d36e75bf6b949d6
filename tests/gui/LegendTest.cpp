// The distortion plots' colour legend in the real window: its pixels on
// screen where the layout puts them, the View item that switches it off,
// and the legend in the PNG snapshot and in the EPS of a shaded view.

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "GuiTestSupport.h"
#include "distortion/ErrorPlotsUI.h"
#include "distortion/Legend.h"

using guitest::ConsoleCapture;
using guitest::findItem;
using guitest::WindowTest;

namespace {

// A tall narrow strip in the middle of the view, far from its corners:
//
//   3 --- 2     face 0 (0,1,2): texture = surface, quasi-conformal 1;
//   |   / |     face 1 (0,2,3): texture corner 3 raised to (0, 2.6),
//   | /   |     quasi-conformal 8.88: bin 13 of 32 at the default cut-off.
//   0 --- 1
constexpr const char* kStripObj =
    "v 0 0 0\nv 0.2 0 0\nv 0.2 2 0\nv 0 2 0\nvt 0 0\nvt 0.2 0\nvt 0.2 2\nvt 0 2.6\n"
    "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

constexpr distortion::LegendColour kPanel{250, 250, 250};

QPoint centre(const distortion::LegendRect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

distortion::LegendColour colourAt(const QImage& image, QPoint p) {
    const QRgb c = image.pixel(p);
    return {static_cast<unsigned char>(qRed(c)), static_cast<unsigned char>(qGreen(c)),
            static_cast<unsigned char>(qBlue(c))};
}

::testing::AssertionResult near(distortion::LegendColour got, distortion::LegendColour want, int tolerance) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b)
                                         << "), want (" << int(want.r) << ", " << int(want.g) << ", "
                                         << int(want.b) << ")";
}

// Pixels of `image` inside `r` that are not the white background.
int drawnPixels(const QImage& image, const distortion::LegendRect& r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) n += (image.pixel(x, y) & 0xffffff) != 0xffffff ? 1 : 0;
    }
    return n;
}

class LegendTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        view = window->glViewer;
        open(writeFile("strip.obj", kStripObj));
        ASSERT_NE(ui->mesh, nullptr);
        ConsoleCapture quiet;
        findItem(ui->errorPlots->errorMenu, "&Compute distorion")->trigger();
        ASSERT_TRUE(ui->errorPlots->hasMeasures());
        // The status bar takes its room below the view with the first
        // message; the view's size is settled from then on.
        QStatusBar* bar = window->statusBar();
        ASSERT_TRUE(guitest::waitFor([bar] { return bar->isVisible(); }));
        const QSize size = view->size();
        ASSERT_TRUE(guitest::waitFor([&] { return view->camera.viewHeight == size.height(); }));
    }

    void plot(const char* item) { findItem(ui->errorPlots->errorMenu, item)->trigger(); }

    QImage frame() { return view->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

    // The layout for a picture of `image`'s size at `scale`, from what the
    // document controller hands the view.
    distortion::LegendLayout layoutFor(const QImage& image, double scale) {
        const auto content = ui->legend();
        EXPECT_TRUE(content.has_value());
        if (!content) return {};
        const auto layout = distortion::legendLayout(image.width(), image.height(), scale, *content);
        EXPECT_TRUE(layout.has_value());
        return layout.value_or(distortion::LegendLayout{});
    }

    // The ramp's cells and the histogram's bars at their centres, the empty
    // bins' room in the panel's colour.
    void expectLegendPixels(const QImage& image, const distortion::LegendLayout& l, int tolerance) {
        ASSERT_EQ(l.rampCells.size(), static_cast<std::size_t>(distortion::kLegendBins));
        EXPECT_TRUE(near(colourAt(image, centre(l.rampCells.front())), {76, 76, 255}, tolerance)) << "blue end";
        EXPECT_TRUE(near(colourAt(image, centre(l.rampCells.back())), {255, 76, 76}, tolerance)) << "red end";
        for (std::size_t k = 0; k < l.rampCells.size(); ++k) {
            EXPECT_TRUE(near(colourAt(image, centre(l.rampCells[k])), l.rampCells[k].colour, tolerance)) << "cell " << k;
        }
        ASSERT_EQ(l.bars.size(), 2u);  // the strip's two faces, in two bins
        if (l.labels.front().text == "Quasi-conformal") {
            EXPECT_EQ(l.bars[0].x, l.rampCells[0].x);
            EXPECT_EQ(l.bars[1].x, l.rampCells[13].x);
            EXPECT_EQ(l.bars[0].height, l.bars[1].height);  // the same area
        }
        for (const distortion::LegendRect& bar : l.bars) {
            EXPECT_TRUE(near(colourAt(image, centre(bar)), bar.colour, tolerance)) << "bar at " << bar.x;
        }
        const distortion::LegendRect& tallest =
            *std::max_element(l.bars.begin(), l.bars.end(), [](auto& a, auto& b) { return a.height < b.height; });
        for (const distortion::LegendRect& cell : l.rampCells) {
            const bool hasBar =
                std::any_of(l.bars.begin(), l.bars.end(), [&](const auto& bar) { return bar.x == cell.x; });
            if (hasBar) continue;
            const QPoint room(cell.x + cell.width / 2, tallest.y + tallest.height / 2);
            EXPECT_TRUE(near(colourAt(image, room), kPanel, tolerance)) << "no bar over cell at " << cell.x;
        }
        // Text: the plot's name is written in the title line.
        const distortion::LegendLabel& title = l.labels.front();
        const distortion::LegendRect titleBox{title.x, title.baseline - title.size, l.ramp.width, title.size, {}};
        int dark = 0;
        for (int y = titleBox.y; y < titleBox.y + titleBox.height; ++y) {
            for (int x = titleBox.x; x < titleBox.x + titleBox.width; ++x) dark += qGray(image.pixel(x, y)) < 128;
        }
        EXPECT_GT(dark, 10) << "title text";
    }

    QString saveAs(const QString& name) {
        const QString path = dir.filePath(name);
        script.fileNames.push_back(path);
        ConsoleCapture quiet;
        findItem(ui->fileMenu, "&Save Mesh")->trigger();
        EXPECT_TRUE(script.boxes.empty()) << name.toStdString();
        return path;
    }

    GLViewer* view = nullptr;
};

}  // namespace

TEST_F(LegendTest, ScreenShowsTheLegendOfThePlotOnlyWhileItIsOn) {
    QAction* item = findItem(ui->viewMenu, "Show &legend");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item, ui->legendItem);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(item, ui->viewMenu->actions().back());

    const QImage before = frame();
    EXPECT_FALSE(ui->legend().has_value()) << "no plot, no legend";

    plot("&Quasi Conformal");
    const QImage shown = frame();
    const distortion::LegendLayout l = layoutFor(shown, view->devicePixelRatioF());
    EXPECT_EQ(drawnPixels(before, l.frame), 0) << "nothing in the corner without a plot";
    expectLegendPixels(shown, l, 0);
    EXPECT_EQ(l.labels[2].text, "20.0855");

    // Off through the View item: a repaint, and the corner is empty again.
    const long long frames = view->framesPainted();
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(ui->legend().has_value());
    EXPECT_TRUE(guitest::waitFor([&] { return view->framesPainted() > frames; })) << "toggling repaints";
    EXPECT_EQ(drawnPixels(frame(), l.frame), 0);

    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(frame(), shown);

    // Another plot shows its own legend; the plot off takes it away.
    plot("&Area");
    const QImage area = frame();
    const distortion::LegendLayout a = layoutFor(area, view->devicePixelRatioF());
    EXPECT_EQ(a.labels[0].text, "Area ratio");
    EXPECT_TRUE(near(colourAt(area, centre(a.rampCells.front())), {76, 76, 255}, 0));
    plot("&Area");
    EXPECT_EQ(drawnPixels(frame(), l.frame), 0);
}

TEST_F(LegendTest, SmallWindowShrinksTheLegendThenHidesIt) {
    plot("&Stretch");
    window->resize(window->size() - view->size() + QSize(300, 250));
    ASSERT_TRUE(guitest::waitFor([&] { return view->camera.viewWidth == 300 && view->camera.viewHeight == 250; }));
    const QImage small = frame();
    const distortion::LegendLayout l = layoutFor(small, view->devicePixelRatioF());
    EXPECT_LT(l.frame.width, distortion::kLegendWidth * view->devicePixelRatioF());
    EXPECT_LE(4 * l.frame.width * l.frame.height, small.width() * small.height());
    EXPECT_TRUE(near(colourAt(small, centre(l.rampCells.back())), {255, 76, 76}, 0));

    window->resize(window->size() - view->size() + QSize(220, 250));
    ASSERT_TRUE(guitest::waitFor([&] { return view->camera.viewWidth == 220; }));
    const QImage tiny = frame();
    EXPECT_FALSE(distortion::legendLayout(tiny.width(), tiny.height(), view->devicePixelRatioF(), *ui->legend()));
    // Only the strip: nothing left of the panel's colour.
    int panel = 0;
    for (int y = 0; y < tiny.height(); ++y)
        for (int x = 0; x < tiny.width(); ++x) panel += (tiny.pixel(x, y) & 0xffffff) == 0xfafafa ? 1 : 0;
    EXPECT_EQ(panel, 0);
}

TEST_F(LegendTest, SnapshotHoldsTheLegendAtThePicturesSize) {
    plot("&Quasi Conformal");
    view->imageSize.width = 10.0;
    view->imageSize.resolution = 100;  // 1000 pixels wide, larger than the view
    const QImage png(saveAs("plot.png"));
    ASSERT_FALSE(png.isNull());
    ASSERT_EQ(png.width(), 1000);
    const QImage picture = png.convertToFormat(QImage::Format_RGB32);
    const double scale = 1000.0 / view->camera.viewWidth;
    const distortion::LegendLayout l = layoutFor(picture, scale);
    EXPECT_GT(l.frame.width, distortion::kLegendWidth);  // in the picture's proportion, not the screen's pixels
    expectLegendPixels(picture, l, 0);

    findItem(ui->viewMenu, "Show &legend")->trigger();
    const QImage off(saveAs("off.png"));
    EXPECT_EQ(drawnPixels(off.convertToFormat(QImage::Format_RGB32), l.frame), 0);
}

TEST_F(LegendTest, EpsOfTheShadedViewHoldsTheLegendAsShapesAndText) {
    findItem(ui->viewMenu, "&Flat Shaded")->trigger();
    plot("&Quasi Conformal");
    view->grabFramebuffer();
    const QString eps = saveAs("plot.eps");
    std::ifstream in(eps.toStdString());
    std::stringstream text;
    text << in.rdbuf();
    const std::string ps = text.str();

    const double ratio = view->devicePixelRatioF();
    const int width = static_cast<int>(std::lround(view->camera.viewWidth * ratio));
    const int height = static_cast<int>(std::lround(view->camera.viewHeight * ratio));
    const auto layout = distortion::legendLayout(width, height, ratio, *ui->legend());
    ASSERT_TRUE(layout);
    EXPECT_NE(ps.find("\n% Legend\ngsave\n"), std::string::npos);
    EXPECT_TRUE(ps.ends_with("grestore\n\ngrestore\nshowpage\n"));
    for (const char* label : {"(Quasi-conformal) show", "(1) show", "(20.0855) dup stringwidth", "(beyond cut-off: "}) {
        EXPECT_NE(ps.find(label), std::string::npos) << label;
    }
    for (const distortion::LegendRect& bar : layout->bars) {
        std::ostringstream line;
        line << bar.x << ' ' << height - bar.y - bar.height << ' ' << bar.width << ' ' << bar.height << " rectfill\n";
        EXPECT_NE(ps.find(line.str()), std::string::npos) << line.str();
    }

    // Ghostscript draws it where the view shows it.
    const QString gs = QStandardPaths::findExecutable("gs");
    ASSERT_FALSE(gs.isEmpty()) << "Ghostscript (gs) is needed";
    const QString png = dir.filePath("gs.png");
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(gs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m", "-r72",
                   "-sOutputFile=" + png, eps});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QByteArray output = run.readAll();
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.isEmpty()) << output.toStdString();  // no PostScript errors
    const QImage drawn = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(drawn.size(), QSize(width, height));
    expectLegendPixels(drawn, *layout, 2);

    // Without the legend the EPS has none.
    findItem(ui->viewMenu, "Show &legend")->trigger();
    std::ifstream again(saveAs("off.eps").toStdString());
    std::stringstream offText;
    offText << again.rdbuf();
    EXPECT_EQ(offText.str().find("% Legend"), std::string::npos);
}
