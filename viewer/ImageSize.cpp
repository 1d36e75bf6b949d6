#include "viewer/ImageSize.h"

#include <GL/gl.h>

#include <QDoubleValidator>
#include <QImage>
#include <QIntValidator>
#include <QLineEdit>
#include <QLocale>
#include <QOpenGLFramebufferObject>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "ui/Dialogs.h"
#include "io/NumberText.h"
#include "io/PngWriter.h"
#include "mesh/Console.h"
#include "viewer/CameraGL.h"
#include "viewer/GLViewer.h"
#include "viewer/ImageResolutionDialog.h"

#ifndef GL_MAX_RENDERBUFFER_SIZE
#define GL_MAX_RENDERBUFFER_SIZE 0x84E8
#endif
#ifndef GL_MAX_FRAMEBUFFER_WIDTH
#define GL_MAX_FRAMEBUFFER_WIDTH 0x9315
#define GL_MAX_FRAMEBUFFER_HEIGHT 0x9316
#endif

namespace {

// The default text form of a standard output stream.
std::string streamText(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// Towards zero, within the range of int.
int truncatedInt(double value) {
    if (!(value == value)) return 0;
    const double t = std::trunc(value);
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(t);
}

// The largest picture side the current GL context renders: the colour
// texture, the depth-stencil renderbuffer, the viewport and (where the
// implementation has the limit) the framebuffer itself.
int largestSide() {
    int side = ImageSize::kMaxSide;
    auto limit = [&side](GLenum name, int count) {
        GLint values[2] = {-1, -1};
        glGetIntegerv(name, values);
        for (int i = 0; i < count; ++i) {
            if (values[i] > 0) side = std::min(side, static_cast<int>(values[i]));
        }
    };
    while (glGetError() != GL_NO_ERROR) {
    }
    limit(GL_MAX_TEXTURE_SIZE, 1);
    limit(GL_MAX_RENDERBUFFER_SIZE, 1);
    limit(GL_MAX_VIEWPORT_DIMS, 2);
    limit(GL_MAX_FRAMEBUFFER_WIDTH, 1);
    limit(GL_MAX_FRAMEBUFFER_HEIGHT, 1);
    while (glGetError() != GL_NO_ERROR) {  // limits older contexts do not know
    }
    return side;
}

}  // namespace

ImageSize::Pixels ImageSize::pixelSize(int viewWidth, int viewHeight) const {
    Pixels p;
    p.width = std::trunc(static_cast<double>(resolution) * width);
    if (viewWidth > 0) {
        p.height = std::trunc(static_cast<double>(viewHeight) / static_cast<double>(viewWidth) * p.width);
    }
    return p;
}

bool ImageSize::saveImage(GLViewer& view, const char* fileName) {
    const Pixels size = pixelSize(view.camera.viewWidth, view.camera.viewHeight);
    // Also false for NaN.
    if (!(size.width >= 1.0 && size.height >= 1.0 && size.width <= kMaxSide && size.height <= kMaxSide)) {
        return false;
    }
    const int w = static_cast<int>(size.width);
    const int h = static_cast<int>(size.height);

    QImage image;
    {
        GLViewer::CurrentContext current(view);
        if (!current.ready() || w > largestSide() || h > largestSide()) {
            return false;
        }
        const int ownWidth = view.camera.viewWidth;
        const int ownHeight = view.camera.viewHeight;
        {
            // Opaque colour, as the view shows it.
            QOpenGLFramebufferObject target(w, h, QOpenGLFramebufferObject::CombinedDepthStencil, GL_TEXTURE_2D,
                                            GL_RGB8);
            if (target.isValid() && target.bind()) {
                view.initializeGL();
                view.resizeGL(w, h);
                glViewport(0, 0, w, h);  // the picture's own pixels, whatever the screen's density
                // The plot's legend in the same proportion to the picture as
                // to the view on screen.
                view.legendScale = static_cast<double>(w) / std::max(ownWidth, 1);
                view.paintGL();
                view.legendScale = 0.0;
                image = target.toImage();
                target.release();
            }
        }
        // The view's own framebuffer, size and matrices again, as its last
        // frame left them, so that picking and the next frame do not use the
        // picture's.
        current.bindViewFramebuffer();
        view.resizeGL(ownWidth, ownHeight);
        applyCameraTransform(view.camera);
    }
    view.update();
    if (image.isNull()) return false;

    // The words of an RGB32 or premultiplied ARGB32 image are written as
    // they are (the framebuffer's alpha is 1 everywhere; a premultiplied
    // colour without its alpha is the colour over black, as a conversion to
    // RGB32 would give it); other formats are converted first.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_RGB32);
        if (image.isNull()) return false;
    }
    png::Rgb32Pixels pixels;
    pixels.words = reinterpret_cast<const std::uint32_t*>(image.constBits());
    pixels.width = image.width();
    pixels.height = image.height();
    pixels.stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(std::uint32_t));
    pixels.dotsPerMeterX = image.dotsPerMeterX();
    pixels.dotsPerMeterY = image.dotsPerMeterY();
    return png::save(fileName, pixels);
}

void ImageSize::runDialog(QWidget* parent) {
    ImageResolutionDialog dialog(parent, nullptr, true);
    // The fields take numbers as the conversion below reads them.
    auto* widthValidator = new QDoubleValidator(&dialog);
    widthValidator->setLocale(QLocale::c());
    dialog.widthLineEdit->setValidator(widthValidator);
    dialog.widthLineEdit->setText(QString::fromStdString(streamText(width)));
    auto* resolutionValidator = new QIntValidator(&dialog);
    resolutionValidator->setLocale(QLocale::c());
    dialog.resolutionLineEdit->setValidator(resolutionValidator);
    dialog.resolutionLineEdit->setText(QString::number(resolution));

    if (dialogs().exec(dialog) != QDialog::Accepted) {
        return;
    }
    width = numtext::leadingNumber(dialog.widthLineEdit->text().toStdString());
    resolution = truncatedInt(numtext::leadingNumber(dialog.resolutionLineEdit->text().toStdString()));
    console::out("New width " + streamText(width) + " new resolution " + std::to_string(resolution));
}
