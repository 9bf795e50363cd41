#pragma once

// What an X server shows of a screen area, read back as a program outside the one that drew it
// reads it: its pixels, the picture once it holds still, and a PNG file of them kept for review.

#include "tests/support/ImageFixtures.h"
#include "tests/support/TestPictures.h"
#include "tests/support/XServerWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace test_support {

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

/// Waits up to `wait` until the screen area shows the same picture over five looks 100 ms apart
/// (a window drawn, or what was typed into it landed); that picture.
inline std::vector<uint8_t> SteadyPicture(Display* display, const ServerWindow& area,
                                          std::chrono::seconds wait) {
    std::vector<uint8_t> last;
    int same = 0;
    EXPECT_TRUE(WaitForServer(
        display,
        [&] {
            std::vector<uint8_t> now = ServerPixels(display, area);
            same = now == last ? same + 1 : 0;
            last = std::move(now);
            usleep(100000);
            return same >= 5;
        },
        wait))
        << "the picture of window " << area.id << " keeps changing";
    return last;
}

/// Whether the server shows most (more than half) of the screen area in the colour `rgb`
/// (0xRRGGBB): a window drawn in its background, as a menu is.
inline bool ShowsMostly(Display* display, const ServerWindow& area, uint32_t rgb) {
    const std::vector<uint8_t> pixels = ServerPixels(display, area);
    size_t filled = 0;
    for (size_t at = 0; at + 2 < pixels.size(); at += 3) {
        const uint32_t pixel =
            (uint32_t{pixels[at]} << 16) | (uint32_t{pixels[at + 1]} << 8) | pixels[at + 2];
        filled += pixel == rgb ? 1 : 0;
    }
    return !pixels.empty() && filled * 2 > pixels.size() / 3;
}

/// Writes what the server shows of the screen area to the PNG file `path` (a plain name: in the
/// running case's own folder, TestPicturePath); false when it cannot.
inline bool WriteServerPng(Display* display, const ServerWindow& area, const std::string& name) {
    const std::string path = TestPicturePath(name);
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
