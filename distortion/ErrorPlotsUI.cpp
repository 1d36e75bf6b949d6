/*
 * Keeps one distortion measurement and turns it into a colour plot that the menu switches on and
 * off. A measurement enters through computeDistortions or adoptMeasures; showMeasures then enables
 * the plot items, and a chosen item sets plotMode through togglePlot. Painting pulls the result:
 * plotFrame, drawErrors and legendContent ask faceCoordinates for the current values, which are
 * rebuilt only when the mode, the cut-off or the measurement has changed. Changing the cut-off
 * therefore just stores a new logarithm and repaints.
 */
#include "distortion/ErrorPlotsUI.h"

#include <QAction>
#include <QDoubleValidator>
#include <QFile>
#include <QKeySequence>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "ui/Dialogs.h"
#include "app/MainWindow.h"
#include "ui/MenuItems.h"
#include "app/MeshUI.h"
#include "distortion/ErrorPlotsCutoff.h"
#include "distortion/DistortionCsv.h"
#include "distortion/PlotColours.h"
#include "io/NumberText.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "viewer/GLViewer.h"
#include "viewer/MeshDrawing.h"

namespace {

// Names the contents of a face-coordinate array for the drawing's cache;
// unique over the whole process, 0 meaning none.
std::uint64_t nextCoordinateKey() {
    static std::uint64_t last = 0;
    // Incremented before it is returned, so the first key is 1 and 0 stays free for "none".
    return ++last;
}

}  // namespace

// Needs the main window to exist already, since the menu hangs on its menu bar. The start values
// are set by hand and not through reset(), which uses the entries of items_ that are only filled
// further down.
ErrorPlotsUI::ErrorPlotsUI() : QObject(nullptr) {
    clearStatistics();
    plotMode = 0;
    logCutOff = 3.0;
    mainWindow = MainWindow::instance();
    errorMenu = new QMenu(QStringLiteral("&Error plots"), mainWindow);
    addMenuItem(errorMenu, "&Compute distorion", this, &ErrorPlotsUI::computeDistortions);
    errorMenu->addSeparator();
    items_[1] = addMenuItem(errorMenu, "&Quasi Conformal", this, &ErrorPlotsUI::visualizeQconf);
    items_[2] = addMenuItem(errorMenu, "&Area", this, &ErrorPlotsUI::visualizeArea);
    items_[3] = addMenuItem(errorMenu, "&Stretch", this, &ErrorPlotsUI::visualizeStretch);
    errorMenu->addSeparator();
    addMenuItem(errorMenu, "&Change cut off", this, &ErrorPlotsUI::changeCutOff, QKeySequence(Qt::CTRL | Qt::Key_U));
    errorMenu->addSeparator();
    addMenuItem(errorMenu, "&Export distortion...", this, &ErrorPlotsUI::exportDistortion);
    for (int id : {1, 2, 3}) {
        items_[id]->setCheckable(true);
    }
    mainWindow->menuBar()->addMenu(errorMenu);
    // Without measures there is nothing to plot; showMeasures() enables the items.
    for (int id : {1, 2, 3}) {
        items_[id]->setEnabled(false);
    }
}

ErrorPlotsUI::~ErrorPlotsUI() {
    // reset() still uses the menu's actions, so it has to run before the menu is deleted. The main
    // window must outlive this object: as the menu's parent widget it would otherwise delete
    // errorMenu first.
    reset();
    delete errorMenu;
}

QAction* ErrorPlotsUI::item(int id) const {
    // Looks up with find() because operator[] would insert a null entry for an unknown id.
    const auto it = items_.find(id);
    return it != items_.end() ? it->second : nullptr;
}

// Does not repaint; callers that had a plot on screen do that themselves. The histogram may stay,
// because its key can never match a newly issued one.
void ErrorPlotsUI::reset() {
    measures.quasiConformal = {};
    measures.areaRatio = {};
    measures.stretchSq = {};
    measures.degenerateFaces = {};
    faceCoord_ = {};
    // Key 0 makes faceCoordinates() rebuild even if the next plot has the same mode and cut-off as
    // the last one.
    coordKey_ = 0;
    measured_ = false;
    for (int id : {1, 2, 3}) {
        items_[id]->setEnabled(false);
        items_[id]->setChecked(false);
    }
    logCutOff = 3.0;
    plotMode = 0;
}

void ErrorPlotsUI::clearStatistics() {
    measures.statistics = distortion::Statistics();
    jacobian = distortion::Jacobian();
}

// ---- the measures ----

bool ErrorPlotsUI::computeJacobian(double l01, double l12, double l20, double L01, double L12, double L20) {
    return distortion::computeJacobian(l01, l12, l20, L01, L12, L20, jacobian);
}

double ErrorPlotsUI::triangleArea(double p, double q, double r) { return distortion::triangleArea(p, q, r); }

double ErrorPlotsUI::quasiConformalFactor() const { return distortion::quasiConformalFactor(jacobian); }

QString ErrorPlotsUI::toText(double value) { return QString::fromStdString(distortion::toText(value)); }

// The old measures go first, so a missing mesh or missing UVs leave the plot items disabled.
// Unlike adoptMeasures(), a plot shown before is not switched on again.
void ErrorPlotsUI::computeDistortions() {
    reset();
    clearStatistics();
    repaint();  // a plot shown until now is gone
    const Mesh* mesh = openMesh();
    if (mesh == nullptr) {
        console::out("No mesh loaded. ");
        return;
    }
    if (!mesh->hasUV) {
        console::out("Mesh has no UV. ");
        return;
    }

    measures = distortion::measureDistortion(*mesh);
    showMeasures();
}

void ErrorPlotsUI::showMeasures() {
    for (const std::string& line : distortion::reportLines(measures.statistics)) {
        console::out(line);
    }

    // togglePlot() and exportDistortion() refuse to work until this is set.
    measured_ = true;
    for (int id : {1, 2, 3}) {
        items_[id]->setEnabled(true);
    }
    // The drawing loads the colour ramp itself with the first plot frame.
}

// reset() clears the mode and the cut-off, so both are saved first. With plot 2 shown at cut-off
// 10, reset() gives mode 0 and e^3, the cut-off returns to 10, and visualizeArea() finds mode 0
// and so switches plot 2 on, not off. If no plot was shown, the cut-off stays at e^3.
void ErrorPlotsUI::adoptMeasures(distortion::Measures measured) {
    const int shown = plotMode;
    const double cutOff = logCutOff;
    reset();
    clearStatistics();
    measures = std::move(measured);
    showMeasures();
    const Mesh* mesh = openMesh();
    if (shown != 0 && mesh != nullptr && measures.quasiConformal.size() == mesh->faces.size()) {
        // Shown again with the new numbers in the status bar.
        logCutOff = cutOff;
        // The cut-off is already restored here because the slots write it into the status text.
        if (shown == 1) visualizeQconf();
        if (shown == 2) visualizeArea();
        if (shown == 3) visualizeStretch();
    }
    repaint();
}

// ---- the plots ----

void ErrorPlotsUI::showStatus(const QString& text) { mainWindow->statusBar()->showMessage(text); }

void ErrorPlotsUI::repaint() { mainWindow->repaintView(); }

// Makes the three items exclusive, with "none" as a fourth state. From plot 2, mode 3 switches to
// plot 3; mode 3 again returns to 0 and the ready message.
void ErrorPlotsUI::togglePlot(int mode, const QString& status) {
    // Qt flips a checkable item by itself when it is clicked, so all three marks are cleared and
    // the right one is set from plotMode.
    for (int id : {1, 2, 3}) {
        items_[id]->setChecked(false);
    }
    if (plotMode == mode || !measured_) {
        plotMode = 0;
        mainWindow->setReady();
    } else {
        items_[mode]->setChecked(true);
        plotMode = mode;
        showStatus(status);
    }
    repaint();
}

void ErrorPlotsUI::visualizeQconf() {
    const distortion::Statistics& s = measures.statistics;
    // The cut-off is held as a logarithm and shown as its exponential: the start value 3 reads as
    // about 20.0855.
    togglePlot(1, "Quasiconformal, avg: " + toText(s.averageQuasiConformal) + " max: " + toText(s.maxQuasiConformal) +
                      " Cut off: " + toText(std::exp(logCutOff)));
}

void ErrorPlotsUI::visualizeArea() {
    const distortion::Statistics& s = measures.statistics;
    togglePlot(2, "Area distorion, min: " + toText(s.minAreaRatio) + " max: " + toText(s.maxAreaRatio) +
                      " Cut off: " + toText(std::exp(logCutOff)));
}

void ErrorPlotsUI::visualizeStretch() {
    const distortion::Statistics& s = measures.statistics;
    togglePlot(3, "Stretch, avg: " + toText(s.averageStretchSq) + " max: " + toText(s.maxStretchSq) +
                      " Cut off: " + toText(std::exp(logCutOff)));
}

// Cancel, an empty field and a refused number all leave the cut-off as it was.
void ErrorPlotsUI::changeCutOff() {
    ErrorPlotsCutoff dialog(mainWindow, nullptr, true,
                            Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    // Numbers are written and read in the "C" form (a point before the
    // decimals) whatever the desktop's language.
    auto* validator = new QDoubleValidator(&dialog);
    validator->setLocale(QLocale::c());
    dialog.curvatureLineEdit->setValidator(validator);
    dialog.curvatureLineEdit->setText(toText(std::exp(logCutOff)));
    if (dialogs().exec(dialog) != QDialog::Accepted) {
        return;
    }
    const QString text = dialog.curvatureLineEdit->text();
    if (text.isEmpty()) {
        return;
    }
    const double value = numtext::leadingNumber(text.toStdString());
    // Written as a negated comparison so that NaN is refused too. Exactly 1 is accepted and gives
    // logarithm 0, a scale without width that plotCoordinate() handles separately.
    if (!(value >= 1.0) || !std::isfinite(value)) {  // below 1, no number at all, or beyond every double
        dialogs().warning(mainWindow, QStringLiteral("Setting Cutoff"), QStringLiteral("Cannot be less then 1!"));
        return;
    }
    // Typing 10 stores about 2.3026. Nothing else needs invalidating: faceCoordinates() notices
    // the new value during the repaint.
    logCutOff = std::log(value);
    repaint();
}

// ---- the per-face table ----

void ErrorPlotsUI::exportDistortion() {
    const Mesh* mesh = openMesh();
    // The tables are matched to the mesh now open by face count, since it need not be the one that
    // was measured.
    if (!measured_ || mesh == nullptr || measures.quasiConformal.size() != mesh->faces.size()) {
        dialogs().warning(mainWindow, QStringLiteral("Export distortion"),
                          QStringLiteral("The distortion must be computed first."));
        return;
    }
    const QString name = dialogs().getSaveFileName(mainWindow, QStringLiteral("Export distortion"), QString(),
                                                   QStringLiteral("CSV files (*.csv);;All Files (*.*)"));
    if (name.isEmpty()) {
        return;
    }
    mainWindow->setBusy(QStringLiteral("Saving ") + name);
    const bool written = distortion::writeDistortionCsv(QFile::encodeName(name).toStdString(), *mesh, measures);
    // Ends the busy state before a possible warning box, which would otherwise stand over a window
    // still marked as saving.
    mainWindow->setReady();
    if (!written) {
        // The old file, if any, is replaced only by a whole new one.
        dialogs().warning(mainWindow, QStringLiteral("Save"), name + QStringLiteral("\nError saving file."));
    }
}

// The pointer is borrowed from the document, so it is fetched anew for each use and not kept.
const Mesh* ErrorPlotsUI::openMesh() const {
    const MeshUI* meshUI = mainWindow->glViewer->meshUI;
    return meshUI != nullptr ? meshUI->mesh.get() : nullptr;
}

// The fit is judged by the number of faces alone, so a different mesh of equal size needs a
// reset() or new measures first.
bool ErrorPlotsUI::showsPlotOn(const Mesh& mesh) const {
    return plotMode != 0 && measures.quasiConformal.size() == mesh.faces.size();
}

// Expects plotMode 1, 2 or 3; callers check showsPlotOn() first. The exact comparison of doubles
// is sound because coordLogCutOff_ is a plain copy of logCutOff.
const std::vector<float>& ErrorPlotsUI::faceCoordinates() {
    if (coordKey_ == 0 || coordMode_ != plotMode || coordLogCutOff_ != logCutOff) {
        const std::vector<double>& table =
            plotMode == 1 ? measures.quasiConformal : (plotMode == 2 ? measures.areaRatio : measures.stretchSq);
        faceCoord_ = distortion::plotCoordinates(plotMode, table, logCutOff);
        coordMode_ = plotMode;
        coordLogCutOff_ = logCutOff;
        // Each rebuild gets a fresh key, even when it returns to an earlier plot, because only the
        // latest array is kept.
        coordKey_ = nextCoordinateKey();
    }
    return faceCoord_;
}

std::optional<PlotFrame> ErrorPlotsUI::plotFrame(const Mesh& mesh) {
    if (!showsPlotOn(mesh)) {
        return std::nullopt;
    }
    // Static because the returned frame points into the ramp. The frame also points to faceCoord_,
    // so it must be used before the next rebuild or reset().
    static const auto ramp = distortion::colourRamp();
    // The coordinates first: making them renews coordKey_.
    const std::vector<float>& coordinates = faceCoordinates();
    return PlotFrame{&coordinates, coordKey_, ramp.data(), distortion::kRampSize};
}

bool ErrorPlotsUI::drawErrors(int drawMode, bool drawUV) {
    const Mesh* mesh = openMesh();
    const std::optional<PlotFrame> plot = mesh != nullptr ? plotFrame(*mesh) : std::nullopt;
    if (!plot) {
        return false;
    }
    mainWindow->glViewer->meshUI->drawing->drawPlot(*mesh, drawMode, drawUV, *plot);
    return true;
}

void ErrorPlotsUI::buildColourTexture() {
    const MeshUI* meshUI = mainWindow->glViewer->meshUI;
    if (meshUI != nullptr && meshUI->drawing != nullptr) {
        meshUI->drawing->reloadRamp();
    }
}

std::optional<distortion::LegendContent> ErrorPlotsUI::legendContent(const Mesh& mesh) {
    if (!showsPlotOn(mesh)) {
        return std::nullopt;  // no plot is drawn either
    }
    faceCoordinates();  // renews coordKey_ when the plot or the cut-off changed
    // coordKey_ is not 0 after the call above, so the initial histogramKey_ of 0 forces the first
    // build. The face areas are computed only on such a miss.
    if (histogramKey_ != coordKey_) {
        const std::vector<double>& table =
            plotMode == 1 ? measures.quasiConformal : (plotMode == 2 ? measures.areaRatio : measures.stretchSq);
        histogram_ = distortion::histogram(plotMode, table, distortion::faceAreas(mesh), logCutOff);
        histogramKey_ = coordKey_;
    }
    return distortion::LegendContent{plotMode, logCutOff, histogram_, coordKey_};
}
