// The document controller's picture command: the snapshot size.

#include "app/MainWindow.h"
#include "app/MeshUI.h"
#include "viewer/GLViewer.h"
#include "viewer/ImageSize.h"

void MeshUI::changeImageSize() { mainWindow->glViewer->imageSize.runDialog(mainWindow); }
