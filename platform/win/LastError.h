#pragma once

// The calling thread's last error, as Win32 keeps it, and the one table that turns an errno
// value into a Win32 error number for every call of this layer.

#include "platform/win/Win32Types.h"

#include <atomic>
#include <cstdint>

#pragma GCC visibility push(default)

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_NOT_READY = 21;
inline constexpr DWORD ERROR_SEEK = 25;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_BAD_NETPATH = 53;
inline constexpr DWORD ERROR_UNEXP_NET_ERR = 59;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BROKEN_PIPE = 109;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_DIR_NOT_ROOT = 144;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_BUSY = 170;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_NOT_OWNER = 288;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr DWORD ERROR_ARITHMETIC_OVERFLOW = 534;
inline constexpr DWORD ERROR_NOACCESS = 998;
inline constexpr DWORD ERROR_BADDB = 1009;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_TOO_MANY_LINKS = 1142;
inline constexpr DWORD ERROR_TIMEOUT = 1460;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

/// The calling thread's last error; 0 until a call of the layer records one.
DWORD GetLastError() noexcept;

/// Records `error` as the calling thread's last error, which no errno value stands behind.
void SetLastError(DWORD error) noexcept;

/// The errno value of the Linux call the calling thread's last error came from
/// (SetLastErrorFromErrno); 0 when it was recorded without one (SetLastError).
int GetLastErrorErrno() noexcept;

/// The Win32 error number for an errno value. A value the table does not know is reported once
/// on stderr and becomes ERROR_GEN_FAILURE; 0 gives ERROR_SUCCESS.
DWORD Win32ErrorFromErrno(int error) noexcept;

/// SetLastError(Win32ErrorFromErrno(error)), with `error` kept as the errno behind it.
void SetLastErrorFromErrno(int error) noexcept;

/// Records `win32` as the last error of a Linux call that failed with `error`, where the call
/// gives that errno a form of its own (a missing folder's ENOENT as ERROR_PATH_NOT_FOUND); `error`
/// is kept as the errno behind it.
void SetLastErrorFromErrno(int error, DWORD win32) noexcept;

/// Tells, once per errno value, that a layer's errno table does not know the value and which
/// error stands in for it. Each layer keeps one, with static storage; a layer over a library with
/// error codes of its own (FreeType) keeps one for them, naming them `codeKind`.
class UnmappedErrnoReporter {
public:
    /// `layer` ("platform/win"), `fallback` (the stand-in's name) and `codeKind` (what the values
    /// are, "errno" by default) must outlive the reporter.
    constexpr UnmappedErrnoReporter(const char* layer, const char* fallback,
                                    const char* codeKind = "errno") noexcept
        : m_layer(layer), m_fallback(fallback), m_codeKind(codeKind) {}
    UnmappedErrnoReporter(const UnmappedErrnoReporter&) = delete;
    UnmappedErrnoReporter& operator=(const UnmappedErrnoReporter&) = delete;

    /// Reports `error` on stderr (the platform layers lie below the debug log) unless it was
    /// reported before (values outside 0 to 255 every time).
    void Report(int error) noexcept;

private:
    static constexpr int kLoggedLimit = 256;

    const char* m_layer;
    const char* m_fallback;
    const char* m_codeKind;
    // One bit per errno value below kLoggedLimit that was already reported.
    std::atomic<uint32_t> m_logged[kLoggedLimit / 32] = {};
};

#pragma GCC visibility pop
