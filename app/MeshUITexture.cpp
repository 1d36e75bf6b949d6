// The document controller's texture commands: the texture image, and the
// camera and texture transform files.

#include <string>

#include "ui/Dialogs.h"
#include "ui/LocalFile.h"
#include "app/MainWindow.h"
#include "app/MeshUI.h"
#include "io/TransformFiles.h"
#include "viewer/Camera.h"
#include "viewer/GLViewer.h"
#include "viewer/TextureImage.h"

namespace {

const QString kTransformFilter = QStringLiteral("*.*");

Camera& viewCamera() { return MainWindow::instance()->glViewer->camera; }

// Asks for a file and writes `transform` to it; a file that cannot be created
// or written whole gets the "Save" box.
template <typename Transform>
void saveTransform(MeshUI* ui, const Transform& transform) {
    const QString name = dialogs().getSaveFileName(ui, QString(), QString(), kTransformFilter);
    if (name.isEmpty()) {
        return;
    }
    if (!saveTransformFile(localFileName(name), transform)) {
        dialogs().warning(ui, QStringLiteral("Save"), name + QStringLiteral("\nError saving file."));
    }
}

// The file's name, or empty when the dialog was cancelled.
QString askTransformFile(MeshUI* ui) {
    return dialogs().getOpenFileName(ui, QString(), QString(), kTransformFilter);
}

}  // namespace

void MeshUI::setTextureDraw() {
    if (textureOn) {
        textureOn = false;
    } else if (texture->load("texture.png")) {
        textureOn = true;
    }
    repaintView();
}

void MeshUI::changeTextureImage() {
    const QString name =
        dialogs().getOpenFileName(this, QString(), QString(), QStringLiteral("Images (*.png *.jpg *.gif);;All Files (*.*)"));
    if (!name.isEmpty()) {
        texture->load(localFileName(name));
        repaintView();
    }
}

// Reads into the texture-plane defaults, then resets the plane to them. A
// file that cannot be opened or read whole keeps the defaults it does not
// reach, silently.
void MeshUI::loadTextureTransform() {
    const QString name = askTransformFile(this);
    if (name.isEmpty()) {
        return;
    }
    Camera& camera = viewCamera();
    TextureTransform t{camera.defaultTextureScale, camera.defaultTextureRotation.w, camera.defaultTextureRotation.v,
                       camera.defaultTextureTranslation};
    loadTransformFile(localFileName(name), t);
    camera.defaultTextureScale = t.scale;
    if (const Quaternion q(t.rotationW, t.rotationV); Quaternion(q).normalize()) {
        camera.defaultTextureRotation = q;  // one without a direction keeps the old rotation
    }
    camera.defaultTextureTranslation = t.translation;
    camera.resetTexturePlane();
    repaintView();
}

void MeshUI::saveTextureTransform() {
    const Camera& camera = viewCamera();
    saveTransform(this, TextureTransform{camera.textureScale, camera.textureRotation.w, camera.textureRotation.v,
                                         camera.textureTranslation});
}

// Reads into the home view, then moves to it, frozen camera or not. As for the
// texture transform, what the file does not give keeps its value.
void MeshUI::loadCameraTransform() {
    const QString name = askTransformFile(this);
    if (name.isEmpty()) {
        return;
    }
    Camera& camera = viewCamera();
    CameraTransform t{camera.homeTranslation, camera.homeRotation.w, camera.homeRotation.v};
    loadTransformFile(localFileName(name), t);
    camera.homeTranslation = t.translation;
    if (const Quaternion q(t.rotationW, t.rotationV); Quaternion(q).normalize()) {
        camera.homeRotation = q;  // one without a direction keeps the old rotation
    }
    camera.translation = camera.homeTranslation;
    camera.rotation = camera.homeRotation;
    repaintView();
}

void MeshUI::saveCameraTransform() {
    const Camera& camera = viewCamera();
    saveTransform(this, CameraTransform{camera.translation, camera.rotation.w, camera.rotation.v});
}
