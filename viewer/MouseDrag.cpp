/*
 * Turns cursor positions into camera steps, each measured from the position the previous press or
 * move stored.
 */
#include "viewer/MouseDrag.h"

#include "viewer/Camera.h"

void MouseDrag::press(int x, int y, int pressed) {
    lastX = x;
    lastY = y;
    button = pressed;
}

void MouseDrag::release() {
    lastX = -1;
    lastY = -1;
    button = NoButton;
}

void MouseDrag::move(int x, int y) {
    if (x == lastX && y == lastY) {
        return;
    }
    if (camera != nullptr) {
        switch (button) {
            case LeftButton:
                // Last minus new: going from x = 10 to 13 passes -3.
                camera->pan(lastX - x, lastY - y);
                break;
            case RightButton:
                camera->rotate(lastX, x, lastY, y);
                break;
            case MiddleButton:
                camera->zoom(lastX - x, lastY - y);
                break;
            default:
                break;
        }
    }
    // Stored even when no button matched, so the next step spans only its own movement.
    lastX = x;
    lastY = y;
    if (repaint) {
        repaint();
    }
}
