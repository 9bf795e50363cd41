/*
 * Keeps menus as lists of items behind handles and runs the modal loop that shows one on screen
 * and turns mouse and key input into a chosen command. The functions that build and query menus
 * reach the records under the window table's mutex, whereas tracking works on copies of the items,
 * so no lock is held while messages go to the owner. TrackPopupMenuEx opens the first level, then
 * feeds queued messages to MenuMouse and MenuKey, which move the highlight, open and close further
 * levels and report when the loop should end. Thread-local state ties the loop to the menu
 * windows' procedure, EndMenu and TrackedMenuWindow on the same thread. The thread's
 * message-filter hooks are kept here as well, because the loop offers them messages before it acts
 * on them.
 */
#include "platform/user/Menus.h"

#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/UserHooks.h"
#include "platform/user/WindowInternal.h"
#include "platform/win/LastError.h"
#include "platform/win/Thread.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

using ui::State;

// Lookups name this kind, and the casts of their results to Menu* rest on it.
constexpr auto kMenuKind = static_cast<uint8_t>(ui::HandleKind::kMenu);
// The state bits an item keeps from AppendMenuA and reports in WM_MENUSELECT; ChangeState's
// callers pass masks taken from this set.
constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED;
// Pixels between the window's edge and the rows. OpenSub uses it too, to line a sub-menu's first
// row up with the row that opens it.
constexpr int kBorder = 3;
constexpr int kSeparatorHeight = 9;
constexpr int kTextLeft = 18;  // Room for the check mark.
constexpr int kTextRight = 20; // Room for a sub-menu's arrow.

// An item with `sub` set leaves `id` at 0, so code that reports or matches commands must test
// `sub` first. In `text` a tab divides the label from the shortcut shown at the right.
struct MenuItem {
    UINT flags = 0;
    UINT id = 0;
    std::string text;
    HMENU sub = nullptr;
};

// A menu's items, in order. Guarded by the window table's mutex.
struct Menu {
    std::vector<MenuItem> items;
};

// For calls that must report a bad handle; Locate and DestroyLocked look handles up without
// touching the last error. The mutex must be held, and the pointer is good only while it stays
// held, since another thread may destroy the menu afterwards.
Menu* FindMenu(State& state, HMENU handle) {
    auto* menu = static_cast<Menu*>(state.handles.Find(handle, kMenuKind));
    if (menu == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
    }
    return menu;
}

// The record is allocated before the lock is taken. If the table gives no handle the record is
// freed again, and the null handle is what the caller gets.
HMENU MakeMenu() {
    auto* menu = new (std::nothrow) Menu();
    if (menu == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    HANDLE handle = state.handles.Insert(menu, kMenuKind);
    if (handle == nullptr) {
        delete menu;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return static_cast<HMENU>(handle);
}

// Destroys the menu and its sub-menus. The mutex is held.
void DestroyLocked(State& state, HMENU handle) {
    Menu* menu = static_cast<Menu*>(state.handles.Find(handle, kMenuKind));
    if (menu == nullptr) {
        return;
    }
    // The handle goes before the sub-menus are visited, so a sub-menu that leads back to this menu
    // finds nothing and the recursion ends.
    state.handles.Remove(handle, kMenuKind);
    for (const MenuItem& item : menu->items) {
        if (item.sub != nullptr) {
            DestroyLocked(state, item.sub);
        }
    }
    delete menu;
}

// The menu and index of `item` (by position, or by command in the menu or its sub-menus).
// The mutex is held.
bool Locate(State& state, HMENU handle, UINT item, UINT flags, Menu*& found, size_t& index) {
    // Sets no last error. The result points into the live record, so it must be used before the
    // mutex is released.
    Menu* menu = static_cast<Menu*>(state.handles.Find(handle, kMenuKind));
    if (menu == nullptr) {
        return false;
    }
    // A position counts in this menu alone; sub-menus are searched only for commands.
    if ((flags & MF_BYPOSITION) != 0) {
        if (item >= menu->items.size()) {
            return false;
        }
        found = menu;
        index = item;
        return true;
    }
    for (size_t at = 0; at < menu->items.size(); ++at) {
        const MenuItem& entry = menu->items[at];
        // The search goes down into a sub-menu before it looks at later items, so the first match
        // in reading order wins. With a sub-menu holding commands 1 and 2 followed by a plain item
        // 2, command 2 names the one in the sub-menu.
        if (entry.sub != nullptr) {
            if (Locate(state, entry.sub, item, flags, found, index)) {
                return true;
            }
        } else if ((entry.flags & MF_SEPARATOR) == 0 && entry.id == item) {
            found = menu;
            index = at;
            return true;
        }
    }
    return false;
}

// Fills `menu` from the resource, recursing for sub-menus. On failure the items already appended
// stay in `menu`, and the caller has to destroy it.
bool Build(HMENU menu, const MenuItemResource* items, int count) {
    for (int at = 0; at < count; ++at) {
        const MenuItemResource& item = items[at];
        if ((item.flags & MF_POPUP) != 0) {
            // The sub-menu is filled before it is attached. Until AppendMenuA succeeds no parent
            // owns it, so a failure must destroy it here; destroying the parent would not reach
            // it.
            HMENU sub = CreatePopupMenu();
            if (sub == nullptr || !Build(sub, item.items, item.itemCount) ||
                AppendMenuA(menu, item.flags, reinterpret_cast<UINT_PTR>(sub), item.text) ==
                    FALSE) {
                DestroyMenu(sub);
                return false;
            }
        } else if (AppendMenuA(menu, item.flags, item.id, item.text) == FALSE) {
            return false;
        }
    }
    return true;
}

// Changes the state bits of an item and returns the previous ones, or -1.
DWORD ChangeState(HMENU handle, UINT item, UINT flags, UINT mask) {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    Menu* menu = nullptr;
    size_t index = 0;
    // `flags` does two jobs: its MF_BYPOSITION bit says how to find the item, and its bits inside
    // `mask` are the new state.
    if (!Locate(state, handle, item, flags, menu, index)) {
        return static_cast<DWORD>(-1);
    }
    MenuItem& entry = menu->items[index];
    const DWORD previous = entry.flags & mask;
    // Bits outside the mask survive. For an item with MF_GRAYED | MF_CHECKED, EnableMenuItem with
    // MF_ENABLED (no bits set) returns MF_GRAYED and leaves MF_CHECKED.
    entry.flags = (entry.flags & ~mask) | (flags & mask);
    return previous;
}

// --- Tracking -----------------------------------------------------------------------------------

// One open level of a tracked menu: a copy of its items and their rectangles (window client
// coordinates).
struct Level {
    HMENU menu = nullptr;
    HWND window = nullptr;
    // Index into `items`, or -1 when nothing is highlighted.
    int highlight = -1;
    std::vector<MenuItem> items;
    // Runs parallel to `items`: MeasureMenu fills one rectangle per item, and painting and hit
    // tests index both with the same number.
    std::vector<RECT> rects;
};

// The levels of the menu the calling thread tracks; null when none is tracked.
thread_local std::vector<Level>* t_levels = nullptr;
// The owner of that menu and whether it hears of highlighted items (WM_MENUSELECT).
thread_local HWND t_owner = nullptr;
thread_local bool t_notify = false;
// EndMenu asked the menu the thread tracks to end.
thread_local bool t_endMenu = false;

// --- Message-filter hooks -----------------------------------------------------------------------

constexpr auto kHookKind = static_cast<uint8_t>(ui::HandleKind::kHook);

// One hook of a thread. The handle table keeps the record while it is installed; the thread's
// own list orders them, newest last.
struct HookRecord {
    HHOOK handle = nullptr;
    HOOKPROC procedure = nullptr;
    DWORD thread = 0;
};

// Used by its own thread alone, so it needs no lock. The records are owned through this list until
// UnhookWindowsHookEx frees them.
thread_local std::vector<HookRecord*> t_hooks;

// Hands the message to the thread's newest hook with MSGF_MENU; true when a hook took it.
bool FilterMenuMessage(MSG& message) {
    if (t_hooks.empty()) {
        return false;
    }
    // Nothing may touch the record after the call, since the hook may unhook itself and so free
    // it. The hook gets the loop's own message, so a change it makes is seen by the loop when it
    // declines the message.
    const HOOKPROC newest = t_hooks.back()->procedure;
    return newest(MSGF_MENU, 0, reinterpret_cast<LPARAM>(&message)) != 0;
}

// Whether picking the item ends the menu with its command. Sub-menu items fail this, so the
// callers go on to open them or leave the menu up.
bool Choosable(const MenuItem& item) {
    return (item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP)) == 0;
}

// Tracking shows this snapshot, so later changes to the menu do not reach a level that is already
// open. A handle that names no menu gives an empty list, which would open as a menu without rows.
std::vector<MenuItem> CopyItems(HMENU handle) {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    const Menu* menu = static_cast<Menu*>(state.handles.Find(handle, kMenuKind));
    return menu != nullptr ? menu->items : std::vector<MenuItem>{};
}

// MeasureMenu and PaintLevel must both use this font, or the text would not fit the rows laid out
// for it.
HFONT MenuFont() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Lays the level's items out and returns the window size.
SIZE MeasureMenu(Level& level) {
    // A memory DC serves for measuring because the menu's window does not exist yet: its size
    // comes from here.
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, MenuFont());
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    const int rowHeight = metrics.tmHeight + 6;
    int width = 60;
    for (const MenuItem& item : level.items) {
        // Without a tab, find gives npos and the std::min below takes the whole text. The label is
        // measured with DrawTextA, which leaves the mnemonic's & out of the width; the shortcut is
        // measured as it stands.
        const size_t tab = item.text.find('\t');
        RECT label{0, 0, 0, 0};
        DrawTextA(dc, item.text.c_str(), static_cast<int>(std::min(tab, item.text.size())), &label,
                  DT_SINGLELINE | DT_CALCRECT);
        int extent = label.right;
        if (tab != std::string::npos) {
            SIZE shortcut{};
            GetTextExtentPoint32A(dc, item.text.c_str() + tab + 1,
                                  static_cast<int>(item.text.size() - tab - 1), &shortcut);
            extent += 24 + shortcut.cx;
        }
        // The widest row sets the width for all rows, with 60 as the least. A label of 50 and a
        // shortcut of 40 make 50 + 24 + 40 = 114, a row of 18 + 114 + 20 = 152 and a window of
        // 158.
        width = std::max(width, kTextLeft + extent + kTextRight);
    }
    DeleteDC(dc);
    int y = kBorder;
    // Cleared so that measuring a level again keeps one rectangle per item.
    level.rects.clear();
    for (const MenuItem& item : level.items) {
        const int height = (item.flags & MF_SEPARATOR) != 0 ? kSeparatorHeight : rowHeight;
        // Rows are stacked without gaps. With a font height of 14, an item, a separator and an
        // item span 3 to 23, 23 to 32 and 32 to 52, and the window is 55 high.
        level.rects.push_back(RECT{kBorder, y, kBorder + width, y + height});
        y += height;
    }
    return SIZE{width + 2 * kBorder, y + kBorder};
}

// Draws from the level's copied items and rectangles, so it takes no lock. It covers the whole
// client area, which is why the window's background need not be erased first.
void PaintLevel(const Level& level, HDC dc) {
    RECT client{};
    GetClientRect(level.window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
    ui::DrawSunkenBorder(dc, client, true);
    SelectObject(dc, MenuFont());
    SetBkMode(dc, TRANSPARENT);
    for (size_t at = 0; at < level.items.size(); ++at) {
        const MenuItem& item = level.items[at];
        const RECT& row = level.rects[at];
        if ((item.flags & MF_SEPARATOR) != 0) {
            // Two lines one pixel high make an etched groove: for a row from 23 to 32 the shadow
            // lies at 26 and the light line at 27.
            const int y = (row.top + row.bottom) / 2 - 1;
            const RECT shadow{row.left + 1, y, row.right - 1, y + 1};
            const RECT light{row.left + 1, y + 1, row.right - 1, y + 2};
            FillRect(dc, &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
            FillRect(dc, &light, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
            continue;
        }
        // Grey wins over the highlight for the text: a disabled item can be lit, yet its label
        // stays grey on the highlight colour.
        const bool grey = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        const bool lit = static_cast<int>(at) == level.highlight;
        if (lit) {
            FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        SetTextColor(
            dc, GetSysColor(grey ? COLOR_GRAYTEXT : (lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT)));
        const size_t tab = item.text.find('\t');
        // The label and the shortcut share this rectangle, one aligned left and the other right.
        // The gap of 24 added in MeasureMenu keeps them apart in the widest row.
        RECT label{row.left + kTextLeft, row.top, row.right - kTextRight, row.bottom};
        DrawTextA(dc, item.text.c_str(), static_cast<int>(std::min(tab, item.text.size())), &label,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (tab != std::string::npos) {
            DrawTextA(dc, item.text.c_str() + tab + 1, -1, &label,
                      DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        }
        const HBRUSH ink = GetSysColorBrush(lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
        const int cy = (row.top + row.bottom) / 2;
        if ((item.flags & MF_CHECKED) != 0) {
            // Seven columns, one pixel wide and two high, go down and then up. With `cy` 13 their
            // tops are 12, 13, 14, 13, 12, 11 and 10.
            for (int step = 0; step < 7; ++step) {
                const int y = step < 3 ? cy - 1 + step : cy + 3 - step;
                const RECT column{row.left + 5 + step, y, row.left + 6 + step, y + 2};
                FillRect(dc, &column, ink);
            }
        }
        if (item.sub != nullptr) {
            // Four columns 7, 5, 3 and 1 pixels high form a triangle that points right.
            for (int column = 0; column < 4; ++column) {
                const RECT line{row.right - 12 + column, cy - 3 + column, row.right - 11 + column,
                                cy + 4 - column};
                FillRect(dc, &line, ink);
            }
        }
    }
}

LRESULT MenuWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        return ui::PaintControl(window, [&](HDC dc) {
            // The window carries no pointer to its level; the level is found by comparing window
            // handles in the list the thread tracks.
            if (t_levels != nullptr) {
                for (const Level& level : *t_levels) {
                    if (level.window == window) {
                        PaintLevel(level, dc);
                    }
                }
            }
        });
    case WM_ERASEBKGND:
        // Reports the background as erased, since PaintLevel fills it; erasing here as well would
        // flicker.
        return 1;
    case WM_MOUSEACTIVATE:
        // A click in the menu must not take the activation away from the owner.
        return 3; // MA_NOACTIVATE
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Registers the class on first use, once for the process whichever thread opens a menu first.
// CS_DBLCLKS makes a fast second click arrive as a double-click message, which is why MenuMouse
// counts those as presses.
LPCSTR MenuClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA registration{};
        registration.style = CS_SAVEBITS | CS_DBLCLKS;
        registration.lpfnWndProc = &MenuWindowProc;
        registration.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        registration.lpszClassName = "#32768";
        RegisterClassA(&registration);
    });
    return "#32768";
}

// Opens a level at the point (its top-left, or as `flags` align it), clear of `exclude`.
bool OpenLevel(std::vector<Level>& levels, HMENU menu, HWND owner, int x, int y, UINT flags,
               const RECT* exclude) {
    Level level;
    level.menu = menu;
    // Copied now, after the owner has handled WM_INITMENUPOPUP, so the changes it made there are
    // shown.
    level.items = CopyItems(menu);
    const SIZE size = MeasureMenu(level);
    // The point is the anchor and the flags say which edge lies on it. A window of 158 by 55 at
    // (500, 400) with TPM_RIGHTALIGN and TPM_BOTTOMALIGN starts at (342, 345).
    if ((flags & TPM_RIGHTALIGN) != 0) {
        x -= size.cx;
    } else if ((flags & TPM_CENTERALIGN) != 0) {
        x -= size.cx / 2;
    }
    if ((flags & TPM_BOTTOMALIGN) != 0) {
        y -= size.cy;
    } else if ((flags & TPM_VCENTERALIGN) != 0) {
        y -= size.cy / 2;
    }
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The comparisons are strict, so a window that merely touches the excluded rectangle does not
    // overlap it.
    const auto overlaps = [&](int left, int top) {
        return exclude != nullptr && left < exclude->right && left + size.cx > exclude->left &&
               top < exclude->bottom && top + size.cy > exclude->top;
    };
    // TPM_VERTICAL moves the window below the rectangle, or above it when there is no room;
    // otherwise it goes to the right, or to the left. With a right edge of 790, a width of 158 and
    // a screen of 800, 948 is too far, so the left side is taken.
    if (overlaps(x, y)) {
        if ((flags & TPM_VERTICAL) != 0) {
            y = exclude->bottom + size.cy <= screenHeight ? exclude->bottom
                                                          : exclude->top - size.cy;
        } else {
            x = exclude->right + size.cx <= screenWidth ? exclude->right : exclude->left - size.cx;
        }
    }
    // Done last, so staying on the screen comes before staying clear of the rectangle. The inner
    // max keeps the upper bound from falling below 0, which std::clamp does not allow; a menu
    // larger than the screen starts at 0.
    x = std::clamp(x, 0, std::max(0, screenWidth - static_cast<int>(size.cx)));
    y = std::clamp(y, 0, std::max(0, screenHeight - static_cast<int>(size.cy)));
    level.window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, MenuClass(), "", WS_POPUP, x,
                                   y, size.cx, size.cy, owner, nullptr, nullptr, nullptr);
    if (level.window == nullptr) {
        return false;
    }
    // May move the vector's storage, so a reference to a Level taken before this call must not be
    // used after it. The level is listed before its window is shown, so that painting can find it.
    levels.push_back(std::move(level));
    SetWindowPos(levels.back().window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return true;
}

// `keep` is the number of levels that stay, not an index. The deepest goes first, and 0 closes
// them all.
void CloseLevelsAbove(std::vector<Level>& levels, size_t keep) {
    while (levels.size() > keep) {
        DestroyWindow(levels.back().window);
        levels.pop_back();
    }
}

// Tells the owner which item of the level is highlighted (nothing when none is).
void NotifySelection(const Level& level) {
    if (!t_notify || level.highlight < 0 || IsWindow(t_owner) == FALSE) {
        return;
    }
    const MenuItem& item = level.items[static_cast<size_t>(level.highlight)];
    const UINT flags = item.flags & (kStateFlags | MF_SEPARATOR | MF_POPUP);
    // A sub-menu item has no command, so its position is sent instead: 2 for the third item.
    const UINT id = item.sub != nullptr ? static_cast<UINT>(level.highlight) : item.id;
    SendMessageA(t_owner, WM_MENUSELECT,
                 MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(flags)),
                 reinterpret_cast<LPARAM>(level.menu));
}

// Does nothing when the index stays the same, so moving the pointer inside a row causes neither
// repaints nor repeated WM_MENUSELECT messages.
void SetHighlight(Level& level, int index) {
    if (level.highlight != index) {
        level.highlight = index;
        InvalidateRect(level.window, nullptr, TRUE);
        NotifySelection(level);
    }
}

// Opens the sub-menu of the highlighted item of the last level.
void OpenSub(std::vector<Level>& levels, HWND owner, UINT flags) {
    // Leaves the list as it is when nothing is highlighted, or when the item has no sub-menu or is
    // disabled. Callers compare the list's size to learn whether a level was added.
    Level& level = levels.back();
    if (level.highlight < 0) {
        return;
    }
    const MenuItem& item = level.items[static_cast<size_t>(level.highlight)];
    if (item.sub == nullptr || (item.flags & (MF_GRAYED | MF_DISABLED)) != 0) {
        return;
    }
    RECT row = level.rects[static_cast<size_t>(level.highlight)];
    // Converts both corners to screen coordinates by treating the rectangle as two points.
    MapWindowPoints(level.window, nullptr, reinterpret_cast<POINT*>(&row), 2);
    RECT window{};
    GetWindowRect(level.window, &window);
    if ((flags & TPM_NONOTIFY) == 0) {
        // Sent before OpenLevel copies the items, so that the owner can still enable, check or add
        // some.
        SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(item.sub),
                     MAKELPARAM(static_cast<WORD>(level.highlight), FALSE));
    }
    const RECT beside{window.left, row.top, window.right - kBorder, row.bottom};
    // Opens over the parent's right border, raised by the border's height so the rows line up. For
    // a parent right edge of 258 and a row top of 43, the window starts at (255, 40) and its first
    // row at 43.
    OpenLevel(levels, item.sub, owner, window.right - kBorder, row.top - kBorder, 0, &beside);
    if (levels.size() > 1) {
        SetHighlight(levels.back(), -1);
    }
}

// The level and item under the screen point; false when it is over no level.
bool HitLevel(const std::vector<Level>& levels, POINT screen, size_t& levelIndex, int& item) {
    // The deepest level is tried first because sub-menus lie over the edges of the levels that
    // opened them.
    for (size_t at = levels.size(); at-- > 0;) {
        POINT point = screen;
        ScreenToClient(levels[at].window, &point);
        RECT client{};
        GetClientRect(levels[at].window, &client);
        if (point.x < 0 || point.y < 0 || point.x >= client.right || point.y >= client.bottom) {
            continue;
        }
        levelIndex = at;
        // Stays -1 over the top or bottom border. Just the height is compared with the rows, so
        // the side borders count as part of the row beside them.
        item = -1;
        for (size_t row = 0; row < levels[at].rects.size(); ++row) {
            const RECT& rect = levels[at].rects[row];
            if (point.y >= rect.top && point.y < rect.bottom) {
                item = static_cast<int>(row);
            }
        }
        return true;
    }
    return false;
}

// Moves the highlight of the last level by `step` over the items that are not separators.
void StepHighlight(Level& level, int step) {
    const int count = static_cast<int>(level.items.size());
    int at = level.highlight;
    for (int tries = 0; tries < count; ++tries) {
        // Wraps at both ends: of four items, 3 steps down to (3 + 1 + 4) % 4 = 0 and 0 steps up to
        // 3. Without a highlight, down starts at the first item and up at the last. Disabled items
        // are not skipped, and the limit on tries ends the search in a menu made of separators.
        at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
        if ((level.items[static_cast<size_t>(at)].flags & MF_SEPARATOR) == 0) {
            SetHighlight(level, at);
            return;
        }
    }
}

// Opens the highlighted item's sub-menu from the keyboard: its first item is highlighted.
void OpenSubByKey(std::vector<Level>& levels, HWND owner, UINT flags) {
    const size_t before = levels.size();
    OpenSub(levels, owner, flags);
    // OpenSub may have opened nothing; stepping then would move the parent's highlight instead.
    if (levels.size() > before) {
        StepHighlight(levels.back(), 1);
    }
}

// kGoOn keeps the loop running, kChosen comes with the command in `chosen`, and kDismissed ends
// the menu without one.
enum class Outcome { kGoOn, kChosen, kDismissed };

Outcome MenuMouse(std::vector<Level>& levels, const MSG& msg, HWND owner, UINT flags,
                  UINT& chosen) {
    POINT screen{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    // The first level's window holds the capture, so a point over another level can arrive in the
    // first one's client coordinates. Screen coordinates make it comparable with all levels.
    ClientToScreen(msg.hwnd, &screen);
    size_t levelIndex = 0;
    int item = -1;
    const bool over = HitLevel(levels, screen, levelIndex, item);
    // The right button chooses an item only with TPM_RIGHTBUTTON, while a press of either button
    // outside the menu dismisses it.
    const bool release = msg.message == WM_LBUTTONUP ||
                         (msg.message == WM_RBUTTONUP && (flags & TPM_RIGHTBUTTON) != 0);
    const bool press = msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN ||
                       msg.message == WM_LBUTTONDBLCLK || msg.message == WM_RBUTTONDBLCLK;
    if (!over) {
        // Only a press outside dismisses. The release of the very click that brought the menu up
        // may well come outside it and must leave it open.
        return press ? Outcome::kDismissed : Outcome::kGoOn;
    }
    if (msg.message == WM_MOUSEMOVE || press) {
        // True when the pointer is on the row whose sub-menu is already the next level. Without
        // this test, every move along that row would close and reopen the sub-menu and send
        // WM_INITMENUPOPUP again.
        const bool sameSub =
            levelIndex + 1 < levels.size() && item >= 0 &&
            levels[levelIndex].items[static_cast<size_t>(item)].sub == levels[levelIndex + 1].menu;
        if (!sameSub) {
            CloseLevelsAbove(levels, levelIndex + 1);
        }
        // Must come after the deeper levels are closed and before OpenSub, which opens the
        // highlighted item of the last level.
        SetHighlight(levels[levelIndex], item);
        if (!sameSub && item >= 0) {
            OpenSub(levels, owner, flags);
        }
        return Outcome::kGoOn;
    }
    // A release on a border, separator, disabled item or sub-menu item chooses nothing and leaves
    // the menu open.
    if (release && item >= 0 && Choosable(levels[levelIndex].items[static_cast<size_t>(item)])) {
        chosen = levels[levelIndex].items[static_cast<size_t>(item)].id;
        return Outcome::kChosen;
    }
    return Outcome::kGoOn;
}

Outcome MenuKey(std::vector<Level>& levels, const MSG& msg, HWND owner, UINT flags, UINT& chosen) {
    // Keys act on the deepest open level, whichever level the pointer is over. The reference must
    // not be used after a sub-menu opens or a level closes.
    Level& level = levels.back();
    if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
        const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(msg.wParam)));
        for (size_t at = 0; at < level.items.size(); ++at) {
            const MenuItem& item = level.items[at];
            // The first item with the mnemonic wins. A disabled match is highlighted but not
            // chosen, and OpenSubByKey leaves it closed.
            if ((item.flags & MF_SEPARATOR) == 0 && ui::MnemonicOf(item.text) == key) {
                SetHighlight(level, static_cast<int>(at));
                if (Choosable(item)) {
                    chosen = item.id;
                    return Outcome::kChosen;
                }
                OpenSubByKey(levels, owner, flags);
                return Outcome::kGoOn;
            }
        }
        return Outcome::kGoOn;
    }
    switch (static_cast<int>(msg.wParam)) {
    case VK_UP:
        StepHighlight(level, -1);
        break;
    case VK_DOWN:
        StepHighlight(level, 1);
        break;
    case VK_RIGHT:
        if (levels.size() > 1 && level.highlight < 0) {
            // A sub-menu the pointer opened: into it.
            StepHighlight(level, 1);
        } else {
            OpenSubByKey(levels, owner, flags);
        }
        break;
    case VK_LEFT:
        if (levels.size() > 1) {
            CloseLevelsAbove(levels, levels.size() - 1);
            // The parent's highlight never changed while the sub-menu was open, so SetHighlight
            // would stay silent; the owner is told again directly.
            NotifySelection(levels.back());
        }
        break;
    case VK_ESCAPE:
        // Escape goes back one level at a time and dismisses the menu only from the first.
        if (levels.size() == 1) {
            return Outcome::kDismissed;
        }
        CloseLevelsAbove(levels, levels.size() - 1);
        NotifySelection(levels.back());
        break;
    case VK_RETURN:
        // Without a highlighted item, Return does nothing and the menu stays open.
        if (level.highlight >= 0) {
            const MenuItem& item = level.items[static_cast<size_t>(level.highlight)];
            if (Choosable(item)) {
                chosen = item.id;
                return Outcome::kChosen;
            }
            OpenSubByKey(levels, owner, flags);
        }
        break;
    default:
        break;
    }
    return Outcome::kGoOn;
}

// Removes an item from its menu; its sub-menu is destroyed with it when `destroySub`.
BOOL TakeMenuItem(HMENU handle, UINT item, UINT flags, bool destroySub) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    Menu* menu = nullptr;
    size_t index = 0;
    // By command the item may lie in a nested sub-menu; `menu` is then that sub-menu, and the item
    // is taken from there.
    if (!Locate(state, handle, item, flags, menu, index)) {
        return FALSE;
    }
    // Read before the erase, which destroys the entry. When `destroySub` is false the sub-menu
    // lives on, detached, and the caller must destroy it or attach it elsewhere.
    HMENU sub = menu->items[index].sub;
    menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(index));
    if (destroySub && sub != nullptr) {
        DestroyLocked(state, sub);
    }
    return TRUE;
}

} // namespace

HMENU CreatePopupMenu() noexcept {
    return MakeMenu();
}

// Makes the same kind of record as CreatePopupMenu, so either can be tracked or attached as a
// sub-menu.
HMENU CreateMenu() noexcept {
    return MakeMenu();
}

// Builds a new menu at each call, which the caller destroys. If building fails, the partial menu
// goes with the sub-menus attached so far.
HMENU LoadMenuA(HINSTANCE module, LPCSTR name) noexcept {
    const auto* resource =
        static_cast<const MenuResource*>(FindModuleResource(module, RT_MENU, name, nullptr));
    if (resource == nullptr) {
        return nullptr;
    }
    HMENU menu = CreateMenu();
    if (menu != nullptr && !Build(menu, resource->items, resource->itemCount)) {
        DestroyMenu(menu);
        return nullptr;
    }
    return menu;
}

BOOL DestroyMenu(HMENU menu) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    // Checked first for the sake of the last error: DestroyLocked passes over a missing handle in
    // silence.
    if (FindMenu(state, menu) == nullptr) {
        return FALSE;
    }
    DestroyLocked(state, menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    return state.handles.Find(menu, kMenuKind) != nullptr ? TRUE : FALSE;
}

BOOL AppendMenuA(HMENU handle, UINT flags, UINT_PTR item, LPCSTR text) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    Menu* menu = FindMenu(state, handle);
    if (menu == nullptr) {
        return FALSE;
    }
    MenuItem entry;
    // Other flags are dropped here, so they never show up in GetMenuState.
    entry.flags = flags & (kStateFlags | MF_POPUP | MF_SEPARATOR);
    if ((flags & MF_POPUP) != 0) {
        entry.sub = reinterpret_cast<HMENU>(item);
        // The sub-menu must be a live menu when it is attached. From then on, destroying this menu
        // destroys it too.
        if (state.handles.Find(entry.sub, kMenuKind) == nullptr) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
    } else {
        entry.id = static_cast<UINT>(item);
    }
    // This function is noexcept, so running out of memory has to end here. The entry is complete
    // before it is added, so a failure leaves the menu unchanged and a sub-menu still belongs to
    // the caller.
    try {
        if ((flags & MF_SEPARATOR) == 0 && text != nullptr) {
            entry.text = text;
        }
        menu->items.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

HMENU GetSubMenu(HMENU handle, int position) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    const Menu* menu = FindMenu(state, handle);
    // Null stands for a bad handle, a position out of range and an item without a sub-menu; of
    // these, only the bad handle sets the last error.
    if (menu == nullptr || position < 0 || static_cast<size_t>(position) >= menu->items.size()) {
        return nullptr;
    }
    return menu->items[static_cast<size_t>(position)].sub;
}

int GetMenuItemCount(HMENU handle) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    const Menu* menu = FindMenu(state, handle);
    // -1 sets a bad handle apart from an empty menu, which gives 0.
    return menu != nullptr ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU handle, int position) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    const Menu* menu = FindMenu(state, handle);
    if (menu == nullptr || position < 0 || static_cast<size_t>(position) >= menu->items.size()) {
        return static_cast<UINT>(-1);
    }
    const MenuItem& item = menu->items[static_cast<size_t>(position)];
    // A sub-menu item gives -1, the same as a position out of range.
    return item.sub != nullptr ? static_cast<UINT>(-1) : item.id;
}

int GetMenuStringA(HMENU handle, UINT item, LPSTR buffer, int size, UINT flags) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    Menu* menu = nullptr;
    size_t index = 0;
    if (!Locate(state, handle, item, flags, menu, index)) {
        if (buffer != nullptr && size > 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    const std::string& text = menu->items[index].text;
    // Without a buffer the full length is returned, so callers can size one.
    if (buffer == nullptr || size <= 0) {
        return static_cast<int>(text.size());
    }
    // Leaves room for the terminator and returns what was copied: "Copy\tCtrl+C" with `size` 5
    // gives "Copy" and 4.
    const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

UINT GetMenuState(HMENU handle, UINT item, UINT flags) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    Menu* menu = nullptr;
    size_t index = 0;
    if (!Locate(state, handle, item, flags, menu, index)) {
        return static_cast<UINT>(-1);
    }
    return menu->items[index].flags;
}

BOOL RemoveMenu(HMENU handle, UINT item, UINT flags) noexcept {
    return TakeMenuItem(handle, item, flags, false);
}

BOOL DeleteMenu(HMENU handle, UINT item, UINT flags) noexcept {
    return TakeMenuItem(handle, item, flags, true);
}

// Without MF_CHECKED in `flags` the mark is cleared. Returns the previous mark bit, or all bits
// set when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) noexcept {
    return ChangeState(menu, item, flags, MF_CHECKED);
}

// The result is the previous state bits, not success: 0 means the item was enabled, and -1 that it
// was not found.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) noexcept {
    return static_cast<BOOL>(ChangeState(menu, item, flags, MF_GRAYED | MF_DISABLED));
}

// Measures as OpenLevel does but opens no window, so the rectangle is the row's place in the
// client area of the window that tracking would show.
BOOL GetPopupMenuItemLayout(HMENU menu, int position, RECT* row, SIZE* window) noexcept {
    if (IsMenu(menu) == FALSE) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    Level level;
    SIZE size{};
    try {
        level.items = CopyItems(menu);
        size = MeasureMenu(level);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // Neither output is written for a bad position. This also covers a menu destroyed by another
    // thread after the IsMenu check, whose copy is empty.
    if (position < 0 || static_cast<size_t>(position) >= level.items.size()) {
        return FALSE;
    }
    if (row != nullptr) {
        *row = level.rects[static_cast<size_t>(position)];
    }
    if (window != nullptr) {
        *window = size;
    }
    return TRUE;
}

// Level 0 is the menu first opened. Gives null unless the calling thread is the one tracking.
HWND TrackedMenuWindow(int level) noexcept {
    if (t_levels == nullptr || level < 0 || static_cast<size_t>(level) >= t_levels->size()) {
        return nullptr;
    }
    return (*t_levels)[static_cast<size_t>(level)].window;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner,
                      LPTPMPARAMS params) noexcept {
    if (IsMenu(menu) == FALSE) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // A thread tracks one menu at a time; a call made from a handler while one is open is refused.
    if (IsWindow(owner) == FALSE || t_levels != nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const bool notify = (flags & TPM_NONOTIFY) == 0;
    if (notify) {
        SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
        SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    }
    std::vector<Level> levels;
    // The owner is checked again because its handlers for the two messages above may have
    // destroyed it.
    if (IsWindow(owner) == FALSE || !OpenLevel(levels, menu, owner, x, y, flags,
                                               params != nullptr ? &params->rcExclude : nullptr)) {
        return FALSE;
    }
    // Points at a local vector, so it must be reset before this function returns.
    t_levels = &levels;
    t_owner = owner;
    t_notify = notify;
    t_endMenu = false;
    // With the capture, presses outside the menu arrive here too, which is how MenuMouse can
    // dismiss it.
    SetCapture(levels.front().window);
    UINT chosen = 0;
    Outcome outcome = Outcome::kGoOn;
    // Each pass over the queue ends (MessagePass) before the idle work runs or the loop waits.
    MessagePass pass;
    while (outcome == Outcome::kGoOn) {
        // The loops end (the X server gone, or the program ends): the menu is dismissed.
        if (IsWindow(owner) == FALSE || t_endMenu || MessageLoopsEnded()) {
            outcome = Outcome::kDismissed;
            break;
        }
        MSG msg{};
        if (pass.Next(&msg) == FALSE) {
            pass = MessagePass();
            // While this returns true the queue is read again before the loop would wait.
            if (ui::RunModalIdle(levels.front().window)) {
                continue;
            }
            // With a backend other than x11, an empty queue ends the menu instead of blocking the
            // thread.
            if (std::strcmp(UiBackendName(), "x11") != 0) {
                std::fprintf(stderr, "menu: no input to answer it, dismissed\n");
                outcome = Outcome::kDismissed;
                break;
            }
            if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                outcome = Outcome::kDismissed;
                break;
            }
        }
        if (msg.message == WM_QUIT) {
            // This nested loop took WM_QUIT off the queue, so it is posted again with its exit
            // code for the outer loop to end as well.
            PostQuitMessage(static_cast<int>(msg.wParam));
            outcome = Outcome::kDismissed;
        } else if (FilterMenuMessage(msg)) {
            // A hook took it.
        } else if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST &&
                   msg.message != WM_MOUSEWHEEL && IsWindow(msg.hwnd) != FALSE) {
            // The wheel is kept out because its message carries screen coordinates, which
            // MenuMouse would convert a second time.
            outcome = MenuMouse(levels, msg, owner, flags, chosen);
        } else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            outcome = MenuKey(levels, msg, owner, flags, chosen);
            // Queues the character for the key, which comes back to MenuKey as WM_CHAR and is
            // matched against the mnemonics.
            TranslateMessage(&msg);
        } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
            outcome = MenuKey(levels, msg, owner, flags, chosen);
        } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
            // Keys belong to the menu while it is open.
        } else if (msg.message == WM_CAPTURECHANGED) {
            outcome = Outcome::kDismissed;
        } else {
            // Other messages, such as the WM_PAINT of the menu's own windows, go on to their
            // windows; without this the menu would not be drawn.
            DispatchMessageA(&msg);
        }
    }
    // Another window may have taken the capture meanwhile, and it must keep it.
    if (GetCapture() == levels.front().window) {
        ReleaseCapture();
    }
    CloseLevelsAbove(levels, 0);
    t_levels = nullptr;
    t_owner = nullptr;
    t_endMenu = false;
    if (IsWindow(owner) == FALSE) {
        return FALSE;
    }
    if (notify) {
        // A null menu with flags 0xFFFF is how Windows tells the owner that the menu has closed.
        SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
    }
    if (outcome != Outcome::kChosen) {
        return FALSE;
    }
    if ((flags & TPM_RETURNCMD) != 0) {
        // The command itself is the result and no WM_COMMAND follows. A chosen item with id 0
        // looks the same as a dismissed menu.
        return static_cast<BOOL>(chosen);
    }
    // Posted rather than sent, so the owner handles it after this call has returned. The id is cut
    // to 16 bits: 0x12345 arrives as 0x2345.
    PostMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    return TRUE;
}

// The reserved number and the rectangle are ignored, so no area is kept clear.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) noexcept {
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu() noexcept {
    if (t_levels == nullptr) {
        return FALSE;
    }
    // The loop owns the levels and may be further up this very call stack with references to them,
    // so the windows are hidden here and destroyed by the loop once it sees the flag.
    t_endMenu = true;
    // Gone from the screen and the mouse given up at once: the loop may not take its next
    // message for a while (a modal run started under it, on another stack, holds the thread), and
    // the window that comes up meanwhile takes the clicks.
    for (const Level& level : *t_levels) {
        ShowWindow(level.window, SW_HIDE);
    }
    if (!t_levels->empty() && GetCapture() == t_levels->front().window) {
        ReleaseCapture();
    }
    return TRUE;
}

HHOOK SetWindowsHookExA(int kind, HOOKPROC procedure, HINSTANCE, DWORD threadId) noexcept {
    if (kind != WH_MSGFILTER) {
        SetLastError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    // The hook list is thread-local, so a hook can be installed for the calling thread alone.
    if (procedure == nullptr || threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* record = new (std::nothrow) HookRecord{nullptr, procedure, threadId};
    if (record == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    try {
        // Room is made before the record enters the handle table, so the push_back at the end
        // cannot throw and leave a handle without a list entry.
        t_hooks.reserve(t_hooks.size() + 1);
    } catch (const std::bad_alloc&) {
        delete record;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        record->handle = static_cast<HHOOK>(state.handles.Insert(record, kHookKind));
    }
    if (record->handle == nullptr) {
        delete record;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    t_hooks.push_back(record);
    return record->handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) noexcept {
    const auto at = std::find_if(t_hooks.begin(), t_hooks.end(), [hook](const HookRecord* record) {
        return record->handle == hook;
    });
    // A hook can be removed only by the thread that installed it; on another thread its handle is
    // not found in the list.
    if (hook == nullptr || at == t_hooks.end()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    HookRecord* record = *at;
    // Erasing keeps the order of the rest, so the hooks around it become neighbours in the chain
    // that CallNextHookEx follows.
    t_hooks.erase(at);
    {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        state.handles.Remove(hook, kHookKind);
    }
    delete record;
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) noexcept {
    const auto at = std::find_if(t_hooks.begin(), t_hooks.end(), [hook](const HookRecord* record) {
        return record->handle == hook;
    });
    // The next hook is the older neighbour in the list. With A, B and C installed in that order, C
    // is called first, its call here reaches B, and A's call returns 0, which FilterMenuMessage
    // reads as not taken.
    if (at == t_hooks.end() || at == t_hooks.begin()) {
        return 0;
    }
    return (*(at - 1))->procedure(code, wParam, lParam);
}
