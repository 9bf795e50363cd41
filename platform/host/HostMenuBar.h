#pragma once

// The host's menu bar and keyboard shortcuts.
//
// The bar is a strip at the top of the host's main window (HostWindows.h) that shows the menu
// manager's main menu bar (Menu.h) as it stands at each paint: one title per item, the item's
// own title or else its sub-menu's. A title without a mnemonic ("&") is given the first letter
// that no other title has taken, so every title has an underlined letter. Each menu opens as the
// window layer's pop-up menu (Menus.h), built afresh from the menu manager and the action tables
// each time it opens (BuildHostPopupMenu), so its check marks, greyed and hidden items are those
// the tables answer at that moment.
//
// Mouse: a press on a title opens its menu below it; while one is open, the pointer over another
// title opens that one instead, and a press on the open title closes it.
// Keyboard: Alt pressed and released alone, or F10, puts the bar in keyboard mode with the first
// title highlighted (the bar takes the focus); there Left and Right move, Down, Up or Enter open,
// a title's letter opens that title, Esc, Alt or a click elsewhere leave. Alt with a title's
// letter opens it at once. In an open menu Left and Right move to the neighbouring title (Left
// from the top level of the menu, Right from an item without a sub-menu); Esc closes it.
//
// Shortcuts: the accelerator table of each registered action table (ActionTable::GetHAccel) is
// run over every key that reaches a window of the host (the main window, its viewports and bar,
// and the dialog windows registered with the host, Interface::RegisterDlgWnd), before the key is
// translated and dispatched, while AcceleratorsEnabled(); a key a table names runs its action
// (unless the table says it is not enabled), also when its item is hidden in the menus.
//
// Everything runs on the host's user-interface thread.

#include "platform/host/Action.h"
#include "platform/host/Menu.h"
#include "platform/user/Accelerators.h"
#include "platform/user/MessageQueue.h"

#include <string>
#include <vector>

#pragma GCC visibility push(default)

/// Makes the bar as a child of the host's main window `main` (across its top, HostMenuBarHeight
/// high); null when the window layer refuses.
HWND CreateHostMenuBar(HWND main);

/// The bar's window; null while there is none.
HWND HostMenuBarWindow();

/// The bar's height in pixels: a row of the window layer's menu font.
int HostMenuBarHeight();

/// Repaints the bar (the menu manager's UpdateMenuBar calls it).
void UpdateHostMenuBar();

/// The titles of the menu manager's main bar as the bar shows them, mnemonics given.
std::vector<std::string> HostMenuBarTitles();

/// Gives each title without a mnemonic ("&x") the first letter or digit of its text that no
/// other title has for its own, marked with "&"; titles keep theirs.
std::vector<std::string> GiveMnemonics(const std::vector<std::string>& titles);

/// The rectangle of each title in the bar's client coordinates, left to right, for the titles
/// as the bar shows them.
std::vector<RECT> MenuBarLayout(const std::vector<std::string>& titles);

/// One command of a menu the host built: the action table and the command.
struct HostMenuCommand {
    ActionTableId table = 0;
    int command = 0;
};

/// A new pop-up menu with the items of `menu`: separators; an action's menu text (an "&" in it
/// marks the mnemonic, "&&" shows one), a tab and its shortcut, checked when the table says so,
/// greyed when the table says it is not enabled or runs no callback; hidden actions left out; an
/// action whose table is not registered (a plug-in no longer loaded) greyed under the item's own
/// title; sub-menus built the same way (a sub-menu that holds itself, directly or further down,
/// greyed). Item ids are 1, 2, ... in `r_commands` order. Null when the window layer refuses a
/// menu.
HMENU BuildHostPopupMenu(const IMenu& menu, std::vector<HostMenuCommand>& r_commands);

/// The shortcut of `command` in the accelerator table as menus show it ("Ctrl+Alt+P"); empty
/// when the table names no key for it (or is null).
std::string ShortcutText(HACCEL table, int command);

/// Runs the shortcuts and the bar's keys over a message the host's loop took: true when they
/// took it (the loop then neither translates nor dispatches it).
bool TranslateHostKeys(MSG& message);

/// Opens the bar's menu whose title has `character` underlined, as Alt and that letter typed in
/// the main window do (a WM_SYSCHAR the main window's windows get: in a loop that does not run
/// the host's keys first, a modal dialog's of another window); whether there is one.
bool OpenHostMenuOfKey(WPARAM character);

#pragma GCC visibility pop
