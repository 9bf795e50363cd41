#pragma once

// File handles, shared by File.cpp and Handle.cpp, and the place that makes files
// (TakenFolder.cpp). Not for use outside platform/win.
//
// A file handle names a slot of the kernel handle table (KernelInternal.h) that holds the file's
// descriptor, so like every handle of the layer a closed file handle is refused for good and
// never names a later file.

#include "platform/win/TakenFolder.h"
#include "platform/win/Win32Types.h"

/// Closes the file behind a file handle; ERROR_INVALID_HANDLE when it names no open file. Called
/// without the kernel lock.
BOOL CloseFileHandle(HANDLE handle) noexcept;

/// The one place that makes a file (TakenFolder.h): the new file `name` (a plain name) in the
/// folder open on `dir`, exclusively and never through a link, as CreateFileIn says. The
/// layer's own writers that hold a folder as a bare descriptor (the replace set's journals and
/// copies) make their files through it; every other writer goes through CreateFileIn.
[[nodiscard]] int CreateFileAt(int dir, const char* name, NewFileAccess access,
                               unsigned mode) noexcept;
