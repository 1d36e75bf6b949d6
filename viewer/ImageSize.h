#pragma once

class GLViewer;
class QWidget;

// The print size of PNG snapshots of the view: a width in inches at a
// resolution in dots per inch. The picture is width x resolution pixels
// wide, and as high as the view's aspect ratio asks.
class ImageSize {
public:
    int resolution = 300;  // dots per inch
    double width = 9.0;    // inches

    // Largest picture side in pixels, whatever the GL implementation allows.
    static constexpr int kMaxSide = 16384;

    // The picture's pixel size for a view of viewWidth x viewHeight, before
    // any limit: width x resolution truncated, and the height in the view's
    // proportion, truncated.
    struct Pixels {
        double width = 0.0;
        double height = 0.0;
    };
    Pixels pixelSize(int viewWidth, int viewHeight) const;

    // Renders `view` off screen at the picture size through its own GL
    // code and writes it to `fileName` as PNG. False when the size is not a
    // positive number of pixels within the limits (kMaxSide and the GL
    // implementation's), when the view cannot render, or when the file
    // cannot be written whole; a file that was there is then left as it
    // was. The view keeps its own size and projection.
    bool saveImage(GLViewer& view, const char* fileName);

    // "Image Size" over `parent`: shows the two values and takes over what
    // the user entered when OK is pressed.
    void runDialog(QWidget* parent);
};
