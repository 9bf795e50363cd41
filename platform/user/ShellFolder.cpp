/*
 * Picks a base folder from the environment in a fixed order, checks its text, makes it when asked
 * and missing, and hands it out with backslashes for slashes. The work happens on a local string
 * inside a try block, so no exception leaves the noexcept function. Once the arguments are
 * accepted the caller's buffer holds the empty text, and it gets the path only after the last
 * check.
 */
#include "platform/user/ShellFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Makes the folder and the folders above it that are missing; false when one cannot be made.
bool MakeFolders(const std::string& folder) {
    // Starting at 1 passes over the root slash: "/a/b" makes "/a", then "/a/b".
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at == folder.size() || folder[at] == '/') {
            const std::string part = folder.substr(0, at);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path) noexcept {
    const bool create = (folder & CSIDL_FLAG_CREATE) != 0;
    if ((folder & ~CSIDL_FLAG_CREATE) != CSIDL_LOCAL_APPDATA || path == nullptr) {
        return E_INVALIDARG;
    }
    path[0] = '\0';
    std::string linux;
    try {
        if (const char* own = std::getenv("VORPANE_LOCAL_APPDATA"); own != nullptr && *own != 0) {
            linux = own;
        } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != 0) {
            linux = xdg;
        } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
            linux = std::string(home) + "/.local/share";
        } else {
            return E_FAIL;
        }
        // The size test keeps the root "/" from becoming empty; "/home/a//" becomes "/home/a".
        while (linux.size() > 1 && linux.back() == '/') {
            linux.pop_back();
        }
        for (const char c : linux) {
            if (static_cast<unsigned char>(c) >= 0x80 || c == '\\') {
                return E_FAIL;
            }
        }
        // A length of MAX_PATH - 1 still leaves room for the NUL.
        if (linux.front() != '/' || linux.size() >= MAX_PATH) {
            return E_FAIL;
        }
        struct stat info {};
        if (stat(linux.c_str(), &info) != 0 && (!create || !MakeFolders(linux))) {
            return E_FAIL;
        }
    } catch (...) {
        return E_FAIL;
    }
    for (size_t i = 0; i < linux.size(); ++i) {
        path[i] = linux[i] == '/' ? '\\' : linux[i];
    }
    path[linux.size()] = '\0';
    return S_OK;
}
