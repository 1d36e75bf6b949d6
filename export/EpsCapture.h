#pragma once

#include "export/EpsWriter.h"

class GLViewer;
class Mesh;

// The GL side of the EPS pictures (GUI library): the state and geometry are
// captured from the view given, and an EpsWriter (export/EpsWriter.h) writes
// the text.

// The shaded view through feedback mode: true when the whole file was
// written. False when the scene cannot be captured (no GL context, no memory
// for a buffer it fits in) or the file cannot be written whole; a file that
// was there is then left as it was. The buffer sizes are those of
// `settings`; the legend is the one the view shows. The view is asked for a
// repaint, since the capture replays its GL set-up.
//
// The shaded view of a distortion plot is captured with its texture
// coordinates and written in the plot's colours (feedback::
// plotColouredRecords); without a plot the capture is plain GL_3D_COLOR.
bool writeFeedbackEps(GLViewer& view, const char* fileName, EpsWriter settings = EpsWriter());

// The hidden-line drawing of `mesh` (its texture coordinates as points with
// drawUV) with the view's current matrices. False with no mesh, no GL
// context, or when the file cannot be written whole.
bool writeProjectedEps(GLViewer& view, const char* fileName, const Mesh* mesh, bool drawUV);
