#pragma once

// Input played through the X server's test extension, as a user's pointer and keyboard give it,
// and the message loop that waits for it.

#include "platform/controls/Dialog.h"
#include "platform/gdi/UiTypes.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/UiDriver.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>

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

// A move of the pointer through the X server to the screen point.
inline void XTestMoveTo(Display* display, POINT point) {
    XTestFakeMotionEvent(display, DefaultScreen(display), point.x, point.y, CurrentTime);
    XFlush(display);
}

// A key stroke through the X server with the modifiers `held` down around it (released in the
// reverse order).
inline void XTestStrokeKeys(Display* display, std::initializer_list<KeySym> held, KeySym key) {
    for (const KeySym modifier : held) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, CurrentTime);
    }
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
    for (auto it = std::rbegin(held); it != std::rend(held); ++it) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
    }
    XFlush(display);
}

// A key stroke through the X server, with a modifier held around it (0: none).
inline void XTestStrokeKey(Display* display, KeySym key, KeySym held = 0) {
    if (held != 0) {
        XTestStrokeKeys(display, {held}, key);
    } else {
        XTestStrokeKeys(display, {}, key);
    }
}

// Printable ASCII typed through the X server as on a US keyboard: Shift for capitals and '_'.
inline void XTestType(Display* display, const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isupper(byte) != 0) {
            XTestStrokeKeys(display, {XK_Shift_L}, static_cast<KeySym>(std::tolower(byte)));
        } else if (c == '_') {
            XTestStrokeKeys(display, {XK_Shift_L}, XK_minus);
        } else {
            // The keysyms of printable ASCII are its codes.
            XTestStrokeKeys(display, {}, static_cast<KeySym>(byte));
        }
    }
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
