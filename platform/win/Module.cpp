/*
 * Finds the file behind a loaded module and hands its name out as a Windows path. The Linux path
 * is found first, then translated, and only then measured against the caller's buffer, so a failed
 * lookup or translation leaves the buffer untouched.
 */
#include "platform/win/Module.h"

#include "platform/win/LastError.h"
#include "platform/win/PathInternal.h"
#include "platform/win/PosixOwners.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <new>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

// The Linux file name of the module, absolute; false with the last error set.
bool ModuleLinuxPath(HMODULE module, std::string& path) {
    if (module == nullptr) {
        char link[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", link, sizeof link);
        // readlink adds no NUL and cuts silently, so a completely filled buffer may hold a
        // shortened path and counts as too long.
        if (length < 0 || static_cast<size_t>(length) >= sizeof link) {
            SetLastErrorFromErrno(length < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        path.assign(link, static_cast<size_t>(length));
        return true;
    }
    Dl_info info;
    if (::dladdr(module, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    // An absolute name is taken as it stands, with symbolic links left unresolved.
    if (info.dli_fname[0] == '/') {
        path = info.dli_fname;
        return true;
    }
    // A library opened by a relative name: the name as the loader resolved it.
    const win32_posix::UniqueCString resolved(::realpath(info.dli_fname, nullptr));
    if (resolved == nullptr) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    path = resolved.get();
    return true;
}

} // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) noexcept {
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    try {
        std::string linuxPath;
        if (!ModuleLinuxPath(module, linuxPath)) {
            return 0;
        }
        std::string name;
        if (!win32_path::LinuxToWindowsPath(linuxPath, name)) {
            // A backslash in the Linux name also ends here, since LinuxToWindowsPath refuses it.
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
        if (name.size() >= size) {
            std::memcpy(buffer, name.data(), size - 1);
            buffer[size - 1] = '\0';
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return size;
        }
        std::memcpy(buffer, name.c_str(), name.size() + 1);
        return static_cast<DWORD>(name.size());
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

BOOL DisableThreadLibraryCalls(HMODULE module) noexcept {
    // Only null is refused; another value is not checked to be a loaded module.
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
