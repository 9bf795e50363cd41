#pragma once

// Input played through the X server's test extension, as a user's pointer gives it, and the
// message loop that waits for it.

#include "platform/controls/Dialog.h"
#include "platform/gdi/UiTypes.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/UiDriver.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace test_support {

// A click of a button (the first unless said; Button3 the right one, Button4 a wheel notch
// away from the user) through the X server at the screen point.
inline void XTestClickAt(Display* display, POINT point, unsigned button = Button1) {
    const int screen = DefaultScreen(display);
    XTestFakeMotionEvent(display, screen, point.x, point.y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
}

// A key stroke through the X server, with a modifier held around it (0: none).
inline void XTestStrokeKey(Display* display, KeySym key, KeySym held = 0) {
    if (held != 0) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, held), True, CurrentTime);
    }
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
    if (held != 0) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, held), False, CurrentTime);
    }
    XFlush(display);
}

// Runs the thread's messages, waiting for the server's input, until `done` holds; then the
// messages that input left behind. With a `dialog`, each message is offered to its dialog keys
// first, as a window's own loop does. A thread timer wakes the wait, so that input the server
// never delivers fails the case after 10 s instead of hanging it; false then.
inline bool RunMessagesUntil(const std::function<bool()>& done, HWND dialog = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const UINT_PTR wake = SetTimer(nullptr, 0, 50, nullptr);
    MSG message{};
    bool held = done();
    while (!held && std::chrono::steady_clock::now() < deadline &&
           GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (dialog == nullptr || IsDialogMessageA(dialog, &message) == FALSE) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        held = done();
    }
    KillTimer(nullptr, wake);
    DriverPumpUntilIdle();
    if (!held) {
        ADD_FAILURE() << "the server's input did not arrive within 10 s";
    }
    return held;
}

} // namespace test_support
