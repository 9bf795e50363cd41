#pragma once

// What the X server shows of a window, against the window's own picture.

#include "platform/gdi/GdiDraw.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace test_support {

// The number of pixels of `window`'s client area in which the X server's picture (XGetImage of
// the root window, after XSync) differs from CaptureWindow's; -1 when the server gave no image.
inline int PixelsDifferingFromServer(Display* display, HWND window) {
    XSync(display, False);
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    XImage* image = XGetImage(display, DefaultRootWindow(display), origin.x, origin.y,
                              static_cast<unsigned>(client.right),
                              static_cast<unsigned>(client.bottom), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return -1;
    }
    HBITMAP picture = CaptureWindow(window);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    int differing = 0;
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const COLORREF shown = RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
            differing += shown != GetPixel(dc, x, y) ? 1 : 0;
        }
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    XDestroyImage(image);
    return differing;
}

} // namespace test_support
