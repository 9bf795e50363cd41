// The "COMBOBOX" class: CBS_DROPDOWNLIST (a face showing the selected item) and CBS_DROPDOWN (an
// edit part, identifier kComboEditId, that takes typing); CBS_SIMPLE behaves as CBS_DROPDOWN.
//
// The template's height is the height with the list open; the box itself is as tall as one item
// and its frame. Its items live in the box; the drop-down is a pop-up list box made when it opens
// (CBN_DROPDOWN first), holding the capture while it is open. A choice (a release over an item,
// Enter, F4) sends CBN_SELCHANGE when the selection changed, then CBN_SELENDOK, then CBN_CLOSEUP;
// Esc or a press outside sends CBN_SELENDCANCEL, then CBN_CLOSEUP, and the selection stays. With
// the list closed, Up and Down (and in a drop-down list a typed character, by prefix) change the
// selection with CBN_SELCHANGE. Typing in the edit part sends CBN_EDITUPDATE and CBN_EDITCHANGE.
// Setting the selection or the text by message is silent. The edit part's and the list's colour
// requests go to the box's parent; the face asks WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC disabled).

#include "platform/controls/Controls.h"
#include "platform/controls/ControlsInternal.h"
#include "platform/controls/Dialog.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"

#include <algorithm>
#include <cstring>

namespace {

using ui::ItemHeightOf;
using ui::StyleOf;

// Taken off the right of the face inside the frame. PaintCombo places the button with it, Layout
// keeps the edit part clear of it and the mouse handler tests hits against it, so the three must
// agree.
constexpr int kDropButtonWidth = 17;
constexpr int kFrame = 2;

// State of one box, reached through RecordOf or ControlRecord. The list here is the authoritative
// one; the pop-up gets a copy of the texts when it opens, and its choice comes back as an index
// into this list.
struct Combo {
    // The selection must be -1 or a valid index: ShowSelection, PaintCombo and WM_GETTEXT check
    // only its sign before they index the items with it.
    ui::ListItems list;
    // Null in a drop-down list. Much of the code tests this handle, rather than the style, to tell
    // the two kinds of box apart.
    HWND edit = nullptr;
    // The edit control's procedure from before EditPartProc replaced it; messages the box does not
    // take are passed on to it.
    WNDPROC editProc = nullptr;
    // The pop-up list while it is open, null otherwise; this handle is the box's whole open or
    // closed state.
    HWND dropped = nullptr;
    // Full height from creation, covering the closed box and the open list. Layout shrinks the
    // window, so this can't be read back from it later.
    int openHeight = 0;
    int itemHeight = 13;
    HFONT font = nullptr;
    bool silent = false; // The box sets its edit part's text: no notification.
};

// The low two bits hold the kind as a number, not as flags: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and
// CBS_DROPDOWNLIST 3. Testing one bit alone would confuse them.
bool IsDropDownList(HWND window) {
    return (StyleOf(window) & 3u) == CBS_DROPDOWNLIST;
}

// The record of a combo box; null for any other window. The window's class says what it is, not
// its procedure: a class-library object that subclassed the box has replaced that.
Combo* RecordOf(HWND window) {
    const bool combo = ui::ClassProcedureOf(window) == &ui::ComboBoxWindowProc;
    return combo ? ui::ControlRecord<Combo>(window) : nullptr;
}

// Sizes the closed box to one item and its frame, and places the edit part.
void Layout(HWND window, Combo& combo) {
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = combo.itemHeight + 2 * kFrame + 4;
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (combo.edit != nullptr) {
        MoveWindow(combo.edit, kFrame + 1, kFrame + 1,
                   std::max(0, width - 2 * kFrame - kDropButtonWidth - 2), height - 2 * kFrame - 2,
                   TRUE);
    }
}

// Shows the selected item in the edit part without a notification.
void ShowSelection(HWND window, Combo& combo) {
    if (combo.edit != nullptr) {
        // SetWindowTextA makes the edit control send EN_UPDATE and EN_CHANGE before it returns.
        // They arrive in the WM_COMMAND case while this flag is set and are dropped there, so the
        // parent doesn't take the change for typing.
        combo.silent = true;
        const int at = combo.list.selection;
        SetWindowTextA(combo.edit,
                       at >= 0 ? combo.list.items[static_cast<size_t>(at)].text.c_str() : "");
        SendMessageA(combo.edit, EM_SETSEL, 0, -1);
        combo.silent = false;
    }
    InvalidateRect(window, nullptr, TRUE);
}

// The user's selection of `index` with the list closed.
void ChooseComboItem(HWND window, Combo& combo, int index) {
    if (combo.list.Count() == 0) {
        return;
    }
    // Clamping lets the arrow keys pass selection - 1 or + 1 unchecked. At item 0, Up asks for -1
    // and gets 0, which is no change and sends nothing; with no selection, Down asks for 0 and
    // selects the first item.
    index = std::clamp(index, 0, combo.list.Count() - 1);
    if (index == combo.list.selection) {
        return;
    }
    combo.list.Select(index);
    ShowSelection(window, combo);
    ui::NotifyParent(window, CBN_SELCHANGE);
}

// Opens the pop-up below the box. It does nothing when the list is open already or the box is
// disabled.
void DropList(HWND window, Combo& combo) {
    if (combo.dropped != nullptr || IsWindowEnabled(window) == FALSE) {
        return;
    }
    // Sent before the items are counted and copied, so a parent that fills the box in its handler
    // sees the new items in the list.
    ui::NotifyParent(window, CBN_DROPDOWN);
    // The parent's handler may have destroyed the box, and the record with it; `combo` must not be
    // touched in that case.
    if (IsWindow(window) == FALSE) {
        return;
    }
    RECT rect{};
    GetWindowRect(window, &rect);
    const int rows = std::max(1, combo.list.Count());
    // The space left by the template, but at least one row, cut down to what the items need. With
    // an open height of 100, a box of 21 and rows of 13, three items give min(79, 41) = 41 and
    // twenty give min(79, 262) = 79. An empty list still gets one row, 15 pixels.
    const int height =
        std::min(std::max(combo.openHeight - (rect.bottom - rect.top), combo.itemHeight + 2),
                 rows * combo.itemHeight + 2);
    // No WS_BORDER: the list draws its border in its client area (ListBox.cpp), all that the X
    // server shows of a pop-up.
    HWND list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "LISTBOX", "", WS_POPUP,
                                rect.left, rect.bottom, rect.right - rect.left, height, window,
                                nullptr, nullptr, nullptr);
    if (list == nullptr) {
        return;
    }
    SendMessageA(list, ui::kComboListOwner, reinterpret_cast<WPARAM>(window), 0);
    SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(combo.font), FALSE);
    // The list copies the items as they stand; the refusal hook does not apply to the copy.
    for (const ui::ListItems::Item& item : combo.list.items) {
        SendMessageA(list, ui::kComboListFill, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
    }
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(combo.list.selection), 0);
    combo.dropped = list;
    // Shown without activation, so the keyboard focus stays with the box or its edit part;
    // ComboKey passes the arrow keys on to the list.
    SetWindowPos(list, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // With the capture, mouse input outside the pop-up goes to the list too, which lets a press
    // elsewhere end the drop-down.
    SetCapture(list);
    InvalidateRect(window, nullptr, TRUE);
}

// Closes the drop-down: with a choice of `index` (ok), or cancelled.
void Close(HWND window, Combo& combo, bool ok, int index) {
    HWND list = combo.dropped;
    if (list == nullptr) {
        return;
    }
    // Cleared before the capture is released and the list destroyed: messages sent by those calls
    // can lead back here, and the second call then finds nothing to close.
    combo.dropped = nullptr;
    if (GetCapture() == list) {
        ReleaseCapture();
    }
    DestroyWindow(list);
    InvalidateRect(window, nullptr, TRUE);
    if (ok && index >= 0 && index < combo.list.Count()) {
        if (index != combo.list.selection) {
            combo.list.Select(index);
            ShowSelection(window, combo);
            ui::NotifyParent(window, CBN_SELCHANGE);
        }
        ui::NotifyParent(window, CBN_SELENDOK);
    } else {
        ui::NotifyParent(window, CBN_SELENDCANCEL);
    }
    // The parent may destroy the box while handling the notification before this one.
    if (IsWindow(window) != FALSE) {
        ui::NotifyParent(window, CBN_CLOSEUP);
    }
}

// While the list is open its highlight can differ from the box's selection, which changes when
// Close accepts it. Callers evaluate this before Close destroys the pop-up.
int DroppedSelection(const Combo& combo) {
    return combo.dropped != nullptr
               ? static_cast<int>(SendMessageA(combo.dropped, LB_GETCURSEL, 0, 0))
               : combo.list.selection;
}

// Keys of the box and of its edit part; true when the box took the key.
bool ComboKey(HWND window, Combo& combo, WPARAM key, bool system) {
    const bool dropped = combo.dropped != nullptr;
    switch (static_cast<int>(key)) {
    case VK_F4:
        if (dropped) {
            Close(window, combo, true, DroppedSelection(combo));
        } else {
            DropList(window, combo);
        }
        return true;
    case VK_UP:
    case VK_DOWN:
        // Alt+Down opens a closed list instead of moving the selection.
        if (system && key == VK_DOWN && !dropped) {
            DropList(window, combo);
        } else if (dropped) {
            // Moves the highlight in the pop-up alone; the box's selection and the parent hear
            // nothing until the list closes with a choice.
            SendMessageA(combo.dropped, WM_KEYDOWN, key, 0);
        } else {
            ChooseComboItem(window, combo, combo.list.selection + (key == VK_UP ? -1 : 1));
        }
        return true;
    case VK_RETURN:
        if (dropped) {
            Close(window, combo, true, DroppedSelection(combo));
            return true;
        }
        return false;
    case VK_ESCAPE:
        if (dropped) {
            Close(window, combo, false, -1);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The edit part's procedure: the box's keys go to the box; Enter and Esc are wanted while the
// list is open.
LRESULT EditPartProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = GetParent(edit);
    Combo* combo = RecordOf(window);
    // The saved procedure is kept in the record, so without a record the default procedure is what
    // remains to call.
    if (combo == nullptr) {
        return DefWindowProcA(edit, message, wParam, lParam);
    }
    // Copied out first, so that the call at the end need not read the record after ComboKey has
    // run the parent's handlers.
    const WNDPROC previous = combo->editProc;
    if (message == WM_GETDLGCODE) {
        LRESULT code = CallWindowProcA(previous, edit, message, wParam, lParam);
        if (combo->dropped != nullptr) {
            // Keeps the dialog manager from turning Enter and Esc into the default and cancel
            // buttons while they should close the list.
            code |= DLGC_WANTALLKEYS;
        }
        return code;
    }
    if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) &&
        ComboKey(window, *combo, wParam, message == WM_SYSKEYDOWN)) {
        return 0;
    }
    if (message == WM_CHAR && combo->dropped != nullptr && (wParam == '\r' || wParam == '\x1b')) {
        return 0;
    }
    return CallWindowProcA(previous, edit, message, wParam, lParam);
}

// Draws the whole client area, background first. With an edit part the face ends at the button, as
// that child paints its own text.
void PaintCombo(HWND window, Combo& combo, HDC dc) {
    RECT client{};
    GetClientRect(window, &client);
    const bool enabled = IsWindowEnabled(window) != FALSE;
    HBRUSH face = ui::ControlColours(window, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    FillRect(dc, &client, face);
    ui::DrawSunkenBorder(dc, client, false);
    // In a client area 100 wide the button spans 81 to 98, the same left edge from which
    // WM_LBUTTONDOWN counts a press as on the button.
    const RECT button{client.right - kFrame - kDropButtonWidth, client.top + kFrame,
                      client.right - kFrame, client.bottom - kFrame};
    FillRect(dc, &button, GetSysColorBrush(COLOR_BTNFACE));
    // While the list is open the button takes the same border flag as the box itself, and the
    // opposite one while it is closed.
    ui::DrawSunkenBorder(dc, button, combo.dropped == nullptr);
    // The arrow: a triangle of 4 rows, 7 pixels wide at the top.
    const int cx = (button.left + button.right) / 2;
    const int cy = (button.top + button.bottom) / 2 - 1;
    for (int row = 0; row < 4; ++row) {
        // Each row loses a pixel at both ends, giving widths of 7, 5, 3 and 1. The right edge of a
        // RECT is exclusive, hence cx + 4 for three pixels right of the centre.
        const RECT line{cx - 3 + row, cy + row, cx + 4 - row, cy + row + 1};
        FillRect(dc, &line, GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
    if (combo.edit != nullptr || combo.list.selection < 0) {
        return;
    }
    RECT text{client.left + kFrame + 1, client.top + kFrame + 1, button.left - 1,
              client.bottom - kFrame - 1};
    // The highlight leaves the face while the list is open, where the pop-up shows the current
    // item instead.
    const bool focused = GetFocus() == window && combo.dropped == nullptr;
    SelectObject(dc, ui::ControlFont(combo.font));
    SetBkMode(dc, TRANSPARENT);
    if (focused) {
        FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (!enabled) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    const std::string& item = combo.list.items[static_cast<size_t>(combo.list.selection)].text;
    RECT label{text.left + 2, text.top, text.right, text.bottom};
    // DT_NOPREFIX draws an ampersand in an item as it stands instead of underlining the next
    // character.
    DrawTextA(dc, item.c_str(), static_cast<int>(item.size()), &label,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (focused) {
        DrawFocusRect(dc, &text);
    }
}

// Passes the list's answer through to the sender; CB_ERRSPACE is reported to the parent as well.
LRESULT AddedToCombo(HWND window, int index) {
    if (index == CB_ERRSPACE) {
        ui::NotifyParent(window, CBN_ERRSPACE);
    }
    return index;
}

// Answers the CB_ messages. Changes made here go straight to the list and ShowSelection, not
// through ChooseComboItem, which is why they send no CBN_SELCHANGE.
LRESULT ListMessage(HWND window, Combo& combo, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool sorted = (StyleOf(window) & CBS_SORT) != 0;
    const auto text = reinterpret_cast<LPCSTR>(lParam);
    const int index = static_cast<int>(wParam);
    switch (message) {
    case CB_ADDSTRING:
        return AddedToCombo(window, combo.list.Add(text, sorted));
    case CB_INSERTSTRING:
        // The position given is used even with CBS_SORT; sorting applies to CB_ADDSTRING.
        return AddedToCombo(window, combo.list.Insert(index, text));
    case CB_DELETESTRING: {
        const int left = combo.list.Delete(index);
        InvalidateRect(window, nullptr, TRUE);
        return left;
    }
    case CB_RESETCONTENT:
        combo.list.items.clear();
        // Clearing the items directly leaves the selection behind, so it is reset before
        // ShowSelection would index with it; the edit part is emptied as a result.
        combo.list.selection = -1;
        ShowSelection(window, combo);
        return 0;
    case CB_GETCOUNT:
        return combo.list.Count();
    case CB_GETCURSEL:
        return combo.list.selection;
    case CB_SETCURSEL: {
        const int answer = combo.list.Select(index);
        ShowSelection(window, combo);
        return answer;
    }
    case CB_GETLBTEXT:
        return combo.list.GetText(index, reinterpret_cast<LPSTR>(lParam));
    case CB_GETLBTEXTLEN:
        return index >= 0 && index < combo.list.Count()
                   ? static_cast<LRESULT>(combo.list.items[static_cast<size_t>(index)].text.size())
                   : CB_ERR;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return combo.list.Find(index, text, message == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        const int found = combo.list.Find(index, text, false);
        // Without a match the selection and the edit text stay as they were.
        if (found >= 0) {
            combo.list.Select(found);
            ShowSelection(window, combo);
        }
        return found;
    }
    case CB_GETITEMDATA:
    case CB_SETITEMDATA: {
        if (index < 0 || index >= combo.list.Count()) {
            return CB_ERR;
        }
        auto& item = combo.list.items[static_cast<size_t>(index)];
        if (message == CB_SETITEMDATA) {
            item.data = static_cast<ULONG_PTR>(lParam);
            return 1;
        }
        return static_cast<LRESULT>(item.data);
    }
    case CB_SHOWDROPDOWN:
        if (wParam != 0) {
            DropList(window, combo);
        } else {
            // Hiding the list by message counts as a cancel, so the parent gets CBN_SELENDCANCEL
            // and CBN_CLOSEUP if it was open.
            Close(window, combo, false, -1);
        }
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return combo.dropped != nullptr ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (rect == nullptr) {
            return CB_ERR;
        }
        GetWindowRect(window, rect);
        // The rectangle covers the box and its list at the template's full height, whether or not
        // the list is open and however few items it has.
        rect->bottom = rect->top + combo.openHeight;
        return TRUE;
    }
    case CB_LIMITTEXT:
        return combo.edit != nullptr ? SendMessageA(combo.edit, EM_LIMITTEXT, wParam, 0) : CB_ERR;
    case CB_GETEDITSEL:
        return combo.edit != nullptr ? SendMessageA(combo.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
        if (combo.edit == nullptr) {
            return CB_ERR;
        }
        // Both halves are 16-bit signed values. The casts turn 0xFFFF into -1, so a start of 0
        // with an end of 0xFFFF reaches the edit control as 0, -1 and selects everything.
        SendMessageA(combo.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                     static_cast<SHORT>(HIWORD(lParam)));
        return TRUE;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

// Null both for a closed combo box and for a window that isn't one.
HWND ComboDroppedList(HWND combo) noexcept {
    const Combo* record = RecordOf(combo);
    return record != nullptr ? record->dropped : nullptr;
}

namespace ui {

// Handles destruction and the record first, then the CB_ range through ListMessage, then window
// messages. User actions end in ChooseComboItem, DropList or Close, which send the notifications.
LRESULT ComboBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    LRESULT result = 0;
    if (message == WM_NCDESTROY) {
        // The pop-up's handle is in the record, so it is fetched before ManageControlRecord gets
        // this message.
        Combo* combo = ControlRecord<Combo>(window);
        if (combo != nullptr && combo->dropped != nullptr) {
            DestroyWindow(combo->dropped);
        }
    }
    if (ManageControlRecord<Combo>(window, message, result)) {
        return result;
    }
    Combo* combo = ControlRecord<Combo>(window);
    if (combo == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (message >= CB_GETEDITSEL && message <= CB_FINDSTRINGEXACT) {
        return ListMessage(window, *combo, message, wParam, lParam);
    }
    switch (message) {
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // Must be taken before Layout reduces the window to its closed height.
        combo->openHeight = create->cy;
        combo->itemHeight = ui::ItemHeightOf(nullptr);
        if (!IsDropDownList(window)) {
            const DWORD editStyle = WS_CHILD | WS_VISIBLE |
                                    ((StyleOf(window) & CBS_AUTOHSCROLL) != 0 ? ES_AUTOHSCROLL : 0);
            // Created with no size; Layout below places it once the handle is stored.
            combo->edit = CreateWindowExA(0, "EDIT", "", editStyle, 0, 0, 0, 0, window,
                                          reinterpret_cast<HMENU>(kComboEditId), nullptr, nullptr);
            if (combo->edit == nullptr) {
                // Makes the creation of the box itself fail, since the rest of the code takes a
                // null edit handle to mean a drop-down list.
                return -1;
            }
            combo->editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
                combo->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditPartProc)));
        }
        Layout(window, *combo);
        return 0;
    }
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (combo->dropped != nullptr) {
            code |= DLGC_WANTALLKEYS;
        }
        return code;
    }
    case WM_PAINT:
        return PaintControl(window, [&](HDC dc) { PaintCombo(window, *combo, dc); });
    case WM_ERASEBKGND:
        // PaintCombo fills the background itself, so erasing first would only add flicker.
        return 1;
    case WM_SETFONT:
        combo->font = reinterpret_cast<HFONT>(wParam);
        combo->itemHeight = ui::ItemHeightOf(combo->font);
        if (combo->edit != nullptr) {
            SendMessageA(combo->edit, WM_SETFONT, wParam, lParam);
        }
        // The item height may have changed, and the closed height and the edit part's place follow
        // from it.
        Layout(window, *combo);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(combo->font);
    case WM_SETFOCUS:
        if (combo->edit != nullptr) {
            // CBN_SETFOCUS is not sent here: the edit part answers with EN_SETFOCUS, which the
            // WM_COMMAND case turns into the one notification.
            SetFocus(combo->edit);
            return 0;
        }
        InvalidateRect(window, nullptr, TRUE);
        NotifyParent(window, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(window, nullptr, TRUE);
        // Focus passing from the box to its own edit part stays inside the control, so the list
        // isn't closed and the parent isn't told.
        if (reinterpret_cast<HWND>(wParam) != combo->edit) {
            Close(window, *combo, false, -1);
            NotifyParent(window, CBN_KILLFOCUS);
        }
        return 0;
    case WM_ENABLE:
        if (combo->edit != nullptr) {
            EnableWindow(combo->edit, wParam != 0 ? TRUE : FALSE);
        }
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    // The null test on the handle matters in a drop-down list, where a command with lParam 0 would
    // otherwise match the missing edit part.
    case WM_COMMAND:
        // The edit part's notifications become the box's.
        if (reinterpret_cast<HWND>(lParam) == combo->edit && combo->edit != nullptr) {
            switch (HIWORD(wParam)) {
            case EN_UPDATE:
                if (!combo->silent) {
                    NotifyParent(window, CBN_EDITUPDATE);
                }
                break;
            case EN_CHANGE:
                if (!combo->silent) {
                    NotifyParent(window, CBN_EDITCHANGE);
                }
                break;
            case EN_SETFOCUS:
                NotifyParent(window, CBN_SETFOCUS);
                break;
            case EN_KILLFOCUS:
                Close(window, *combo, false, -1);
                NotifyParent(window, CBN_KILLFOCUS);
                break;
            default:
                break;
            }
        }
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC: {
        HWND parent = GetParent(window);
        const LRESULT brush = parent != nullptr ? SendMessageA(parent, message, wParam, lParam) : 0;
        // A parent that gives no brush leaves the colours to the default procedure.
        return brush != 0 ? brush : DefWindowProcA(window, message, wParam, lParam);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (combo->edit == nullptr) {
            SetFocus(window);
        }
        RECT client{};
        GetClientRect(window, &client);
        const bool onButton = GET_X_LPARAM(lParam) >= client.right - kFrame - kDropButtonWidth;
        if (combo->dropped != nullptr) {
            // A press on the box while its list is open closes it as a cancel. Otherwise a
            // drop-down list opens from anywhere on its face, a box with an edit part from the
            // button.
            Close(window, *combo, false, -1);
        } else if (combo->edit == nullptr || onButton) {
            DropList(window, *combo);
        }
        return 0;
    }
    case kComboListChoice:
        // The index arrives in wParam; a negative one means the list was dismissed without a
        // choice.
        Close(window, *combo, static_cast<int>(wParam) >= 0, static_cast<int>(wParam));
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (ComboKey(window, *combo, wParam, message == WM_SYSKEYDOWN)) {
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_CHAR:
        // Characters below 0x20, such as Enter, Esc and Backspace, are no text to search for.
        if (combo->edit == nullptr && wParam >= 0x20) {
            const char typed[2] = {static_cast<char>(wParam), '\0'};
            if (combo->dropped != nullptr) {
                SendMessageA(combo->dropped, WM_CHAR, wParam, lParam);
            } else {
                const int found = combo->list.Find(combo->list.selection, typed, false);
                if (found >= 0) {
                    ChooseComboItem(window, *combo, found);
                }
            }
        }
        return 0;
    case WM_SETTEXT:
        if (combo->edit != nullptr) {
            combo->silent = true;
            SetWindowTextA(combo->edit, reinterpret_cast<LPCSTR>(lParam));
            combo->silent = false;
            return TRUE;
        } else {
            // A drop-down list can show nothing but its items, so the text must match one exactly;
            // if none does, the selection stays and CB_ERR is returned.
            const int found = combo->list.Find(-1, reinterpret_cast<LPCSTR>(lParam), true);
            if (found < 0) {
                return CB_ERR;
            }
            combo->list.Select(found);
            ShowSelection(window, *combo);
            return TRUE;
        }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (combo->edit != nullptr) {
            return SendMessageA(combo->edit, message, wParam, lParam);
        }
        const int at = combo->list.selection;
        // Gives the reference below something to bind to when nothing is selected, and so has to
        // outlive it.
        const std::string empty;
        const std::string& text = at >= 0 ? combo->list.items[static_cast<size_t>(at)].text : empty;
        if (message == WM_GETTEXTLENGTH) {
            return static_cast<LRESULT>(text.size());
        }
        auto* buffer = reinterpret_cast<char*>(lParam);
        // A size of 0 must be caught here, as wParam - 1 would wrap to a huge value and there
        // would be no room for the terminator.
        if (buffer == nullptr || wParam == 0) {
            return 0;
        }
        // The size includes the terminator: "Hello" into a buffer of 4 copies min(5, 3) = 3
        // characters, writes "Hel" and the terminator, and returns 3.
        const size_t length = std::min(text.size(), static_cast<size_t>(wParam - 1));
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
        return static_cast<LRESULT>(length);
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace ui
