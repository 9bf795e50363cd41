#include "platform/win/File.h"

#include "platform/win/FileInternal.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "platform/win/PathInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uintptr_t kFileTag = 2;

// Bytes WriteFile may still take before it reports a full disk; negative without a limit.
std::atomic<int64_t> g_writeRoom{-1};

// Takes up to `count` bytes from the room; returns how many the write may move.
DWORD TakeWriteRoom(DWORD count) noexcept {
    int64_t room = g_writeRoom.load(std::memory_order_relaxed);
    while (room >= 0) {
        const int64_t take = std::min<int64_t>(room, count);
        if (g_writeRoom.compare_exchange_weak(room, room - take, std::memory_order_relaxed)) {
            return static_cast<DWORD>(take);
        }
    }
    return count;
}

HANDLE HandleFromDescriptor(int fd) noexcept {
    return reinterpret_cast<HANDLE>((static_cast<uintptr_t>(fd) + 1) * 4 + kFileTag);
}

// The descriptor behind a file handle; false (with ERROR_INVALID_HANDLE) for any other value.
bool DescriptorOf(HANDLE handle, int& fd) noexcept {
    if (!IsFileHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    fd = static_cast<int>(reinterpret_cast<uintptr_t>(handle) / 4 - 1);
    return true;
}

// The errno of a failed call on `path` as the last error (a missing folder told apart from a
// missing file).
void SetLastErrorAfter(int error, const std::string& path) noexcept {
    SetLastError(win32_path::Win32ErrorForPath(error, path));
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0666) noexcept {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens with CREATE_ALWAYS or OPEN_ALWAYS semantics: creates the file when it is missing,
// otherwise opens it (truncating when asked); `existed` tells which. Another process may create
// or delete the file in between, so the two attempts repeat a few times.
int OpenOrCreate(const char* path, int flags, int existingFlags, bool& existed) noexcept {
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int fd = OpenRetrying(path, flags | O_CREAT | O_EXCL);
        if (fd >= 0 || errno != EEXIST) {
            existed = false;
            return fd;
        }
        fd = OpenRetrying(path, flags | existingFlags);
        if (fd >= 0 || errno != ENOENT) {
            existed = true;
            return fd;
        }
    }
    return -1;
}

// The loop of ReadFile and WriteFile: repeats `call` (fd, bytes done, bytes left) until all
// `count` bytes moved, a call moves none (the end of the file) or one fails. `*moved` receives
// the count in every case.
template <class Call>
BOOL Transfer(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD moved, LPOVERLAPPED overlapped,
              Call call) noexcept {
    DWORD done = 0;
    if (moved != nullptr) {
        *moved = 0;
    }
    int fd;
    if (!DescriptorOf(file, fd)) {
        return FALSE;
    }
    if (overlapped != nullptr || (buffer == nullptr && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BOOL ok = TRUE;
    while (done < count) {
        const ssize_t n = call(fd, done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            SetLastErrorFromErrno(errno);
            ok = FALSE;
            break;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<DWORD>(n);
    }
    if (moved != nullptr) {
        *moved = done;
    }
    return ok;
}

} // namespace

bool IsFileHandle(HANDLE handle) noexcept {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    return handle != INVALID_HANDLE_VALUE && value % 4 == kFileTag &&
           value / 4 - 1 <= static_cast<uintptr_t>(INT_MAX);
}

BOOL CloseFileHandle(HANDLE handle) noexcept {
    int fd;
    if (!DescriptorOf(handle, fd)) {
        return FALSE;
    }
    // The descriptor is gone after close, even when it reports EINTR; EBADF means it was not
    // open.
    if (::close(fd) != 0 && errno != EINTR) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD /*share*/, LPSECURITY_ATTRIBUTES security,
                   DWORD creation, DWORD flags, HANDLE templateFile) noexcept {
    const DWORD readWrite = GENERIC_READ | GENERIC_WRITE;
    if (name == nullptr || security != nullptr || templateFile != nullptr ||
        (flags != 0 && flags != FILE_ATTRIBUTE_NORMAL && flags != FILE_ATTRIBUTE_TEMPORARY) ||
        (access & readWrite) == 0 || (access & ~readWrite) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path;
    if (!win32_path::TranslateName(name, path)) {
        return INVALID_HANDLE_VALUE;
    }
    const bool writing = (access & GENERIC_WRITE) != 0;
    int openFlags = O_CLOEXEC;
    if (access == readWrite) {
        openFlags |= O_RDWR;
    } else {
        openFlags |= writing ? O_WRONLY : O_RDONLY;
    }
    int fd = -1;
    bool existed = false;
    switch (creation) {
    case CREATE_NEW:
        // A temporary file is the user's alone, and its name is never a link.
        fd = flags == FILE_ATTRIBUTE_TEMPORARY
                 ? OpenRetrying(path.c_str(), openFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0600)
                 : OpenRetrying(path.c_str(), openFlags | O_CREAT | O_EXCL);
        break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        if (creation == CREATE_ALWAYS && !writing) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        fd =
            OpenOrCreate(path.c_str(), openFlags, creation == CREATE_ALWAYS ? O_TRUNC : 0, existed);
        break;
    case OPEN_EXISTING:
        fd = OpenRetrying(path.c_str(), openFlags);
        break;
    case TRUNCATE_EXISTING:
        if (!writing) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        fd = OpenRetrying(path.c_str(), openFlags | O_TRUNC);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (fd < 0) {
        SetLastErrorAfter(errno, path);
        return INVALID_HANDLE_VALUE;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return HandleFromDescriptor(fd);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read,
              LPOVERLAPPED overlapped) noexcept {
    auto* bytes = static_cast<char*>(buffer);
    return Transfer(file, buffer, count, read, overlapped, [bytes](int fd, DWORD done, DWORD rest) {
        return ::read(fd, bytes + done, rest);
    });
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
               LPOVERLAPPED overlapped) noexcept {
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    const BOOL ok = Transfer(
        file, buffer, TakeWriteRoom(count), &done, overlapped,
        [bytes](int fd, DWORD done, DWORD rest) { return ::write(fd, bytes + done, rest); });
    if (written != nullptr) {
        *written = done;
    }
    // A write that takes nothing without an error has run out of room.
    if (ok && done < count) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return ok;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) noexcept {
    int fd;
    if (!DescriptorOf(file, fd)) {
        return INVALID_SET_FILE_POINTER;
    }
    int64_t move = distance;
    if (distanceHigh != nullptr) {
        move = static_cast<int64_t>(
            (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
            static_cast<uint32_t>(distance));
    }
    off_t origin = 0;
    if (method == FILE_CURRENT) {
        origin = ::lseek(fd, 0, SEEK_CUR);
    } else if (method == FILE_END) {
        struct stat info;
        origin = ::fstat(fd, &info) == 0 ? info.st_size : -1;
    } else if (method != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (origin < 0) {
        SetLastErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target;
    if (__builtin_add_overflow(static_cast<int64_t>(origin), move, &target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh == nullptr && target >= static_cast<int64_t>(INVALID_SET_FILE_POINTER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (::lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        SetLastErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh != nullptr) {
        *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
    }
    return static_cast<DWORD>(static_cast<uint64_t>(target));
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) noexcept {
    int fd;
    if (!DescriptorOf(file, fd)) {
        return INVALID_FILE_SIZE;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        SetLastErrorFromErrno(errno);
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    if (sizeHigh != nullptr) {
        *sizeHigh = static_cast<DWORD>(size >> 32);
    }
    const auto low = static_cast<DWORD>(size);
    if (low == INVALID_FILE_SIZE) {
        SetLastError(ERROR_SUCCESS);
    }
    return low;
}

BOOL FlushFileBuffers(HANDLE file) noexcept {
    int fd;
    if (!DescriptorOf(file, fd)) {
        return FALSE;
    }
    if (::fsync(fd) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security) noexcept {
    std::string path;
    if (security != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!win32_path::TranslateName(name, path)) {
        return FALSE;
    }
    if (::mkdir(path.c_str(), 0777) != 0) {
        if (errno == EEXIST) {
            SetLastError(ERROR_ALREADY_EXISTS);
        } else if (errno == ENOENT) {
            SetLastError(ERROR_PATH_NOT_FOUND);
        } else {
            SetLastErrorFromErrno(errno);
        }
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) noexcept {
    std::string from;
    std::string to;
    if (flags != MOVEFILE_REPLACE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!win32_path::TranslateName(existing, from) || !win32_path::TranslateName(target, to)) {
        return FALSE;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        // ENOENT names no side: with the source in place, the target's folder is missing.
        struct stat info;
        if (error == ENOENT && ::stat(from.c_str(), &info) == 0) {
            SetLastError(ERROR_PATH_NOT_FOUND);
        } else {
            SetLastErrorAfter(error, from);
        }
        return FALSE;
    }
    return TRUE;
}

int64_t SetWriteFileRoom(int64_t bytes) noexcept {
    return g_writeRoom.exchange(bytes < 0 ? -1 : bytes);
}
