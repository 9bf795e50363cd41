#include "platform/win/Shell.h"

#include "platform/win/PathInternal.h"

#include <cerrno>
#include <new>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace {

// The program that opens documents on the desktop.
constexpr const char* kOpener = "xdg-open";

HINSTANCE Result(intptr_t value) {
    return reinterpret_cast<HINSTANCE>(value);
}

// Collects the end of the started program, so that it leaves no zombie behind.
void Reap(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR,
                        int) noexcept {
    if (operation != nullptr && ::strcasecmp(operation, "open") != 0) {
        return Result(SE_ERR_NOASSOC);
    }
    if (parameters != nullptr && parameters[0] != '\0') {
        return Result(SE_ERR_NOASSOC);
    }
    if (file == nullptr || file[0] == '\0') {
        return Result(SE_ERR_FNF);
    }
    try {
        std::string path;
        if (!win32_path::TranslateName(file, path)) {
            return Result(SE_ERR_FNF);
        }
        // A relative name starts with "./", so that it never reads as one of the opener's
        // options.
        if (path[0] != '/') {
            path.insert(0, "./");
        }
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            return Result(SE_ERR_FNF);
        }
        std::string program = kOpener;
        char* arguments[] = {program.data(), path.data(), nullptr};
        pid_t child = 0;
        if (::posix_spawnp(&child, kOpener, nullptr, nullptr, arguments, environ) != 0) {
            return Result(SE_ERR_NOASSOC);
        }
        try {
            std::thread(Reap, child).detach();
        } catch (const std::system_error&) {
            // No task to collect it: the program stays a zombie until the process ends.
        }
        return Result(42);
    } catch (const std::bad_alloc&) {
        return Result(SE_ERR_OOM);
    }
}
