#include "platform/win/AppendFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* AppendToFileIn(const TakenFolder& folder, const std::string& name) noexcept {
    int fd = CreateFileIn(folder, name, NewFileAccess::Write, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Judged before the open (no FIFO or device is opened) and after it on what was opened.
        struct stat info;
        if (::fstatat(folder.Descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return nullptr;
        }
        if (S_ISLNK(info.st_mode)) {
            errno = ELOOP;
            return nullptr;
        }
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
            errno = EPERM;
            return nullptr;
        }
        // A file of more than one name may be the user's own elsewhere, reached through a hard
        // link someone put at the log's name: it is not written.
        if (info.st_nlink > 1) {
            errno = EMLINK;
            return nullptr;
        }
        do {
            fd = ::openat(folder.Descriptor(), name.c_str(),
                          O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
                        info.st_uid != ::geteuid() || info.st_nlink > 1)) {
            const int error = S_ISREG(info.st_mode) && info.st_nlink > 1 ? EMLINK : EPERM;
            ::close(fd);
            errno = error;
            return nullptr;
        }
    }
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, "a");
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}
