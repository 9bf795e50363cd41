// Tooltips (CommonControls.h).

#include "platform/controls/CommonControls.h"
#include "platform/controls/Controls.h"
#include "platform/controls/ControlsInternal.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/win/Time.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The characters of a request's own text buffer.
constexpr size_t kRequestBuffer = 80;

// One tool of a tooltip: an area of `window` given by `rect` in client coordinates, or, with
// TTF_IDISHWND, the whole client area of the window whose handle `id` holds. `window` and `id`
// together are the key by which tools are found and deleted. With `callback` set, `text` stays
// empty and the text is asked for again at each showing, as a wide request when `wide` is set.
struct Tool {
    UINT flags = 0;
    HWND window = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    std::string text;
    bool callback = false;
    bool wide = false;
};

// A tooltip window's record. Mouse messages reach RelayToTip, which notes the tool under the
// pointer and starts kTipHoverTimer; TipTimer then shows the tip and runs kTipWatchTimer until the
// pointer leaves. The hovered tool is kept by its window and id, not by pointer, because adding or
// deleting tools moves the vector's elements.
struct Tooltip {
    std::vector<Tool> tools;
    std::string shown;
    // The tool under the pointer as the relayed mouse messages tell it.
    bool hovering = false;
    // Both keys mean something only while `hovering` is true; they keep their old values after the
    // pointer has left.
    HWND hoverWindow = nullptr;
    UINT_PTR hoverId = 0;
    // A button went down on the tool, or its tip was shown its time: no tip until it is left.
    bool spent = false;
    // Set by TipTimer alone, once a tip has really appeared after the wait; a tip shown on request
    // leaves it as it was, so the autopop time is not started for it.
    bool showing = false;
    // The timeGetTime value at which the tip appeared, meaningful while `showing` is true.
    DWORD shownAt = 0;
    UINT initialMs = 500;
    UINT autopopMs = 5000;
};

// The wait before a tip shows, and the watch while it is shown (the pointer still on the tool,
// the tip's time not over).
constexpr UINT_PTR kTipHoverTimer = 1;
constexpr UINT_PTR kTipWatchTimer = 2;
constexpr UINT kTipWatchMs = 100;

// Reads a text of the handler's: up to the first terminator, at most `limit` characters.
template <class Char>
std::string ReadAnswer(const Char* text, size_t limit) {
    std::string kept;
    if (text == nullptr) {
        return kept;
    }
    // The limit is tested before the character is read, so a buffer filled to its last place
    // without a terminator is not read past its end.
    for (size_t at = 0; at < limit && text[at] != 0; ++at) {
        const auto code = static_cast<uint32_t>(text[at]);
        kept.push_back(code < 256 ? static_cast<char>(code) : '?');
    }
    return kept;
}

// Asks the tool's window for its text with the request `Info` (8-bit or wide).
template <class Info>
std::string Ask(HWND tooltip, const Tool& tool, UINT code) {
    // The zeroed record makes an unanswered request read as an empty text, since `lpszText` starts
    // out pointing at the empty `szText`.
    Info info{};
    info.hdr.hwndFrom = tooltip;
    info.hdr.idFrom = tool.id;
    info.hdr.code = code;
    info.uFlags = tool.flags;
    info.lpszText = info.szText;
    // The send returns only after the handler has run, so the record can live on the stack. The
    // handler may fill `szText` or point `lpszText` at a text of its own, which has to stay valid
    // until it is copied below.
    SendMessageA(tool.window, WM_NOTIFY, static_cast<WPARAM>(tool.id),
                 reinterpret_cast<LPARAM>(&info));
    // An answer in the request's buffer is read within it, however the handler filled it.
    if (info.lpszText == info.szText) {
        return ReadAnswer(info.szText, kRequestBuffer);
    }
    // A text outside the record has no known size, so it is cut at kMaxControlText characters; a
    // null pointer gives an empty text.
    return ReadAnswer(info.lpszText, static_cast<size_t>(kMaxControlText));
}

std::string TextOf(HWND tooltip, const Tool& tool) {
    if (!tool.callback) {
        return tool.text;
    }
    return tool.wide ? Ask<NMTTDISPINFOW>(tooltip, tool, TTN_NEEDTEXTW)
                     : Ask<NMTTDISPINFOA>(tooltip, tool, TTN_NEEDTEXTA);
}

// Shows the tool's tip at the pointer. The text's handler may destroy the tooltip: its record is
// touched only while the window lives.
void ShowTip(HWND window, Tooltip& tip, const Tool& tool) {
    // This may send a message to the tool's window, whose handler can do anything to the tooltip,
    // so nothing of `tip` is used before the window is checked again.
    std::string text = TextOf(window, tool);
    if (IsWindow(window) == FALSE) {
        return;
    }
    tip.shown = std::move(text);
    SetWindowTextA(window, tip.shown.c_str());
    // An empty text shows no tip and also takes down one that is still up from an earlier tool.
    if (tip.shown.empty()) {
        ShowWindow(window, SW_HIDE);
        return;
    }
    // The text is measured with the font that WM_PAINT selects; with another font the window would
    // not fit what is drawn.
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32A(dc, tip.shown.c_str(), static_cast<int>(tip.shown.size()), &size);
    DeleteDC(dc);
    POINT pointer{};
    GetCursorPos(&pointer);
    // The added 8 and 4 pixels are the margins on both sides of the text, which WM_PAINT draws at
    // (4, 2): a text of 50 x 13 gets a window of 58 x 17. The tip opens 20 pixels below the
    // pointer's position, and SWP_NOACTIVATE leaves the active window as it is.
    SetWindowPos(window, HWND_TOPMOST, pointer.x, pointer.y + 20, size.cx + 8, size.cy + 4,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(window, nullptr, TRUE);
}

// Tests a screen point against the tool's area in client coordinates of the window it belongs to.
// The right and bottom edges are outside, so two tools that share an edge do not both cover a
// point on it.
bool Covers(const Tool& tool, POINT screen) {
    RECT area = tool.rect;
    HWND frame = tool.window;
    if ((tool.flags & TTF_IDISHWND) != 0) {
        frame = reinterpret_cast<HWND>(tool.id);
        GetClientRect(frame, &area);
    }
    POINT point = screen;
    ScreenToClient(frame, &point);
    return point.x >= area.left && point.x < area.right && point.y >= area.top &&
           point.y < area.bottom;
}

// Copies the caller's record, text included, so the caller may free it after the call. Returns
// false for a null record or when the list cannot grow. Tools are not checked for duplicates; the
// first that matches is used in searches.
bool AddTool(Tooltip& tip, const TOOLINFOA* info, bool wide) {
    if (info == nullptr) {
        return false;
    }
    Tool tool;
    tool.flags = info->uFlags;
    tool.window = info->hwnd;
    tool.id = info->uId;
    tool.rect = info->rect;
    tool.wide = wide;
    // The callback value is a marker and not an address, so it is recognised before any text is
    // read through the pointer.
    tool.callback = info->lpszText == LPSTR_TEXTCALLBACKA;
    if (!tool.callback && info->lpszText != nullptr) {
        tool.text = wide ? ReadAnswer(reinterpret_cast<const WCHAR*>(info->lpszText),
                                      static_cast<size_t>(kMaxControlText))
                         : ReadAnswer(info->lpszText, static_cast<size_t>(kMaxControlText));
    }
    try {
        tip.tools.push_back(std::move(tool));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Where tools overlap, the one added first wins. The pointer returned is good only until the tool
// list changes.
const Tool* TipToolAt(const Tooltip& tip, POINT screen) {
    for (const Tool& tool : tip.tools) {
        if (Covers(tool, screen)) {
            return &tool;
        }
    }
    return nullptr;
}

// Looks the remembered tool up afresh; null when nothing is hovered or when the tool has been
// deleted since.
const Tool* HoveredTool(const Tooltip& tip) {
    if (!tip.hovering) {
        return nullptr;
    }
    for (const Tool& tool : tip.tools) {
        if (tool.window == tip.hoverWindow && tool.id == tip.hoverId) {
            return &tool;
        }
    }
    return nullptr;
}

// Leaves the timers and the hover state alone; callers decide whether the pointer still counts as
// being on the tool.
void HideTip(HWND window, Tooltip& tip) {
    tip.showing = false;
    if (IsWindowVisible(window) != FALSE) {
        ShowWindow(window, SW_HIDE);
    }
}

// A mouse message of a tool's window: entering a tool starts the wait, leaving it or pressing a
// button hides the tip.
void RelayToTip(HWND window, Tooltip& tip, const MSG& message) {
    const bool press = message.message == WM_LBUTTONDOWN || message.message == WM_RBUTTONDOWN ||
                       message.message == WM_MBUTTONDOWN;
    if (message.message != WM_MOUSEMOVE && !press) {
        return;
    }
    // The message carries client coordinates of the window that received it, while tools may
    // belong to other windows, so the comparison is made in screen coordinates. The macros keep
    // the sign, which matters for positions left of or above a window holding the capture.
    POINT screen{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
    ClientToScreen(message.hwnd, &screen);
    const Tool* tool = TipToolAt(tip, screen);
    const bool same = tool != nullptr && tip.hovering && tool->window == tip.hoverWindow &&
                      tool->id == tip.hoverId;
    if (press) {
        KillTimer(window, kTipHoverTimer);
        HideTip(window, tip);
        tip.spent = true;
        // Watched so that leaving the tool is noticed, also for a window that relays nothing
        // outside it.
        SetTimer(window, kTipWatchTimer, kTipWatchMs, nullptr);
    }
    // Further moves on the same tool change nothing: the wait runs from the moment of entry and is
    // not restarted by each move.
    if (same) {
        return;
    }
    HideTip(window, tip);
    KillTimer(window, kTipHoverTimer);
    KillTimer(window, kTipWatchTimer);
    tip.hovering = tool != nullptr;
    // Entering by a press, with no move before it, marks the new tool as spent at once, so it gets
    // the watch timer instead of the wait.
    tip.spent = press;
    if (tool != nullptr) {
        tip.hoverWindow = tool->window;
        tip.hoverId = tool->id;
        SetTimer(window, press ? kTipWatchTimer : kTipHoverTimer,
                 press ? kTipWatchMs : tip.initialMs, nullptr);
    }
}

// Works from the pointer's present position and not from the last relayed message, since the
// pointer may have left for a window that relays nothing.
void TipTimer(HWND window, Tooltip& tip, UINT_PTR id) {
    POINT pointer{};
    GetCursorPos(&pointer);
    const Tool* tool = HoveredTool(tip);
    const bool over = tool != nullptr && Covers(*tool, pointer);
    if (id == kTipHoverTimer) {
        // Timers repeat until killed, and the wait must end only once.
        KillTimer(window, kTipHoverTimer);
        if (!over || tip.spent) {
            // With the pointer gone, clearing `hovering` makes the next move onto the tool count
            // as a new entry. A spent tool with the pointer still on it stays hovered and gets no
            // tip.
            tip.hovering = over;
            return;
        }
        // Asking for the text runs the parent's code, which may add or delete tools and so leave
        // `tool` dangling; the copy outlives that.
        const Tool copy = *tool;
        ShowTip(window, tip, copy);
        if (IsWindow(window) == FALSE) {
            return; // The text's handler destroyed the tooltip.
        }
        // A tool with an empty text leaves the window hidden, so there is no tip to time or watch.
        if (IsWindowVisible(window) != FALSE) {
            tip.showing = true;
            tip.shownAt = timeGetTime();
            SetTimer(window, kTipWatchTimer, kTipWatchMs, nullptr);
        }
        return;
    }
    if (id == kTipWatchTimer) {
        if (!over) {
            // Left: the next visit shows the tip again.
            tip.hovering = false;
            tip.spent = false;
            KillTimer(window, kTipWatchTimer);
            HideTip(window, tip);
        } else if (tip.showing && timeGetTime() - tip.shownAt >= tip.autopopMs) {
            tip.spent = true;
            HideTip(window, tip);
        }
    }
}

// Windows whose tools were added with TTF_SUBCLASS: their procedure relays their mouse messages
// to the tooltips before the one it replaced runs.
struct RelayedWindow {
    // There is one entry per window however many tooltips listen to it. `previous` has to stay
    // available as long as the window can still call TooltipRelayProc.
    HWND window = nullptr;
    WNDPROC previous = nullptr;
    std::vector<HWND> tooltips;
};

// Guards g_relayedWindows, which all tooltips share. It is not recursive, so TooltipRelayProc lets
// go of it before it sends or forwards a message, as handlers may add or delete tools and come
// back here.
std::mutex g_relayedMutex;
std::vector<RelayedWindow> g_relayedWindows;

LRESULT TooltipRelayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = nullptr;
    std::vector<HWND> tooltips;
    {
        std::lock_guard lock(g_relayedMutex);
        const auto entry =
            std::find_if(g_relayedWindows.begin(), g_relayedWindows.end(),
                         [&](const RelayedWindow& relayed) { return relayed.window == window; });
        if (entry == g_relayedWindows.end()) {
            return DefWindowProcA(window, message, wParam, lParam);
        }
        previous = entry->previous;
        // The last message of a window: the entry goes now, so that a later window given the same
        // handle does not inherit it. The message itself is still passed to the previous procedure
        // below.
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            g_relayedWindows.erase(entry);
        } else if (message >= WM_MOUSEFIRST && message <= WM_MBUTTONUP) {
            try {
                // The list is copied because a tooltip or its parent may change the entry while
                // the messages are being sent. Without memory for the copy this message is not
                // relayed, but it still reaches the window.
                tooltips = entry->tooltips;
            } catch (const std::bad_alloc&) {
                tooltips.clear();
            }
        }
    }
    if (!tooltips.empty()) {
        POINT pointer{};
        GetCursorPos(&pointer);
        MSG relayed{window, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), pointer};
        for (HWND tooltip : tooltips) {
            SendMessageA(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
        }
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

void SubclassForTooltip(HWND window, HWND tooltip) {
    if (IsWindow(window) == FALSE) {
        return;
    }
    std::lock_guard lock(g_relayedMutex);
    try {
        auto entry =
            std::find_if(g_relayedWindows.begin(), g_relayedWindows.end(),
                         [&](const RelayedWindow& relayed) { return relayed.window == window; });
        if (entry == g_relayedWindows.end()) {
            RelayedWindow relayed;
            relayed.window = window;
            relayed.previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
            // The entry is stored before the procedure is replaced: if storing fails the window is
            // left untouched, and the relay procedure finds its predecessor from its first message
            // on.
            g_relayedWindows.push_back(std::move(relayed));
            // Growing the vector invalidates iterators, so the entry is fetched again.
            entry = g_relayedWindows.end() - 1;
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TooltipRelayProc));
        }
        // Several tools may name the same window, as areas of one client do; a tooltip listed
        // twice would get each message twice.
        if (std::find(entry->tooltips.begin(), entry->tooltips.end(), tooltip) ==
            entry->tooltips.end()) {
            entry->tooltips.push_back(tooltip);
        }
    } catch (const std::bad_alloc&) {
        // The tool stays without relaying, as one added without TTF_SUBCLASS.
    }
}

// Stops relaying `window`'s messages to the tooltip (every window's when null); a window that no
// tooltip hears gets its procedure back unless another replaced it meanwhile.
void StopRelaying(HWND tooltip, HWND window) {
    std::lock_guard lock(g_relayedMutex);
    for (auto entry = g_relayedWindows.begin(); entry != g_relayedWindows.end();) {
        if (window != nullptr && entry->window != window) {
            ++entry;
            continue;
        }
        std::erase(entry->tooltips, tooltip);
        // If another procedure was put on top meanwhile, it may still call TooltipRelayProc. The
        // entry then stays, with no tooltips, so that messages go on to `previous`.
        if (entry->tooltips.empty() && reinterpret_cast<WNDPROC>(GetWindowLongPtrA(
                                           entry->window, GWLP_WNDPROC)) == &TooltipRelayProc) {
            SetWindowLongPtrA(entry->window, GWLP_WNDPROC,
                              reinterpret_cast<LONG_PTR>(entry->previous));
            entry = g_relayedWindows.erase(entry);
        } else {
            ++entry;
        }
    }
}

// The window whose mouse messages concern the tool: the one named by its id with TTF_IDISHWND,
// otherwise the one that holds its area.
HWND RelayedWindowOf(const Tool& tool) {
    return (tool.flags & TTF_IDISHWND) != 0 ? reinterpret_cast<HWND>(tool.id) : tool.window;
}

} // namespace

namespace ui {

LRESULT TooltipWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    LRESULT result = 0;
    if (ManageControlRecord<Tooltip>(window, message, result)) {
        return result;
    }
    Tooltip* tip = ControlRecord<Tooltip>(window);
    if (tip == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    try {
        switch (message) {
        case TTM_ADDTOOLA:
        case TTM_ADDTOOLW:
            // The wide record has the 8-bit one's layout with a wide text pointer.
            if (!AddTool(*tip, reinterpret_cast<const TOOLINFOA*>(lParam),
                         message == TTM_ADDTOOLW)) {
                return FALSE;
            }
            if ((tip->tools.back().flags & TTF_SUBCLASS) != 0) {
                SubclassForTooltip(RelayedWindowOf(tip->tools.back()), window);
            }
            return TRUE;
        case TTM_DELTOOLA: {
            const auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
            if (info != nullptr) {
                // Windows are collected here and released after the erasing, because whether one
                // is still needed depends on the tools that remain.
                std::vector<HWND> released;
                std::erase_if(tip->tools, [&](const Tool& tool) {
                    const bool match = tool.window == info->hwnd && tool.id == info->uId;
                    if (match && (tool.flags & TTF_SUBCLASS) != 0) {
                        released.push_back(RelayedWindowOf(tool));
                    }
                    return match;
                });
                for (HWND relayed : released) {
                    const bool stillHeard =
                        std::any_of(tip->tools.begin(), tip->tools.end(), [&](const Tool& tool) {
                            return (tool.flags & TTF_SUBCLASS) != 0 &&
                                   RelayedWindowOf(tool) == relayed;
                        });
                    // Relaying stops only when no remaining TTF_SUBCLASS tool uses the window;
                    // otherwise deleting one of two areas would silence the other.
                    if (!stillHeard) {
                        StopRelaying(window, relayed);
                    }
                }
                // If the hovered tool was deleted, its wait and its tip end with it.
                if (HoveredTool(*tip) == nullptr) {
                    tip->hovering = false;
                    KillTimer(window, kTipHoverTimer);
                    KillTimer(window, kTipWatchTimer);
                    HideTip(window, *tip);
                }
            }
            return 0;
        }
        case TTM_RELAYEVENT:
            if (lParam != 0) {
                RelayToTip(window, *tip, *reinterpret_cast<const MSG*>(lParam));
            }
            return 0;
        case TTM_SETDELAYTIME: {
            // The time is a signed 16-bit value, a negative one asking for the default.
            // TTDT_AUTOMATIC sets the autopop time to ten times the initial one: 200 gives 200 and
            // 2000 ms, -1 gives 500 and 5000 ms.
            const int asked = static_cast<short>(LOWORD(lParam));
            const UINT initial = asked < 0 ? 500u : static_cast<UINT>(asked);
            if (wParam == TTDT_INITIAL || wParam == TTDT_AUTOMATIC) {
                tip->initialMs = initial;
            }
            if (wParam == TTDT_AUTOPOP || wParam == TTDT_AUTOMATIC) {
                tip->autopopMs = wParam == TTDT_AUTOMATIC || asked < 0 ? 10 * initial : initial;
            }
            return 0;
        }
        case WM_TIMER:
            TipTimer(window, *tip, wParam);
            return 0;
        case WM_DESTROY:
            // No window may go on relaying to a handle that is about to disappear.
            StopRelaying(window, nullptr);
            return 0;
        case TTM_POPUP: {
            POINT pointer{};
            GetCursorPos(&pointer);
            for (const Tool& tool : tip->tools) {
                if (Covers(tool, pointer)) {
                    ShowTip(window, *tip, tool);
                    return 0;
                }
            }
            return 0;
        }
        case WM_MOUSEACTIVATE:
            return 3; // MA_NOACTIVATE
        case WM_NCHITTEST:
            // Mouse messages go through to the window beneath, so a tip that covers its tool does
            // not count as leaving it.
            return HTTRANSPARENT;
        case WM_PAINT:
            return PaintControl(window, [&](HDC dc) {
                RECT client{};
                GetClientRect(window, &client);
                FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
                FrameBox(dc, client, GetSysColorBrush(COLOR_INFOTEXT));
                SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
                TextOutA(dc, 4, 2, tip->shown.c_str(), static_cast<int>(tip->shown.size()));
            });
        case WM_ERASEBKGND:
            // WM_PAINT fills the whole client area, so erasing first would only flicker.
            return 1;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
        }
    } catch (const std::bad_alloc&) {
        // An exception must not leave this noexcept procedure; running out of memory answers 0,
        // which TTM_ADDTOOLA's sender reads as FALSE.
        return 0;
    }
}

} // namespace ui

// Shows a tool's tip at once, without the wait, and returns the text shown. The result is empty
// for a window that is not a tooltip, for an unknown tool, and when the text's handler destroyed
// the tooltip.
std::string TooltipShowTool(HWND tooltip, HWND window, UINT_PTR id) {
    // The record may be read as a Tooltip only if the window runs the tooltip procedure, so that
    // is checked first.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(tooltip, GWLP_WNDPROC)) !=
        &ui::TooltipWindowProc) {
        return std::string();
    }
    Tooltip* tip = ui::ControlRecord<Tooltip>(tooltip);
    if (tip == nullptr) {
        return std::string();
    }
    for (const Tool& tool : tip->tools) {
        if (tool.window == window && tool.id == id) {
            const Tool copy = tool;
            ShowTip(tooltip, *tip, copy);
            // The record is fetched again after the handler has run, and only if the window still
            // exists.
            return IsWindow(tooltip) != FALSE ? ui::ControlRecord<Tooltip>(tooltip)->shown
                                              : std::string();
        }
    }
    return std::string();
}
