#pragma once

// Helpers shared by the dialog and control files (Dialog.cpp, Button.cpp, Static.cpp, Edit.cpp,
// Window.cpp for the class registration).
//
// Every control keeps its state in a record of its own, made at WM_NCCREATE and deleted at
// WM_NCDESTROY; a pointer to it sits in the window's first extra bytes. The records are touched
// only on the control's thread, inside its procedure.

#include "platform/gdi/Gdi.h"
#include "platform/user/Paint.h"
#include "platform/user/UserHooks.h"
#include "platform/user/Window.h"

#include <new>
#include <string>
#include <vector>

namespace ui {

/// Registers the controls' window classes ("#32770", "BUTTON", "STATIC", "EDIT", ...) once for
/// the process: the window layer's hook (UserHooks.h), run before a class is looked up.
void RegisterControlClasses() noexcept;

/// Shows a message box as a modal window over `owner` (MessageBoxWindow.cpp) and returns the
/// button pressed; 0 when the box could not be made. `type` is a button set MessageBoxA shows.
int ShowMessageBoxWindow(HWND owner, const char* text, const char* caption, UINT type) noexcept;

LRESULT ButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
LRESULT StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
LRESULT EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
LRESULT ListBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
LRESULT ComboBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
LRESULT TrackbarWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
LRESULT TooltipWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
LRESULT ToolbarWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

/// Private messages between a combo box and its drop-down list: the list belongs to the combo
/// box in wParam; the list's choice (wParam the item, -1 none: the drop-down is cancelled).
inline constexpr UINT kComboListOwner = 0x0400 + 0x100;
inline constexpr UINT kComboListChoice = 0x0400 + 0x101;
/// Adds the text in lParam to a drop-down list as the combo box fills it (never refused).
inline constexpr UINT kComboListFill = 0x0400 + 0x102;

/// The record of a control, kept in its first extra bytes; null before WM_NCCREATE made it.
template <class T>
T* ControlRecord(HWND window) noexcept {
    return reinterpret_cast<T*>(GetWindowLongPtrA(window, 0));
}

/// Makes the control's record at WM_NCCREATE (FALSE when memory is short) and deletes it at
/// WM_NCDESTROY; true when the message was one of them (`result` is then the answer).
template <class T>
bool ManageControlRecord(HWND window, UINT message, LRESULT& result) noexcept {
    if (message == WM_NCCREATE) {
        T* record = new (std::nothrow) T();
        if (record == nullptr) {
            result = FALSE;
            return true;
        }
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(record));
        return false; // The default stores the text.
    }
    if (message == WM_NCDESTROY) {
        delete ControlRecord<T>(window);
        SetWindowLongPtrA(window, 0, 0);
    }
    return false;
}

/// The items of a list box or of a combo box's list: texts with their data, in the order shown.
/// Indices are those of the window messages; a failing call answers -1 (LB_ERR, CB_ERR) or -2
/// (LB_ERRSPACE, CB_ERRSPACE, also when the test driver refuses the item).
struct ListItems {
    struct Item {
        std::string text;
        ULONG_PTR data = 0;
        bool marked = false; // selected, in a list box of LBS_EXTENDEDSEL
    };
    std::vector<Item> items;
    int selection = -1;

    [[nodiscard]] int Count() const noexcept { return static_cast<int>(items.size()); }
    /// Adds at the end, or in order of the texts (case ignored) when `sorted`.
    int Add(LPCSTR text, bool sorted) noexcept;
    /// Inserts before `index` (-1: at the end).
    int Insert(int index, LPCSTR text) noexcept;
    /// Removes the item and returns how many are left; the selection follows.
    int Delete(int index) noexcept;
    /// The first item after `start` (-1: from the first) whose text begins with `text` (equals it
    /// with `exact`), case ignored, wrapping round to `start` itself.
    [[nodiscard]] int Find(int start, LPCSTR text, bool exact) const noexcept;
    /// Copies item `index`'s text to `buffer` (which must hold it) and returns its length.
    int GetText(int index, LPSTR buffer) const noexcept;
    /// Selects the item (-1 or an index out of range clears: the answer is then -1 (LB_ERR)
    /// unless -1 was asked).
    int Select(int index) noexcept;
};

/// Whether the next item may be added (the test driver's refusal hook).
bool AcceptItem() noexcept;

/// The height of a list's item: the font's line height (ControlFont's), at least 1.
int ItemHeightOf(HFONT font) noexcept;

/// Sends the notification `code` to the control's parent as WM_COMMAND.
void NotifyParent(HWND control, UINT code) noexcept;

/// Puts the `size` bytes of `text` (a NUL added) on the clipboard as CF_TEXT, in place of what
/// it held; false when the clipboard or the memory cannot be had.
bool PutClipboardText(const char* text, size_t size) noexcept;

/// Asks the parent for the control's colours (`message` a WM_CTLCOLOR* kind) and sets them on
/// the context; returns the background brush (the system's default when the parent gives none).
HBRUSH ControlColours(HWND control, HDC dc, UINT message) noexcept;

/// The font a control draws with: the one WM_SETFONT gave it, else the GUI font.
HFONT ControlFont(HFONT set) noexcept;

/// A control with WS_VSCROLL shows its view on the bar: the range `count` rows (lines, items),
/// the page the rows shown, the position the first shown. The bar is set (and redrawn) only when
/// that changes; nothing without WS_VSCROLL.
void ShowViewOnBar(HWND control, int count, int page, int first) noexcept;

/// The first row a WM_VSCROLL code moves a view to (from `top`, by 1 or `page` rows, to the
/// thumb's `position`, to the ends), within 0..`last`; `top` for codes that do not move it.
int ScrolledTop(WORD code, WORD position, int top, int page, int last) noexcept;

} // namespace ui
