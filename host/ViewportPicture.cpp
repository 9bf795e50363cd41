/*
 * Replays the drawing calls recorded by a graphics window into a bitmap of the window's size and
 * writes it out as a PNG. The bitmap is first filled with the user-interface background colour,
 * then the calls are painted in recorded order, so later ones cover earlier ones. Only clears and
 * polylines leave pixels; texts are just counted. Pixels go through Plot, which drops those
 * outside the bitmap.
 */
#include "host/ViewportPicture.h"

#include "platform/host/Bitmap.h"
#include "platform/host/ColorManager.h"
#include "platform/host/Viewport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace host {
namespace {

/// The host's user-interface colour of a viewport's background.
constexpr int kViewportBackgroundColor = 41;

/// An 8-bit channel as the bitmap's 16-bit one.
WORD Channel16(int value) {
    // Multiplying by 257 repeats the byte in both halves of the word, so 255 becomes 65535 and 128
    // becomes 32896.
    return static_cast<WORD>(std::clamp(value, 0, 255) * 257);
}

// Rounds to 8 bits before widening, so 0.5 becomes 128 and lands on the same levels as a COLORREF
// channel.
BMM_Color_64 PixelOfColour(const Point3& colour) {
    const auto channel = [](float c) {
        return Channel16(static_cast<int>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)));
    };
    return BMM_Color_64{channel(colour.x), channel(colour.y), channel(colour.z), 0xffff};
}

// A COLORREF keeps red in its lowest byte, then green, then blue.
BMM_Color_64 PixelOfColorRef(COLORREF rgb) {
    return BMM_Color_64{Channel16(static_cast<int>(rgb & 0xff)),
                        Channel16(static_cast<int>((rgb >> 8) & 0xff)),
                        Channel16(static_cast<int>((rgb >> 16) & 0xff)), 0xffff};
}

void Plot(Bitmap& bitmap, int x, int y, const BMM_Color_64& pixel) {
    if (x >= 0 && y >= 0 && x < bitmap.Width() && y < bitmap.Height()) {
        static_cast<void>(bitmap.PutPixels(x, y, 1, &pixel));
    }
}

/// A line from a to b, both ends included (Bresenham).
void DrawRecordLine(Bitmap& bitmap, IPoint3 a, IPoint3 b, const BMM_Color_64& pixel) {
    const long dx = std::labs(static_cast<long>(b.x) - a.x);
    const long dy = -std::labs(static_cast<long>(b.y) - a.y);
    const int sx = a.x < b.x ? 1 : -1;
    const int sy = a.y < b.y ? 1 : -1;
    // With dy held negative, one error term serves all directions. From (0,0) to (3,1) it starts
    // at 3 - 1 = 2 and the line visits (0,0), (1,0), (2,1), (3,1).
    long error = dx + dy;
    for (;;) {
        Plot(bitmap, a.x, a.y, pixel);
        if (a.x == b.x && a.y == b.y) {
            return;
        }
        // Taken once, before either step changes error, so both tests judge the same pixel and a
        // diagonal move can step x and y together.
        const long twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            a.x += sx;
        }
        if (twice <= dx) {
            error += dx;
            a.y += sy;
        }
    }
}

} // namespace

bool WriteViewportPicture(const GraphicsWindow& gw, const TakenFolder& folder,
                          const std::string& name, const std::string& path,
                          ViewportRecordCounts& r_counts, std::string& error) {
    // Reset before anything can fail, so an early return leaves no counts from a previous call.
    r_counts = ViewportRecordCounts();
    BitmapInfo info;
    info.SetWidth(gw.getWinSizeX());
    info.SetHeight(gw.getWinSizeY());
    const std::unique_ptr<Bitmap, void (*)(Bitmap*)> bitmap(Bitmap::Create(info), [](Bitmap* b) {
        if (b != nullptr) {
            b->DeleteThis();
        }
    });
    if (bitmap == nullptr) {
        error = "cannot make the picture of a viewport: out of memory";
        return false;
    }
    const BMM_Color_64 background = PixelOfColorRef(GetUIColor(kViewportBackgroundColor));
    for (int y = 0; y < bitmap->Height(); ++y) {
        for (int x = 0; x < bitmap->Width(); ++x) {
            Plot(*bitmap, x, y, background);
        }
    }
    for (const GraphicsWindow::Call& call : gw.Calls()) {
        switch (call.kind) {
        case GraphicsWindow::Call::Kind::Clear: {
            const BMM_Color_64 pixel = PixelOfColour(call.colour);
            int left = 0;
            int top = 0;
            int right = bitmap->Width() - 1;
            int bottom = bitmap->Height() - 1;
            // Two points are opposite corners, both included; otherwise the whole bitmap is
            // cleared.
            if (call.points.size() == 2) {
                left = call.points[0].x;
                top = call.points[0].y;
                right = call.points[1].x;
                bottom = call.points[1].y;
            }
            for (int y = std::max(top, 0); y <= std::min(bottom, bitmap->Height() - 1); ++y) {
                for (int x = std::max(left, 0); x <= std::min(right, bitmap->Width() - 1); ++x) {
                    Plot(*bitmap, x, y, pixel);
                }
            }
            break;
        }
        case GraphicsWindow::Call::Kind::Polyline: {
            ++r_counts.lines;
            const BMM_Color_64 pixel = PixelOfColour(call.colour);
            // A polyline of no points or one draws nothing, yet is counted.
            for (size_t i = 1; i < call.points.size(); ++i) {
                DrawRecordLine(*bitmap, call.points[i - 1], call.points[i], pixel);
            }
            // With two points the closing edge would only retrace the segment already drawn.
            if (call.closed && call.points.size() > 2) {
                DrawRecordLine(*bitmap, call.points.back(), call.points.front(), pixel);
            }
            break;
        }
        case GraphicsWindow::Call::Kind::Text:
            ++r_counts.texts;
            break;
        case GraphicsWindow::Call::Kind::Limits:
        case GraphicsWindow::Call::Kind::Material:
            break;
        }
    }
    return bitmap->WritePng(folder, name, path, error);
}

} // namespace host
