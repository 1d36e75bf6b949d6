#pragma once

#include <functional>
#include <utility>

class Camera;

// The mouse drag in progress on the 3-D view: where the cursor was last and
// which button started the drag. Each step moves the view's camera and asks
// the view for a repaint.
class MouseDrag {
public:
    // The toolkit's button codes.
    static constexpr int NoButton = 0;
    static constexpr int LeftButton = 1;    // pan
    static constexpr int RightButton = 2;   // rotate
    static constexpr int MiddleButton = 4;  // zoom

    MouseDrag() = default;
    MouseDrag(Camera* camera_, std::function<void()> repaint_)
        : camera(camera_), repaint(std::move(repaint_)) {}

    void press(int x, int y, int pressed);
    void release();
    // One drag step to (x, y). A move to the last pixel does nothing at all,
    // not even a repaint.
    void move(int x, int y);

    Camera* camera = nullptr;       // the view's camera
    std::function<void()> repaint;  // requests a repaint of the view
    int lastX = -1;                 // -1 when idle
    int lastY = -1;
    int button = NoButton;
};
