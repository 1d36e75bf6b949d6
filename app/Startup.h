#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class MainWindow;


// The program's start-up, in steps that tests can run on their own.

// Asks for a compatibility-profile GL context with a 24-bit depth buffer for
// every GL surface; must run before the application object exists.
void setDefaultSurfaceFormat();

// True when an OpenGL context can be created and made current on this system.
// Needs the application object.
bool hasOpenGL();

// Creates the main window with its controllers, sizes it to 700 x 600, shows it
// and lets the application quit when its last window closes.
MainWindow* openMainWindow();

// The text that --help or --version asks for (printed, then the program ends
// with 0), or null when the arguments ask for neither.
const char* commandLineAnswer(int argc, char** argv);

// The files among the arguments that the toolkit left (program name first),
// in order; "--" ends the options, so a file may start with a dash.
// "--seams FILE" names a file too (see filesToOpenWithSeams).
QStringList filesToOpen(const QStringList& arguments);

// A file to open at start-up, and whether it is opened with its UV seams
// ("--seams FILE", as File > "Open with UV seams...").
struct FileToOpen {
    QString name;
    bool withSeams = false;
};

// The files of filesToOpen with how each is opened; nothing when a "--seams"
// has no file after it.
std::optional<QList<FileToOpen>> filesToOpenWithSeams(const QStringList& arguments);

// The whole program: returns the event loop's exit code, or -1 without any
// window when there is no OpenGL.
int runVedu(int argc, char** argv);
