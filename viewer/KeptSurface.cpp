/*
 * Saves the colour and depth of a drawn surface in an off-screen framebuffer and puts them back in
 * place of a new drawing. keep copies what the bound framebuffer holds and stores with it the
 * caller's state and the GL viewport and matrices; restore copies back only when all of these are
 * equal, and otherwise returns false. Both work on the framebuffer bound in the current context. A
 * failed copy or allocation turns the mechanism off until drop is called.
 */
#include "viewer/KeptSurface.h"

#include <GL/gl.h>

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>

namespace {

// Copies the rectangle `from` of the framebuffer `source` to `to` of
// `target`, colour and depth, pixel for pixel; the framebuffer bound before
// is bound again. False when GL refused it (formats that do not match).
bool copyPixels(QOpenGLExtraFunctions& gl, GLuint source, const std::array<int, 4>& from, GLuint target,
                const std::array<int, 4>& to) {
    // Old errors are cleared first, so that the check after the blit speaks for this copy alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glPushAttrib(GL_SCISSOR_BIT);  // the copy is clipped by the scissor box
    glDisable(GL_SCISSOR_TEST);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    gl.glBlitFramebuffer(from[0], from[1], from[0] + from[2], from[1] + from[3], to[0], to[1], to[0] + to[2],
                         to[1] + to[3], GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    const bool copied = glGetError() == GL_NO_ERROR;
    // GL_FRAMEBUFFER sets the read and the draw binding together, undoing both binds above.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    glPopAttrib();
    return copied;
}

QOpenGLExtraFunctions* currentFunctions() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr || !QOpenGLFramebufferObject::hasOpenGLFramebufferBlit()) {
        return nullptr;
    }
    return context->extraFunctions();
}

}  // namespace

KeptSurface::KeptSurface() = default;

KeptSurface::~KeptSurface() = default;

std::optional<KeptSurface::GLState> KeptSurface::currentGLState() {
    GLint mode = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    // In feedback or selection mode GL writes no pixels, so there is nothing to copy.
    if (mode != GL_RENDER) {
        return std::nullopt;
    }
    GLState s;
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelView.data());
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection.data());
    if (s.viewport[2] <= 0 || s.viewport[3] <= 0) {
        return std::nullopt;
    }
    return s;
}

bool KeptSurface::restore(const SurfaceState& state) {
    if (!enabled || broken_ || copy_ == nullptr || state_ != state) {
        return false;
    }
    const std::optional<GLState> now = currentGLState();
    QOpenGLExtraFunctions* gl = currentFunctions();
    if (!now || *now != glState_ || gl == nullptr) {
        return false;
    }
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    const std::array<int, 4> whole{0, 0, now->viewport[2], now->viewport[3]};
    if (!copyPixels(*gl, copy_->handle(), whole, static_cast<GLuint>(bound), now->viewport)) {
        drop();
        // Set after drop, which clears this flag.
        broken_ = true;
        return false;
    }
    ++restores_;
    return true;
}

void KeptSurface::keep(const SurfaceState& state) {
    if (!enabled) {
        return;  // the copy stays, under the state it was made for
    }
    // Cleared first, so that after any early return below restore finds no match for the old copy.
    state_.reset();
    const std::optional<GLState> now = currentGLState();
    QOpenGLExtraFunctions* gl = currentFunctions();
    if (broken_ || !now || gl == nullptr) {
        return;
    }
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    const QSize size(now->viewport[2], now->viewport[3]);
    if (copy_ == nullptr || copy_->size() != size) {
        // The old copy is freed before the new one is made, so that the two do not take memory at
        // once.
        copy_.reset();
        copy_ = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::CombinedDepthStencil);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));  // making it binds it
        if (!copy_->isValid()) {
            broken_ = true;
            copy_.reset();
            return;
        }
    }
    const std::array<int, 4> whole{0, 0, size.width(), size.height()};
    // A viewport of {10, 20, 300, 200} is stored from (0, 0) to (300, 200); restore moves it back
    // by the same offset.
    if (!copyPixels(*gl, static_cast<GLuint>(bound), now->viewport, copy_->handle(), whole)) {
        broken_ = true;
        copy_.reset();
        return;
    }
    state_ = state;
    glState_ = *now;
    ++copies_;
}

void KeptSurface::drop() {
    state_.reset();
    copy_.reset();
    // Gives copying another chance after a failure.
    broken_ = false;
}
