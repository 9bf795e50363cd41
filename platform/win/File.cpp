#include "platform/win/File.h"

#include "platform/win/FileInternal.h"
#include "platform/win/KernelInternal.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "platform/win/PathInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using win32_kernel::HandleKind;
using win32_kernel::KernelHandles;
using win32_kernel::KernelLock;

constexpr auto kFileKind = static_cast<uint8_t>(HandleKind::File);

// What a file handle's slot holds: the descriptor and the access it was opened for.
struct OpenFile {
    int fd;
    DWORD access;
};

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

// A new handle for the open descriptor `fd`; INVALID_HANDLE_VALUE (the descriptor closed, the last
// error set) when the table cannot take it.
HANDLE HandleFromDescriptor(int fd, DWORD access) noexcept {
    auto* file = new (std::nothrow) OpenFile{fd, access};
    HANDLE handle = nullptr;
    if (file != nullptr) {
        std::lock_guard lock(KernelLock());
        handle = KernelHandles().Insert(file, kFileKind);
    }
    if (handle == nullptr) {
        delete file;
        ::close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// The descriptor behind a file handle opened with every right of `needed`; false with
// ERROR_INVALID_HANDLE for a value that names no file, ERROR_ACCESS_DENIED for a missing right.
bool DescriptorOf(HANDLE handle, int& fd, DWORD needed = 0) noexcept {
    std::lock_guard lock(KernelLock());
    const auto* file = static_cast<const OpenFile*>(KernelHandles().Find(handle, kFileKind));
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if ((file->access & needed) != needed) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    fd = file->fd;
    return true;
}

// The errno of a failed call on `path` as the last error (a missing folder told apart from a
// missing file).
void SetLastErrorAfter(int error, const std::string& path) noexcept {
    SetLastErrorFromErrno(error, win32_path::Win32ErrorForPath(error, path));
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
BOOL Transfer(HANDLE file, DWORD right, LPCVOID buffer, DWORD count, LPDWORD moved,
              LPOVERLAPPED overlapped, Call call) noexcept {
    DWORD done = 0;
    if (moved != nullptr) {
        *moved = 0;
    }
    int fd;
    if (!DescriptorOf(file, fd, right)) {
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

// Whether a call on the entry `name` of the held folder `folder` (and `otherName` of `other`,
// the same for a call on one entry) may go on: both held, both plain names and the test double
// not refusing `call` on the first (its path joined with `name`); false with the last error set.
bool MayActInFolders(FakedCall call, const TakenFolder& folder, LPCSTR name,
                     const TakenFolder& other, LPCSTR otherName) noexcept {
    if (name == nullptr || otherName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!folder.IsOpen() || !other.IsOpen()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    for (const LPCSTR each : {name, otherName}) {
        if (const int error = PlainNameError(each); error != 0) {
            SetLastError(error == ENAMETOOLONG ? ERROR_FILENAME_EXCED_RANGE : ERROR_INVALID_NAME);
            return false;
        }
    }
    try {
        return !FakeRefuses(call, folder.Path() + "/" + name);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

// TRUE for a step on a held folder that succeeded (`error` 0); otherwise FALSE with the last
// error set, a folder where a file is meant refused as Win32 refuses it.
BOOL FolderStepDone(int error) noexcept {
    if (error == 0) {
        return TRUE;
    }
    if (error == EISDIR) {
        SetLastError(ERROR_ACCESS_DENIED);
    } else {
        SetLastErrorFromErrno(error);
    }
    return FALSE;
}

} // namespace

BOOL CloseFileHandle(HANDLE handle) noexcept {
    OpenFile* file;
    {
        std::lock_guard lock(KernelLock());
        file = static_cast<OpenFile*>(KernelHandles().Remove(handle, kFileKind));
    }
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const int fd = file->fd;
    delete file;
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
        (access & ~readWrite) != 0 || (access == 0 && creation != OPEN_EXISTING)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path;
    if (!win32_path::TranslateName(name, path)) {
        return INVALID_HANDLE_VALUE;
    }
    const bool writing = (access & GENERIC_WRITE) != 0;
    // Opening never waits: a pipe without its other end opens at once for reading (and fails
    // with ERROR_FILE_NOT_FOUND for writing, as a pipe without a server does), a device is never
    // waited for. The descriptor is made blocking again below, so that transfers stay
    // synchronous.
    int openFlags = O_CLOEXEC | O_NONBLOCK;
    if (access == 0) {
        // Neither read nor write: a handle to ask about the file, which opens no data (so a
        // pipe or a device is never started) and needs no right on the file itself.
        openFlags |= O_PATH;
    } else if (access == readWrite) {
        openFlags |= O_RDWR;
    } else {
        openFlags |= writing ? O_WRONLY : O_RDONLY;
    }
    int fd = -1;
    bool existed = false;
    switch (creation) {
    case CREATE_NEW:
        if (FakeRefuses(FakedCall::Create, path)) {
            return INVALID_HANDLE_VALUE;
        }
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
    if (access != 0) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
            const int error = errno;
            ::close(fd);
            SetLastErrorFromErrno(error);
            return INVALID_HANDLE_VALUE;
        }
    }
    HANDLE handle = HandleFromDescriptor(fd, access);
    if (handle != INVALID_HANDLE_VALUE) {
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    }
    return handle;
}

HANDLE CreateFileInFolder(const TakenFolder& folder, LPCSTR name, DWORD access,
                          DWORD flags) noexcept {
    if (name == nullptr || (access != GENERIC_WRITE && access != (GENERIC_READ | GENERIC_WRITE)) ||
        (flags != 0 && flags != FILE_ATTRIBUTE_NORMAL && flags != FILE_ATTRIBUTE_TEMPORARY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!folder.IsOpen()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    try {
        const std::string file(name);
        if (!IsPlainFileName(file)) {
            SetLastError(ERROR_INVALID_NAME);
            return INVALID_HANDLE_VALUE;
        }
        if (FakeRefuses(FakedCall::Create, folder.Path() + "/" + file)) {
            return INVALID_HANDLE_VALUE;
        }
        const int fd = CreateFileIn(
            folder, file, access == GENERIC_WRITE ? NewFileAccess::Write : NewFileAccess::ReadWrite,
            flags == FILE_ATTRIBUTE_TEMPORARY ? 0600 : 0666);
        if (fd < 0) {
            const int error = errno;
            SetLastErrorFromErrno(error,
                                  error == EEXIST ? ERROR_FILE_EXISTS : Win32ErrorFromErrno(error));
            return INVALID_HANDLE_VALUE;
        }
        HANDLE handle = HandleFromDescriptor(fd, access);
        if (handle != INVALID_HANDLE_VALUE) {
            SetLastError(ERROR_SUCCESS);
        }
        return handle;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read,
              LPOVERLAPPED overlapped) noexcept {
    auto* bytes = static_cast<char*>(buffer);
    return Transfer(
        file, GENERIC_READ, buffer, count, read, overlapped,
        [bytes](int fd, DWORD done, DWORD rest) { return ::read(fd, bytes + done, rest); });
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
               LPOVERLAPPED overlapped) noexcept {
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    const BOOL ok = Transfer(
        file, GENERIC_WRITE, buffer, TakeWriteRoom(count), &done, overlapped,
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

DWORD GetFileType(HANDLE file) noexcept {
    int fd;
    if (!DescriptorOf(file, fd)) {
        return FILE_TYPE_UNKNOWN;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        SetLastErrorFromErrno(errno);
        return FILE_TYPE_UNKNOWN;
    }
    SetLastError(ERROR_SUCCESS);
    if (S_ISREG(info.st_mode)) {
        return FILE_TYPE_DISK;
    }
    if (S_ISCHR(info.st_mode)) {
        return FILE_TYPE_CHAR;
    }
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        return FILE_TYPE_PIPE;
    }
    return FILE_TYPE_UNKNOWN;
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
            SetLastErrorFromErrno(ENOENT, ERROR_PATH_NOT_FOUND);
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
    if ((flags & ~MOVEFILE_WRITE_THROUGH) != MOVEFILE_REPLACE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!win32_path::TranslateName(existing, from) || !win32_path::TranslateName(target, to)) {
        return FALSE;
    }
    if (FakeRefuses(FakedCall::Move, from)) {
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
    if ((flags & MOVEFILE_WRITE_THROUGH) != 0) {
        // The rename lives in the folder's entries: syncing the folder makes it durable. The new
        // name is in place whatever happens here, so a failure is not reported.
        const size_t slash = to.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : to.substr(0, slash + 1);
        const int dir = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            static_cast<void>(::fsync(dir));
            static_cast<void>(::close(dir));
        }
    }
    return TRUE;
}

BOOL MoveFileInFolder(const TakenFolder& folder, LPCSTR existing, LPCSTR target) noexcept {
    return MoveFileToFolder(folder, existing, folder, target);
}

BOOL MoveFileToFolder(const TakenFolder& folder, LPCSTR existing, const TakenFolder& to,
                      LPCSTR target) noexcept {
    if (!MayActInFolders(FakedCall::Move, folder, existing, to, target)) {
        return FALSE;
    }
    return FolderStepDone(folder.Rename(existing, target, &to));
}

BOOL DeleteFileInFolder(const TakenFolder& folder, LPCSTR name) noexcept {
    if (!MayActInFolders(FakedCall::Delete, folder, name, folder, name)) {
        return FALSE;
    }
    try {
        if (folder.KindOf(name) == TakenFolder::Entry::None) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return FolderStepDone(folder.Delete(name));
}

BOOL ReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags, LPVOID exclude,
                  LPVOID reserved) noexcept {
    if (replaced == nullptr || replacement == nullptr || backup != nullptr ||
        (flags & ~REPLACEFILE_IGNORE_MERGE_ERRORS) != 0 || exclude != nullptr ||
        reserved != nullptr) {
        SetLastError(backup != nullptr ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string target;
    std::string source;
    if (!win32_path::TranslateName(replaced, target) ||
        !win32_path::TranslateName(replacement, source)) {
        return FALSE;
    }
    // The replaced file's permission bits go to the replacement, which then takes its place in
    // one step; its owner stays the caller (only the system's administrator may give files away).
    struct stat old;
    if (::stat(target.c_str(), &old) != 0) {
        SetLastErrorAfter(errno, target);
        return FALSE;
    }
    if (S_ISDIR(old.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (FakeRefuses(FakedCall::Move, source)) {
        return FALSE;
    }
    // Set through a descriptor of the replacement itself, never through a link at its name.
    const int file = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat made;
    int error = file < 0 ? errno : ::fstat(file, &made) != 0 ? errno : 0;
    if (error == 0 && !S_ISREG(made.st_mode)) {
        error = EINVAL;
    }
    if (error == 0 && ::fchmod(file, old.st_mode & 07777) != 0) {
        error = errno;
    }
    if (file >= 0) {
        ::close(file);
    }
    if (error != 0) {
        SetLastErrorAfter(error, source);
        return FALSE;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) {
        SetLastErrorAfter(errno, source);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFinalPathNameByHandleA(HANDLE file, LPSTR buffer, DWORD size, DWORD flags) noexcept {
    int fd;
    if (!DescriptorOf(file, fd)) {
        return 0;
    }
    if (flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_nlink == 0) {
        // A file without a name any more has no path.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    try {
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        std::string linuxPath(256, '\0');
        for (;;) {
            const ssize_t length = ::readlink(link.c_str(), linuxPath.data(), linuxPath.size());
            if (length < 0) {
                SetLastErrorFromErrno(errno);
                return 0;
            }
            if (static_cast<size_t>(length) < linuxPath.size()) {
                linuxPath.resize(static_cast<size_t>(length));
                break;
            }
            linuxPath.resize(linuxPath.size() * 2);
        }
        std::string windowsPath;
        if (linuxPath.empty() || linuxPath[0] != '/' ||
            !win32_path::LinuxToWindowsPath(linuxPath, windowsPath)) {
            // A name without a Windows-1252 form.
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
        if (buffer == nullptr || windowsPath.size() + 1 > size) {
            return static_cast<DWORD>(windowsPath.size() + 1);
        }
        std::memcpy(buffer, windowsPath.c_str(), windowsPath.size() + 1);
        return static_cast<DWORD>(windowsPath.size());
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

int64_t SetWriteFileRoom(int64_t bytes) noexcept {
    return g_writeRoom.exchange(bytes < 0 ? -1 : bytes);
}
