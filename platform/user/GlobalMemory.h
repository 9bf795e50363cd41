#pragma once

// Global memory blocks, the form in which the clipboard takes and hands out data. Only fixed
// blocks exist, and they never move: locking returns the address of their bytes. Unlike Win32's
// fixed blocks, whose handle is that address, a block is named by a handle of the layers' handle
// table (platform/win/HandleTable.h), so a freed block's handle never names a later block; every
// caller reaches the bytes through GlobalLock.

#include "platform/gdi/UiTypes.h"

#pragma GCC visibility push(default)

inline constexpr UINT GMEM_FIXED = 0x0000u;
inline constexpr UINT GMEM_ZEROINIT = 0x0040u;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

/// A fixed block of `bytes` bytes (0 allowed), zeroed with GMEM_ZEROINIT; null with
/// ERROR_NOT_ENOUGH_MEMORY when the heap refuses, with ERROR_INVALID_PARAMETER for any other
/// flag (movable blocks are not made here).
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) noexcept;

/// The address of the block's bytes; null with ERROR_INVALID_HANDLE for a handle that names no
/// live block. Fixed blocks keep no lock count.
LPVOID GlobalLock(HGLOBAL memory) noexcept;

/// FALSE with ERROR_SUCCESS for a live block (a fixed block is never left locked); FALSE with
/// ERROR_INVALID_HANDLE otherwise.
BOOL GlobalUnlock(HGLOBAL memory) noexcept;

/// The size the block was allocated with; 0 with ERROR_INVALID_HANDLE for a handle that names no
/// live block.
SIZE_T GlobalSize(HGLOBAL memory) noexcept;

/// Frees the block and returns null; returns the handle itself with ERROR_INVALID_HANDLE when it
/// names no live block. Null is ignored (returns null).
HGLOBAL GlobalFree(HGLOBAL memory) noexcept;

#pragma GCC visibility pop
