// A stand-in for a network file system's locks, loaded into `vorpane` (LD_PRELOAD) by the tests:
// flock on a folder answers the errno value VP_TEST_FOLDER_FLOCK_ERROR names (EBADF, as a file
// system that emulates flock by a lock over the whole file answers an exclusive one on a
// descriptor not open for writing; ENOLCK; EOPNOTSUPP), as such a file system refuses every
// flock on its folders. An unlock, any other file, and every call when the variable names none
// of them reach the C library's flock.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

int FolderFlockError() {
    const char* name = std::getenv("VP_TEST_FOLDER_FLOCK_ERROR");
    if (name == nullptr) {
        return 0;
    }
    return std::strcmp(name, "EBADF") == 0        ? EBADF
           : std::strcmp(name, "ENOLCK") == 0     ? ENOLCK
           : std::strcmp(name, "EOPNOTSUPP") == 0 ? EOPNOTSUPP
                                                  : 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int flock(int fd, int operation) noexcept {
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    static const int error = FolderFlockError();
    struct stat info;
    if (error != 0 && (operation & LOCK_UN) == 0 && ::fstat(fd, &info) == 0 &&
        S_ISDIR(info.st_mode)) {
        errno = error;
        return -1;
    }
    return real(fd, operation);
}
