#include "viewer/TextureImage.h"

#include <GL/gl.h>

#include <QByteArray>
#include <QImage>
#include <string>

#include "io/InputFile.h"
#include "viewer/ImageDecode.h"
#include "mesh/Console.h"
#include "viewer/GLViewer.h"

namespace {

// The stand-in image: 64 x 64 cells of 8 pixels. At the default texture
// scale of 0.25 the image repeats every 4 units of u and v, so the unit
// square of texture coordinates shows 16 x 16 cells, fine enough to see
// a parameterization's stretch and shear.
constexpr int kCheckerSize = 512;
constexpr int kCheckerSquare = 8;

// The image as a 2-D texture of the current context's default texture object.
void upload(const QImage& image) {
    const GLfloat border[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.constBits());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
}

}  // namespace

QImage TextureImage::checkerboard() {
    QImage image(kCheckerSize, kCheckerSize, QImage::Format_RGBA8888);
    const QRgb light = qRgba(255, 255, 255, 255);
    const QRgb dark = qRgba(80, 80, 80, 255);
    for (int y = 0; y < kCheckerSize; ++y) {
        for (int x = 0; x < kCheckerSize; ++x) {
            image.setPixel(x, y, ((x / kCheckerSquare + y / kCheckerSquare) % 2 == 0) ? light : dark);
        }
    }
    return image;
}

bool TextureImage::load(const std::string& name) {
    // Read through the regular-file check, so that a FIFO or a device given
    // as an image cannot block or never end.
    DecodedImage decoded;
    {
        InputFile file(name);
        std::string bytes;
        if (file.readAll(bytes)) {
            decoded = decodeTextureImage(bytes);
        }
    }
    if (decoded.read.isNull()) {
        console::err("Error while reading " + console::printable(name));
    }
    QImage image = decoded.glLayout;
    if (image.isNull()) {
        console::err("Error while reading " + console::printable(name));
        image = checkerboard();
    }

    if (view_ != nullptr) {
        const GLViewer::CurrentContext context(*view_);
        if (context.ready()) {
            upload(image);
            const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
            console::out(std::string("Done building ") + (version != nullptr ? version : ""));
        }
    }
    fileName = name;
    return true;
}
