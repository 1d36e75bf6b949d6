#pragma once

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

// The whole program: returns the event loop's exit code, or -1 without any
// window when there is no OpenGL.
int runVedu(int argc, char** argv);
