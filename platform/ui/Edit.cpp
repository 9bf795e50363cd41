// The "EDIT" class: a single-line text field.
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

#include "platform/ui/Controls.h"
#include "platform/ui/ControlsInternal.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/GdiDraw.h"
#include "platform/ui/Input.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

using ui::StyleOf;

// This margin is taken off on both sides by ClientWidth and is where painting and OffsetAt begin
// counting, so a click and the drawn text agree.
constexpr int kTextMargin = 1;
constexpr size_t kDefaultLimit = 30000;

// The anchor, caret and scroll offsets stay at or below the text's size, since the code indexes
// the text with them and subtracts them as unsigned values. Whatever moves the caret or shortens
// the text must run ShowCaret afterwards, or set scroll itself as SetText does; otherwise scroll
// could lie past the end.
struct Edit {
    std::string text;
    size_t anchor = 0;
    size_t caret = 0;
    size_t scroll = 0; // The first character shown.
    // Bounds what ReplaceSelection inserts. Text set by WM_SETTEXT may be longer, and lowering the
    // limit cuts nothing already there.
    size_t limit = kDefaultLimit;
    // Set by ReplaceSelection, cleared by SetText and overwritten by EM_SETMODIFY.
    bool modified = false;
    bool selecting = false; // The left button drags a selection.
    HFONT font = nullptr;
};

// What the field shows for its text (stars for ES_PASSWORD).
std::string Shown(HWND window, const Edit& edit) {
    // One star stands for one character, so an offset means the same place in the shown text and
    // in the stored one.
    return (StyleOf(window) & ES_PASSWORD) != 0 ? std::string(edit.text.size(), '*') : edit.text;
}

// The width in pixels of `count` characters of `text` from `from`, in the field's font.
int Width(const Edit& edit, const std::string& text, size_t from, size_t count) {
    if (count == 0) {
        return 0;
    }
    // Measuring needs no window context. The font must be the one PaintEdit selects, or the caret
    // and mouse hits would drift away from the drawn characters.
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

// Scrolls so that the caret lies within the field.
void ShowCaret(HWND window, Edit& edit) {
    // Without the style the text is shown from its first character on; ReplaceSelection trims what
    // would be too wide instead of scrolling.
    if ((StyleOf(window) & ES_AUTOHSCROLL) == 0) {
        edit.scroll = 0;
        return;
    }
    const std::string shown = Shown(window, edit);
    const int width = ClientWidth(window);
    if (edit.caret < edit.scroll) {
        edit.scroll = edit.caret;
    }
    // Equality scrolls too, because the caret bar takes the pixel column after the text. With the
    // caret at 40 and scroll at 0, the tries are 10, 17, 22 and so on until the part before the
    // caret fits. A step is at least 1 and stops at the caret, so the loop ends even in a field
    // with no width.
    while (edit.scroll < edit.caret &&
           Width(edit, shown, edit.scroll, edit.caret - edit.scroll) >= width) {
        // Scroll on by a quarter of the field's characters at least, as Win32 does.
        const size_t step = std::max<size_t>(1, (edit.caret - edit.scroll) / 4);
        edit.scroll = std::min(edit.caret, edit.scroll + step);
    }
}

// The parent's handler may destroy the window, which deletes the record at WM_NCDESTROY. That is
// why EN_CHANGE waits for IsWindow, and why callers must not touch their Edit after this call.
void Changed(HWND window) {
    InvalidateRect(window, nullptr, TRUE);
    ui::NotifyParent(window, EN_UPDATE);
    if (IsWindow(window) != FALSE) {
        ui::NotifyParent(window, EN_CHANGE);
    }
}

// Puts the text into the window record too, so that GetWindowTextA of any thread reads it.
void Store(HWND window, const Edit& edit) {
    // Goes straight to the default procedure: sending WM_SETTEXT to the window would come back
    // through EditWindowProc, reset the caret and notify again.
    DefWindowProcA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(edit.text.c_str()));
}

// Replaces the selection with `insert` as the user's change; false (EN_MAXTEXT) when nothing of
// it fits.
bool ReplaceSelection(HWND window, Edit& edit, std::string insert) {
    // ES_READONLY is not looked at here. KeyDown and Character test it for the user's keys, while
    // EM_REPLACESEL changes a read-only field as well.
    const DWORD style = StyleOf(window);
    if ((style & ES_UPPERCASE) != 0 || (style & ES_LOWERCASE) != 0) {
        for (char& c : insert) {
            // The character functions are undefined for negative values, which a signed char gives
            // for characters above 0x7F.
            const auto byte = static_cast<unsigned char>(c);
            c = static_cast<char>((style & ES_UPPERCASE) != 0 ? std::toupper(byte)
                                                              : std::tolower(byte));
        }
    }
    const size_t start = std::min(edit.anchor, edit.caret);
    const size_t end = std::max(edit.anchor, edit.caret);
    const size_t kept = edit.text.size() - (end - start);
    // The selected characters make room for new ones. With limit 10 and 2 to 5 selected in 8
    // characters, 5 are kept and 5 may come in, so an insert of 7 is cut to 5 and the caret ends
    // at 7. The comparison guards the unsigned subtraction when WM_SETTEXT stored more than the
    // limit.
    const size_t room = edit.limit > kept ? edit.limit - kept : 0;
    bool cut = false;
    if (insert.size() > room) {
        insert.resize(room);
        cut = true;
    }
    std::string next = edit.text.substr(0, start) + insert + edit.text.substr(end);
    // The whole new text is measured, and characters drop off the end of the insert until it fits.
    // A plain removal has an empty insert and skips this, so a text that is already too wide can
    // still be shortened.
    if ((style & ES_AUTOHSCROLL) == 0 && !insert.empty()) {
        while (!insert.empty() &&
               Width(edit, (style & ES_PASSWORD) != 0 ? std::string(next.size(), '*') : next, 0,
                     next.size()) > ClientWidth(window)) {
            insert.pop_back();
            next = edit.text.substr(0, start) + insert + edit.text.substr(end);
            cut = true;
        }
    }
    // Refused outright only when nothing is left to insert and nothing is selected. With a
    // selection, the removal still counts as a change, and EN_MAXTEXT follows it below.
    if (cut && insert.empty() && start == end) {
        ui::NotifyParent(window, EN_MAXTEXT);
        return false;
    }
    // The new text is complete before the record changes, so running out of memory while building
    // it leaves the old text in place. Record, window text and scroll must all be settled before
    // Changed, because the parent may read the field from its handler.
    edit.text = std::move(next);
    edit.caret = edit.anchor = start + insert.size();
    edit.modified = true;
    Store(window, edit);
    ShowCaret(window, edit);
    Changed(window);
    // The window is tested again since EN_UPDATE or EN_CHANGE may have ended it; from here on the
    // record is not used.
    if (cut && IsWindow(window) != FALSE) {
        ui::NotifyParent(window, EN_MAXTEXT);
    }
    return true;
}

// The character offset nearest to the client x.
size_t OffsetAt(HWND window, const Edit& edit, int x) {
    // A click on a character's left half gives the offset before it, one on the right half the
    // offset after it. With characters 8 pixels wide and no scrolling, x = 4 gives 0 and x = 5
    // gives 1. An x left of the text gives the first character shown, one beyond it the text's
    // end.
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

// With `extend` the anchor stays, so the selection runs from it to the new caret; without it both
// meet and the selection is gone. Offsets past the end are brought back to it.
void MoveCaret(HWND window, Edit& edit, size_t caret, bool extend) {
    edit.caret = std::min(caret, edit.text.size());
    if (!extend) {
        edit.anchor = edit.caret;
    }
    ShowCaret(window, edit);
    InvalidateRect(window, nullptr, TRUE);
}

void PaintEdit(HWND window, Edit& edit, HDC dc) {
    const DWORD style = StyleOf(window);
    const bool enabled = IsWindowEnabled(window) != FALSE;
    // This choice is made afresh at each painting, so a change of ES_READONLY or of the enabled
    // state needs no more than a repaint.
    const UINT kind = (style & ES_READONLY) != 0 || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH background = ui::ControlColours(window, dc, kind);
    RECT client{};
    GetClientRect(window, &client);
    // Covers the whole client area, which is why WM_ERASEBKGND has nothing to do.
    FillRect(dc, &client, background);
    SelectObject(dc, ui::ControlFont(edit.font));
    // Comes after ControlColours so that grey replaces the text colour set there.
    if (!enabled) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    // Centres the line; in a field lower than the font the text starts at the top edge instead of
    // above it.
    const int top = std::max(0, (client.bottom - metrics.tmHeight) / 2);
    const std::string shown = Shown(window, edit);
    const bool focused = GetFocus() == window;
    const size_t start = std::min(edit.anchor, edit.caret);
    const size_t end = std::max(edit.anchor, edit.caret);
    const bool showSelection = start != end && (focused || (style & ES_NOHIDESEL) != 0);
    // Before the selection, the selection in the highlight colours, after it.
    const size_t pieces[4] = {edit.scroll, std::max(start, edit.scroll), std::max(end, edit.scroll),
                              shown.size()};
    int x = kTextMargin;
    SetBkMode(dc, TRANSPARENT);
    for (int piece = 0; piece < 3; ++piece) {
        const size_t from = pieces[piece];
        const size_t count = pieces[piece + 1] > from ? pieces[piece + 1] - from : 0;
        if (count == 0) {
            continue;
        }
        const int width = Width(edit, shown, from, count);
        const bool selected = piece == 1 && showSelection;
        // Kept so that the piece after the selection gets the plain colour back.
        const COLORREF saved = GetTextColor(dc);
        if (selected) {
            const RECT band{x, top, x + width, top + metrics.tmHeight};
            FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        TextOutA(dc, x, top, shown.data() + from, static_cast<int>(count));
        SetTextColor(dc, saved);
        x += width;
        if (x >= client.right) {
            break;
        }
    }
    // The field draws its own caret as a bar one pixel wide. The comparison keeps the unsigned
    // subtraction below from wrapping.
    if (focused && edit.caret >= edit.scroll) {
        const int caretX = kTextMargin + Width(edit, shown, edit.scroll, edit.caret - edit.scroll);
        const RECT caret{caretX, top, caretX + 1, top + metrics.tmHeight};
        FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
}

// Sends no notification: WM_NCCREATE uses it quietly, and WM_SETTEXT calls Changed itself. Null
// gives an empty text, and the EM_LIMITTEXT limit plays no part.
void SetText(HWND window, Edit& edit, LPCSTR text) {
    edit.text = text != nullptr ? text : "";
    if (edit.text.size() > static_cast<size_t>(kMaxControlText)) {
        edit.text.resize(static_cast<size_t>(kMaxControlText));
    }
    edit.anchor = edit.caret = edit.scroll = 0;
    edit.modified = false;
    Store(window, edit);
}

LRESULT KeyDown(HWND window, Edit& edit, WPARAM key) {
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool readOnly = (StyleOf(window) & ES_READONLY) != 0;
    switch (static_cast<int>(key)) {
    case VK_LEFT:
        // Left without Shift first collapses a selection to its start and moves no further; Right
        // does the same to its end.
        if (!shift && edit.anchor != edit.caret) {
            MoveCaret(window, edit, std::min(edit.anchor, edit.caret), false);
        } else {
            size_t at = edit.caret > 0 ? edit.caret - 1 : 0;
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
            size_t at = std::min(edit.caret + 1, edit.text.size());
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
        // With no selection, the character after the caret is selected and then removed like any
        // selection. At the end of the text nothing changes and the parent hears nothing.
        if (edit.anchor == edit.caret) {
            if (edit.caret >= edit.text.size()) {
                return 0;
            }
            edit.anchor = edit.caret + 1;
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
    // Backspace must be handled before the test for control characters below, which would drop it.
    // Without a selection it selects the character before the caret and removes that.
    if (character == '\b') {
        if (edit.anchor == edit.caret) {
            if (edit.caret == 0) {
                return;
            }
            edit.anchor = edit.caret - 1;
        }
        ReplaceSelection(window, edit, std::string());
        return;
    }
    // As an unsigned value, a character above 0x7F passes the control test instead of counting as
    // negative. Tab, Enter and Ctrl+letter codes lie below 0x20 and are dropped.
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == 0x7F) {
        return;
    }
    // Filters typed characters alone; EM_REPLACESEL and WM_SETTEXT can still put other text into
    // the field.
    if ((StyleOf(window) & ES_NUMBER) != 0 && std::isdigit(byte) == 0) {
        return;
    }
    ReplaceSelection(window, edit, std::string(1, character));
}

} // namespace

int EditScrollOffset(HWND window) noexcept {
    // The first extra bytes of another class hold a different record, so they are read as an Edit
    // only when this procedure is the window's own. A field whose procedure was replaced gives -1
    // too.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) != &ui::EditWindowProc) {
        return -1;
    }
    const Edit* edit = ui::ControlRecord<Edit>(window);
    return edit != nullptr ? static_cast<int>(edit->scroll) : -1;
}

namespace ui {

LRESULT EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    LRESULT result = 0;
    // A record made at WM_NCCREATE gives false here, so the message goes on to the switch, which
    // stores the initial text. At WM_NCDESTROY the record is already gone and the null test below
    // sends the message to the default.
    if (ManageControlRecord<Edit>(window, message, result)) {
        return result;
    }
    Edit* edit = ControlRecord<Edit>(window);
    if (edit == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // The procedure is noexcept, so a failed string allocation would end the process if it left
    // here. The 0 returned then makes WM_NCCREATE fail the window's creation.
    try {
        switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            SetText(window, *edit, create != nullptr ? create->lpszName : nullptr);
            return TRUE;
        }
        case WM_GETDLGCODE:
            // Tells a dialog to leave characters and arrow keys to the field and that it
            // understands EM_SETSEL. Tab is not asked for, so it still moves the focus.
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(window, &paint);
            if (dc != nullptr) {
                PaintEdit(window, *edit, dc);
                EndPaint(window, &paint);
            }
            return 0;
        }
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
            Changed(window);
            return TRUE;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // Caret and, without ES_NOHIDESEL, selection are drawn only with the focus.
            InvalidateRect(window, nullptr, TRUE);
            NotifyParent(window, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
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
            // The capture keeps mouse moves coming when the drag leaves the field. With Shift
            // held, the click extends the selection from the old anchor.
            SetCapture(window);
            edit->selecting = true;
            const bool extend = (wParam & MK_SHIFT) != 0;
            MoveCaret(window, *edit, OffsetAt(window, *edit, GET_X_LPARAM(lParam)), extend);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (edit->selecting && GetCapture() == window) {
                MoveCaret(window, *edit, OffsetAt(window, *edit, GET_X_LPARAM(lParam)), true);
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
            // Ends the drag when another window takes the capture before the button comes up.
            edit->selecting = false;
            return 0;
        case WM_LBUTTONDBLCLK: {
            // The offset grows both ways over letters, digits and underscores. In "foo bar",
            // offset 4 selects 4 to 7, and offset 3, just after "foo", selects 0 to 3. Between two
            // other characters the selection is empty.
            size_t at = OffsetAt(window, *edit, GET_X_LPARAM(lParam));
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
            // The return value has 16 bits for each end, so larger offsets show as 0xFFFF; the
            // pointers receive them in full.
            return MAKELPARAM(static_cast<WORD>(std::min<DWORD>(start, 0xFFFF)),
                              static_cast<WORD>(std::min<DWORD>(end, 0xFFFF)));
        }
        case EM_SETSEL: {
            // Narrowing to int first turns a -1 passed as 0xFFFFFFFF into a negative number in a
            // 64-bit parameter as well.
            const auto start = static_cast<intptr_t>(static_cast<int>(wParam));
            const auto end = static_cast<intptr_t>(static_cast<int>(lParam));
            const size_t size = edit->text.size();
            if (start < 0) {
                edit->anchor = edit->caret; // -1 takes the selection away.
            } else {
                // A negative end means the end of the text, so 0 and -1 select everything. The
                // order is kept: 9 and 3 in a text of 5 put the anchor at 5 and the caret at 3.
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
        case EM_GETMODIFY:
            return edit->modified ? TRUE : FALSE;
        case EM_SETMODIFY:
            edit->modified = wParam != 0;
            return 0;
        case EM_LIMITTEXT:
            // Zero stands for a very large limit, not for a field that takes nothing.
            edit->limit = wParam != 0 ? static_cast<size_t>(wParam) : 0x7FFFFFFEu;
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(edit->limit);
        case EM_SETREADONLY: {
            const DWORD style = StyleOf(window);
            // The style bit is the sole record of the read-only state; the repaint is needed
            // because the colours depend on it.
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

} // namespace ui
