#pragma once

// One search of the file-system layer: the first entry that matches a name.

#include "platform/win/Win32Types.h"
#include "system/files/FsFileInfo.h"

#include <cstdint>

/// Holds one platform search. Invariant: `m_find` is INVALID_HANDLE_VALUE exactly while no
/// search is open; the destructor closes an open one. Belongs to one caller.
class LSmbFsSearchHandle {
public:
    LSmbFsSearchHandle() noexcept = default;
    LSmbFsSearchHandle(const LSmbFsSearchHandle&) = delete;
    LSmbFsSearchHandle& operator=(const LSmbFsSearchHandle&) = delete;
    virtual ~LSmbFsSearchHandle();

    /// Searches for `name` (base character set; a name that ends with a separator or a drive
    /// colon searches the folder's contents) and fills `info` with the first entry, closing a
    /// search still open first. Returns 0, or the short code of the failure (−40 when nothing
    /// matches).
    [[nodiscard]] int32_t FindFirst(const char* name, FsFileInfo& info) noexcept;

    /// Closes the search: 0, −13 when none is open, or the short code of the platform's failure.
    int32_t Close() noexcept;

private:
    HANDLE m_find = INVALID_HANDLE_VALUE;
};
