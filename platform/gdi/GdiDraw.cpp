/*
 * Draws lines, rectangles, focus frames and single pixels into the bitmap of a device context,
 * makes pens and brushes, and saves and restores drawing state. Calls that take a context go
 * through WithDc, which locks the handle table and turns the handle into a context before the work
 * runs. Lines pass from Line to Nib to Plot, where the context's origin is added and hidden pixels
 * are dropped. Each pixel written here directly is also marked dirty on the bitmap. SaveDC keeps
 * handles instead of pointers, so RestoreDC must look each one up again.
 */
#include "platform/gdi/GdiDraw.h"

#include "platform/gdi/GdiTable.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

using gdi::Bitmap;
using gdi::Dc;
using gdi::Table;

// Runs `fn(context)` on the context `dc` names under the table's mutex; `failed` when it names
// none (ERROR_INVALID_HANDLE set).
template <class Result, class Fn>
Result WithDc(HDC dc, Result failed, Fn&& fn) {
    // The lock is held until `fn` has returned, so the context and the objects it points to are
    // used under the table's mutex throughout the drawing.
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    Dc* context = gdi::FindDc(table, dc);
    if (context == nullptr) {
        return failed;
    }
    return fn(table, *context);
}

// Registers a newly allocated object in the table and returns its handle. Callers pass the result
// of a nothrow `new`, so a null pointer here means the heap refused; that is settled before the
// lock is taken.
template <class T>
HGDIOBJ Make(std::unique_ptr<T> object) {
    if (object == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    return gdi::AddObject(table, std::move(object));
}

// Writes one pixel of the pen at (x, y), the context's coordinates.
void Plot(Dc& dc, int x, int y, COLORREF colour) {
    const int sx = x + dc.origin.x;
    const int sy = y + dc.origin.y;
    // This test must come before the address is computed: coordinates may be negative or beyond
    // the bitmap, and Row(sy) + 4 * sx would then point outside the pixels.
    if (!gdi::IsVisible(dc, sx, sy)) {
        return;
    }
    Bitmap& bitmap = *dc.bitmap;
    uint8_t* p = bitmap.Row(sy) + 4 * sx;
    p[0] = GetBValue(colour);
    p[1] = GetGValue(colour);
    p[2] = GetRValue(colour);
    p[3] = 0;
    bitmap.MarkDirty(RECT{sx, sy, sx + 1, sy + 1});
}

// Writes the pen's nib at (x, y): one pixel, or a square of the pen's width.
void Nib(Dc& dc, int x, int y) {
    const gdi::Pen& pen = *dc.pen;
    if (pen.width <= 1) {
        Plot(dc, x, y, pen.colour);
        return;
    }
    // The square is centred on the point for odd widths and reaches one pixel further left and up
    // for even ones: width 3 covers offsets -1 to 1, width 4 covers -2 to 1.
    const int low = -(pen.width / 2);
    for (int dy = low; dy < low + pen.width; ++dy) {
        for (int dx = low; dx < low + pen.width; ++dx) {
            Plot(dc, x + dx, y + dy, pen.colour);
        }
    }
}

// A line from (x0, y0) to (x1, y1), the last point left out (Bresenham, as GDI steps it).
void Line(Dc& dc, int x0, int y0, int x1, int y1) {
    if (dc.pen->style == PS_NULL) {
        return;
    }
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    // `dy` is kept negative so that one error term serves both axes and all directions. From (0,
    // 0) to (3, 1), dx is 3, dy is -1 and the error starts at 2; the points drawn are (0, 0), (1,
    // 0) and (2, 1).
    int error = dx + dy;
    int x = x0;
    int y = y0;
    while (x != x1 || y != y1) {
        Nib(dc, x, y);
        // Both tests below use this value, taken before either changes `error`; a single pass can
        // therefore step in x and y together, which gives the diagonal moves.
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

// Records handles and plain values without raising any selection count. A saved object that is no
// longer selected is not held by the saved state, which is why Reselect has to cope with one that
// is gone. The origin is not recorded.
gdi::DcState Save(const Dc& dc) {
    gdi::DcState state;
    state.bitmap = dc.bitmap->handle;
    state.brush = dc.brush->handle;
    state.pen = dc.pen->handle;
    state.font = dc.font->handle;
    state.textColour = dc.textColour;
    state.bkColour = dc.bkColour;
    state.bkMode = dc.bkMode;
    state.position = dc.position;
    return state;
}

// Puts back a saved object when it still lives; the context keeps its own otherwise.
template <class T>
void Reselect(Table& table, T*& current, HGDIOBJ saved) {
    if (saved == nullptr) {
        return;
    }
    gdi::Object* object = gdi::FindObject(table, saved);
    if (object == nullptr || object == current) {
        return;
    }
    // Stock objects and bitmaps that are a surface stay out of the selection count. The old and
    // the new object are tested separately, since one may be counted and the other not.
    auto counts = [](gdi::Object* o) {
        return !o->stock &&
               !(o->kind == gdi::ObjectKind::kBitmap && static_cast<Bitmap*>(o)->surface);
    };
    if (counts(current)) {
        --current->selections;
    }
    if (counts(object)) {
        ++object->selections;
    }
    current = static_cast<T*>(object);
}

} // namespace

// Width 0 is accepted and draws like width 1, because Nib treats everything up to 1 as a single
// pixel.
HPEN CreatePen(int style, int width, COLORREF colour) noexcept {
    if ((style != PS_SOLID && style != PS_NULL) || width < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HPEN>(
        Make(std::unique_ptr<gdi::Pen>(new (std::nothrow) gdi::Pen(style, width, colour))));
}

HBRUSH CreateSolidBrush(COLORREF colour) noexcept {
    return static_cast<HBRUSH>(Make(std::unique_ptr<gdi::Brush>(
        new (std::nothrow) gdi::Brush(GetRValue(colour), GetGValue(colour), GetBValue(colour)))));
}

// Copies the bitmap's pixels into the brush, so later drawing on the bitmap, or its deletion, does
// not change the pattern. The lock is held from the lookup to the end of the copy; AddObject is
// called directly because Make would lock the same mutex again.
HBRUSH CreatePatternBrush(HBITMAP bitmap) noexcept {
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    gdi::Object* object = gdi::FindObject(table, bitmap);
    if (object == nullptr) {
        return nullptr;
    }
    if (object->kind != gdi::ObjectKind::kBitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto* source = static_cast<const Bitmap*>(object);
    auto brush = std::unique_ptr<gdi::Brush>(new (std::nothrow) gdi::Brush(0, 0, 0));
    if (brush == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    brush->style = gdi::BrushStyle::kPattern;
    brush->patternWidth = source->width;
    brush->patternHeight = source->height;
    brush->monochromePattern = source->monochrome;
    // The exception has to be caught here, since letting it leave a noexcept function would end
    // the process. The unfinished brush is freed by its unique_ptr.
    try {
        brush->pattern.resize(static_cast<size_t>(source->width) * source->height);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    for (int y = 0; y < source->height; ++y) {
        const uint8_t* row = source->Row(y);
        for (int x = 0; x < source->width; ++x) {
            const uint8_t* p = row + 4 * x;
            // The pattern is stored without gaps between rows, with blue in the lowest byte: blue
            // 0x11, green 0x22 and red 0x33 become 0x332211. This is the reverse of a COLORREF,
            // where red is lowest.
            brush->pattern[static_cast<size_t>(y) * source->width + x] =
                p[0] | (p[1] << 8) | (p[2] << 16);
        }
    }
    return static_cast<HBRUSH>(gdi::AddObject(table, std::move(brush)));
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) noexcept {
    return WithDc(dc, FALSE, [&](Table&, Dc& context) {
        if (previous != nullptr) {
            *previous = context.position;
        }
        context.position = POINT{x, y};
        return TRUE;
    });
}

BOOL LineTo(HDC dc, int x, int y) noexcept {
    return WithDc(dc, FALSE, [&](Table&, Dc& context) {
        Line(context, context.position.x, context.position.y, x, y);
        // The position moves even when a null pen draws nothing. Line leaves out the end point,
        // and the next LineTo starts on it, so a joint between two thin lines is plotted once.
        context.position = POINT{x, y};
        return TRUE;
    });
}

// Joins the points with count - 1 segments, leaving out the very last point. The context's current
// position is neither used nor changed.
BOOL Polyline(HDC dc, const POINT* points, int count) noexcept {
    return WithDc(dc, FALSE, [&](Table&, Dc& context) {
        if (points == nullptr || count < 2) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        for (int i = 1; i < count; ++i) {
            Line(context, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
        }
        return TRUE;
    });
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) noexcept {
    return WithDc(dc, FALSE, [&](Table&, Dc& context) {
        // The corners may come in any order; sorting them lets the rest rely on x0 <= x1 and y0 <=
        // y1, with x1 and y1 excluded.
        const int x0 = std::min(left, right);
        const int x1 = std::max(left, right);
        const int y0 = std::min(top, bottom);
        const int y1 = std::max(top, bottom);
        const bool outlined = context.pen->style != PS_NULL;
        // The outline takes the outermost pixels; the brush fills what it leaves.
        const int inset = outlined ? std::max(1, context.pen->width) : 0;
        // With a pen of width 1, a rectangle from (0, 0) to (10, 10) is filled from 1 to 8 on both
        // axes and outlined on 0 and 9. With a null pen the inset is 0 and the brush covers 0 to
        // 9.
        gdi::FillWithBrush(context, RECT{x0 + inset, y0 + inset, x1 - inset, y1 - inset},
                           *context.brush);
        if (outlined && x1 > x0 && y1 > y0) {
            // The four sides run round in one direction, each starting where the previous one
            // stopped. As Line omits its end point, a thin pen still gets every corner, drawn by
            // the side that starts there.
            Line(context, x0, y0, x1 - 1, y0);
            Line(context, x1 - 1, y0, x1 - 1, y1 - 1);
            Line(context, x1 - 1, y1 - 1, x0, y1 - 1);
            Line(context, x0, y1 - 1, x0, y0);
        }
        return TRUE;
    });
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) noexcept {
    return WithDc(dc, FALSE, [&](Table&, Dc& context) {
        if (rect == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (rect->right <= rect->left || rect->bottom <= rect->top) {
            return TRUE;
        }
        auto invert = [&](int x, int y) {
            // Keeps every second pixel, chosen by the context's coordinates before the origin is
            // added, which gives the dotted look. The pixel at (2, 2) is inverted, the one at (3,
            // 2) is not.
            if (((x + y) & 1) != 0) {
                return;
            }
            const int sx = x + context.origin.x;
            const int sy = y + context.origin.y;
            if (!gdi::IsVisible(context, sx, sy)) {
                return;
            }
            uint8_t* p = context.bitmap->Row(sy) + 4 * sx;
            p[0] = static_cast<uint8_t>(~p[0]);
            p[1] = static_cast<uint8_t>(~p[1]);
            p[2] = static_cast<uint8_t>(~p[2]);
            context.bitmap->MarkDirty(RECT{sx, sy, sx + 1, sy + 1});
        };
        // Each pixel of the outline once, so that a second call restores every pixel.
        for (LONG x = rect->left; x < rect->right; ++x) {
            invert(x, rect->top);
            // In a rectangle one pixel high the top and bottom rows are the same; inverting it
            // twice would undo the drawing. The test on the right column below does the same for a
            // width of one.
            if (rect->bottom - 1 > rect->top) {
                invert(x, rect->bottom - 1);
            }
        }
        // The corners belong to the rows already done, so the columns start one pixel below the
        // top and stop one above the bottom.
        for (LONG y = rect->top + 1; y < rect->bottom - 1; ++y) {
            invert(rect->left, y);
            if (rect->right - 1 > rect->left) {
                invert(rect->right - 1, y);
            }
        }
        return TRUE;
    });
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) noexcept {
    return WithDc(dc, CLR_INVALID, [&](Table&, Dc& context) {
        const int sx = x + context.origin.x;
        const int sy = y + context.origin.y;
        if (!gdi::IsVisible(context, sx, sy)) {
            // A pixel that cannot be drawn on gives the same CLR_INVALID as a bad handle, but no
            // error code is set here.
            return CLR_INVALID;
        }
        gdi::PutPixel(*context.bitmap, sx, sy, GetBValue(colour), GetGValue(colour),
                      GetRValue(colour));
        context.bitmap->MarkDirty(RECT{sx, sy, sx + 1, sy + 1});
        return colour & 0xFFFFFFu;
    });
}

COLORREF GetPixel(HDC dc, int x, int y) noexcept {
    return WithDc(dc, CLR_INVALID, [&](Table&, Dc& context) {
        const int sx = x + context.origin.x;
        const int sy = y + context.origin.y;
        if (!gdi::IsVisible(context, sx, sy)) {
            return CLR_INVALID;
        }
        const uint8_t* p = context.bitmap->Row(sy) + 4 * sx;
        return RGB(p[2], p[1], p[0]);
    });
}

int SaveDC(HDC dc) noexcept {
    return WithDc(dc, 0, [&](Table&, Dc& context) {
        try {
            context.saved.push_back(Save(context));
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        // The depth returned is the number that RestoreDC takes as a positive level: the first
        // save gives 1.
        return static_cast<int>(context.saved.size());
    });
}

BOOL RestoreDC(HDC dc, int level) noexcept {
    return WithDc(dc, FALSE, [&](Table& table, Dc& context) {
        const int count = static_cast<int>(context.saved.size());
        // A positive level counts from the oldest save, a negative one back from the newest. With
        // three saves, level 2 and level -2 both give index 1, and level -1 gives index 2.
        const int index = level < 0 ? count + level : level - 1;
        if (level == 0 || index < 0 || index >= count) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Copied before the resize, which destroys this entry together with all newer ones. After
        // restoring level 2 of three, only the first save is left.
        const gdi::DcState state = context.saved[static_cast<size_t>(index)];
        context.saved.resize(static_cast<size_t>(index));
        // A window's context keeps its bitmap, as it draws into the window's own surface.
        if (context.window == nullptr) {
            Reselect(table, context.bitmap, state.bitmap);
        }
        Reselect(table, context.brush, state.brush);
        Reselect(table, context.pen, state.pen);
        Reselect(table, context.font, state.font);
        context.textColour = state.textColour;
        context.bkColour = state.bkColour;
        context.bkMode = state.bkMode;
        context.position = state.position;
        return TRUE;
    });
}

COLORREF SetTextColor(HDC dc, COLORREF colour) noexcept {
    return WithDc(dc, CLR_INVALID, [&](Table&, Dc& context) {
        // The mask keeps the 24 colour bits, so a colour stored here can never be mistaken for
        // CLR_INVALID when it is later returned as the previous one.
        return std::exchange(context.textColour, colour & 0xFFFFFFu);
    });
}

COLORREF GetTextColor(HDC dc) noexcept {
    return WithDc(dc, CLR_INVALID, [](Table&, Dc& context) { return context.textColour; });
}

COLORREF SetBkColor(HDC dc, COLORREF colour) noexcept {
    return WithDc(dc, CLR_INVALID, [&](Table&, Dc& context) {
        return std::exchange(context.bkColour, colour & 0xFFFFFFu);
    });
}

COLORREF GetBkColor(HDC dc) noexcept {
    return WithDc(dc, CLR_INVALID, [](Table&, Dc& context) { return context.bkColour; });
}

int SetBkMode(HDC dc, int mode) noexcept {
    return WithDc(dc, 0, [&](Table&, Dc& context) {
        if (mode != TRANSPARENT && mode != OPAQUE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Both accepted modes are nonzero, so a previous mode set here is distinct from the
        // failure value 0.
        return std::exchange(context.bkMode, mode);
    });
}

int GetBkMode(HDC dc) noexcept {
    return WithDc(dc, 0, [](Table&, Dc& context) { return context.bkMode; });
}
