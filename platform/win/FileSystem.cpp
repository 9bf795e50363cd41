#include "platform/win/FileSystem.h"

#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "platform/win/PathInternal.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constinit std::atomic<UINT> g_errorMode{0};

// The test double; written only while no other thread is inside a call.
constinit FileSystemFakes g_fakes{};

using win32_path::IsSeparator;

// Sets the last error for `error` from a call on `path`; returns FALSE.
BOOL Fail(int error, const std::string& path) {
    SetLastError(win32_path::Win32ErrorForPath(error, path));
    return FALSE;
}

// Runs `body`; a heap without memory fails the call with ERROR_NOT_ENOUGH_MEMORY.
template <class Body>
BOOL Guarded(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

// Translates `name` and reads its own entry (a link is not followed); false with the last
// error set.
bool Examine(LPCSTR name, std::string& path, struct stat& info) {
    if (!win32_path::TranslateName(name, path)) {
        return false;
    }
    if (::lstat(path.c_str(), &info) != 0) {
        Fail(errno, path);
        return false;
    }
    return true;
}

// Removes the entry `path` with `remove` (unlink or rmdir) unless the test double refuses.
BOOL Remove(FakedCall call, const std::string& path, int (*remove)(const char*)) {
    if (FakeRefuses(call, path)) {
        return FALSE;
    }
    if (remove(path.c_str()) != 0) {
        // Some file systems say EEXIST for a folder that still has entries.
        return Fail(errno == EEXIST ? ENOTEMPTY : errno, path);
    }
    return TRUE;
}

bool IsReadOnly(const struct stat& info) {
    return (info.st_mode & S_IWUSR) == 0;
}

// True when `root` names a root folder: "X:\", "\" or "\\server\share\" (one trailing
// separator, nothing after it). Sets the last error otherwise.
bool IsRootName(std::string_view root) {
    if (root.empty() || !IsSeparator(root.back())) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    size_t start;
    if (root.size() >= 2 && IsSeparator(root[0]) && IsSeparator(root[1])) {
        // Skip the server and the share.
        const size_t server = root.find_first_of("\\/", 2);
        const size_t share = server == std::string_view::npos
                                 ? std::string_view::npos
                                 : root.find_first_of("\\/", server + 1);
        if (server == 2 || share == std::string_view::npos || share == server + 1) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
        start = share + 1;
    } else if (root.size() >= 2 && root[1] == ':') {
        start = 3;
    } else {
        start = 1;
    }
    if (root.size() != start) {
        SetLastError(ERROR_DIR_NOT_ROOT);
        return false;
    }
    return true;
}

} // namespace

UINT SetErrorMode(UINT mode) noexcept {
    return g_errorMode.exchange(mode);
}

BOOL DeleteFileA(LPCSTR name) noexcept {
    return Guarded([&] {
        std::string path;
        struct stat info;
        if (!Examine(name, path, info)) {
            return FALSE;
        }
        if (S_ISDIR(info.st_mode) || (!S_ISLNK(info.st_mode) && IsReadOnly(info))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return Remove(FakedCall::Delete, path, ::unlink);
    });
}

BOOL RemoveDirectoryA(LPCSTR name) noexcept {
    return Guarded([&] {
        std::string path;
        struct stat info;
        if (!Examine(name, path, info)) {
            return FALSE;
        }
        if (S_ISLNK(info.st_mode)) {
            // A link to a folder goes itself; the folder it names stays.
            struct stat target;
            if (::stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
                SetLastError(ERROR_DIRECTORY);
                return FALSE;
            }
            return Remove(FakedCall::RemoveFolder, path, ::unlink);
        }
        if (!S_ISDIR(info.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        if (IsReadOnly(info)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return Remove(FakedCall::RemoveFolder, path, ::rmdir);
    });
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR label, DWORD labelSize, LPDWORD serialNumber,
                           LPDWORD maxComponentLength, LPDWORD flags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize) noexcept {
    static_cast<void>(fileSystemNameSize);
    if (fileSystemName != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (root == nullptr) {
        root = "\\";
    }
    return Guarded([&] {
        if (!IsRootName(root)) {
            return FALSE;
        }
        std::string path;
        if (!win32_path::TranslateName(root, path)) {
            return FALSE;
        }
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) {
            return Fail(errno, path);
        }
        if (!S_ISDIR(info.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        struct statvfs volume;
        if (::statvfs(path.c_str(), &volume) != 0) {
            return Fail(errno, path);
        }
        if (label != nullptr && labelSize > 0) {
            label[0] = '\0';
        }
        if (serialNumber != nullptr) {
            *serialNumber = static_cast<DWORD>(volume.f_fsid);
        }
        if (maxComponentLength != nullptr) {
            *maxComponentLength = static_cast<DWORD>(volume.f_namemax);
        }
        if (flags != nullptr) {
            *flags = FILE_CASE_PRESERVED_NAMES;
        }
        return TRUE;
    });
}

FileSystemFakes SetFileSystemFakes(const FileSystemFakes& fakes) noexcept {
    const FileSystemFakes previous = g_fakes;
    g_fakes = fakes;
    return previous;
}

const FileSystemFakes& GetFileSystemFakes() noexcept {
    return g_fakes;
}

bool FakeRefuses(FakedCall call, const std::string& path) noexcept {
    if (const auto fake = g_fakes.refuse) {
        const DWORD error = fake(call, path.c_str());
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return true;
        }
    }
    return false;
}
