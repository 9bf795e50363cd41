#pragma once

// Menus: pop-up menus made or loaded from a module's RT_MENU resources, queried and changed by
// command or by position, and tracked as a pop-up window drawn with the GDI.
//
// A menu is named by a handle of the window table: a destroyed one is refused with
// ERROR_INVALID_MENU_HANDLE. Destroying a menu destroys its sub-menus; DeleteMenu destroys the
// sub-menu of the item it deletes. MF_BYCOMMAND finds an item in the menu or in its sub-menus.
//
// Tracking (TrackPopupMenu, TrackPopupMenuEx): the owner hears WM_ENTERMENULOOP and
// WM_INITMENUPOPUP, the menu shows at the point (kept on the screen, and with TPM_VERTICAL moved
// above or below the rectangle it must not cover), and a modal loop takes the mouse and the keys:
// the pointer or Up and Down highlight an item, a release (or a press) on an enabled item or
// Enter chooses it, Right or a pause over a sub-menu's item opens it, Left and Esc close a level,
// a character chooses the item of its "&" mnemonic, a press outside every level dismisses the
// menu. Separators and greyed items are never chosen. A choice posts WM_COMMAND (the item's id)
// to the owner, or with TPM_RETURNCMD is returned instead; then WM_EXITMENULOOP. When the queue
// runs dry the modal idle hook (Dialog.h) is asked; headless with none the menu is dismissed
// with a line on stderr. An owner destroyed meanwhile dismisses the menu: nothing is posted.
// Right on an item that has no sub-menu does nothing; Right with a sub-menu open by the pointer
// (none of its items highlighted) highlights its first item.
//
// While it tracks, the loop tells the owner of every highlighted item (WM_MENUSELECT, unless
// TPM_NONOTIFY) and hands each message it takes to the thread's message-filter hooks
// (WH_MSGFILTER, code MSGF_MENU) before it acts on it: a hook that answers non-zero takes the
// message from the menu. A hook (or anything the owner runs meanwhile) ends the menu with
// EndMenu, as a dismissal. So a program that draws a menu bar of its own tracks each of its
// menus here and moves between them: Left and Right, or the pointer over another title.

#include "platform/user/Window.h"

#pragma GCC visibility push(default)

// Menu item flags.
inline constexpr UINT MF_BYCOMMAND = 0x0000u;
inline constexpr UINT MF_STRING = 0x0000u;
inline constexpr UINT MF_ENABLED = 0x0000u;
inline constexpr UINT MF_UNCHECKED = 0x0000u;
inline constexpr UINT MF_GRAYED = 0x0001u;
inline constexpr UINT MF_DISABLED = 0x0002u;
inline constexpr UINT MF_CHECKED = 0x0008u;
inline constexpr UINT MF_POPUP = 0x0010u;
inline constexpr UINT MF_BYPOSITION = 0x0400u;
inline constexpr UINT MF_SEPARATOR = 0x0800u;

// TrackPopupMenu flags.
inline constexpr UINT TPM_LEFTBUTTON = 0x0000u;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002u;
inline constexpr UINT TPM_LEFTALIGN = 0x0000u;
inline constexpr UINT TPM_CENTERALIGN = 0x0004u;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008u;
inline constexpr UINT TPM_TOPALIGN = 0x0000u;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010u;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020u;
inline constexpr UINT TPM_HORIZONTAL = 0x0000u;
inline constexpr UINT TPM_VERTICAL = 0x0040u;
inline constexpr UINT TPM_NONOTIFY = 0x0080u;
inline constexpr UINT TPM_RETURNCMD = 0x0100u;

/// Told to the owner of a tracked menu when an item is highlighted: wParam holds the item's id
/// (its position for an item that opens a sub-menu) in the low word and its flags (MF_POPUP,
/// MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR) in the high word, lParam the menu that holds
/// it. When the menu closes: 0xFFFF in the high word and a null lParam.
inline constexpr UINT WM_MENUSELECT = 0x011F;

/// The message-filter hooks (SetWindowsHookExA) and the code the menu's loop calls them with.
inline constexpr int WH_MSGFILTER = -1;
inline constexpr int MSGF_MENU = 2;

/// A hook: the code, and for WH_MSGFILTER the message in `lParam` (an MSG*, which the hook may
/// read). Non-zero takes the message.
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

/// A hook installed by SetWindowsHookExA.
struct HHOOK__;
using HHOOK = HHOOK__*;

/// The area TrackPopupMenuEx must not cover.
struct TPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
};
using LPTPMPARAMS = TPMPARAMS*;

/// One item of a menu resource: MF_POPUP items hold `items`, MF_SEPARATOR ones nothing.
struct MenuItemResource {
    UINT flags;
    UINT id;
    LPCSTR text;
    const MenuItemResource* items;
    int itemCount;
};

/// A menu resource (RT_MENU): its top-level items.
struct MenuResource {
    const MenuItemResource* items;
    int itemCount;
};

/// An empty pop-up menu (and an empty menu bar, which is one too here). Null with
/// ERROR_NOT_ENOUGH_MEMORY.
HMENU CreatePopupMenu() noexcept;
HMENU CreateMenu() noexcept;

/// Loads menu `name` of `module`. Null with ERROR_RESOURCE_NAME_NOT_FOUND.
HMENU LoadMenuA(HINSTANCE module, LPCSTR name) noexcept;

/// Destroys the menu and its sub-menus. FALSE with ERROR_INVALID_MENU_HANDLE.
BOOL DestroyMenu(HMENU menu) noexcept;

/// Whether the handle names a menu.
BOOL IsMenu(HMENU menu) noexcept;

/// Adds an item at the end: a text item with id `item`, MF_POPUP with the sub-menu `item` (the
/// menu owns it from then on), or MF_SEPARATOR. FALSE with ERROR_INVALID_MENU_HANDLE.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR item, LPCSTR text) noexcept;

/// The sub-menu at `position`; null when that item is none or out of range.
HMENU GetSubMenu(HMENU menu, int position) noexcept;

/// The number of items; -1 with ERROR_INVALID_MENU_HANDLE.
int GetMenuItemCount(HMENU menu) noexcept;

/// The id of the item at `position`: -1 (0xFFFFFFFF) for a sub-menu's item or none, 0 for a
/// separator.
UINT GetMenuItemID(HMENU menu, int position) noexcept;

/// Copies the item's text (cut to `size` - 1) and returns its length; 0 for none.
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) noexcept;

/// The item's flags (MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP); -1 (0xFFFFFFFF)
/// when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags) noexcept;

/// Deletes the item (destroying its sub-menu). FALSE when there is no such item.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) noexcept;

/// Removes the item without destroying its sub-menu.
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) noexcept;

/// Sets or clears the check mark and returns the previous state (MF_CHECKED or MF_UNCHECKED);
/// -1 (0xFFFFFFFF) when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) noexcept;

/// Enables (MF_ENABLED), greys (MF_GRAYED) or disables (MF_DISABLED) the item and returns its
/// previous state; -1 when there is no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) noexcept;

/// Tracks the pop-up menu at the screen point for `owner`. Returns the chosen id with
/// TPM_RETURNCMD (0 for none), else TRUE for a choice (posted as WM_COMMAND) and FALSE for none.
/// FALSE with ERROR_INVALID_MENU_HANDLE or ERROR_INVALID_WINDOW_HANDLE.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* reserved2) noexcept;
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner,
                      LPTPMPARAMS params) noexcept;

/// The layout tracking gives the menu's pop-up window, whether it is shown or not: the client
/// rectangle of the item at `position` (the menu's own items, separators included) and, in
/// `window`, the window's size. Either pointer may be null. FALSE when there is no such item
/// (ERROR_INVALID_MENU_HANDLE for a handle that names no menu).
BOOL GetPopupMenuItemLayout(HMENU menu, int position, RECT* row, SIZE* window) noexcept;

/// The window of the menu level the calling thread tracks (0 the top level), null when none is.
HWND TrackedMenuWindow(int level) noexcept;

/// Ends the menu the calling thread tracks, as a dismissal (nothing is chosen): its windows are
/// hidden and its capture released at once, the loop ends before it takes its next message.
/// FALSE when the thread tracks none.
BOOL EndMenu() noexcept;

/// Installs `procedure` as the newest WH_MSGFILTER hook of the thread `threadId`, which must be
/// the calling thread (GetCurrentThreadId): hooks of other threads, and of other kinds, are not
/// kept (null with ERROR_INVALID_PARAMETER; ERROR_INVALID_HOOK_FILTER for another kind). The
/// newest hook is called first and passes the message on with CallNextHookEx. `module` is not
/// used. Null with ERROR_NOT_ENOUGH_MEMORY when memory is short.
HHOOK SetWindowsHookExA(int kind, HOOKPROC procedure, HINSTANCE module, DWORD threadId) noexcept;

/// Removes the hook. FALSE with ERROR_INVALID_HOOK_HANDLE for a handle that names none (or a
/// hook of another thread).
BOOL UnhookWindowsHookEx(HHOOK hook) noexcept;

/// Calls the hook installed before `hook` with the arguments and returns its answer; 0 when
/// there is none.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) noexcept;

#pragma GCC visibility pop
