#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "distortion/Distortion.h"
#include "distortion/Legend.h"

class MainWindow;
class QAction;
class QMenu;

// Distortion analysis of the open mesh's parameterization and its colour
// plots, behind the "&Error plots" menu. The measures themselves are
// distortion/Distortion.h; this object keeps the last measurement, the plot
// shown and the cut-off, and offers the plot to the mesh drawing.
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

    // Draws the open mesh coloured by the active plot and returns true, or
    // draws nothing and returns false when no plot is active or no document
    // is open.
    bool drawErrors(int drawMode, bool drawUV);

    // Uploads the colour ramp as the 1-D texture of the current GL context.
    void buildColourTexture();

    // The measurement of one face from its side lengths, into `jacobian`
    // (unchanged, with the degenerate line printed, when the triangles are
    // degenerate).
    bool computeJacobian(double l01, double l12, double l20, double L01, double L12, double L20);
    // Area from three side lengths; 0 with the degenerate line.
    static double triangleArea(double p, double q, double r);
    // Quasi-conformal distortion of `jacobian`.
    double quasiConformalFactor() const;

    // A number in a standard stream's default format ("nan" for any NaN).
    static QString toText(double value);

    // Shows `text` in the main window's status bar.
    void showStatus(const QString& text);

    // The plot item with id 1, 2 or 3; null for any other id.
    QAction* item(int id) const;

    // A measurement is held (from a successful computeDistortions until
    // the next reset).
    bool hasMeasures() const { return measured_; }

    // The legend of the plot drawErrors draws: its mode, cut-off, the
    // histogram of its measure over the open mesh's faces and the key of
    // its coordinates; nothing when no plot is drawn. The histogram is made
    // once per measurement, plot and cut-off.
    std::optional<distortion::LegendContent> legendContent();

    // "&Export distortion...": asks for a file name and writes the per-face
    // measures of the last measurement there as CSV (distortion/
    // DistortionCsv.h). Without measures a box says to compute them first; a
    // file that cannot be written whole gets the "Save" box and the old file
    // stays. Not a slot: the menu item calls it directly.
    void exportDistortion();

    MainWindow* mainWindow = nullptr;
    QMenu* errorMenu = nullptr;  // owned; parent widget is the main window
    int plotMode = 0;            // 0 none, 1 quasi-conformal, 2 area ratio, 3 stretch

    // One entry per face of the measured mesh, by Face::index; empty when no
    // measures exist. Entries of degenerate faces are NaN.
    std::vector<double> quasiConformal;
    std::vector<double> areaRatio;  // normalised by the total area ratio
    std::vector<double> stretchSq;  // normalised by the total area ratio

    double textureAreaSum = 0.0;
    double surfaceAreaSum = 0.0;
    double averageQuasiConformal = 0.0;
    double averageStretchSq = 0.0;
    double maxQuasiConformal = -1.0;
    double maxStretchSq = -1.0;
    double minAreaRatio = -1.0;
    double maxAreaRatio = -1.0;
    double logCutOff = 3.0;  // natural logarithm of the plot cut-off
    distortion::Jacobian jacobian;

    // Faces that could not be measured (Face::index), in face order.
    std::vector<int> degenerateFaces;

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
    // The per-face texture coordinates of the current plot and cut-off.
    const std::vector<float>& faceCoordinates();

    std::map<int, QAction*> items_;
    bool measured_ = false;  // tables hold a measurement
    std::vector<float> faceCoord_;
    int coordMode_ = 0;  // what faceCoord_ was made for
    double coordLogCutOff_ = 0.0;
    std::uint64_t coordKey_ = 0;  // names faceCoord_'s contents for the drawing's cache
    distortion::Histogram histogram_;  // of the plot whose coordinates histogramKey_ names
    std::uint64_t histogramKey_ = 0;
};
