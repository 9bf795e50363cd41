#pragma once

// The fixture of the cases that drive a program's windows under a window manager: a connection
// to the X server of DISPLAY with openbox managing it.

#include "tests/support/WindowManagerScope.h"
#include "tests/support/XServerWindows.h"
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <unistd.h>

namespace test_support {

class ManagedScreenTest : public ::testing::Test {
protected:
    // Connects, waiting up to `wait` for a server that is starting afresh to take connections,
    // and starts the manager; a fatal failure when either does not come.
    void OpenScreen(std::chrono::milliseconds wait = {}) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        display = XOpenDisplay(nullptr);
        while (display == nullptr && std::chrono::steady_clock::now() < deadline) {
            usleep(50000);
            display = XOpenDisplay(nullptr);
        }
        ASSERT_NE(display, nullptr) << "no X server at DISPLAY";
        // Windows come and go while the tests walk the server's tree.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        manager = std::make_unique<WindowManagerScope>();
        ASSERT_TRUE(manager->Managing()) << "openbox does not run";
    }

    // Clicks at the screen point (XTestClickAt) and waits up to `wait` until the manager lets go
    // of the pointer, which it holds from each press on a window until it has taken the click
    // (raised and focused the window): keys sent meanwhile would reach the window before the
    // click, and a move would put the click's release where the pointer went. Whether it let go.
    bool ClickAt(POINT point, std::chrono::seconds wait) {
        XTestClickAt(display, point);
        return WaitForServer(
            display,
            [&] {
                // A grab of the test's own succeeds once no other client holds the pointer.
                if (XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync,
                                 GrabModeAsync, 0, 0, CurrentTime) != GrabSuccess) {
                    return false;
                }
                XUngrabPointer(display, CurrentTime);
                return true;
            },
            wait);
    }

    void CloseScreen() {
        manager.reset();
        if (display != nullptr) {
            XCloseDisplay(display);
            display = nullptr;
        }
    }

    Display* display = nullptr;
    std::unique_ptr<WindowManagerScope> manager;
};

} // namespace test_support
