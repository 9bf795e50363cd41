#include "tests/platform/win/NetworkFlock.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

// The errno value a folder's flock answers; 0: every flock is the C library's.
int g_folderError = 0;

} // namespace

void SetNetworkFlock(int folderError) noexcept {
    g_folderError = folderError;
}

// Defined in the program, so that the layer's calls reach it before the C library's.
extern "C" __attribute__((visibility("default"))) int flock(int fd, int operation) noexcept {
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    struct stat info;
    if (g_folderError != 0 && (operation & LOCK_UN) == 0 && ::fstat(fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            errno = g_folderError;
            return -1;
        }
        if (g_folderError == EBADF && (operation & LOCK_EX) != 0 &&
            (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
    }
    return real(fd, operation);
}
