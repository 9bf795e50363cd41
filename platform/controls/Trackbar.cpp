// The trackbar (CommonControls.h).

#include "platform/controls/CommonControls.h"
#include "platform/controls/ControlsInternal.h"
#include "platform/controls/Dialog.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"

#include <algorithm>

namespace {

// Keeps a position within a range and lets the user change it by dragging a thumb, clicking the
// channel or pressing keys. Centre turns the position into a pixel and PositionAt turns a pixel
// back; both take the channel from Channel, so drawing and hit testing agree. User changes go
// through Move, which clamps, redraws and tells the parent with a scroll message, while the TBM_
// messages change the record without telling it. The minimum must not exceed the maximum, since
// every clamp relies on that.
constexpr int kChannelMargin = 8; // Between the window's ends and the channel's.
constexpr int kThumbHalf = 5;     // The thumb is 11 pixels across.

// `pressing` lasts from button down to release or loss of capture; `dragging` is set along with it
// only when the press hit the thumb.
struct Trackbar {
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    int line = 1;
    int page = 20;
    bool dragging = false;
    bool pressing = false;
};

bool IsVertical(HWND window) {
    return (static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)) & TBS_VERT) != 0;
}

// The length of the channel along the trackbar and its start.
void Channel(HWND window, int& start, int& length) {
    RECT client{};
    GetClientRect(window, &client);
    const int extent = IsVertical(window) ? client.bottom : client.right;
    start = kChannelMargin;
    // At least 1 even in a window smaller than its margins, because PositionAt divides by it.
    length = std::max(1, extent - 2 * kChannelMargin);
}

// The pixel of the thumb's middle. With the range 0 to 100 in a client 216 wide, the channel
// starts at 8 and is 200 long, so position 25 gives 8 + 25 * 200 / 100 = 58. The span is at least
// 1, which keeps an empty range from dividing by zero, and the product is taken in 64 bits so that
// wide ranges do not overflow.
int Centre(HWND window, const Trackbar& bar) {
    int start = 0;
    int length = 0;
    Channel(window, start, length);
    const int span = std::max(1, bar.maximum - bar.minimum);
    return start +
           static_cast<int>(static_cast<long long>(bar.position - bar.minimum) * length / span);
}

// The far edges are exclusive, hence the + 1: a centre of 58 gives 53 to 64, 11 pixels.
RECT ThumbRect(HWND window, const Trackbar& bar) {
    RECT client{};
    GetClientRect(window, &client);
    const int centre = Centre(window, bar);
    return IsVertical(window)
               ? RECT{2, centre - kThumbHalf, client.right - 2, centre + kThumbHalf + 1}
               : RECT{centre - kThumbHalf, 2, centre + kThumbHalf + 1, client.bottom - 2};
}

void NotifyTrackbarParent(HWND window, WORD code, int position) {
    HWND parent = GetParent(window);
    if (parent != nullptr) {
        // The message has only 16 bits for the position, so 70000 arrives as 4464; TBM_GETPOS
        // returns the whole value.
        SendMessageA(parent, IsVertical(window) ? WM_VSCROLL : WM_HSCROLL,
                     MAKEWPARAM(code, static_cast<WORD>(position)),
                     reinterpret_cast<LPARAM>(window));
    }
}

// Moves the thumb as the user asks: clamped, redrawn, told with `code`.
void Move(HWND window, Trackbar& bar, int position, WORD code) {
    bar.position = std::clamp(position, bar.minimum, bar.maximum);
    InvalidateRect(window, nullptr, TRUE);
    NotifyTrackbarParent(window, code, bar.position);
}

// Centre's inverse, rounded to the nearest position by adding half the divisor: 51 pixels along a
// channel of 200 with a span of 100 is (10200 + 200) / 400 = 26. Points beyond the channel, which
// occur while the mouse is captured, end at the limits.
int PositionAt(HWND window, const Trackbar& bar, LPARAM lParam) {
    int start = 0;
    int length = 0;
    Channel(window, start, length);
    const int along = (IsVertical(window) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam)) - start;
    const long long span = bar.maximum - bar.minimum;
    const long long rounded = (static_cast<long long>(along) * span * 2 + length) / (2 * length);
    return std::clamp(bar.minimum + static_cast<int>(rounded), bar.minimum, bar.maximum);
}

void PaintTrackbar(HWND window, const Trackbar& bar, HDC dc) {
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, ui::ControlColours(window, dc, WM_CTLCOLORSTATIC));
    int start = 0;
    int length = 0;
    Channel(window, start, length);
    const RECT channel =
        IsVertical(window)
            ? RECT{client.right / 2 - 2, start, client.right / 2 + 2, start + length}
            : RECT{start, client.bottom / 2 - 2, start + length, client.bottom / 2 + 2};
    FillRect(dc, &channel, GetSysColorBrush(COLOR_WINDOW));
    ui::DrawSunkenBorder(dc, channel, false);
    const RECT thumb = ThumbRect(window, bar);
    FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    // The border depends on `dragging`, so starting and ending a drag both have to invalidate the
    // window.
    ui::DrawSunkenBorder(dc, thumb, !bar.dragging);
    if (GetFocus() == window) {
        DrawFocusRect(dc, &client);
    }
}

} // namespace

void InitCommonControls() noexcept {
    ui::EnsureSystemClasses();
}

namespace ui {

LRESULT TrackbarWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    LRESULT result = 0;
    if (ManageControlRecord<Trackbar>(window, message, result)) {
        return result;
    }
    Trackbar* bar = ControlRecord<Trackbar>(window);
    if (bar == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move the focus between its controls.
        return DLGC_WANTARROWS;
    case WM_PAINT:
        return PaintControl(window, [&](HDC dc) { PaintTrackbar(window, *bar, dc); });
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(window);
        // Capture keeps the moves and the release coming when the pointer leaves the window during
        // a drag.
        SetCapture(window);
        bar->pressing = true;
        const RECT thumb = ThumbRect(window, *bar);
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (point.x >= thumb.left && point.x < thumb.right && point.y >= thumb.top &&
            point.y < thumb.bottom) {
            bar->dragging = true;
            InvalidateRect(window, nullptr, TRUE);
        } else {
            // A press beside the thumb moves one page towards the pointer, not to it: at position
            // 50 with a page of 20, a press over position 10 gives 30.
            const bool before = PositionAt(window, *bar, lParam) < bar->position;
            Move(window, *bar, bar->position + (before ? -bar->page : bar->page),
                 before ? TB_PAGEUP : TB_PAGEDOWN);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (bar->dragging) {
            const int next = PositionAt(window, *bar, lParam);
            // Moves that stay within the same position are not reported, so the parent hears only
            // real changes.
            if (next != bar->position) {
                Move(window, *bar, next, TB_THUMBTRACK);
            }
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (bar->pressing) {
            // Cleared before the capture is released, because ReleaseCapture sends
            // WM_CAPTURECHANGED back here; that nested call must find nothing left to do, or the
            // end would be told twice.
            bar->pressing = false;
            if (GetCapture() == window) {
                ReleaseCapture();
            }
            if (bar->dragging) {
                bar->dragging = false;
                InvalidateRect(window, nullptr, TRUE);
                // The final position is told before TB_ENDTRACK, which follows every press,
                // whether it dragged or paged.
                NotifyTrackbarParent(window, TB_THUMBPOSITION, bar->position);
            }
            NotifyTrackbarParent(window, TB_ENDTRACK, bar->position);
        }
        return 0;
    case WM_KEYDOWN:
        switch (static_cast<int>(wParam)) {
        case VK_LEFT:
        case VK_UP:
            Move(window, *bar, bar->position - bar->line, TB_LINEUP);
            return 0;
        case VK_RIGHT:
        case VK_DOWN:
            Move(window, *bar, bar->position + bar->line, TB_LINEDOWN);
            return 0;
        case VK_PRIOR:
            Move(window, *bar, bar->position - bar->page, TB_PAGEUP);
            return 0;
        case VK_NEXT:
            Move(window, *bar, bar->position + bar->page, TB_PAGEDOWN);
            return 0;
        case VK_HOME:
            Move(window, *bar, bar->minimum, TB_TOP);
            return 0;
        case VK_END:
            Move(window, *bar, bar->maximum, TB_BOTTOM);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
        }
    case WM_KEYUP:
        if (wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_DOWN ||
            wParam == VK_PRIOR || wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END) {
            // Ends the run of key steps for the parent, as a button release does for the mouse;
            // holding a key repeats WM_KEYDOWN but gives one WM_KEYUP.
            NotifyTrackbarParent(window, TB_ENDTRACK, bar->position);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    case TBM_GETPOS:
        return bar->position;
    case TBM_GETRANGEMIN:
        return bar->minimum;
    case TBM_GETRANGEMAX:
        return bar->maximum;
    case TBM_SETPOS:
        // The parent is not told of a position set by message; with wParam zero the thumb is also
        // not redrawn yet.
        bar->position = std::clamp(static_cast<int>(lParam), bar->minimum, bar->maximum);
        if (wParam != 0) {
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
        if (message == TBM_SETRANGE) {
            // Both ends travel as signed 16-bit halves, so 0xFFF6 means -10; the two separate
            // messages take full integers.
            bar->minimum = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
            bar->maximum = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)));
        } else if (message == TBM_SETRANGEMIN) {
            bar->minimum = static_cast<int>(lParam);
        } else {
            bar->maximum = static_cast<int>(lParam);
        }
        // The maximum is raised before the position is clamped, since std::clamp needs ordered
        // limits. Setting the minimum to 120 on a range of 0 to 100 makes the maximum and the
        // position 120 too.
        bar->maximum = std::max(bar->minimum, bar->maximum);
        bar->position = std::clamp(bar->position, bar->minimum, bar->maximum);
        if (wParam != 0) {
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    case TBM_SETPAGESIZE: {
        const int previous = bar->page;
        bar->page = static_cast<int>(lParam);
        return previous;
    }
    case TBM_GETPAGESIZE:
        return bar->page;
    case TBM_SETLINESIZE: {
        const int previous = bar->line;
        bar->line = static_cast<int>(lParam);
        return previous;
    }
    case TBM_GETLINESIZE:
        return bar->line;
    case TBM_GETTHUMBRECT:
        if (lParam != 0) {
            *reinterpret_cast<RECT*>(lParam) = ThumbRect(window, *bar);
        }
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace ui
