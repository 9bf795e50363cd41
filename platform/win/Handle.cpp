#include "platform/win/Handle.h"

#include "platform/win/FileInternal.h"
#include "platform/win/LastError.h"

BOOL CloseHandle(HANDLE handle) noexcept {
    if (IsFileHandle(handle)) {
        return CloseFileHandle(handle);
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
