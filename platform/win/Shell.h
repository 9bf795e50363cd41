#pragma once

// The shell's "open a document" call. Win32 opens a document with the program its type is
// associated with; on Linux the desktop's `xdg-open` does that. The document's name is handed to
// it as one argument of its argument vector, never through a shell, so no character of the name
// (blanks, quotes, '$', ';', a leading '-') can change what runs.

#include "platform/win/ShowCommands.h"
#include "platform/win/Win32Types.h"

#pragma GCC visibility push(default)

// The error results of ShellExecuteA: every success is above 32.
inline constexpr int SE_ERR_FNF = 2;      ///< the document does not exist
inline constexpr int SE_ERR_OOM = 8;      ///< memory is short
inline constexpr int SE_ERR_NOASSOC = 31; ///< nothing can open it (or the request is refused)

/// Opens the document `file` (a name of the system, translated by TranslatePath) with the
/// desktop's default program: starts "xdg-open <the document's absolute Linux path>", found on
/// PATH, and does not wait for it (a thread of the layer collects the program's end). The
/// operation must be null or "open" (either case) and `parameters` null or empty: documents take
/// no parameters. `window`, `directory` and `showCommand` (SW_..., xdg-open decides for itself)
/// change nothing. Returns a value above 32 when the program was started; otherwise SE_ERR_FNF
/// for a null name or a document that does not exist, SE_ERR_NOASSOC for another operation,
/// parameters or when xdg-open cannot be started, SE_ERR_OOM when memory is short. Whether the
/// program then manages to show the document is not reported, as on Win32.
HINSTANCE ShellExecuteA(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, int showCommand) noexcept;

#pragma GCC visibility pop
