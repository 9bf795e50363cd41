#pragma once

// Input played through the X server's test extension, as a user's pointer gives it.

#include "platform/ui/UiTypes.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace test_support {

// A click of the first button through the X server at the screen point.
inline void XTestClickAt(Display* display, POINT point) {
    const int screen = DefaultScreen(display);
    XTestFakeMotionEvent(display, screen, point.x, point.y, CurrentTime);
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    XFlush(display);
}

} // namespace test_support
