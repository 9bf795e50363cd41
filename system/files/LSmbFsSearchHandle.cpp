/*
 * Wraps a single platform search: FindFirst converts the name, starts the search and fills the
 * entry, and Close ends it. `info` is written only after a search has started.
 */
#include "system/files/LSmbFsSearchHandle.h"

#include "platform/win/FileSystem.h"
#include "platform/win/Find.h"
#include "system/files/FsError.h"
#include "system/files/XAFsName.h"

LSmbFsSearchHandle::~LSmbFsSearchHandle() {
    static_cast<void>(Close());
}

int32_t LSmbFsSearchHandle::FindFirst(const char* name, FsFileInfo& info) noexcept {
    XAFsName<char> ansi(XAString<char>(name).OemToAnsi());
    if (ansi.GetFileName().IsEmpty()) {
        // A folder: search its contents.
        ansi = ansi.Combine("*");
    }
    if (m_find != INVALID_HANDLE_VALUE) {
        static_cast<void>(Close());
    }
    SetErrorMode(SEM_FAILCRITICALERRORS);
    WIN32_FIND_DATAA data;
    const HANDLE find = FindFirstFileA(ansi.CStr(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        // Read at once, before another platform call can replace the last error.
        return GetLastFsError();
    }
    m_find = find;
    info.FromFindData(data);
    return FsError::Ok;
}

int32_t LSmbFsSearchHandle::Close() noexcept {
    if (m_find == INVALID_HANDLE_VALUE) {
        return FsError::InvalidHandle;
    }
    const HANDLE find = m_find;
    // Cleared before FindClose, so a failed close is not tried again by the destructor.
    m_find = INVALID_HANDLE_VALUE;
    return FindClose(find) ? FsError::Ok : GetLastFsError();
}
