#pragma once

// The fixture of the cases that drive a program's windows under a window manager: a connection
// to the X server of DISPLAY with openbox managing it.

#include "tests/support/WindowManagerScope.h"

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
