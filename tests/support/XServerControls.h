#pragma once

// What the X server shows of the controls of a window: a screen rectangle's pixels, a toolbar's
// button images against the image strip they come from, and the colours of a dialog page around
// its controls.

#include "platform/controls/Toolbar.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace test_support {

/// The server's pixels of a screen rectangle (XGetImage of the root window, after XSync).
struct ServerArea {
    RECT screen{0, 0, 0, 0};
    std::vector<COLORREF> pixels;

    [[nodiscard]] int Width() const { return screen.right - screen.left; }
    [[nodiscard]] int Height() const { return screen.bottom - screen.top; }
    /// The colour at (x, y) of the area.
    [[nodiscard]] COLORREF At(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(Width()) +
                      static_cast<size_t>(x)];
    }
};

/// The server's picture of `screen`; no pixels when the server gives no image.
inline ServerArea ServerAreaOf(Display* display, const RECT& screen) {
    XSync(display, False);
    ServerArea area{screen, {}};
    XImage* image = XGetImage(display, DefaultRootWindow(display), screen.left, screen.top,
                              static_cast<unsigned>(area.Width()),
                              static_cast<unsigned>(area.Height()), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return area;
    }
    for (int y = 0; y < area.Height(); ++y) {
        for (int x = 0; x < area.Width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            area.pixels.push_back(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF));
        }
    }
    XDestroyImage(image);
    return area;
}

/// The pixels of the toolbar's buttons that differ from their images as the server shows them:
/// image i of `strip` (images of `width` x `height` side by side) centred on button i's 23 x 22
/// face, its pixels of kToolbarMaskColour showing the button face. -1 when the server gives no
/// image or the toolbar has no buttons.
inline int ToolbarPixelsDifferingFromImages(Display* display, HWND toolbar,
                                            const ImageResource& strip, int width, int height) {
    const auto buttons = static_cast<int>(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0));
    if (buttons <= 0) {
        return -1;
    }
    int differing = 0;
    int image = 0;
    for (int at = 0; at < buttons; ++at) {
        TBBUTTON button{};
        SendMessageA(toolbar, TB_GETBUTTON, static_cast<WPARAM>(at),
                     reinterpret_cast<LPARAM>(&button));
        if ((button.fsStyle & TBSTYLE_SEP) != 0) {
            continue;
        }
        RECT rect{};
        SendMessageA(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(at),
                     reinterpret_cast<LPARAM>(&rect));
        MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&rect), 2);
        const int left = rect.left + (23 - width) / 2;
        const int top = rect.top + (22 - height) / 2;
        const ServerArea shown = ServerAreaOf(display, RECT{left, top, left + width, top + height});
        if (shown.pixels.empty()) {
            return -1;
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t pixel =
                    strip.pixels[static_cast<size_t>(y) * static_cast<size_t>(strip.width) +
                                 static_cast<size_t>(button.iBitmap * width + x)] &
                    0xFFFFFFu;
                const COLORREF expected =
                    pixel == kToolbarMaskColour
                        ? GetSysColor(COLOR_BTNFACE)
                        : RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
                differing += shown.At(x, y) != expected ? 1 : 0;
            }
        }
        ++image;
    }
    return image > 0 ? differing : -1;
}

/// The part of the window's client area its parents' client areas show, in screen coordinates
/// (empty when none).
inline RECT VisibleScreenRect(HWND window) {
    RECT shown{};
    GetClientRect(window, &shown);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&shown), 2);
    for (HWND child = window; (GetWindowLongPtrA(child, GWL_STYLE) & WS_CHILD) != 0;) {
        child = GetParent(child);
        RECT client{};
        GetClientRect(child, &client);
        MapWindowPoints(child, nullptr, reinterpret_cast<POINT*>(&client), 2);
        shown = RECT{std::max(shown.left, client.left), std::max(shown.top, client.top),
                     std::min(shown.right, client.right), std::min(shown.bottom, client.bottom)};
    }
    if (shown.right <= shown.left || shown.bottom <= shown.top) {
        return RECT{0, 0, 0, 0};
    }
    return shown;
}

/// Whether the screen point lies in the rectangle.
inline bool ScreenPointIn(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
           point.y < rect.bottom;
}

/// The colours the server shows of `page`'s client area outside its visible child windows, as far
/// as its parents' client areas show it.
inline std::set<COLORREF> ColoursAroundControls(Display* display, HWND page) {
    const RECT shown = VisibleScreenRect(page);
    std::set<COLORREF> colours;
    if (shown.right <= shown.left) {
        return colours;
    }
    const ServerArea area = ServerAreaOf(display, shown);
    std::vector<RECT> children;
    for (HWND child = GetWindow(page, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsWindowVisible(child) != FALSE) {
            RECT rect{};
            GetWindowRect(child, &rect);
            children.push_back(rect);
        }
    }
    for (int y = 0; y < area.Height(); ++y) {
        for (int x = 0; x < area.Width(); ++x) {
            const POINT screen{area.screen.left + x, area.screen.top + y};
            bool covered = false;
            for (const RECT& rect : children) {
                covered = covered || ScreenPointIn(rect, screen);
            }
            if (!covered) {
                colours.insert(area.At(x, y));
            }
        }
    }
    return colours;
}

} // namespace test_support
