/*
 * Holds what the list and combo boxes and the other controls share: a store of item texts, the
 * registration of the window classes, and small helpers for notifications, colours, fonts and
 * scrolling. In the store, a sorted add only works out a place and hands over to the insert, which
 * asks the process-wide allowance for permission before it touches the items. Inserting and
 * deleting shift the stored selection so that it stays on the same item. The scroll helpers split
 * the work: one computes a new first row from a scroll code, the other shows a view on the bar.
 */
#include "platform/controls/Controls.h"

#include "platform/controls/ControlsInternal.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/ScrollBar.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Input.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

// The controls' classes reach the window layer as the library loads; it registers them before
// the process's first window or class lookup.
const bool ui::g_controlClassesHooked =
    (ui::SetSystemClassesHook(&ui::RegisterControlClasses), true);

namespace {

// Items the driver still lets through; -1: all.
std::atomic<int> g_itemsAccepted{-1};

// Reads `left` as if NULs followed its end, and stops at the first difference or when both texts
// end together, so `right` is not read past its NUL. The count picks the kind of match: "ab"
// against "abc" is equal for 2 characters, but for 3 the end of "ab" meets 'c' and the answer is
// negative.
int CompareNoCase(const std::string& left, LPCSTR right, size_t count) {
    for (size_t at = 0; at < count; ++at) {
        const int a = std::tolower(static_cast<unsigned char>(at < left.size() ? left[at] : 0));
        const int b = std::tolower(static_cast<unsigned char>(right[at]));
        if (a != b || a == 0) {
            return a - b;
        }
    }
    return 0;
}

// A null text becomes an empty one, so null can be inserted as an item.
std::string CutText(LPCSTR text) {
    std::string kept = text != nullptr ? text : "";
    if (kept.size() > static_cast<size_t>(kMaxControlText)) {
        kept.resize(static_cast<size_t>(kMaxControlText));
    }
    return kept;
}

} // namespace

void DriverRefuseItemsAfter(int accepted) noexcept {
    g_itemsAccepted = accepted;
}

namespace ui {

bool AcceptItem() noexcept {
    int left = g_itemsAccepted.load();
    while (left >= 0) {
        if (left == 0) {
            return false;
        }
        // The exchange fails if another thread changed the count meanwhile; it then reloads `left`
        // and the loop decides again, so two threads cannot both take the last place. After an
        // allowance of 2, two calls succeed and the third finds 0, which stays 0.
        if (g_itemsAccepted.compare_exchange_weak(left, left - 1)) {
            return true;
        }
    }
    return true;
}

int ListItems::Add(LPCSTR text, bool sorted) noexcept {
    int index = Count();
    if (sorted && text != nullptr) {
        const std::string kept = CutText(text);
        // Finds the first item greater than the new text, so equal texts keep the order in which
        // they were added. The search relies on the items being sorted already, which an insert at
        // a chosen index does not check.
        const auto at = std::upper_bound(
            items.begin(), items.end(), kept, [](const std::string& value, const Item& item) {
                return CompareNoCase(item.text, value.c_str(), value.size() + 1) > 0;
            });
        index = static_cast<int>(at - items.begin());
    }
    return Insert(index, text);
}

// The index is checked before the allowance is asked, so a bad index does not use up a place.
int ListItems::Insert(int index, LPCSTR text) noexcept {
    if (index < -1 || index > Count()) {
        return -1;
    }
    if (!AcceptItem()) {
        return -2;
    }
    try {
        const int at = index == -1 ? Count() : index;
        items.insert(items.begin() + at, Item{CutText(text), 0});
        // The selected item moves down when the new one lands at or above it: with selection 2, an
        // insert at 2 makes it 3. No selection (-1) stays, as `at` is never negative.
        if (selection >= at) {
            ++selection;
        }
        return at;
    } catch (const std::bad_alloc&) {
        return -2;
    }
}

int ListItems::Delete(int index) noexcept {
    if (index < 0 || index >= Count()) {
        return -1;
    }
    items.erase(items.begin() + index);
    // Deleting the selected item leaves none selected; deleting one above it moves the index up,
    // from 3 to 2 when item 1 goes.
    if (selection == index) {
        selection = -1;
    } else if (selection > index) {
        --selection;
    }
    return Count();
}

int ListItems::Find(int start, LPCSTR text, bool exact) const noexcept {
    const int count = Count();
    if (text == nullptr || count == 0 || start >= count) {
        return -1;
    }
    const size_t length = std::strlen(text);
    for (int step = 1; step <= count; ++step) {
        // With 3 items, start -1 visits 0, 1, 2 and start 1 visits 2, 0, 1, so the start item is
        // tried last.
        const int index = (start + step + count) % count;
        const std::string& item = items[static_cast<size_t>(index)].text;
        // One character more than the length takes in the NUL, so "ab" does not equal "abc". An
        // empty prefix matches the first item tried.
        if (exact ? CompareNoCase(item, text, length + 1) == 0
                  : (item.size() >= length && CompareNoCase(item, text, length) == 0)) {
            return index;
        }
    }
    return -1;
}

// The buffer needs one byte more than the length returned, for the NUL.
int ListItems::GetText(int index, LPSTR buffer) const noexcept {
    if (index < 0 || index >= Count() || buffer == nullptr) {
        return -1;
    }
    const std::string& text = items[static_cast<size_t>(index)].text;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

int ListItems::Select(int index) noexcept {
    if (index < 0 || index >= Count()) {
        selection = -1;
        return -1;
    }
    selection = index;
    return index;
}

void RegisterControlClasses() noexcept {
    static std::once_flag once;
    std::call_once(once, [] {
        struct Entry {
            LPCSTR name;
            WNDPROC procedure;
            UINT style;
            int extra;
            int background;
        };
        // The controls draw their whole client area; the dialog's background is the button face.
        const Entry entries[] = {
            {"#32770", &DefDlgProcA, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA, COLOR_BTNFACE + 1},
            {"BUTTON", &ButtonWindowProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, sizeof(void*), 0},
            {"STATIC", &StaticWindowProc, CS_DBLCLKS, sizeof(void*), 0},
            {"EDIT", &EditWindowProc, CS_DBLCLKS, sizeof(void*), 0},
            {"LISTBOX", &ListBoxWindowProc, CS_DBLCLKS, sizeof(void*), 0},
            {"COMBOBOX", &ComboBoxWindowProc, CS_DBLCLKS, sizeof(void*), 0},
            {"msctls_trackbar32", &TrackbarWindowProc, 0, sizeof(void*), 0},
            {"tooltips_class32", &TooltipWindowProc, CS_SAVEBITS, sizeof(void*), 0},
            {"ToolbarWindow32", &ToolbarWindowProc, CS_DBLCLKS, sizeof(void*), 0},
            {"SCROLLBAR", &ScrollBarWindowProc, CS_DBLCLKS, 0, 0},
        };
        // The extra bytes hold the pointer to each control's record, which ControlRecord reads at
        // offset 0; the dialog class has its own, larger layout.
        for (const Entry& entry : entries) {
            WNDCLASSA registration{};
            registration.style = entry.style;
            registration.lpfnWndProc = entry.procedure;
            registration.cbWndExtra = entry.extra;
            registration.hCursor =
                LoadCursorA(nullptr, entry.procedure == &EditWindowProc ? IDC_IBEAM : IDC_ARROW);
            // A class background may be a system colour index plus one in place of a brush; 0
            // means none, so the default erase paints nothing.
            registration.hbrBackground =
                reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(entry.background));
            registration.lpszClassName = entry.name;
            RegisterClassA(&registration);
        }
    });
}

// The send is synchronous: the parent's handler has run by the time this returns, and may have
// destroyed the control.
void NotifyParent(HWND control, UINT code) noexcept {
    HWND parent = GetParent(control);
    if (parent == nullptr) {
        return;
    }
    SendMessageA(parent, WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), static_cast<WORD>(code)),
                 reinterpret_cast<LPARAM>(control));
}

HBRUSH ControlColours(HWND control, HDC dc, UINT message) noexcept {
    HWND parent = GetParent(control);
    LRESULT brush = 0;
    if (parent != nullptr) {
        brush = SendMessageA(parent, message, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(control));
    }
    // A parent that answers 0, or no parent at all, leaves the colours to the default procedure,
    // which gets the same message.
    if (brush == 0) {
        brush = DefWindowProcA(control, message, reinterpret_cast<WPARAM>(dc),
                               reinterpret_cast<LPARAM>(control));
    }
    return reinterpret_cast<HBRUSH>(brush);
}

HFONT ControlFont(HFONT set) noexcept {
    return set != nullptr ? set : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int ItemHeightOf(HFONT font) noexcept {
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, ControlFont(font));
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    DeleteDC(dc);
    // If measuring fails, the zeroed metrics would give a height of 0; the minimum of 1 keeps it
    // usable as a divisor.
    return std::max<int>(1, static_cast<int>(metrics.tmHeight));
}

void ShowViewOnBar(HWND control, int count, int page, int first) noexcept {
    if ((GetWindowLongPtrA(control, GWL_STYLE) & WS_VSCROLL) == 0) {
        return;
    }
    // The bar's maximum is inclusive, so 10 rows give the range 0..9, and an empty list gives
    // 0..0.
    const SCROLLINFO want{sizeof(SCROLLINFO),
                          SIF_RANGE | SIF_PAGE | SIF_POS,
                          0,
                          std::max(0, count - 1),
                          static_cast<UINT>(std::max(0, page)),
                          first,
                          0};
    SCROLLINFO have{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(control, SB_VERT, &have);
    if (have.nMin != want.nMin || have.nMax != want.nMax || have.nPage != want.nPage ||
        have.nPos != want.nPos) {
        SetScrollInfo(control, SB_VERT, &want, TRUE);
    }
}

int ScrolledTop(WORD code, WORD position, int top, int page, int last) noexcept {
    switch (code) {
    case SB_LINEUP:
        top -= 1;
        break;
    case SB_LINEDOWN:
        top += 1;
        break;
    case SB_PAGEUP:
        top -= page;
        break;
    case SB_PAGEDOWN:
        top += page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        top = position;
        break;
    case SB_TOP:
        top = 0;
        break;
    case SB_BOTTOM:
        top = last;
        break;
    default:
        return top;
    }
    // Page down from row 8 by 5 with `last` 10 gives 13, cut to 10. A negative `last` counts as 0,
    // since clamp needs its upper bound not below its lower one.
    return std::clamp(top, 0, std::max(0, last));
}

} // namespace ui
