#pragma once

#include <QObject>
#include <map>

class MainWindow;
class QAction;
class QMenu;

// Distortion analysis of the open mesh's parameterization and its colour
// plots, behind the "&Error plots" menu.
class ErrorPlotsUI : public QObject {
    Q_OBJECT

public:
    ErrorPlotsUI();
    ~ErrorPlotsUI() override;
    ErrorPlotsUI(const ErrorPlotsUI&) = delete;
    ErrorPlotsUI& operator=(const ErrorPlotsUI&) = delete;

    // Drops the measures: no plot is shown and the plot items are disabled
    // until the next computation.
    void reset();

    // Draws the open mesh coloured by the active plot and returns true, or
    // draws nothing and returns false when no plot is active.
    bool drawErrors(int drawMode, bool drawUV);

    // Uploads the colour ramp as the 1-D texture of the current GL context.
    void buildColourTexture();

    // The plot item with id 1, 2 or 3; null for any other id.
    QAction* item(int id) const;

    MainWindow* mainWindow = nullptr;
    QMenu* errorMenu = nullptr;  // owned; parent widget is the main window
    int plotMode = 0;            // 0 none, 1 quasi-conformal, 2 area ratio, 3 stretch
    double logCutOff = 3.0;      // natural logarithm of the plot cut-off

public slots:
    void computeDistortions();
    void visualizeQconf();
    void visualizeArea();
    void visualizeStretch();
    void changeCutOff();

private:
    std::map<int, QAction*> items_;
};
