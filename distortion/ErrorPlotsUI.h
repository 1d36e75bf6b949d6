#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "distortion/Distortion.h"
#include "distortion/Legend.h"
#include "viewer/PlotFrame.h"

class MainWindow;
class Mesh;
class QAction;
class QMenu;

// Distortion analysis of the open mesh's parameterization and its colour
// plots, behind the "&Error plots" menu. The measures themselves are
// distortion/Distortion.h; this object keeps the last measurement, the plot
// shown and the cut-off, and hands the plot to the mesh drawing as a plain
// value (plotFrame).
class ErrorPlotsUI : public QObject {
    Q_OBJECT

public:
    ErrorPlotsUI();
    ~ErrorPlotsUI() override;
    ErrorPlotsUI(const ErrorPlotsUI&) = delete;
    ErrorPlotsUI& operator=(const ErrorPlotsUI&) = delete;

    // Drops the measures: no plot is shown, the plot items are disabled and
    // unchecked until the next computation, and the cut-off is e^3 again.
    void reset();

    // The statistics and the Jacobian back to their start values (0, the
    // extremes -1); the tables are left to reset().
    void clearStatistics();

    // What the mesh drawing needs to draw the active plot over `mesh`: the
    // per-face coordinates of the plot and cut-off, their key and the colour
    // ramp; nothing when no plot is active or the measures are of another
    // mesh. The coordinates are made again only when the plot or the
    // cut-off changed.
    std::optional<PlotFrame> plotFrame(const Mesh& mesh);

    // Classic interface: draws the open document's plot through the view's drawing (the paint path uses plotFrame).
    bool drawErrors(int drawMode, bool drawUV);

    // Classic interface: has the drawing, which owns the ramp's texture, load the ramp again.
    void buildColourTexture();

    // Classic interface: distortion::computeJacobian into `jacobian`.
    bool computeJacobian(double l01, double l12, double l20, double L01, double L12, double L20);
    // Classic interface: distortion::triangleArea.
    static double triangleArea(double p, double q, double r);
    // Classic interface: distortion::quasiConformalFactor of `jacobian`.
    double quasiConformalFactor() const;

    // A number in a standard stream's default format ("nan" for any NaN).
    static QString toText(double value);

    // Shows `text` in the main window's status bar.
    void showStatus(const QString& text);

    // The plot item with id 1, 2 or 3; null for any other id.
    QAction* item(int id) const;

    // Takes `measured`, made for the open document's parameterization
    // (distortion::measureDistortion, as by the flattening), as a
    // computeDistortions run would have made them: the same console summary,
    // the plot items enabled. A plot shown until now stays shown with the
    // new measures and the same cut-off.
    void adoptMeasures(distortion::Measures measured);

    // A measurement is held (from a successful computeDistortions until
    // the next reset).
    bool hasMeasures() const { return measured_; }

    // The legend of the plot drawn over `mesh`: its mode, cut-off, the
    // histogram of its measure over the mesh's faces and the key of its
    // coordinates; nothing when plotFrame gives none. The histogram is made
    // once per measurement, plot and cut-off.
    std::optional<distortion::LegendContent> legendContent(const Mesh& mesh);

    // "&Export distortion...": asks for a file name and writes the per-face
    // measures of the last measurement there as CSV (distortion/
    // DistortionCsv.h). Without measures a box says to compute them first; a
    // file that cannot be written whole gets the "Save" box and the old file
    // stays. Not a slot: the menu item calls it directly.
    void exportDistortion();

    MainWindow* mainWindow = nullptr;
    QMenu* errorMenu = nullptr;  // owned; parent widget is the main window
    int plotMode = 0;            // 0 none, 1 quasi-conformal, 2 area ratio, 3 stretch

    // The last measurement: per-face tables (one entry per face of the
    // measured mesh, by Face::index; NaN for degenerate faces; empty when no
    // measures exist), the statistics of the status texts and the console
    // report, and the faces that could not be measured, in face order.
    distortion::Measures measures;

    double logCutOff = 3.0;  // natural logarithm of the plot cut-off
    distortion::Jacobian jacobian;

public slots:
    void computeDistortions();
    void visualizeQconf();
    void visualizeArea();
    void visualizeStretch();
    void changeCutOff();

private:
    // The plot slots' common part: switches plot `mode` on, or off when it
    // is the one shown.
    void togglePlot(int mode, const QString& status);
    // Asks the view to repaint.
    void repaint();
    // Prints the summary of `measures` and enables the plot items.
    void showMeasures();
    // The per-face texture coordinates of the current plot and cut-off.
    const std::vector<float>& faceCoordinates();
    // The measures fit `mesh` and a plot is active.
    bool showsPlotOn(const Mesh& mesh) const;
    // The open document, found through the main window; null when none.
    const Mesh* openMesh() const;

    std::map<int, QAction*> items_;
    bool measured_ = false;  // tables hold a measurement
    std::vector<float> faceCoord_;
    int coordMode_ = 0;  // what faceCoord_ was made for
    double coordLogCutOff_ = 0.0;
    std::uint64_t coordKey_ = 0;  // names faceCoord_'s contents for the drawing's cache
    distortion::Histogram histogram_;  // of the plot whose coordinates histogramKey_ names
    std::uint64_t histogramKey_ = 0;
};
