#pragma once

// The top-level windows an X server shows, as a program outside the one that made them sees
// them: their names, places and pixels, and a wait for the server's news.

#include "tests/support/ImageFixtures.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <poll.h>
#include <string>
#include <vector>

namespace test_support {

/// A mapped top-level window: its id and place on the screen.
struct ServerWindow {
    ::Window id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// The mapped children of the root window, bottom to top.
inline std::vector<ServerWindow> MappedTopLevelWindows(Display* display) {
    std::vector<ServerWindow> shown;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return shown;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            shown.push_back(ServerWindow{children[i], attributes.x, attributes.y, attributes.width,
                                         attributes.height});
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return shown;
}

/// The window's name (WM_NAME) as the server holds it; empty when it has none.
inline std::string ServerWindowName(Display* display, ::Window window) {
    char* name = nullptr;
    std::string text;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        text = name;
        XFree(name);
    }
    return text;
}

/// The mapped top-level window named `name` (with `prefix`, whose name starts with it); an id of
/// 0 when none is.
inline ServerWindow MappedWindowNamed(Display* display, const std::string& name,
                                      bool prefix = false) {
    for (const ServerWindow& window : MappedTopLevelWindows(display)) {
        const std::string shown = ServerWindowName(display, window.id);
        if (prefix ? shown.starts_with(name) : shown == name) {
            return window;
        }
    }
    return ServerWindow{};
}

/// Waits until `done` holds, looking again at each event from the server (the events the test
/// selected) and at least every 50 ms; false when it does not hold within `limit`.
inline bool WaitForServer(Display* display, const std::function<bool()>& done,
                          std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    XSync(display, False);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        pollfd news{ConnectionNumber(display), POLLIN, 0};
        static_cast<void>(poll(&news, 1, 50));
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
        }
    }
    return true;
}

/// The server's pixels of the screen area as 8-bit RGB rows, top row first; empty when the
/// server gives no image.
inline std::vector<uint8_t> ServerPixels(Display* display, const ServerWindow& area) {
    std::vector<uint8_t> rgb;
    XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                              static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        return rgb;
    }
    rgb.reserve(static_cast<size_t>(area.width) * static_cast<size_t>(area.height) * 3);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            rgb.push_back(static_cast<uint8_t>((pixel >> 16) & 0xFF));
            rgb.push_back(static_cast<uint8_t>((pixel >> 8) & 0xFF));
            rgb.push_back(static_cast<uint8_t>(pixel & 0xFF));
        }
    }
    XDestroyImage(image);
    return rgb;
}

/// Writes what the server shows of the screen area to the PNG file `path`; false when it
/// cannot.
inline bool WriteServerPng(Display* display, const ServerWindow& area, const std::string& path) {
    PngSpec spec;
    spec.width = static_cast<png_uint_32>(area.width);
    spec.height = static_cast<png_uint_32>(area.height);
    spec.rows = ServerPixels(display, area);
    const ImageBytes bytes = spec.rows.empty() ? ImageBytes{} : EncodePng(spec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && out.good();
}

} // namespace test_support
