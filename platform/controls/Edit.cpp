// The "EDIT" class: a text field of one line or, with ES_MULTILINE, of many.
//
// The field keeps its text (also as the window's text, so other threads read it), a selection
// from an anchor to the caret (character offsets, anchor == caret: no selection) and the first
// character shown. Typing replaces the selection; Backspace and Delete remove it or one
// character; Left, Right, Home and End move the caret (Shift extends the selection); the mouse
// places the caret, drags a selection, and a double click selects a word. Each change the user
// makes, EM_REPLACESEL and WM_SETTEXT send EN_UPDATE and then EN_CHANGE; EM_SETSEL never
// notifies. ES_READONLY refuses the user's changes (WM_SETTEXT still sets the text). Without
// ES_AUTOHSCROLL a change that would make the text wider than the field is refused with
// EN_MAXTEXT; with it the text scrolls to keep the caret in view. The typed length is limited by
// EM_LIMITTEXT (30,000 by default, as Win32's single-line fields), WM_SETTEXT by
// kMaxControlText. A read-only or disabled field asks WM_CTLCOLORSTATIC for its colours, others
// WM_CTLCOLOREDIT.
//
// A multi-line field keeps its lines in its text, each ended by "\r\n" (a lone "\n" ends one
// too), and steps over a line break as one character. Enter (and Ctrl+Enter) breaks the line; in
// a dialog Enter goes to the field only with ES_WANTRETURN, Tab and Esc never. Up and Down keep
// the caret's column in pixels, Page Up and Down move by the lines shown, Home and End go to the
// line's ends (with Ctrl the text's). The lines scroll so that the caret stays in view (a
// WS_VSCROLL bar shows and moves them); long lines are not wrapped: with ES_AUTOHSCROLL they
// scroll sideways, without it they are cut at the field's edge.
//
// The clipboard (CF_TEXT): Ctrl+C or Ctrl+Insert copy the selection, Ctrl+X or Shift+Delete cut
// it, Ctrl+V or Shift+Insert paste (a single-line field takes the text up to its first line
// break), Ctrl+A selects everything; WM_COPY, WM_CUT, WM_PASTE and WM_CLEAR do the same. A
// password field copies nothing; a read-only one only copies.

#include "platform/controls/Controls.h"
#include "platform/controls/ControlsInternal.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/ScrollBar.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Clipboard.h"
#include "platform/user/GlobalMemory.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ui::StyleOf;

constexpr int kTextMargin = 1;
constexpr size_t kDefaultLimit = 30000;

struct Edit {
    std::string text;
    size_t anchor = 0;
    size_t caret = 0;
    size_t scroll = 0;  // The first character shown (one line).
    size_t topLine = 0; // The first line shown (many lines).
    int xScroll = 0;    // The pixels the lines are scrolled to the left (many lines).
    int goalX = -1;     // The column Up and Down keep, in pixels; -1: the caret's.
    size_t limit = kDefaultLimit;
    bool modified = false;
    bool selecting = false; // The left button drags a selection.
    HFONT font = nullptr;
};

bool IsMultiLine(HWND window) {
    return (StyleOf(window) & ES_MULTILINE) != 0;
}

// The offsets where the lines of a text start; a line ends at "\r\n" or "\n".
std::vector<size_t> LineStarts(const std::string& text) {
    std::vector<size_t> starts{0};
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n') {
            starts.push_back(at + 1);
        }
    }
    return starts;
}

// The end of the line that starts at `start`, before its break.
size_t LineEnd(const std::string& text, size_t start) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
        return text.size();
    }
    if (end > start && text[end - 1] == '\r') {
        --end;
    }
    return end;
}

size_t LineOf(const std::vector<size_t>& starts, size_t offset) {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                               starts.begin()) -
           1;
}

// The offset one character before or after `at`, a line break counting as one.
size_t PreviousOffset(const std::string& text, size_t at) {
    if (at >= 2 && text[at - 1] == '\n' && text[at - 2] == '\r') {
        return at - 2;
    }
    return at > 0 ? at - 1 : 0;
}

size_t NextOffset(const std::string& text, size_t at) {
    if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') {
        return at + 2;
    }
    return std::min(at + 1, text.size());
}

int VisibleLines(HWND window, const Edit& edit) {
    RECT client{};
    GetClientRect(window, &client);
    return std::max(1, static_cast<int>(client.bottom) / ui::ItemHeightOf(edit.font));
}

// What the field shows for its text (stars for ES_PASSWORD).
std::string Shown(HWND window, const Edit& edit) {
    return (StyleOf(window) & ES_PASSWORD) != 0 ? std::string(edit.text.size(), '*') : edit.text;
}

// The width in pixels of `count` characters of `text` from `from`, in the field's font.
int Width(const Edit& edit, const std::string& text, size_t from, size_t count) {
    if (count == 0) {
        return 0;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, ui::ControlFont(edit.font));
    SIZE size{};
    GetTextExtentPoint32A(dc, text.data() + from, static_cast<int>(count), &size);
    DeleteDC(dc);
    return size.cx;
}

int ClientWidth(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return client.right - client.left - 2 * kTextMargin;
}

// A multi-line field's bar shows its lines: the range the lines, the page those shown, the
// position the first shown.
void SyncEditScrollBar(HWND window, const Edit& edit) {
    ui::ShowViewOnBar(window, static_cast<int>(LineStarts(edit.text).size()),
                      VisibleLines(window, edit), static_cast<int>(edit.topLine));
}

// Scrolls a multi-line field so that the caret's line is shown and, with ES_AUTOHSCROLL, its
// column (by a quarter of the field's width at least, as a single line scrolls).
void ShowCaretLine(HWND window, Edit& edit) {
    const std::vector<size_t> starts = LineStarts(edit.text);
    const size_t line = LineOf(starts, edit.caret);
    const auto rows = static_cast<size_t>(VisibleLines(window, edit));
    if (line < edit.topLine) {
        edit.topLine = line;
    } else if (line >= edit.topLine + rows) {
        edit.topLine = line - rows + 1;
    }
    edit.topLine = std::min(edit.topLine, starts.size() - 1);
    if ((StyleOf(window) & ES_AUTOHSCROLL) == 0) {
        edit.xScroll = 0;
    } else {
        const int x = Width(edit, edit.text, starts[line], edit.caret - starts[line]);
        const int width = std::max(1, ClientWidth(window));
        if (x < edit.xScroll) {
            edit.xScroll = std::max(0, x - width / 4);
        } else if (x >= edit.xScroll + width) {
            edit.xScroll = x - width + std::max(1, width / 4);
        }
    }
    SyncEditScrollBar(window, edit);
}

// Scrolls so that the caret lies within the field.
void ShowCaret(HWND window, Edit& edit) {
    if (IsMultiLine(window)) {
        ShowCaretLine(window, edit);
        return;
    }
    if ((StyleOf(window) & ES_AUTOHSCROLL) == 0) {
        edit.scroll = 0;
        return;
    }
    const std::string shown = Shown(window, edit);
    const int width = ClientWidth(window);
    if (edit.caret < edit.scroll) {
        edit.scroll = edit.caret;
    }
    while (edit.scroll < edit.caret &&
           Width(edit, shown, edit.scroll, edit.caret - edit.scroll) >= width) {
        // Scroll on by a quarter of the field's characters at least, as Win32 does.
        const size_t step = std::max<size_t>(1, (edit.caret - edit.scroll) / 4);
        edit.scroll = std::min(edit.caret, edit.scroll + step);
    }
}

void Changed(HWND window) {
    InvalidateRect(window, nullptr, TRUE);
    ui::NotifyParent(window, EN_UPDATE);
    if (IsWindow(window) != FALSE) {
        ui::NotifyParent(window, EN_CHANGE);
    }
}

// Puts the text into the window record too, so that GetWindowTextA of any thread reads it.
void Store(HWND window, const Edit& edit) {
    DefWindowProcA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(edit.text.c_str()));
}

// Replaces the selection with `insert` as the user's change; false (EN_MAXTEXT) when nothing of
// it fits.
bool ReplaceSelection(HWND window, Edit& edit, std::string insert) {
    const DWORD style = StyleOf(window);
    if ((style & ES_UPPERCASE) != 0 || (style & ES_LOWERCASE) != 0) {
        for (char& c : insert) {
            const auto byte = static_cast<unsigned char>(c);
            c = static_cast<char>((style & ES_UPPERCASE) != 0 ? std::toupper(byte)
                                                              : std::tolower(byte));
        }
    }
    const size_t start = std::min(edit.anchor, edit.caret);
    const size_t end = std::max(edit.anchor, edit.caret);
    const size_t kept = edit.text.size() - (end - start);
    const size_t room = edit.limit > kept ? edit.limit - kept : 0;
    bool cut = false;
    if (insert.size() > room) {
        insert.resize(room);
        cut = true;
    }
    std::string next = edit.text.substr(0, start) + insert + edit.text.substr(end);
    if ((style & (ES_AUTOHSCROLL | ES_MULTILINE)) == 0 && !insert.empty()) {
        while (!insert.empty() &&
               Width(edit, (style & ES_PASSWORD) != 0 ? std::string(next.size(), '*') : next, 0,
                     next.size()) > ClientWidth(window)) {
            insert.pop_back();
            next = edit.text.substr(0, start) + insert + edit.text.substr(end);
            cut = true;
        }
    }
    if (cut && insert.empty() && start == end) {
        ui::NotifyParent(window, EN_MAXTEXT);
        return false;
    }
    edit.text = std::move(next);
    edit.caret = edit.anchor = start + insert.size();
    edit.modified = true;
    Store(window, edit);
    ShowCaret(window, edit);
    Changed(window);
    if (cut && IsWindow(window) != FALSE) {
        ui::NotifyParent(window, EN_MAXTEXT);
    }
    return true;
}

// The offset nearest to the x of a multi-line field's line, in pixels from the line's start.
size_t OffsetInLine(const Edit& edit, const std::vector<size_t>& starts, size_t line, int x) {
    const size_t end = LineEnd(edit.text, starts[line]);
    int left = 0;
    for (size_t at = starts[line]; at < end; ++at) {
        const int width = Width(edit, edit.text, at, 1);
        if (x < left + width / 2) {
            return at;
        }
        left += width;
    }
    return end;
}

// The character offset nearest to the client point.
size_t OffsetAt(HWND window, const Edit& edit, int x, int y) {
    if (IsMultiLine(window)) {
        const std::vector<size_t> starts = LineStarts(edit.text);
        const int row = std::max(0, y) / ui::ItemHeightOf(edit.font);
        const size_t line = std::min(edit.topLine + static_cast<size_t>(row), starts.size() - 1);
        return OffsetInLine(edit, starts, line, x - kTextMargin + edit.xScroll);
    }
    const std::string shown = Shown(window, edit);
    int left = kTextMargin;
    for (size_t at = edit.scroll; at < shown.size(); ++at) {
        const int width = Width(edit, shown, at, 1);
        if (x < left + width / 2) {
            return at;
        }
        left += width;
    }
    return shown.size();
}

bool IsWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

void MoveCaret(HWND window, Edit& edit, size_t caret, bool extend) {
    edit.goalX = -1;
    edit.caret = std::min(caret, edit.text.size());
    if (!extend) {
        edit.anchor = edit.caret;
    }
    ShowCaret(window, edit);
    InvalidateRect(window, nullptr, TRUE);
}

// Draws the characters [from, to) of `shown` at x (from the left margin), the part inside the
// selection [start, end) in the highlight colours, and returns the x after them.
int DrawEditRun(HDC dc, const Edit& edit, const std::string& shown, size_t from, size_t to,
                size_t start, size_t end, int x, int top, int height) {
    const size_t pieces[4] = {from, std::clamp(start, from, to), std::clamp(end, from, to), to};
    for (int piece = 0; piece < 3; ++piece) {
        const size_t at = pieces[piece];
        const size_t count = pieces[piece + 1] > at ? pieces[piece + 1] - at : 0;
        if (count == 0) {
            continue;
        }
        const int width = Width(edit, shown, at, count);
        const COLORREF saved = GetTextColor(dc);
        if (piece == 1) {
            const RECT band{x, top, x + width, top + height};
            FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        TextOutA(dc, x, top, shown.data() + at, static_cast<int>(count));
        SetTextColor(dc, saved);
        x += width;
    }
    return x;
}

void PaintEdit(HWND window, Edit& edit, HDC dc) {
    const DWORD style = StyleOf(window);
    const bool enabled = IsWindowEnabled(window) != FALSE;
    const UINT kind = (style & ES_READONLY) != 0 || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH background = ui::ControlColours(window, dc, kind);
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, background);
    SelectObject(dc, ui::ControlFont(edit.font));
    if (!enabled) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    const int height = metrics.tmHeight;
    const std::string shown = Shown(window, edit);
    const bool focused = GetFocus() == window;
    size_t start = std::min(edit.anchor, edit.caret);
    size_t end = std::max(edit.anchor, edit.caret);
    if (!focused && (style & ES_NOHIDESEL) == 0) {
        start = end = 0;
    }
    SetBkMode(dc, TRANSPARENT);
    auto caretAt = [&](int x, int top) {
        const RECT caret{x, top, x + 1, top + height};
        FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    };
    if ((style & ES_MULTILINE) == 0) {
        const int top = std::max(0, (client.bottom - height) / 2);
        DrawEditRun(dc, edit, shown, edit.scroll, shown.size(), start, end, kTextMargin, top,
                    height);
        if (focused && edit.caret >= edit.scroll) {
            caretAt(kTextMargin + Width(edit, shown, edit.scroll, edit.caret - edit.scroll), top);
        }
        return;
    }
    const std::vector<size_t> starts = LineStarts(shown);
    for (size_t line = edit.topLine; line < starts.size(); ++line) {
        const int top = static_cast<int>(line - edit.topLine) * height;
        if (top >= client.bottom) {
            break;
        }
        const size_t lineEnd = LineEnd(shown, starts[line]);
        DrawEditRun(dc, edit, shown, starts[line], lineEnd, start, end, kTextMargin - edit.xScroll,
                    top, height);
        if (focused && edit.caret >= starts[line] && edit.caret <= lineEnd) {
            caretAt(kTextMargin - edit.xScroll +
                        Width(edit, shown, starts[line], edit.caret - starts[line]),
                    top);
        }
    }
}

void SetText(HWND window, Edit& edit, LPCSTR text) {
    edit.text = text != nullptr ? text : "";
    if (edit.text.size() > static_cast<size_t>(kMaxControlText)) {
        edit.text.resize(static_cast<size_t>(kMaxControlText));
    }
    edit.anchor = edit.caret = edit.scroll = 0;
    edit.topLine = 0;
    edit.xScroll = 0;
    edit.modified = false;
    Store(window, edit);
}

// Puts the selection on the clipboard as CF_TEXT; false when there is none to put (or the field
// shows stars) or the clipboard cannot be had.
bool CopySelection(HWND window, const Edit& edit) {
    const size_t start = std::min(edit.anchor, edit.caret);
    const size_t end = std::max(edit.anchor, edit.caret);
    if (start == end || (StyleOf(window) & ES_PASSWORD) != 0) {
        return false;
    }
    return ui::PutClipboardText(edit.text.data() + start, end - start);
}

// The clipboard's CF_TEXT up to its terminator, never past its block; empty when there is none.
std::string ClipboardText() {
    std::string text;
    if (OpenClipboard(nullptr) == FALSE) {
        return text;
    }
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        if (const auto* bytes = static_cast<const char*>(GlobalLock(block))) {
            text.assign(bytes, strnlen(bytes, GlobalSize(block)));
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return text;
}

void PasteClipboardText(HWND window, Edit& edit) {
    if ((StyleOf(window) & ES_READONLY) != 0) {
        return;
    }
    std::string text = ClipboardText();
    if (!IsMultiLine(window)) {
        text.resize(std::min(text.size(), text.find_first_of("\r\n")));
    }
    if (!text.empty()) {
        ReplaceSelection(window, edit, std::move(text));
    }
}

// Cuts (copies, then deletes) or only deletes the selection.
void RemoveSelection(HWND window, Edit& edit, bool copy) {
    if ((StyleOf(window) & ES_READONLY) != 0 || edit.anchor == edit.caret) {
        return;
    }
    if (copy && !CopySelection(window, edit)) {
        return;
    }
    ReplaceSelection(window, edit, std::string());
}

// Up and Down (by `lines`), Page Up and Page Down of a multi-line field: the caret keeps its
// column in pixels.
void MoveLines(HWND window, Edit& edit, int lines, bool extend) {
    const std::vector<size_t> starts = LineStarts(edit.text);
    const size_t line = LineOf(starts, edit.caret);
    const int goal = edit.goalX >= 0
                         ? edit.goalX
                         : Width(edit, edit.text, starts[line], edit.caret - starts[line]);
    const auto last = static_cast<long long>(starts.size()) - 1;
    const auto target =
        static_cast<size_t>(std::clamp(static_cast<long long>(line) + lines, 0LL, last));
    MoveCaret(window, edit, OffsetInLine(edit, starts, target, goal), extend);
    edit.goalX = goal;
}

// WM_VSCROLL of a multi-line field: moves the lines shown, not the caret.
void ScrollLines(HWND window, Edit& edit, WORD code, WORD position) {
    const int lines = static_cast<int>(LineStarts(edit.text).size());
    const int rows = VisibleLines(window, edit);
    edit.topLine = static_cast<size_t>(
        ui::ScrolledTop(code, position, static_cast<int>(edit.topLine), rows, lines - rows));
    SyncEditScrollBar(window, edit);
    InvalidateRect(window, nullptr, TRUE);
}

LRESULT KeyDown(HWND window, Edit& edit, WPARAM key) {
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool readOnly = (StyleOf(window) & ES_READONLY) != 0;
    const bool multiLine = IsMultiLine(window);
    if (control && !shift) {
        switch (static_cast<int>(key)) {
        case 'C':
        case VK_INSERT:
            CopySelection(window, edit);
            return 0;
        case 'X':
            RemoveSelection(window, edit, true);
            return 0;
        case 'V':
            PasteClipboardText(window, edit);
            return 0;
        case 'A':
            edit.anchor = 0;
            MoveCaret(window, edit, edit.text.size(), true);
            return 0;
        default:
            break;
        }
    }
    if (shift && !control && key == VK_INSERT) {
        PasteClipboardText(window, edit);
        return 0;
    }
    if (shift && !control && key == VK_DELETE) {
        RemoveSelection(window, edit, true);
        return 0;
    }
    if (multiLine) {
        const std::vector<size_t> starts = LineStarts(edit.text);
        const size_t line = LineOf(starts, edit.caret);
        const int page = std::max(1, VisibleLines(window, edit) - 1);
        switch (static_cast<int>(key)) {
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            const int step = key == VK_UP      ? -1
                             : key == VK_DOWN  ? 1
                             : key == VK_PRIOR ? -page
                                               : page;
            MoveLines(window, edit, step, shift);
            return 0;
        }
        case VK_HOME:
            MoveCaret(window, edit, control ? 0 : starts[line], shift);
            return 0;
        case VK_END:
            MoveCaret(window, edit, control ? edit.text.size() : LineEnd(edit.text, starts[line]),
                      shift);
            return 0;
        default:
            break;
        }
    }
    switch (static_cast<int>(key)) {
    case VK_LEFT:
        if (!shift && edit.anchor != edit.caret) {
            MoveCaret(window, edit, std::min(edit.anchor, edit.caret), false);
        } else {
            size_t at = PreviousOffset(edit.text, edit.caret);
            while (control && at > 0 && !IsWordCharacter(edit.text[at - 1])) {
                --at;
            }
            while (control && at > 0 && IsWordCharacter(edit.text[at - 1])) {
                --at;
            }
            MoveCaret(window, edit, at, shift);
        }
        return 0;
    case VK_RIGHT:
        if (!shift && edit.anchor != edit.caret) {
            MoveCaret(window, edit, std::max(edit.anchor, edit.caret), false);
        } else {
            size_t at = NextOffset(edit.text, edit.caret);
            while (control && at < edit.text.size() && IsWordCharacter(edit.text[at])) {
                ++at;
            }
            while (control && at < edit.text.size() && !IsWordCharacter(edit.text[at])) {
                ++at;
            }
            MoveCaret(window, edit, at, shift);
        }
        return 0;
    case VK_HOME:
        MoveCaret(window, edit, 0, shift);
        return 0;
    case VK_END:
        MoveCaret(window, edit, edit.text.size(), shift);
        return 0;
    case VK_DELETE:
        if (readOnly) {
            return 0;
        }
        if (edit.anchor == edit.caret) {
            if (edit.caret >= edit.text.size()) {
                return 0;
            }
            edit.anchor = NextOffset(edit.text, edit.caret);
        }
        ReplaceSelection(window, edit, std::string());
        return 0;
    default:
        return DefWindowProcA(window, WM_KEYDOWN, key, 0);
    }
}

void Character(HWND window, Edit& edit, char character) {
    if ((StyleOf(window) & ES_READONLY) != 0) {
        return;
    }
    if (character == '\b') {
        if (edit.anchor == edit.caret) {
            if (edit.caret == 0) {
                return;
            }
            edit.anchor = PreviousOffset(edit.text, edit.caret);
        }
        ReplaceSelection(window, edit, std::string());
        return;
    }
    if ((character == '\r' || character == '\n') && IsMultiLine(window)) {
        ReplaceSelection(window, edit, "\r\n");
        return;
    }
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == 0x7F) {
        return;
    }
    if ((StyleOf(window) & ES_NUMBER) != 0 && std::isdigit(byte) == 0) {
        return;
    }
    ReplaceSelection(window, edit, std::string(1, character));
}

} // namespace

int EditScrollOffset(HWND window) noexcept {
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) != &ui::EditWindowProc) {
        return -1;
    }
    const Edit* edit = ui::ControlRecord<Edit>(window);
    return edit != nullptr ? static_cast<int>(edit->scroll) : -1;
}

namespace ui {

LRESULT EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    LRESULT result = 0;
    if (ManageControlRecord<Edit>(window, message, result)) {
        return result;
    }
    Edit* edit = ControlRecord<Edit>(window);
    if (edit == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    try {
        switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            SetText(window, *edit, create != nullptr ? create->lpszName : nullptr);
            return TRUE;
        }
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            if (IsMultiLine(window)) {
                // Every key but Tab, Esc and (without ES_WANTRETURN) Enter, which the dialog
                // keeps.
                code |= DLGC_WANTALLKEYS;
                const auto* msg = reinterpret_cast<const MSG*>(lParam);
                if (msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR)) {
                    const bool enter = msg->wParam == VK_RETURN;
                    if (msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE ||
                        (enter && (StyleOf(window) & ES_WANTRETURN) == 0)) {
                        code &= ~DLGC_WANTALLKEYS;
                    }
                }
            }
            return code;
        }
        case WM_PAINT:
            return PaintControl(window, [&](HDC dc) { PaintEdit(window, *edit, dc); });
        case WM_ERASEBKGND:
            return 1;
        case WM_SETFONT:
            edit->font = reinterpret_cast<HFONT>(wParam);
            if (lParam != 0) {
                InvalidateRect(window, nullptr, TRUE);
            }
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(edit->font);
        case WM_SETTEXT:
            SetText(window, *edit, reinterpret_cast<LPCSTR>(lParam));
            if (IsMultiLine(window)) {
                SyncEditScrollBar(window, *edit);
            }
            Changed(window);
            return TRUE;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(window, nullptr, TRUE);
            NotifyParent(window, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
            return 0;
        case WM_SIZE:
            // The lines shown change with the height.
            if (IsMultiLine(window)) {
                SyncEditScrollBar(window, *edit);
            }
            return 0;
        case WM_ENABLE:
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_KEYDOWN:
            return KeyDown(window, *edit, wParam);
        case WM_CHAR:
            Character(window, *edit, static_cast<char>(wParam));
            return 0;
        case WM_LBUTTONDOWN: {
            SetFocus(window);
            SetCapture(window);
            edit->selecting = true;
            const bool extend = (wParam & MK_SHIFT) != 0;
            MoveCaret(window, *edit,
                      OffsetAt(window, *edit, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), extend);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (edit->selecting && GetCapture() == window) {
                MoveCaret(window, *edit,
                          OffsetAt(window, *edit, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)),
                          true);
            }
            return 0;
        case WM_LBUTTONUP:
            if (edit->selecting) {
                edit->selecting = false;
                if (GetCapture() == window) {
                    ReleaseCapture();
                }
            }
            return 0;
        case WM_CAPTURECHANGED:
            edit->selecting = false;
            return 0;
        case WM_LBUTTONDBLCLK: {
            size_t at = OffsetAt(window, *edit, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            size_t start = at;
            while (start > 0 && IsWordCharacter(edit->text[start - 1])) {
                --start;
            }
            while (at < edit->text.size() && IsWordCharacter(edit->text[at])) {
                ++at;
            }
            edit->anchor = start;
            MoveCaret(window, *edit, at, true);
            return 0;
        }
        case EM_GETSEL: {
            const auto start = static_cast<DWORD>(std::min(edit->anchor, edit->caret));
            const auto end = static_cast<DWORD>(std::max(edit->anchor, edit->caret));
            if (wParam != 0) {
                *reinterpret_cast<DWORD*>(wParam) = start;
            }
            if (lParam != 0) {
                *reinterpret_cast<DWORD*>(lParam) = end;
            }
            return MAKELPARAM(static_cast<WORD>(std::min<DWORD>(start, 0xFFFF)),
                              static_cast<WORD>(std::min<DWORD>(end, 0xFFFF)));
        }
        case EM_SETSEL: {
            const auto start = static_cast<intptr_t>(static_cast<int>(wParam));
            const auto end = static_cast<intptr_t>(static_cast<int>(lParam));
            const size_t size = edit->text.size();
            if (start < 0) {
                edit->anchor = edit->caret; // -1 takes the selection away.
            } else {
                edit->anchor = std::min(static_cast<size_t>(start), size);
                edit->caret = end < 0 ? size : std::min(static_cast<size_t>(end), size);
            }
            ShowCaret(window, *edit);
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        }
        case EM_REPLACESEL:
            ReplaceSelection(window, *edit, lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "");
            return 0;
        case EM_SCROLLCARET:
            ShowCaret(window, *edit);
            InvalidateRect(window, nullptr, TRUE);
            return TRUE;
        case WM_COPY:
            CopySelection(window, *edit);
            return 0;
        case WM_CUT:
        case WM_CLEAR:
            RemoveSelection(window, *edit, message == WM_CUT);
            return 0;
        case WM_PASTE:
            PasteClipboardText(window, *edit);
            return 0;
        case WM_VSCROLL:
            if (IsMultiLine(window)) {
                ScrollLines(window, *edit, LOWORD(wParam), HIWORD(wParam));
            }
            return 0;
        case EM_GETLINECOUNT:
            return static_cast<LRESULT>(LineStarts(edit->text).size());
        case EM_LINEINDEX: {
            const std::vector<size_t> starts = LineStarts(edit->text);
            const auto line = static_cast<int>(wParam);
            if (line < 0) {
                return static_cast<LRESULT>(starts[LineOf(starts, edit->caret)]);
            }
            return static_cast<size_t>(line) < starts.size()
                       ? static_cast<LRESULT>(starts[static_cast<size_t>(line)])
                       : -1;
        }
        case EM_LINEFROMCHAR: {
            const std::vector<size_t> starts = LineStarts(edit->text);
            const auto at = static_cast<int>(wParam);
            return static_cast<LRESULT>(LineOf(
                starts, at < 0 ? edit->caret
                               : std::min<size_t>(static_cast<size_t>(at), edit->text.size())));
        }
        case EM_LINELENGTH: {
            const std::vector<size_t> starts = LineStarts(edit->text);
            const auto at = static_cast<int>(wParam);
            const size_t line = LineOf(
                starts, at < 0 ? edit->caret
                               : std::min<size_t>(static_cast<size_t>(at), edit->text.size()));
            return static_cast<LRESULT>(LineEnd(edit->text, starts[line]) - starts[line]);
        }
        case EM_GETFIRSTVISIBLELINE:
            return IsMultiLine(window) ? static_cast<LRESULT>(edit->topLine)
                                       : static_cast<LRESULT>(edit->scroll);
        case EM_LINESCROLL:
            if (IsMultiLine(window)) {
                const auto lines = static_cast<long long>(LineStarts(edit->text).size());
                edit->topLine = static_cast<size_t>(
                    std::clamp(static_cast<long long>(edit->topLine) + static_cast<int>(lParam),
                               0LL, lines - 1));
                SyncEditScrollBar(window, *edit);
                InvalidateRect(window, nullptr, TRUE);
            }
            return IsMultiLine(window) ? TRUE : FALSE;
        case EM_GETMODIFY:
            return edit->modified ? TRUE : FALSE;
        case EM_SETMODIFY:
            edit->modified = wParam != 0;
            return 0;
        case EM_LIMITTEXT:
            edit->limit = wParam != 0 ? static_cast<size_t>(wParam) : 0x7FFFFFFEu;
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(edit->limit);
        case EM_SETREADONLY: {
            const DWORD style = StyleOf(window);
            SetWindowLongPtrA(window, GWL_STYLE,
                              static_cast<LONG_PTR>(wParam != 0 ? (style | ES_READONLY)
                                                                : (style & ~ES_READONLY)));
            InvalidateRect(window, nullptr, TRUE);
            return TRUE;
        }
        default:
            return DefWindowProcA(window, message, wParam, lParam);
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

bool PutClipboardText(const char* text, size_t size) noexcept {
    if (OpenClipboard(nullptr) == FALSE) {
        return false;
    }
    bool put = false;
    if (HGLOBAL block = GlobalAlloc(GMEM_FIXED, size + 1)) {
        auto* bytes = static_cast<char*>(GlobalLock(block));
        std::memcpy(bytes, text, size);
        bytes[size] = '\0';
        GlobalUnlock(block);
        EmptyClipboard();
        put = SetClipboardData(CF_TEXT, block) != nullptr;
        if (!put) {
            GlobalFree(block);
        }
    }
    CloseClipboard();
    return put;
}

} // namespace ui
