#pragma once

// Input played through the X server's test extension, as a user's pointer gives it, and the
// message loop that waits for it.

#include "platform/ui/MessageQueue.h"
#include "platform/ui/UiDriver.h"
#include "platform/ui/UiTypes.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>

namespace test_support {

// A click of the first button through the X server at the screen point.
inline void XTestClickAt(Display* display, POINT point) {
    const int screen = DefaultScreen(display);
    XTestFakeMotionEvent(display, screen, point.x, point.y, CurrentTime);
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    XFlush(display);
}

// Runs the thread's messages, waiting for the server's input, until `done` holds; then the
// messages that input left behind.
inline void RunMessagesUntil(const std::function<bool()>& done) {
    MSG message{};
    while (!done() && GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    DriverPumpUntilIdle();
}

} // namespace test_support
