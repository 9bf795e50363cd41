#include "platform/win/LastError.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;
// The errno value t_lastError came from; 0 for none.
thread_local int t_lastErrno = 0;

struct ErrnoMapping {
    int error;
    DWORD win32;
};

// The one errno table of this layer. Calls that fail for a reason of their own (a bad handle, a
// mutex released by a thread that does not own it, a negative seek) set their Win32 error
// directly.
constexpr ErrnoMapping kErrnoTable[] = {
    {0, ERROR_SUCCESS},
    {EPERM, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {EIO, ERROR_GEN_FAILURE},
    {ENXIO, ERROR_FILE_NOT_FOUND},
    {EBADF, ERROR_INVALID_HANDLE},
    // A thread, a mapping or a lock could not get its resources.
    {EAGAIN, ERROR_NOT_ENOUGH_MEMORY},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EACCES, ERROR_ACCESS_DENIED},
    {EFAULT, ERROR_NOACCESS},
    {EBUSY, ERROR_BUSY},
    {EEXIST, ERROR_FILE_EXISTS},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    // Win32 opens a folder as a file only with backup semantics; otherwise access is denied.
    {EISDIR, ERROR_ACCESS_DENIED},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    // A program file in use cannot be changed: what Win32 reports for a file another opener holds.
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENOSPC, ERROR_DISK_FULL},
    {ESPIPE, ERROR_SEEK},
    {EROFS, ERROR_WRITE_PROTECT},
    {EMLINK, ERROR_TOO_MANY_LINKS},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    // A file system that refuses a name's bytes.
    {EILSEQ, ERROR_NO_UNICODE_TRANSLATION},
    {EOVERFLOW, ERROR_ARITHMETIC_OVERFLOW},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {ETIMEDOUT, ERROR_TIMEOUT},
    // A network file system lost the file under an open name.
    {ESTALE, ERROR_UNEXP_NET_ERR},
    {EDQUOT, ERROR_DISK_FULL},
};

constinit UnmappedErrnoReporter g_unmapped("platform/win", "ERROR_GEN_FAILURE");

} // namespace

DWORD GetLastError() noexcept {
    return t_lastError;
}

void SetLastError(DWORD error) noexcept {
    t_lastError = error;
    t_lastErrno = 0;
}

int GetLastErrorErrno() noexcept {
    return t_lastErrno;
}

DWORD Win32ErrorFromErrno(int error) noexcept {
    for (const ErrnoMapping& mapping : kErrnoTable) {
        if (mapping.error == error) {
            return mapping.win32;
        }
    }
    g_unmapped.Report(error);
    return ERROR_GEN_FAILURE;
}

void SetLastErrorFromErrno(int error) noexcept {
    SetLastErrorFromErrno(error, Win32ErrorFromErrno(error));
}

void SetLastErrorFromErrno(int error, DWORD win32) noexcept {
    t_lastError = win32;
    t_lastErrno = win32 != ERROR_SUCCESS ? error : 0;
}

void UnmappedErrnoReporter::Report(int error) noexcept {
    if (error >= 0 && error < kLoggedLimit) {
        const uint32_t bit = 1u << (error % 32);
        if ((m_logged[error / 32].fetch_or(bit, std::memory_order_relaxed) & bit) != 0) {
            return;
        }
    }
    std::fprintf(stderr, "%s: %s %d has no error number in its table; using %s\n", m_layer,
                 m_codeKind, error, m_fallback);
}
