#pragma once

// Keyboard accelerator tables. A Windows module carries them in its file; here a module gives the
// layer a look-up function for its tables once it is loaded (the plug-in does so as it starts),
// as it does for its string table, and LoadAcceleratorsA asks that function.
//
// A loaded table lives as long as its module's look-up stays set: loading the same table again
// gives the same handle, and a handle of a module whose look-up was removed names nothing.
//
// A program's message loop runs its keyboard shortcuts through TranslateAcceleratorA before it
// translates and dispatches a message: a key that a table names becomes WM_COMMAND to the
// program's window.

#include "platform/gdi/UiTypes.h"

struct MSG;

#include <cstdint>

#pragma GCC visibility push(default)

/// One shortcut: the key (a virtual-key code with FVIRTKEY, else a character), its modifier
/// flags and the command it sends.
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

// Flags of ACCEL::fVirt.
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FNOINVERT = 0x02;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

/// The accelerator tables of one module: the entries of table `id` and their number, or null
/// when the module has no such table. The entries must stay valid while the look-up is set.
using AcceleratorTableLookup = const ACCEL* (*)(UINT id, int& count);

/// Makes `lookup` the accelerator tables of `module`, replacing the one set before; a null
/// `lookup` removes them (and every handle loaded from them). Nothing for a null module.
void SetModuleAcceleratorTables(HINSTANCE module, AcceleratorTableLookup lookup) noexcept;

/// The accelerator table `name` (a number made by MAKEINTRESOURCEA) of `module`. Null with
/// ERROR_RESOURCE_NAME_NOT_FOUND when the module has no look-up, the look-up no such table, or
/// `name` is a text (the layer knows tables by number only); null with ERROR_NOT_ENOUGH_MEMORY
/// when memory is short.
HACCEL LoadAcceleratorsA(HINSTANCE module, LPCSTR name) noexcept;

/// Copies at most `count` entries of the table to `entries` and returns how many it copied; with
/// null `entries` returns the number of entries the table has. 0 with ERROR_INVALID_HANDLE for a
/// handle that names no loaded table.
int CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count) noexcept;

/// Runs `message` through the table: a key-down (WM_KEYDOWN, WM_SYSKEYDOWN) whose virtual key a
/// FVIRTKEY entry names, or a character (WM_CHAR, WM_SYSCHAR) that an entry without FVIRTKEY
/// names, with exactly the entry's Shift, Control and Alt held (GetKeyState, as the message was
/// taken; a character entry asks only for Alt, which a WM_SYSCHAR carries), sends WM_COMMAND with
/// the entry's command in the low word and 1 in the high word of wParam, lParam 0, to `window`,
/// and answers TRUE: the caller then neither translates nor dispatches the message. The first
/// matching entry wins. FALSE for any other message; FALSE with ERROR_INVALID_WINDOW_HANDLE for a
/// window that names none and ERROR_INVALID_HANDLE for a table that names none; FALSE with
/// ERROR_INVALID_PARAMETER for a null message.
int TranslateAcceleratorA(HWND window, HACCEL table, MSG* message) noexcept;

#pragma GCC visibility pop
