/*
 * Keeps, paints and drives scroll bars, both the two in a window's frame and the scroll bar
 * control. Each bar's range, page, position and track live in the window record and are reached
 * through WithBar, which finds the right slot under the mutex. Painting and presses work on a copy
 * of that state and share one geometry, so a press hits what is drawn. A press, a drag or a key
 * only sends WM_VSCROLL or WM_HSCROLL to the target; the position changes when someone calls
 * SetScrollInfo or a function built on it, which clamps and redraws.
 */
#include "platform/controls/ScrollBar.h"

#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Screen.h"
#include "platform/user/UserHooks.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <cstring>

namespace {

using ui::ScrollBarState;

// Length of an arrow along the bar's axis, in pixels, and also the thumb's length when the bar has
// no page size.
constexpr int kArrow = 17;
// Floor for a proportional thumb: a page of 1 in a range of 1000 on a 100 pixel track would
// otherwise come out as 0 pixels.
constexpr int kMinThumb = 8;

// The highest position the bar allows.
int LastPosition(const ScrollBarState& bar) {
    // The last page must still fit in the range: with 0 to 99 and a page of 10 the answer is 90. A
    // page of 0 or 1 leaves the whole range, and the result is not below the minimum, which
    // std::clamp relies on in the callers.
    return std::max(bar.minimum, bar.maximum - std::max(bar.page - 1, 0));
}

// Brings the state back within its rules after a change. The page goes first, as the highest
// position depends on it.
void Clamp(ScrollBarState& bar) {
    bar.page = std::clamp(bar.page, 0, std::max(0, bar.maximum - bar.minimum + 1));
    bar.position = std::clamp(bar.position, bar.minimum, LastPosition(bar));
}

// The thumb's place along a bar of `length` pixels (arrows included): its offset and length.
struct Thumb {
    // Measured from the start of the bar, so the first arrow is included.
    int offset;
    int length;
    int travel; // The pixels the thumb can move.
};

// Turns the state into pixels. For a bar of 134 pixels, range 0 to 99, page 10 and position 45,
// the track is 100, the thumb 100 * 10 / 100 = 10, the travel 90 and the offset 17 + 45 * 90 / 90
// = 62. The products are taken in long long because a large range times a pixel count can overflow
// an int.
Thumb ThumbOf(const ScrollBarState& bar, int length) {
    const int trackLength = std::max(0, length - 2 * kArrow);
    const int range = bar.maximum - bar.minimum + 1;
    int thumb = bar.page > 0 && range > 0
                    ? std::max(kMinThumb, static_cast<int>(static_cast<long long>(trackLength) *
                                                           bar.page / range))
                    : kArrow;
    // On a short bar the thumb shrinks to the track, down to 0 pixels with no travel when the
    // arrows take up the whole length.
    thumb = std::min(thumb, trackLength);
    const int travel = trackLength - thumb;
    // The travel is spread over the reachable positions, not the whole range, so the thumb touches
    // the far arrow exactly at the last position.
    const int span = LastPosition(bar) - bar.minimum;
    const int offset =
        span > 0
            ? static_cast<int>(static_cast<long long>(bar.position - bar.minimum) * travel / span)
            : 0;
    return Thumb{kArrow + offset, thumb, travel};
}

// The bar's state in the window record: a frame bar's (SB_HORZ, SB_VERT) or, for SB_CTL, a
// scroll bar control's own (kept in the slot of its axis). Null for another bar or window.
ScrollBarState* BarOf(ScrollBarState (&bars)[2], DWORD style, WNDPROC classProcedure, int bar) {
    if (bar == SB_HORZ || bar == SB_VERT) {
        return &bars[bar];
    }
    // SB_CTL is accepted only for a window whose class procedure is the one here; an ordinary
    // window has no bar of its own under that number.
    if (bar == SB_CTL && classProcedure == &ui::ScrollBarWindowProc) {
        return &bars[(style & SBS_VERT) != 0 ? SB_VERT : SB_HORZ];
    }
    return nullptr;
}

// Runs `fn` on the bar of the window under the mutex; `failed` for a bad window or bar.
template <class Result, class Fn>
Result WithBar(HWND handle, int bar, Result failed, Fn&& fn) {
    // `fn` gets a pointer into the record that is good only during the call. Callers copy the
    // state out or change it there, and send messages or draw afterwards, so that no window
    // procedure runs with the mutex held.
    Result result = failed;
    bool found = false;
    if (!ui::WithScrollBars(
            handle, [&](ScrollBarState(&bars)[2], DWORD style, WNDPROC classProcedure) {
                if (ScrollBarState* state = BarOf(bars, style, classProcedure, bar)) {
                    found = true;
                    result = fn(*state);
                }
            })) {
        return failed;
    }
    // The window exists but has no such bar. The error is set after the record has been let go.
    if (!found) {
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    return result;
}

// A control repaints its client area. A frame bar lies outside the client area, so InvalidateRect
// would not reach it; a SetWindowPos that changes nothing but carries SWP_FRAMECHANGED has the
// frame done again.
void RedrawBar(HWND window, int bar) {
    if (bar == SB_CTL) {
        InvalidateRect(window, nullptr, TRUE);
        return;
    }
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void DrawArrow(HDC dc, const RECT& box, int axis, bool first, bool enabled) {
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    ui::DrawSunkenBorder(dc, box, true);
    const HBRUSH ink = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    const int cx = (box.left + box.right) / 2;
    const int cy = (box.top + box.bottom) / 2;
    for (int row = 0; row < 4; ++row) {
        // The triangle is four one-pixel lines across the axis. For the first arrow they are 1, 3,
        // 5 and 7 pixels wide, pointing up or left; for the last one the order is reversed.
        const int reach = first ? row : 3 - row;
        const RECT line = axis == SB_VERT
                              ? RECT{cx - reach, cy - 2 + row, cx + reach + 1, cy - 1 + row}
                              : RECT{cx - 2 + row, cy - reach, cx - 1 + row, cy + reach + 1};
        FillRect(dc, &line, ink);
    }
}

// Draws a bar along `axis` filling `area`: the arrows and the thumb, or only the background when
// the page covers the range (greyed arrows with SIF_DISABLENOSCROLL).
void PaintBar(HDC dc, const RECT& area, int axis, const ScrollBarState& state) {
    // The bar can scroll only if some position lies beyond the minimum. RunBarGesture makes the
    // same test, so a bar drawn without a thumb takes no press.
    const bool enabled = LastPosition(state) > state.minimum;
    FillRect(dc, &area, GetSysColorBrush(COLOR_SCROLLBAR));
    if (!enabled && !state.disableNoScroll) {
        return;
    }
    const int length = axis == SB_VERT ? area.bottom - area.top : area.right - area.left;
    const RECT first = axis == SB_VERT ? RECT{area.left, area.top, area.right, area.top + kArrow}
                                       : RECT{area.left, area.top, area.left + kArrow, area.bottom};
    const RECT last = axis == SB_VERT
                          ? RECT{area.left, area.bottom - kArrow, area.right, area.bottom}
                          : RECT{area.right - kArrow, area.top, area.right, area.bottom};
    DrawArrow(dc, first, axis, true, enabled);
    DrawArrow(dc, last, axis, false, enabled);
    if (!enabled) {
        return;
    }
    const Thumb thumb = ThumbOf(state, length);
    const RECT box = axis == SB_VERT ? RECT{area.left, area.top + thumb.offset, area.right,
                                            area.top + thumb.offset + thumb.length}
                                     : RECT{area.left + thumb.offset, area.top,
                                            area.left + thumb.offset + thumb.length, area.bottom};
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    ui::DrawSunkenBorder(dc, box, true);
}

// Names the part at `along` pixels from the bar's start. On the 134 pixel bar with its thumb at 62
// to 71, 10 is the first arrow, 30 the track before the thumb, 65 the thumb, 100 the track after
// it and 117 the last arrow. The arrows are tested first, so they win where a short bar leaves no
// track.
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

// A bar as a gesture sees it: whose it is, where it lies along its axis on the screen and whom
// it tells (WM_VSCROLL or WM_HSCROLL with lParam the control, null for a frame bar).
struct BarPlace {
    // The window that takes the capture and the timer and whose record holds the bar; for a
    // control it differs from `target`, its parent.
    HWND window;
    int bar; // SB_HORZ, SB_VERT or SB_CTL
    int axis;
    int start;
    int length;
    HWND target;
    HWND control;
};

// The timer of a held arrow or track, and its delays: the first repeat, then each next one.
constexpr UINT_PTR kScrollRepeatTimer = 0xFFF0;
// The timer is started with this delay and set again with the shorter one at each tick, so a short
// click scrolls one step.
constexpr UINT kScrollFirstRepeatMs = 200;
constexpr UINT kScrollRepeatMs = 50;

// Runs the press at `screen` on the bar as a modal loop until the button is released.
void RunBarGesture(const BarPlace& place, POINT screen) {
    // Works on a copy of the state, since the messages sent below let the target change the bar
    // through SetScrollInfo, which needs the record itself.
    HWND handle = place.window;
    ScrollBarState state{};
    if (!WithBar(handle, place.bar, false, [&](ScrollBarState& kept) {
            state = kept;
            return true;
        })) {
        return;
    }
    if (LastPosition(state) <= state.minimum) {
        return;
    }
    const UINT message = place.axis == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    auto alongOf = [&](POINT point) {
        return (place.axis == SB_VERT ? point.y : point.x) - place.start;
    };
    bool onThumb = false;
    const WORD code = CodeAt(state, place.length, alongOf(screen), onThumb);
    const Thumb thumb = ThumbOf(state, place.length);
    // How far into the thumb the press fell. It is kept through the drag so that the thumb does
    // not jump to put its edge under the pointer.
    const int grab = alongOf(screen) - thumb.offset;
    // Starts at the current position, so a thumb pressed and released without moving reports the
    // position it had.
    int track = state.position;
    POINT pointer = screen;
    // The message has room for 16 bits of position: 70000 arrives as 4464. A target with a larger
    // range reads the full value with GetScrollInfo and SIF_TRACKPOS.
    auto send = [&](WORD what, int position) {
        SendMessageA(place.target, message, MAKEWPARAM(what, static_cast<WORD>(position)),
                     reinterpret_cast<LPARAM>(place.control));
    };
    // An arrow or the track acts at once, then repeats by timer. The thumb sends nothing until it
    // moves.
    if (!onThumb) {
        send(code, 0);
        SetTimer(handle, kScrollRepeatTimer, kScrollFirstRepeatMs, nullptr);
    }
    // With the capture, moves and the button's release reach this window even when the pointer is
    // outside it.
    SetCapture(handle);
    // Each pass over the queue ends (MessagePass) before the idle work runs or the loop waits.
    MessagePass pass;
    // The window is checked on each pass, because a handler run by a sent or dispatched message
    // may destroy it.
    for (bool done = false; !done && IsWindow(handle) != FALSE;) {
        // The capture taken away meanwhile (a box that came up over the window, as a render's box
        // does) ends the press: its button-up goes to another window. So does the end of the
        // loops (the X server gone, or the program ends).
        if (GetCapture() != handle || MessageLoopsEnded()) {
            break;
        }
        MSG msg{};
        if (pass.Next(&msg) == FALSE) {
            pass = MessagePass();
            // The queue is empty. Idle work that reports more to do sends the loop round again
            // without waiting.
            if (ui::RunModalIdle(handle)) {
                continue;
            }
            // With no idle work left the loop waits for a message on the x11 backend; on another
            // backend an empty queue ends the press.
            if (std::strcmp(UiBackendName(), "x11") != 0 || GetMessageA(&msg, nullptr, 0, 0) <= 0) {
                break;
            }
        }
        // The quit message has been taken from the queue here, so it is posted again for the loop
        // outside to see.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_TIMER && msg.hwnd == handle && msg.wParam == kScrollRepeatTimer) {
            // Held on an arrow or the track: repeat while the pointer stays on the part pressed
            // (the track stops where the thumb reaches the pointer).
            SetTimer(handle, kScrollRepeatTimer, kScrollRepeatMs, nullptr);
            // Reads the state afresh, because the target has usually moved the bar since the last
            // step and the thumb now lies elsewhere.
            WithBar(handle, place.bar, false, [&](ScrollBarState& kept) {
                state = kept;
                return true;
            });
            bool overThumb = false;
            // A changed code stops the repeat but not the timer, so scrolling resumes if the
            // pointer comes back to the part first pressed. It also covers a page step that
            // carries the thumb past the pointer: the track before the thumb then answers
            // SB_PAGEUP, not SB_PAGEDOWN.
            if (CodeAt(state, place.length, alongOf(pointer), overThumb) == code && !overThumb) {
                send(code, 0);
            }
            continue;
        }
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == handle) {
            // The coordinates are signed: a captured pointer left of or above the window gives
            // negative ones.
            pointer = POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            ClientToScreen(handle, &pointer);
            // A thumb that fills its track has no travel, and the division below would be by zero.
            if (onThumb && thumb.travel > 0) {
                // The inverse of ThumbOf. If the thumb at 62 was grabbed at 65, `grab` is 3; with
                // the pointer at 75 the offset is 75 - 3 - 17 = 55, and 55 * 90 / 90 gives
                // position 55. A pointer beyond either end is clamped to the first or last
                // position.
                const int offset = alongOf(pointer) - grab - kArrow;
                const int span = LastPosition(state) - state.minimum;
                const int next =
                    std::clamp(state.minimum + static_cast<int>(static_cast<long long>(offset) *
                                                                span / thumb.travel),
                               state.minimum, LastPosition(state));
                if (next != track) {
                    track = next;
                    // Stored before the message goes out, so that the target can ask for
                    // SIF_TRACKPOS while handling it. The position itself stays as it is until the
                    // target sets it.
                    WithBar(handle, place.bar, false, [&](ScrollBarState& kept) {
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
        // Everything else is handled as in an ordinary loop, so windows go on painting and their
        // other timers go on running during the press.
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // The window was destroyed during the press, so there is no one left to report the end for.
    if (IsWindow(handle) == FALSE) {
        return;
    }
    KillTimer(handle, kScrollRepeatTimer);
    // Released only if still held here; a window that took the capture meanwhile keeps it.
    if (GetCapture() == handle) {
        ReleaseCapture();
    }
    // The final position comes before SB_ENDSCROLL, and both are sent however the loop ended, so a
    // target that waits for the end of a scroll gets it.
    if (onThumb) {
        send(SB_THUMBPOSITION, track);
    }
    send(SB_ENDSCROLL, 0);
}

// The scroll bar control: its bar fills the client area; it tells its parent.
BarPlace ControlPlace(HWND control) {
    // A client rectangle starts at 0, 0, so its right and bottom are the bar's lengths, while the
    // start is in screen coordinates as BarPlace needs.
    RECT client{};
    GetClientRect(control, &client);
    POINT origin{0, 0};
    ClientToScreen(control, &origin);
    const bool vertical = (GetWindowLongPtrA(control, GWL_STYLE) & SBS_VERT) != 0;
    const int axis = vertical ? SB_VERT : SB_HORZ;
    return BarPlace{control,
                    SB_CTL,
                    axis,
                    vertical ? origin.y : origin.x,
                    vertical ? client.bottom : client.right,
                    GetParent(control),
                    control};
}

// A scroll bar control's keys: the codes a focused bar sends for them, or -1.
int ScrollKeyCode(WPARAM key) {
    // Both pairs of arrow keys work whatever the bar's axis. The failure value is -1 because 0 is
    // a real code, SB_LINEUP.
    switch (static_cast<int>(key)) {
    case VK_UP:
    case VK_LEFT:
        return SB_LINEUP;
    case VK_DOWN:
    case VK_RIGHT:
        return SB_LINEDOWN;
    case VK_PRIOR:
        return SB_PAGEUP;
    case VK_NEXT:
        return SB_PAGEDOWN;
    case VK_HOME:
        return SB_TOP;
    case VK_END:
        return SB_BOTTOM;
    default:
        return -1;
    }
}

} // namespace

namespace ui {

void PaintWindowScrollBars(HWND handle, HDC dc, const RECT& client, const RECT& inner) noexcept {
    ScrollBarState bars[2];
    DWORD style = 0;
    // The bars are copied so that the drawing is done after the record has been let go.
    if (!WithScrollBars(handle, [&](ScrollBarState(&kept)[2], DWORD windowStyle, WNDPROC) {
            bars[0] = kept[0];
            bars[1] = kept[1];
            style = windowStyle;
        })) {
        return;
    }
    for (int bar : {SB_VERT, SB_HORZ}) {
        if ((style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) == 0) {
            continue;
        }
        // The bars fill the strips between the client area and the inner edge of the frame. Each
        // stops at the end of the client area, so the corner where both would meet is not painted
        // here.
        const RECT area = bar == SB_VERT
                              ? RECT{client.right, client.top, inner.right, client.bottom}
                              : RECT{client.left, client.bottom, client.right, inner.bottom};
        PaintBar(dc, area, bar, bars[bar]);
    }
}

void TrackWindowScrollBar(HWND handle, LRESULT hit, POINT screen) noexcept {
    // The start and length come from the client area, matching the strips PaintWindowScrollBars
    // draws. A frame bar reports to its own window, with no control in lParam.
    const int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
    RECT client{};
    GetClientRect(handle, &client);
    POINT top{0, 0};
    ClientToScreen(handle, &top);
    RunBarGesture(BarPlace{handle, bar, bar, bar == SB_VERT ? top.y : top.x,
                           bar == SB_VERT ? client.bottom : client.right, handle, nullptr},
                  screen);
}

LRESULT ScrollBarWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
    case WM_CREATE: {
        // A control's range starts empty.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_POS, 0, 0, 0, 0, 0};
        // With the range 0 to 0 the bar shows only its background and ignores presses until a real
        // range is set.
        SetScrollInfo(window, SB_CTL, &info, FALSE);
        return 0;
    }
    case WM_PAINT:
        return PaintControl(window, [&](HDC dc) {
            ScrollBarState state{};
            WithBar(window, SB_CTL, false, [&](ScrollBarState& kept) {
                state = kept;
                return true;
            });
            RECT client{};
            GetClientRect(window, &client);
            PaintBar(dc, client, ControlPlace(window).axis, state);
        });
    case WM_ERASEBKGND:
        // PaintBar fills the whole client area itself, so erasing first would only add flicker.
        return 1;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; treating it as a press makes
    // each click on an arrow count.
    case WM_LBUTTONDBLCLK: {
        if ((GetWindowLongPtrA(window, GWL_STYLE) & WS_TABSTOP) != 0) {
            SetFocus(window);
        }
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(window, &screen);
        RunBarGesture(ControlPlace(window), screen);
        return 0;
    }
    case WM_GETDLGCODE:
        // Asks the dialog code to leave the arrow keys to the bar instead of moving the focus with
        // them.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        const int code = ScrollKeyCode(wParam);
        if (code < 0) {
            return 0;
        }
        // The key only tells the parent. The bar does not move until the parent sets a new
        // position.
        const BarPlace place = ControlPlace(window);
        SendMessageA(place.target, place.axis == SB_VERT ? WM_VSCROLL : WM_HSCROLL,
                     MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(window));
        return 0;
    }
    case WM_KEYUP:
        // Releasing a scroll key ends the scroll, as releasing the button does in RunBarGesture.
        if (ScrollKeyCode(wParam) >= 0) {
            const BarPlace place = ControlPlace(window);
            SendMessageA(place.target, place.axis == SB_VERT ? WM_VSCROLL : WM_HSCROLL,
                         MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(window));
        }
        return 0;
    case SBM_SETPOS:
        return SetScrollPos(window, SB_CTL, static_cast<int>(wParam), lParam != 0 ? TRUE : FALSE);
    case SBM_GETPOS:
        return GetScrollPos(window, SB_CTL);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        // Read before the change, as a new range can clamp the position.
        const int previous = GetScrollPos(window, SB_CTL);
        SetScrollRange(window, SB_CTL, static_cast<int>(wParam), static_cast<int>(lParam),
                       message == SBM_SETRANGEREDRAW ? TRUE : FALSE);
        return previous;
    }
    case SBM_GETRANGE: {
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
        GetScrollInfo(window, SB_CTL, &info);
        // Either pointer may be null when the caller wants only one end of the range.
        if (wParam != 0) {
            *reinterpret_cast<int*>(wParam) = info.nMin;
        }
        if (lParam != 0) {
            *reinterpret_cast<int*>(lParam) = info.nMax;
        }
        return 0;
    }
    case SBM_SETSCROLLINFO:
        return SetScrollInfo(window, SB_CTL, reinterpret_cast<LPCSCROLLINFO>(lParam),
                             wParam != 0 ? TRUE : FALSE);
    case SBM_GETSCROLLINFO:
        return GetScrollInfo(window, SB_CTL, reinterpret_cast<LPSCROLLINFO>(lParam));
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace ui

namespace {

// The scroll bars of windows reach the window layer as the library loads.
const bool g_scrollBarsHooked =
    (ui::SetScrollBarHooks({&ui::PaintWindowScrollBars, &ui::TrackWindowScrollBar}), true);

} // namespace

int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw) noexcept {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Takes only the fields named in the mask, then clamps once all are in: 95 with range 0 to 99
    // and page 10 becomes 90, and that is what is returned. A maximum below the minimum is raised
    // to it, and a page too large for an int is capped. A bad window or bar gives 0.
    const int position = WithBar(window, bar, 0, [&](ScrollBarState& state) {
        if ((info->fMask & SIF_RANGE) != 0) {
            state.minimum = info->nMin;
            state.maximum = std::max(info->nMin, info->nMax);
        }
        if ((info->fMask & SIF_PAGE) != 0) {
            state.page = static_cast<int>(std::min<UINT>(info->nPage, 0x7FFFFFFF));
        }
        if ((info->fMask & SIF_POS) != 0) {
            state.position = info->nPos;
        }
        state.disableNoScroll = (info->fMask & SIF_DISABLENOSCROLL) != 0;
        Clamp(state);
        // A position that has been set overrides the one a drag last reported.
        state.track = state.position;
        return state.position;
    });
    // Done outside WithBar, since redrawing can send messages to the window.
    if (redraw != FALSE && IsWindow(window) != FALSE) {
        RedrawBar(window, bar);
    }
    return position;
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) noexcept {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Fills only the fields asked for and leaves the others alone; on failure nothing is written.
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
    // Read first, because the call returns the position from before the change.
    const int previous = GetScrollPos(window, bar);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
    SetScrollInfo(window, bar, &info, redraw);
    return previous;
}

int GetScrollPos(HWND window, int bar) noexcept {
    // Starts from zero, so a failed lookup returns 0. During a drag this is the position last set,
    // not the one being tracked.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(window, bar, &info);
    return info.nPos;
}

BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw) noexcept {
    // Only the range is replaced; the page and position are kept as far as they fit in it.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minimum, maximum, 0, 0, 0};
    SetScrollInfo(window, bar, &info, redraw);
    return IsWindow(window);
}
