/*
 * Keeps, paints and tracks the two standard scroll bars of a window. The state lives in the window
 * and is reached through WithBar or WithWindow; setters clamp it before storing, so painting and
 * hit testing can rely on a page and position that fit the range. ThumbOf turns that state into
 * pixels for both PaintScrollBars and CodeAt, which keeps the drawn thumb and the clickable one
 * the same. TrackScrollBar runs its own message loop from press to release and tells the window
 * about it with scroll messages; it does not move the stored position itself.
 */
#include "platform/ui/ScrollBar.h"

#include "platform/ui/ControlsInternal.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowInternal.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <cstring>

namespace {

using ui::ScrollBarState;
using ui::State;
using ui::Window;

constexpr int kArrow = 17;
constexpr int kMinThumb = 8;

// The highest position the bar allows.
int LastPosition(const ScrollBarState& bar) {
    // The last page must end at the maximum: a range of 0 to 99 with page 10 stops at 90. A page
    // of 0 or 1 allows the maximum itself.
    return std::max(bar.minimum, bar.maximum - std::max(bar.page - 1, 0));
}

// The page is settled first because LastPosition depends on it. For 0 to 99, a page of 200 becomes
// 100, which leaves 0 as the only position.
void Clamp(ScrollBarState& bar) {
    bar.page = std::clamp(bar.page, 0, std::max(0, bar.maximum - bar.minimum + 1));
    bar.position = std::clamp(bar.position, bar.minimum, LastPosition(bar));
}

// The thumb's place along a bar of `length` pixels (arrows included): its offset and length.
struct Thumb {
    int offset;
    int length;
    int travel; // The pixels the thumb can move.
};

// For a range of 0 to 99, page 10, position 45 and 134 pixels: the track is 100, the thumb 10, the
// travel 90 and the offset 17 + 45 = 62. The products are made in 64 bits because a large page or
// position would overflow an int.
Thumb ThumbOf(const ScrollBarState& bar, int length) {
    const int trackLength = std::max(0, length - 2 * kArrow);
    const int range = bar.maximum - bar.minimum + 1;
    int thumb = bar.page > 0 && range > 0
                    ? std::max(kMinThumb, static_cast<int>(static_cast<long long>(trackLength) *
                                                           bar.page / range))
                    : kArrow;
    // On a very short bar the thumb shrinks to the track, possibly to 0, and the travel is then 0;
    // users of `travel` must check before dividing by it.
    thumb = std::min(thumb, trackLength);
    const int travel = trackLength - thumb;
    const int span = LastPosition(bar) - bar.minimum;
    const int offset =
        span > 0
            ? static_cast<int>(static_cast<long long>(bar.position - bar.minimum) * travel / span)
            : 0;
    return Thumb{kArrow + offset, thumb, travel};
}

// Runs `fn` on the bar of the window under the mutex; `failed` for a bad window or bar.
template <class Result, class Fn>
Result WithBar(HWND handle, int bar, Result failed, Fn&& fn) {
    // `bar` is used as an index into the window's two bars, so other values must be stopped here.
    if (bar != SB_HORZ && bar != SB_VERT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return failed;
    }
    return ui::WithWindow(handle, failed,
                          [&](State&, Window& window) { return fn(window.scroll[bar]); });
}

void RedrawFrame(HWND window) {
    // The position and size are zeros that the flags tell the call to ignore; only the frame
    // change takes effect.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void DrawArrow(HDC dc, const RECT& box, int bar, bool first, bool enabled) {
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    ui::DrawSunkenBorder(dc, box, true);
    const HBRUSH ink = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    const int cx = (box.left + box.right) / 2;
    const int cy = (box.top + box.bottom) / 2;
    for (int row = 0; row < 4; ++row) {
        // Four strips build the triangle: half-widths 0, 1, 2, 3 give 1, 3, 5 and 7 pixels with
        // the tip first, and the reverse order points the other way.
        const int reach = first ? row : 3 - row;
        const RECT line = bar == SB_VERT
                              ? RECT{cx - reach, cy - 2 + row, cx + reach + 1, cy - 1 + row}
                              : RECT{cx - 2 + row, cy - reach, cx - 1 + row, cy + reach + 1};
        FillRect(dc, &line, ink);
    }
}

// Tests run from the start of the bar to its end, with each part's end excluded: a thumb at offset
// 62 with length 10 covers 62 to 71, and 72 is already a page down. The up and down codes serve
// for left and right too.
WORD CodeAt(const ScrollBarState& bar, int length, int along, bool& onThumb) {
    onThumb = false;
    if (along < kArrow) {
        return SB_LINEUP;
    }
    if (along >= length - kArrow) {
        return SB_LINEDOWN;
    }
    const Thumb thumb = ThumbOf(bar, length);
    if (along < thumb.offset) {
        return SB_PAGEUP;
    }
    if (along >= thumb.offset + thumb.length) {
        return SB_PAGEDOWN;
    }
    onThumb = true;
    return SB_THUMBTRACK;
}

} // namespace

namespace ui {

void PaintScrollBars(HWND handle, HDC dc, const RECT& client, const RECT& inner) noexcept {
    ScrollBarState bars[2];
    DWORD style = 0;
    // The state is copied out so that the drawing runs after WithWindow has returned.
    if (!WithWindow(handle, false, [&](State&, Window& window) {
            bars[0] = window.scroll[0];
            bars[1] = window.scroll[1];
            style = window.style;
            return true;
        })) {
        return;
    }
    for (int bar : {SB_VERT, SB_HORZ}) {
        if ((style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) == 0) {
            continue;
        }
        // The bars fill the strips between the client area and the inner edge. Where both are
        // shown, the corner square between them is not painted here.
        const RECT area = bar == SB_VERT
                              ? RECT{client.right, client.top, inner.right, client.bottom}
                              : RECT{client.left, client.bottom, client.right, inner.bottom};
        const ScrollBarState& state = bars[bar];
        const bool enabled = LastPosition(state) > state.minimum;
        FillRect(dc, &area, GetSysColorBrush(COLOR_SCROLLBAR));
        // A bar with nowhere to scroll is left as an empty trough, unless the window asked for it
        // to be shown disabled, which adds grey arrows but no thumb.
        if (!enabled && !state.disableNoScroll) {
            continue;
        }
        const int length = bar == SB_VERT ? area.bottom - area.top : area.right - area.left;
        const RECT first = bar == SB_VERT
                               ? RECT{area.left, area.top, area.right, area.top + kArrow}
                               : RECT{area.left, area.top, area.left + kArrow, area.bottom};
        const RECT last = bar == SB_VERT
                              ? RECT{area.left, area.bottom - kArrow, area.right, area.bottom}
                              : RECT{area.right - kArrow, area.top, area.right, area.bottom};
        DrawArrow(dc, first, bar, true, enabled);
        DrawArrow(dc, last, bar, false, enabled);
        if (!enabled) {
            continue;
        }
        const Thumb thumb = ThumbOf(state, length);
        const RECT box = bar == SB_VERT
                             ? RECT{area.left, area.top + thumb.offset, area.right,
                                    area.top + thumb.offset + thumb.length}
                             : RECT{area.left + thumb.offset, area.top,
                                    area.left + thumb.offset + thumb.length, area.bottom};
        FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
        DrawSunkenBorder(dc, box, true);
    }
}

void TrackScrollBar(HWND handle, LRESULT hit, POINT screen) noexcept {
    const int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
    const UINT message = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    // The bar's place on the screen.
    RECT client{};
    GetClientRect(handle, &client);
    POINT origin{client.right, client.bottom};
    ClientToScreen(handle, &origin);
    POINT top{0, 0};
    ClientToScreen(handle, &top);
    const int start = bar == SB_VERT ? top.y : top.x;
    const int length = bar == SB_VERT ? client.bottom : client.right;
    ScrollBarState state{};
    // The drag works from this copy, so the thumb's length and travel stay fixed until release.
    if (!WithBar(handle, bar, false, [&](ScrollBarState& kept) {
            state = kept;
            return true;
        })) {
        return;
    }
    if (LastPosition(state) <= state.minimum) {
        return;
    }
    const int along = (bar == SB_VERT ? screen.y : screen.x) - start;
    bool onThumb = false;
    const WORD code = CodeAt(state, length, along, onThumb);
    const Thumb thumb = ThumbOf(state, length);
    // Where in the thumb it was gripped: a press at 65 on a thumb at 62 gives 3. Taking it off
    // later keeps the thumb from jumping to the pointer.
    const int grab = along - thumb.offset;
    int track = state.position;
    // The message carries just the low 16 bits of the position; the full value can be read as the
    // track position through GetScrollInfo.
    auto send = [&](WORD what, int position) {
        SendMessageA(handle, message, MAKEWPARAM(what, static_cast<WORD>(position)), 0);
    };
    // An arrow or page press sends its code once; the loop below then only waits for the release.
    if (!onThumb) {
        send(code, 0);
    }
    SetCapture(handle);
    const bool headless = std::strcmp(UiBackendName(), "x11") != 0;
    for (bool done = false; !done && IsWindow(handle) != FALSE;) {
        MSG msg{};
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) == FALSE) {
            if (RunModalIdle(handle)) {
                continue;
            }
            // Without the X11 backend an empty queue ends the tracking instead of blocking for
            // input.
            if (headless || GetMessageA(&msg, nullptr, 0, 0) <= 0) {
                break;
            }
        }
        // The quit message has been taken off the queue, so it is posted again for the outer
        // message loop to see.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == handle) {
            if (onThumb && thumb.travel > 0) {
                POINT point{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
                ClientToScreen(handle, &point);
                // Pixels the thumb has moved from the start of its track. With a grip of 3, a
                // pointer 75 pixels along the bar gives 75 - 3 - 17 = 55, which is position 55
                // when span and travel are both 90.
                const int offset = (bar == SB_VERT ? point.y : point.x) - start - grab - kArrow;
                const int span = LastPosition(state) - state.minimum;
                const int next =
                    std::clamp(state.minimum + static_cast<int>(static_cast<long long>(offset) *
                                                                span / thumb.travel),
                               state.minimum, LastPosition(state));
                if (next != track) {
                    track = next;
                    // Stored before the message goes out, so that a handler asking for the track
                    // position gets the new one.
                    WithBar(handle, bar, false, [&](ScrollBarState& kept) {
                        kept.track = track;
                        return true;
                    });
                    send(SB_THUMBTRACK, track);
                }
            }
            continue;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP ||
            msg.message == WM_CAPTURECHANGED) {
            done = true;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (GetCapture() == handle) {
        ReleaseCapture();
    }
    // A handler may have destroyed the window during the loop, and then there is nobody left to
    // tell.
    if (IsWindow(handle) == FALSE) {
        return;
    }
    if (onThumb) {
        send(SB_THUMBPOSITION, track);
    }
    send(SB_ENDSCROLL, 0);
}

} // namespace ui

int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw) noexcept {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int position = WithBar(window, bar, 0, [&](ScrollBarState& state) {
        if ((info->fMask & SIF_RANGE) != 0) {
            state.minimum = info->nMin;
            // A maximum below the minimum is raised to it, which Clamp needs for its bounds to be
            // in order.
            state.maximum = std::max(info->nMin, info->nMax);
        }
        if ((info->fMask & SIF_PAGE) != 0) {
            // The page is unsigned in the request and an int in the state, so it is capped before
            // the cast.
            state.page = static_cast<int>(std::min<UINT>(info->nPage, 0x7FFFFFFF));
        }
        if ((info->fMask & SIF_POS) != 0) {
            state.position = info->nPos;
        }
        state.disableNoScroll = (info->fMask & SIF_DISABLENOSCROLL) != 0;
        // Runs after all the requested fields are in, so that a new position is judged against the
        // new range and page. The clamped position is what the caller gets back.
        Clamp(state);
        state.track = state.position;
        return state.position;
    });
    if (redraw != FALSE && IsWindow(window) != FALSE) {
        RedrawFrame(window);
    }
    return position;
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) noexcept {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithBar(window, bar, FALSE, [&](ScrollBarState& state) {
        if ((info->fMask & SIF_RANGE) != 0) {
            info->nMin = state.minimum;
            info->nMax = state.maximum;
        }
        if ((info->fMask & SIF_PAGE) != 0) {
            info->nPage = static_cast<UINT>(state.page);
        }
        if ((info->fMask & SIF_POS) != 0) {
            info->nPos = state.position;
        }
        if ((info->fMask & SIF_TRACKPOS) != 0) {
            info->nTrackPos = state.track;
        }
        return TRUE;
    });
}

int SetScrollPos(HWND window, int bar, int position, BOOL redraw) noexcept {
    // Read before the change, since SetScrollInfo returns the new position and not the old one.
    const int previous = GetScrollPos(window, bar);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
    SetScrollInfo(window, bar, &info, redraw);
    return previous;
}

int GetScrollPos(HWND window, int bar) noexcept {
    // The position starts at 0 and stays so if the lookup fails, so a result of 0 alone does not
    // tell failure from a bar at 0.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(window, bar, &info);
    return info.nPos;
}

BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw) noexcept {
    // A narrower range can also move the position: with no page, position 80 becomes 50 when the
    // range is set to 0 to 50.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minimum, maximum, 0, 0, 0};
    SetScrollInfo(window, bar, &info, redraw);
    return IsWindow(window);
}
