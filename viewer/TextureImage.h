#pragma once

#include <string>

class GLViewer;
class QImage;

// The texture image of the textured drawing. The image itself lives in the
// view's GL context, in the default 2-D texture object (no texture names are
// generated); this record remembers its file.
class TextureImage {
public:
    // The record of the texture of `view`'s GL context.
    explicit TextureImage(GLViewer* view) : view_(view) {}

    std::string fileName;  // the image most recently loaded; empty until then

    // Reads the image file `name` (any format QImage reads) and uploads it at
    // its own size as the 2-D texture of the view's GL context: RGBA, repeat
    // in s and t, linear filters, border colour white, environment DECAL.
    // Prints "Done building " and the GL version on standard output.
    //
    // An image that cannot be read prints "Error while reading " and the name
    // on standard error (twice: once for the read, once for the conversion)
    // and uploads checkerboard() in its place, so the textured drawing still
    // shows the parameterization. Remembers `name` and always reports success.
    //
    // Makes the view's context current for the upload unless it already is
    // (as inside initializeGL). Before the view has a context nothing is
    // uploaded; the view's first initialisation loads the image again.
    bool load(const std::string& name);

    // The stand-in for an unreadable image, in GL layout (RGBA8888, rows
    // bottom-up): 256 x 256 pixels of 16 x 16 squares, white and dark grey,
    // white in the corner at texture coordinate (0, 0).
    static QImage checkerboard();

private:
    GLViewer* view_;  // not owned; outlives this record
};
