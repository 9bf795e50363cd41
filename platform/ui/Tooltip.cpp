// Tooltips (CommonControls.h).

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ControlsInternal.h"
#include "platform/ui/GdiDraw.h"
#include "platform/ui/Input.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The characters of a request's own text buffer.
constexpr size_t kRequestBuffer = 80;

// A registered tool as AddTool stores it, with its text copied out of the sender's record. `rect`
// is in client coordinates of `window`, and Covers ignores it when TTF_IDISHWND is set.
struct Tool {
    UINT flags = 0;
    HWND window = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    std::string text;
    // When set, the text is requested at each showing instead of stored: `text` stays empty and
    // `wide` picks the form of the request.
    bool callback = false;
    bool wide = false;
};

// `shown` holds the text of the latest ShowTip call; WM_PAINT draws it later and TooltipShowTool
// returns it.
struct Tooltip {
    std::vector<Tool> tools;
    std::string shown;
};

// Reads a text of the handler's: up to the first terminator, at most `limit` characters.
template <class Char>
std::string ReadAnswer(const Char* text, size_t limit) {
    std::string kept;
    if (text == nullptr) {
        return kept;
    }
    // The bound is tested before the character is read, so a full request buffer without a
    // terminator is not read past its end.
    for (size_t at = 0; at < limit && text[at] != 0; ++at) {
        const auto code = static_cast<uint32_t>(text[at]);
        // A wide character below 256 is kept as one byte: 0x00E9 becomes the byte 0xE9, while
        // 0x20AC becomes '?'.
        kept.push_back(code < 256 ? static_cast<char>(code) : '?');
    }
    return kept;
}

// Asks the tool's window for its text with the request `Info` (8-bit or wide).
template <class Info>
std::string Ask(HWND tooltip, const Tool& tool, UINT code) {
    // The request starts zeroed, so a handler that writes nothing leaves an empty text, which
    // ShowTip treats as nothing to show.
    Info info{};
    info.hdr.hwndFrom = tooltip;
    info.hdr.idFrom = tool.id;
    info.hdr.code = code;
    info.uFlags = tool.flags;
    info.lpszText = info.szText;
    SendMessageA(tool.window, WM_NOTIFY, static_cast<WPARAM>(tool.id),
                 reinterpret_cast<LPARAM>(&info));
    // An answer in the request's buffer is read within it, however the handler filled it.
    if (info.lpszText == info.szText) {
        return ReadAnswer(info.szText, kRequestBuffer);
    }
    // The handler pointed `lpszText` at storage of its own, which must still be valid after
    // SendMessageA returns because it is copied only here.
    return ReadAnswer(info.lpszText, static_cast<size_t>(kMaxControlText));
}

std::string TextOf(HWND tooltip, const Tool& tool) {
    if (!tool.callback) {
        return tool.text;
    }
    return tool.wide ? Ask<NMTTDISPINFOW>(tooltip, tool, TTN_NEEDTEXTW)
                     : Ask<NMTTDISPINFOA>(tooltip, tool, TTN_NEEDTEXTA);
}

void ShowTip(HWND window, Tooltip& tip, const Tool& tool) {
    tip.shown = TextOf(window, tool);
    // Asking for the text can run the tool window's code, so the tooltip's handle is tested again
    // afterwards. An empty text hides the tip.
    if (IsWindow(window) == FALSE || tip.shown.empty()) {
        ShowWindow(window, SW_HIDE);
        return;
    }
    // This memory DC only measures; it selects the font WM_PAINT uses, so the measured size fits
    // the drawn text.
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32A(dc, tip.shown.c_str(), static_cast<int>(tip.shown.size()), &size);
    DeleteDC(dc);
    POINT pointer{};
    GetCursorPos(&pointer);
    // The extra 8 and 4 pixels leave the margins for TextOutA's origin of (4, 2): a text of 100 by
    // 13 gets a window of 108 by 17.
    SetWindowPos(window, HWND_TOPMOST, pointer.x, pointer.y + 20, size.cx + 8, size.cy + 4,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(window, nullptr, TRUE);
}

bool Covers(const Tool& tool, POINT screen) {
    RECT area = tool.rect;
    HWND frame = tool.window;
    // With TTF_IDISHWND the id is itself a window handle, and that window's whole client area is
    // the tool.
    if ((tool.flags & TTF_IDISHWND) != 0) {
        frame = reinterpret_cast<HWND>(tool.id);
        GetClientRect(frame, &area);
    }
    POINT point = screen;
    ScreenToClient(frame, &point);
    // Left and top edges are inside, right and bottom outside: a tool from 10 to 20 covers 10 but
    // not 20, so adjoining tools do not overlap.
    return point.x >= area.left && point.x < area.right && point.y >= area.top &&
           point.y < area.bottom;
}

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
    // The callback value is a marker, not an address, so it must be recognised before the pointer
    // is read as text.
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
    // The procedure is noexcept, so an allocation failure escaping it would end the process. It is
    // answered with 0 instead, which the sender of an add message reads as FALSE.
    try {
        switch (message) {
        case TTM_ADDTOOLA:
        case TTM_ADDTOOLW:
            // The wide record has the 8-bit one's layout with a wide text pointer.
            return AddTool(*tip, reinterpret_cast<const TOOLINFOA*>(lParam),
                           message == TTM_ADDTOOLW)
                       ? TRUE
                       : FALSE;
        case TTM_DELTOOLA: {
            const auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
            if (info != nullptr) {
                // Window and id together identify a tool. AddTool does not look for duplicates, so
                // all records with the pair are removed.
                std::erase_if(tip->tools, [&](const Tool& tool) {
                    return tool.window == info->hwnd && tool.id == info->uId;
                });
            }
            return 0;
        }
        case TTM_POPUP: {
            POINT pointer{};
            GetCursorPos(&pointer);
            // Where tools overlap, the one added first wins.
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
            return HTTRANSPARENT;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(window, &paint);
            if (dc != nullptr) {
                RECT client{};
                GetClientRect(window, &client);
                FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
                FrameBox(dc, client, GetSysColorBrush(COLOR_INFOTEXT));
                SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
                TextOutA(dc, 4, 2, tip->shown.c_str(), static_cast<int>(tip->shown.size()));
                EndPaint(window, &paint);
            }
            return 0;
        }
        // WM_PAINT fills the whole client area itself, so reporting the background as erased
        // avoids a separate fill.
        case WM_ERASEBKGND:
            return 1;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

} // namespace ui

std::string TooltipShowTool(HWND tooltip, HWND window, UINT_PTR id) {
    // Only a window running this procedure has its record read as a Tooltip; any other window
    // gives an empty text.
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
            // The handler may add or delete tools while it is asked, which would move or remove
            // the element in the vector; the copy is unaffected.
            const Tool copy = tool;
            ShowTip(tooltip, *tip, copy);
            return IsWindow(tooltip) != FALSE ? ui::ControlRecord<Tooltip>(tooltip)->shown
                                              : std::string();
        }
    }
    return std::string();
}
