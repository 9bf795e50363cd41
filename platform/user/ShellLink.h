#pragma once

// The shell's shortcut files ("lnk"): the path a shortcut leads to, read from the shell-link
// binary layout without asking the shell.
//
//     header        76 bytes: its size (0x4C), the class identifier 00021401-0000-0000-C000-
//                   000000000046, the link flags (HasLinkTargetIDList 0x1, HasLinkInfo 0x2), ...
//     ID list       when flag 0x1: a 16-bit size and that many bytes (skipped)
//     link info     when flag 0x2: its 32-bit size, header size (at least 0x1C), flags
//                   (VolumeIDAndLocalBasePath 0x1), then the offsets (from the link info's start)
//                   of the volume, the local base path, the network part and the common path
//                   suffix; the target is the local base path followed by the suffix, both
//                   NUL-terminated ANSI strings inside the link info
//
// Integers are little-endian. Every size and offset is checked against the bytes of the file
// before it is used.

#include "platform/gdi/UiTypes.h"

#pragma GCC visibility push(default)

/// Copies the target path of the shortcut file `shortcut` into `path` (`size` characters with
/// its NUL; the shell's buffer holds MAX_PATH). FALSE, `path` untouched, when the file cannot be
/// read, is no shortcut or a broken one, leads to no local path (a network share or a shortcut
/// without link info), or when the target does not fit. `owner` is the window a shell would ask
/// questions through; reading the file asks none.
BOOL ResolveShortcut(HWND owner, LPCSTR shortcut, LPSTR path, int size) noexcept;

#pragma GCC visibility pop
