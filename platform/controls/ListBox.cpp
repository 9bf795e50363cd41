// The "LISTBOX" class: a list of texts with one selected item, or with LBS_EXTENDEDSEL several.
//
// A click selects the item under the pointer, a double click also sends LBN_DBLCLK; Up, Down,
// Home, End, Page Up and Page Down move the selection, a typed character selects the next item
// that begins with it. With LBS_EXTENDEDSEL `selection` is the item with the focus and each
// item's mark says whether it is selected: a click or a key selects that item alone, Ctrl+click
// adds or removes it, Shift (with a click, a drag or a key) selects the run from the anchor, the
// item last clicked or reached without Shift. With LBS_NOTIFY the user's changes send
// LBN_SELCHANGE; LB_SETCURSEL never notifies. An item the list cannot take answers LB_ERRSPACE and
// sends LBN_ERRSPACE. Colours come from WM_CTLCOLORLISTBOX.
//
// A combo box's drop-down list is a pop-up list box that belongs to the combo box: it notifies
// and asks for colours through the combo box, and a release of the button over an item, or a
// press outside it, ends the drop-down (ComboBox.cpp). It draws its one-pixel border in its own
// client area, its rows inside it: a pop-up shows on the X server as a window of its own that
// holds the client area only.

#include "platform/controls/Controls.h"
#include "platform/controls/ControlsInternal.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/ScrollBar.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using ui::ItemHeightOf;
using ui::StyleOf;

struct ListBox {
    ui::ListItems list;
    int top = 0;
    int itemHeight = 13;
    HFONT font = nullptr;
    HWND combo = nullptr; // The combo box a drop-down list belongs to.
    int inset = 0;        // The border a drop-down list draws round its rows.
    bool tracking = false;
    int anchor = -1; // LBS_EXTENDEDSEL: where a run selected with Shift starts.
};

bool IsExtended(HWND window) {
    return (StyleOf(window) & LBS_EXTENDEDSEL) != 0;
}

// LBS_EXTENDEDSEL: selects the run from `from` to `to` (either order); `keep` keeps the other
// items' marks.
void MarkRun(ListBox& box, int from, int to, bool keep) {
    const int low = std::min(from, to);
    const int high = std::max(from, to);
    for (int i = 0; i < box.list.Count(); ++i) {
        bool& marked = box.list.items[static_cast<size_t>(i)].marked;
        marked = (i >= low && i <= high) || (keep && marked);
    }
}

// The client area less the border of a drop-down list: where the rows are.
RECT RowsArea(HWND window, const ListBox& box) {
    RECT client{};
    GetClientRect(window, &client);
    return RECT{box.inset, box.inset, std::max<LONG>(box.inset, client.right - box.inset),
                std::max<LONG>(box.inset, client.bottom - box.inset)};
}

int VisibleRows(HWND window, const ListBox& box) {
    const RECT area = RowsArea(window, box);
    return std::max(1, static_cast<int>(area.bottom - area.top) / box.itemHeight);
}

void NotifyListParent(HWND window, const ListBox& box, UINT code) {
    if (box.combo != nullptr) {
        return; // The combo box tells its own parent.
    }
    if ((StyleOf(window) & LBS_NOTIFY) != 0 || code == LBN_ERRSPACE) {
        ui::NotifyParent(window, code);
    }
}

void ShowItem(HWND window, ListBox& box, int index) {
    if (index < 0) {
        return;
    }
    const int rows = VisibleRows(window, box);
    if (index < box.top) {
        box.top = index;
    } else if (index >= box.top + rows) {
        box.top = index - rows + 1;
    }
}

// How the user's choice of an item changes the selection of an LBS_EXTENDEDSEL list.
enum class Extend {
    kAlone,  // that item alone
    kToggle, // that item added or removed (Ctrl+click)
    kRun,    // the run from the anchor (Shift)
};

// The user's choice of `index`: selected, shown and told.
void ChooseListItem(HWND window, ListBox& box, int index, Extend extend = Extend::kAlone) {
    index = std::clamp(index, 0, box.list.Count() - 1);
    if (box.list.Count() == 0) {
        return;
    }
    bool changed = box.list.selection != index;
    if (IsExtended(window)) {
        std::vector<bool> before;
        for (const ui::ListItems::Item& item : box.list.items) {
            before.push_back(item.marked);
        }
        bool& marked = box.list.items[static_cast<size_t>(index)].marked;
        switch (extend) {
        case Extend::kAlone:
            MarkRun(box, index, index, false);
            box.anchor = index;
            break;
        case Extend::kToggle:
            marked = !marked;
            box.anchor = index;
            break;
        case Extend::kRun:
            MarkRun(box, box.anchor < 0 ? index : box.anchor, index, false);
            break;
        }
        for (int i = 0; i < box.list.Count(); ++i) {
            changed = changed || before[static_cast<size_t>(i)] !=
                                     box.list.items[static_cast<size_t>(i)].marked;
        }
    }
    box.list.Select(index);
    ShowItem(window, box, index);
    InvalidateRect(window, nullptr, TRUE);
    if (changed) {
        NotifyListParent(window, box, LBN_SELCHANGE);
    }
}

int ItemAt(HWND window, const ListBox& box, LPARAM lParam) {
    const int y = GET_Y_LPARAM(lParam);
    const int x = GET_X_LPARAM(lParam);
    const RECT area = RowsArea(window, box);
    if (y < area.top || x < area.left || x >= area.right || y >= area.bottom) {
        return -1;
    }
    const int index = box.top + (y - area.top) / box.itemHeight;
    return index < box.list.Count() ? index : -1;
}

void PaintListBox(HWND window, ListBox& box, HDC dc) {
    HWND asker = box.combo != nullptr ? box.combo : window;
    HBRUSH background = ui::ControlColours(asker, dc, WM_CTLCOLORLISTBOX);
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, background);
    const RECT area = RowsArea(window, box);
    SelectObject(dc, ui::ControlFont(box.font));
    SetBkMode(dc, TRANSPARENT);
    const COLORREF text = GetTextColor(dc);
    const bool focused = GetFocus() == window;
    for (int index = box.top; index < box.list.Count(); ++index) {
        const int y = area.top + (index - box.top) * box.itemHeight;
        if (y >= area.bottom) {
            break;
        }
        const RECT row{area.left, y, area.right, y + box.itemHeight};
        const ui::ListItems::Item& item = box.list.items[static_cast<size_t>(index)];
        const bool selected = IsExtended(window) ? item.marked : index == box.list.selection;
        if (selected) {
            FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
        TextOutA(dc, area.left + 2, y, item.text.c_str(), static_cast<int>(item.text.size()));
        if (index == box.list.selection && focused) {
            DrawFocusRect(dc, &row);
        }
    }
    if (box.inset > 0) {
        // The border last, over a long item's end.
        HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
        const RECT edges[] = {
            {0, 0, client.right, box.inset},
            {0, client.bottom - box.inset, client.right, client.bottom},
            {0, 0, box.inset, client.bottom},
            {client.right - box.inset, 0, client.right, client.bottom},
        };
        for (const RECT& edge : edges) {
            FillRect(dc, &edge, frame);
        }
    }
}

LRESULT AddedToList(HWND window, ListBox& box, int index) {
    if (index == LB_ERRSPACE) {
        NotifyListParent(window, box, LBN_ERRSPACE);
        return LB_ERRSPACE;
    }
    if (index >= 0) {
        InvalidateRect(window, nullptr, TRUE);
    }
    return index;
}

LRESULT ListMouse(HWND window, ListBox& box, UINT message, WPARAM keys, LPARAM lParam) {
    const int index = ItemAt(window, box, lParam);
    const Extend extend = (keys & MK_SHIFT) != 0     ? Extend::kRun
                          : (keys & MK_CONTROL) != 0 ? Extend::kToggle
                                                     : Extend::kAlone;
    switch (message) {
    case WM_LBUTTONDOWN:
        if (box.combo != nullptr && index < 0) {
            SendMessageA(box.combo, ui::kComboListChoice, static_cast<WPARAM>(-1), 0);
            return 0;
        }
        if (box.combo == nullptr) {
            SetFocus(window);
        }
        SetCapture(window);
        box.tracking = true;
        if (index >= 0) {
            ChooseListItem(window, box, index, extend);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (box.tracking && IsExtended(window)) {
            // A drag selects the run from where it started.
            if (index >= 0 && index != box.list.selection && extend != Extend::kToggle) {
                ChooseListItem(window, box, index, Extend::kRun);
            }
            return 0;
        }
        if ((box.tracking || box.combo != nullptr) && index >= 0 && index != box.list.selection) {
            box.list.Select(index);
            InvalidateRect(window, nullptr, TRUE);
            if (box.combo == nullptr) {
                NotifyListParent(window, box, LBN_SELCHANGE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (box.tracking && box.combo == nullptr && GetCapture() == window) {
            ReleaseCapture();
        }
        box.tracking = false;
        if (box.combo != nullptr && index >= 0) {
            // The drop-down's choice; the combo box closes it.
            SendMessageA(box.combo, ui::kComboListChoice, static_cast<WPARAM>(index), 0);
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        if (index >= 0) {
            ChooseListItem(window, box, index);
            NotifyListParent(window, box, LBN_DBLCLK);
        }
        return 0;
    default:
        return 0;
    }
}

LRESULT ListKey(HWND window, ListBox& box, WPARAM key) {
    const int rows = VisibleRows(window, box);
    const int at = box.list.selection;
    const Extend extend = (GetKeyState(VK_SHIFT) & 0x8000) != 0 ? Extend::kRun : Extend::kAlone;
    switch (static_cast<int>(key)) {
    case VK_UP:
        ChooseListItem(window, box, at < 0 ? 0 : at - 1, extend);
        return 0;
    case VK_DOWN:
        ChooseListItem(window, box, at + 1, extend);
        return 0;
    case VK_HOME:
        ChooseListItem(window, box, 0, extend);
        return 0;
    case VK_END:
        ChooseListItem(window, box, box.list.Count() - 1, extend);
        return 0;
    case VK_PRIOR:
        ChooseListItem(window, box, at - rows + 1, extend);
        return 0;
    case VK_NEXT:
        ChooseListItem(window, box, at + rows - 1, extend);
        return 0;
    default:
        return DefWindowProcA(window, WM_KEYDOWN, key, 0);
    }
}

} // namespace

namespace ui {

namespace {

LRESULT ListBoxMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (ManageControlRecord<ListBox>(window, message, result)) {
        return result;
    }
    ListBox* box = ControlRecord<ListBox>(window);
    if (box == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    const bool sorted = (StyleOf(window) & LBS_SORT) != 0;
    switch (message) {
    case WM_CREATE:
        box->itemHeight = ui::ItemHeightOf(nullptr);
        return 0;
    case kComboListOwner:
        box->combo = reinterpret_cast<HWND>(wParam);
        box->inset = 1;
        return 0;
    case kComboListFill:
        try {
            box->list.items.push_back(ListItems::Item{reinterpret_cast<LPCSTR>(lParam), 0});
        } catch (const std::bad_alloc&) {
            return LB_ERRSPACE;
        }
        return box->list.Count() - 1;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT:
        return PaintControl(window, [&](HDC dc) { PaintListBox(window, *box, dc); });
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFONT:
        box->font = reinterpret_cast<HFONT>(wParam);
        box->itemHeight = ui::ItemHeightOf(box->font);
        if (lParam != 0) {
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(box->font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(window, nullptr, TRUE);
        NotifyListParent(window, *box, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        return ListMouse(window, *box, message, wParam, lParam);
    case WM_CAPTURECHANGED:
        box->tracking = false;
        if (box->combo != nullptr && reinterpret_cast<HWND>(lParam) != window) {
            SendMessageA(box->combo, ui::kComboListChoice, static_cast<WPARAM>(-1), 0);
        }
        return 0;
    case WM_KEYDOWN:
        return ListKey(window, *box, wParam);
    case WM_CHAR: {
        const char typed[2] = {static_cast<char>(wParam), '\0'};
        const int found = box->list.Find(box->list.selection, typed, false);
        if (found >= 0) {
            ChooseListItem(window, *box, found);
        }
        return 0;
    }
    case WM_VSCROLL: {
        const int rows = VisibleRows(window, *box);
        box->top =
            ScrolledTop(LOWORD(wParam), HIWORD(wParam), box->top, rows, box->list.Count() - rows);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    case LB_ADDSTRING:
        return AddedToList(window, *box, box->list.Add(reinterpret_cast<LPCSTR>(lParam), sorted));
    case LB_INSERTSTRING:
        return AddedToList(
            window, *box,
            box->list.Insert(static_cast<int>(wParam), reinterpret_cast<LPCSTR>(lParam)));
    case LB_DELETESTRING: {
        const int left = box->list.Delete(static_cast<int>(wParam));
        box->top = std::clamp(box->top, 0, std::max(0, box->list.Count() - 1));
        InvalidateRect(window, nullptr, TRUE);
        return left;
    }
    case LB_RESETCONTENT:
        box->list.items.clear();
        box->list.selection = -1;
        box->anchor = -1;
        box->top = 0;
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case LB_SETSEL: {
        const int index = static_cast<int>(lParam);
        if (!IsExtended(window) || index < -1 || index >= box->list.Count()) {
            return LB_ERR;
        }
        for (int i = 0; i < box->list.Count(); ++i) {
            if (index == -1 || i == index) {
                box->list.items[static_cast<size_t>(i)].marked = wParam != FALSE;
            }
        }
        if (index >= 0) {
            box->list.selection = index;
            box->anchor = index;
        }
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    case LB_GETSEL: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= box->list.Count()) {
            return LB_ERR;
        }
        return IsExtended(window) ? (box->list.items[static_cast<size_t>(index)].marked ? 1 : 0)
                                  : (index == box->list.selection ? 1 : 0);
    }
    case LB_GETSELCOUNT:
    case LB_GETSELITEMS: {
        if (!IsExtended(window)) {
            return LB_ERR;
        }
        auto* out = reinterpret_cast<int*>(lParam);
        int count = 0;
        for (int i = 0; i < box->list.Count(); ++i) {
            if (!box->list.items[static_cast<size_t>(i)].marked) {
                continue;
            }
            if (message == LB_GETSELITEMS) {
                if (out == nullptr || count >= static_cast<int>(wParam)) {
                    break;
                }
                out[count] = i;
            }
            ++count;
        }
        return count;
    }
    case LB_SETCURSEL: {
        if (IsExtended(window)) {
            return LB_ERR;
        }
        const int index = static_cast<int>(wParam);
        const int answer = box->list.Select(index);
        ShowItem(window, *box, answer);
        InvalidateRect(window, nullptr, TRUE);
        return answer;
    }
    case LB_GETCURSEL:
        return box->list.selection;
    case LB_GETTEXT:
        return box->list.GetText(static_cast<int>(wParam), reinterpret_cast<LPSTR>(lParam));
    case LB_GETTEXTLEN: {
        const int index = static_cast<int>(wParam);
        return index >= 0 && index < box->list.Count()
                   ? static_cast<LRESULT>(box->list.items[static_cast<size_t>(index)].text.size())
                   : LB_ERR;
    }
    case LB_GETCOUNT:
        return box->list.Count();
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return box->list.Find(static_cast<int>(wParam), reinterpret_cast<LPCSTR>(lParam),
                              message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        const int found =
            box->list.Find(static_cast<int>(wParam), reinterpret_cast<LPCSTR>(lParam), false);
        if (found >= 0) {
            box->list.Select(found);
            ShowItem(window, *box, found);
            InvalidateRect(window, nullptr, TRUE);
        }
        return found;
    }
    case LB_GETTOPINDEX:
        return box->top;
    case LB_SETTOPINDEX:
        if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= box->list.Count()) {
            return LB_ERR;
        }
        box->top = static_cast<int>(wParam);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case LB_GETITEMRECT: {
        const int index = static_cast<int>(wParam);
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (rect == nullptr || index < 0 || index >= box->list.Count()) {
            return LB_ERR;
        }
        const RECT area = RowsArea(window, *box);
        const int y = area.top + (index - box->top) * box->itemHeight;
        *rect = RECT{area.left, y, area.right, y + box->itemHeight};
        return 1;
    }
    case LB_GETITEMDATA:
    case LB_SETITEMDATA: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= box->list.Count()) {
            return LB_ERR;
        }
        auto& item = box->list.items[static_cast<size_t>(index)];
        if (message == LB_SETITEMDATA) {
            item.data = static_cast<ULONG_PTR>(lParam);
            return 1;
        }
        return static_cast<LRESULT>(item.data);
    }
    case LB_GETITEMHEIGHT:
        return box->itemHeight;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Whether the message may change the items, the top item or the rows shown.
bool MovesListBoxView(UINT message) {
    switch (message) {
    case WM_SIZE:
    case WM_SETFONT:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_VSCROLL:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_DELETESTRING:
    case LB_RESETCONTENT:
    case LB_SETCURSEL:
    case LB_SELECTSTRING:
    case LB_SETTOPINDEX:
    case kComboListFill:
        return true;
    default:
        return false;
    }
}

// The top item is kept so that the last page is full, with a bar or without (a list that shrinks
// under its scrolled place shows its end); a list box with WS_VSCROLL shows its view on the bar:
// the range the items, the page the rows shown, the position the top item.
void SyncListBoxScrollBar(HWND window) {
    ListBox* box = ControlRecord<ListBox>(window);
    if (box == nullptr) {
        return;
    }
    const int rows = VisibleRows(window, *box);
    const int top = std::clamp(box->top, 0, std::max(0, box->list.Count() - rows));
    if (top != box->top) {
        box->top = top;
        InvalidateRect(window, nullptr, TRUE);
    }
    if ((StyleOf(window) & WS_VSCROLL) != 0) {
        ShowViewOnBar(window, box->list.Count(), rows, box->top);
    }
}

} // namespace

LRESULT ListBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    const LRESULT result = ListBoxMessage(window, message, wParam, lParam);
    if (MovesListBoxView(message)) {
        SyncListBoxScrollBar(window);
    }
    return result;
}

} // namespace ui
