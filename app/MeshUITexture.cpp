// The document controller's texture commands: the texture image, and the
// camera and texture transform files.

#include <QFile>
#include <string>

#include "app/Dialogs.h"
#include "app/MeshUI.h"
#include "viewer/TextureImage.h"

namespace {

std::string localPath(const QString& name) { return QFile::encodeName(name).toStdString(); }

}  // namespace

void MeshUI::setTextureDraw() {
    if (textureOn) {
        textureOn = false;
        return;
    }
    if (texture->load("texture.png")) {
        textureOn = true;
    }
}

void MeshUI::changeTextureImage() {
    const QString name =
        dialogs().getOpenFileName(this, QString(), QString(), QStringLiteral("Images (*.png *.jpg *.gif);;All Files (*.*)"));
    if (!name.isEmpty()) {
        texture->load(localPath(name));
    }
}

void MeshUI::loadTextureTransform() {}
void MeshUI::saveTextureTransform() {}
void MeshUI::loadCameraTransform() {}
void MeshUI::saveCameraTransform() {}
