#pragma once

// The window-system types and error numbers of the calls this layer makes. Names and values are
// the Win32 ones; the kernel types come from the Win32 layer.

#include "platform/win/Win32Types.h"

/// A table of keyboard accelerators (Accelerators.h).
struct HACCEL__;
using HACCEL = HACCEL__*;

/// A block of global memory (GlobalMemory.h).
using HGLOBAL = HANDLE;

// Error numbers of this layer's calls beyond those of the Win32 layer (LastError.h).
inline constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
