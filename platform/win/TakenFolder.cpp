/*
 * Holds a folder open by descriptor and works on its entries by single names relative to that
 * descriptor, so a later rename of the folder's path does not redirect the work. Open, OpenIn and
 * Share first give up what the target object held, get a descriptor and pass it to Adopt, which
 * checks it and fills the shared state: descriptor, device, inode and path. The entry methods need
 * a held folder and a plain name, and most return an errno value rather than setting one.
 * CreateFileAt stands apart, taking a bare descriptor and reporting through errno.
 */
#include "platform/win/TakenFolder.h"

#include "platform/win/FileInternal.h"
#include "platform/win/PosixOwners.h"
#include "platform/win/ReplaceSetInternal.h"
#include "platform/win/SaveFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using win32_posix::UniqueCString;
using win32_posix::UniqueFd;

// A real read open, not O_PATH: syncing a folder or reading its entries fails with EBADF on an
// O_PATH descriptor.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opens the folder `name` in `dir`, never through a link: -1 with errno (ELOOP, ENOTDIR for
// anything else).
int OpenSubfolder(int dir, const char* name) noexcept {
    int fd;
    // A signal may interrupt the open before it has done anything, so EINTR means try again, not
    // failure.
    do {
        fd = ::openat(dir, name, kFolderFlags | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

bool IsRefusedOutput(TakenFolder::Entry kind, const char*& r_what) noexcept {
    switch (kind) {
    case TakenFolder::Entry::None:
    case TakenFolder::Entry::File:
    case TakenFolder::Entry::Folder:
        return false;
    case TakenFolder::Entry::Link:
        r_what = "a symbolic link";
        return true;
    case TakenFolder::Entry::Fifo:
        r_what = "a FIFO";
        return true;
    case TakenFolder::Entry::Device:
        r_what = "a device";
        return true;
    case TakenFolder::Entry::Socket:
        r_what = "a socket";
        return true;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind is added without a decision here.
    return false;
}

bool IsPlainFileName(std::string_view name) noexcept {
    return PlainNameError(name) == 0;
}

int PlainNameError(std::string_view name) noexcept {
    // The NUL test matters because the system calls get c_str(): a std::string holding "a", NUL,
    // "b" would otherwise act on the entry "a".
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return EINVAL;
    }
    // The limit counts bytes, not characters: 255 bytes pass, 256 give ENAMETOOLONG.
    return name.size() <= NAME_MAX ? 0 : ENAMETOOLONG;
}

int CreateFileAt(int dir, const char* name, NewFileAccess access, unsigned mode) noexcept {
    // Must come before PlainNameError, whose string_view parameter would measure the length of a
    // null pointer.
    if (name == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (const int error = PlainNameError(name); error != 0) {
        errno = error;
        return -1;
    }
    // Refuses AT_FDCWD as well as -1, since it is negative too (-100 on Linux); openat would take
    // it as the working directory.
    if (dir < 0) {
        errno = EBADF;
        return -1;
    }
    // O_EXCL with O_CREAT makes the kernel test and create in one step, so of two callers racing
    // for a name one gets the file and the other EEXIST.
    const int flags = (access == NewFileAccess::ReadWrite ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL |
                      O_NOFOLLOW | O_CLOEXEC;
    int fd;
    do {
        // The mask keeps the permission, set-id and sticky bits and drops file type bits, so an
        // st_mode of 0100644 passes as 0644.
        fd = ::openat(dir, name, flags, static_cast<mode_t>(mode & 07777));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int CreateFileIn(const TakenFolder& folder, const std::string& name, NewFileAccess access,
                 unsigned mode) noexcept {
    // A folder that holds nothing gives descriptor -1, which CreateFileAt answers with EBADF.
    return CreateFileAt(folder.Descriptor(), name.c_str(), access, mode);
}

// The source's descriptor becomes -1, so only one destructor closes it. Its device and inode stay
// behind but match nothing, as Is tests IsOpen first. The path is cleared because a moved-from
// string has no specified content.
TakenFolder::TakenFolder(TakenFolder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_device(other.m_device), m_inode(other.m_inode),
      m_path(std::move(other.m_path)) {
    other.m_path.clear();
}

TakenFolder& TakenFolder::operator=(TakenFolder&& other) noexcept {
    // Without this test a self-move would close the folder in Close and then keep -1.
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_device = other.m_device;
        m_inode = other.m_inode;
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

TakenFolder::~TakenFolder() {
    Close();
}

// May be called repeatedly, and when nothing is held. The descriptor is closed by `closed` as it
// leaves its scope.
void TakenFolder::Close() noexcept {
    if (m_fd >= 0) {
        const UniqueFd closed(m_fd);
        m_fd = -1;
    }
    m_device = 0;
    m_inode = 0;
    m_path.clear();
}

// The object must hold nothing when this is called, since m_fd is overwritten without closing it;
// callers run Close first. `owned` closes `fd` on the early returns, and the members are set only
// after both checks, so a failure leaves the object empty.
int TakenFolder::Adopt(int fd, std::string path) noexcept {
    UniqueFd owned(fd);
    struct stat info;
    if (::fstat(owned.Get(), &info) != 0) {
        return errno;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ENOTDIR;
    }
    m_fd = owned.Release();
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_path = std::move(path);
    return 0;
}

int TakenFolder::Open(const std::string& path) noexcept {
    Close();
    // The strings built below may throw, and an exception leaving a noexcept method would end the
    // process; it becomes ENOMEM instead.
    try {
        if (path.empty()) {
            return ENOENT;
        }
        // The judgement: where the path leads now, as the caller means it.
        const UniqueCString real(::realpath(path.c_str(), nullptr));
        if (real == nullptr) {
            return errno;
        }
        const std::string judged(real.get());
        // Then part by part from the root, none through a link: the folders on the way need only
        // be searched, the last one is read.
        UniqueFd fd(::open("/", (judged == "/" ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC));
        // Starts at 1 to skip the leading slash. For "/srv/out" the first turn takes "srv" (end 4)
        // with O_PATH, the second "out" (end 8, the size) with O_RDONLY. For "/" no turn runs,
        // which is why the root itself is opened for reading in that case.
        for (size_t start = 1; fd.IsOpen() && start < judged.size();) {
            size_t end = judged.find('/', start);
            if (end == std::string::npos) {
                end = judged.size();
            }
            const std::string part = judged.substr(start, end - start);
            start = end + 1;
            if (part.empty()) {
                continue;
            }
            const int mode = end == judged.size() ? O_RDONLY : O_PATH;
            // The new part is opened relative to the old descriptor before Reset replaces it. A
            // failed open leaves `fd` not open, which ends the loop.
            fd.Reset(::openat(fd.Get(), part.c_str(), mode | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (!fd.IsOpen()) {
            return errno;
        }
        // Keeps the caller's spelling of the path, not the resolved one.
        return Adopt(fd.Release(), path);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

int TakenFolder::OpenIn(const TakenFolder& parent, const std::string& name,
                        Missing missing) noexcept {
    // Tested before Close, which would otherwise give up the parent before it is used.
    if (&parent == this) {
        return EINVAL;
    }
    Close();
    if (!parent.IsOpen()) {
        return EBADF;
    }
    if (const int error = PlainNameError(name); error != 0) {
        return error;
    }
    try {
        // Built before mkdirat, so running out of memory here leaves no new folder behind. "/srv"
        // and "out" give "/srv/out"; "/" and "out" give "/out", without a second slash.
        std::string path = parent.m_path;
        if (path.empty() || path.back() != '/') {
            path += '/';
        }
        path += name;
        // EEXIST says only that something has the name. Whether it is a folder is left to
        // OpenSubfolder, which refuses a link or a file.
        if (missing == Missing::Create && ::mkdirat(parent.m_fd, name.c_str(), 0777) != 0 &&
            errno != EEXIST) {
            return errno;
        }
        const int fd = OpenSubfolder(parent.m_fd, name.c_str());
        if (fd < 0) {
            return errno;
        }
        return Adopt(fd, std::move(path));
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

int TakenFolder::Share(TakenFolder& r_other) const noexcept {
    if (&r_other == this) {
        return 0;
    }
    r_other.Close();
    if (!IsOpen()) {
        return EBADF;
    }
    try {
        // Copied before the descriptor is duplicated, so a throw here has no descriptor to leak.
        std::string path = m_path;
        // The duplicate shares its open file description, and so its read position, with m_fd;
        // closing one leaves the other open.
        const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            return errno;
        }
        return r_other.Adopt(fd, std::move(path));
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

bool TakenFolder::IsSame(const TakenFolder& other) const noexcept {
    return IsOpen() && other.Is(m_device, m_inode);
}

std::string TakenFolder::WhereNow() const {
    if (!IsOpen()) {
        return std::string();
    }
    const std::string link = "/proc/self/fd/" + std::to_string(m_fd);
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
        if (length < 0) {
            return std::string();
        }
        // readlink cuts a long path silently, so a completely filled buffer may hold only part of
        // it. A length of 256 in the first 256 bytes is read again with 512.
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            break;
        }
        path.resize(path.size() * 2);
    }
    // A folder deleted since has no path ("/gone (deleted)").
    struct stat info;
    if (path.empty() || path[0] != '/' || ::fstat(m_fd, &info) != 0 || info.st_nlink == 0) {
        return std::string();
    }
    return path;
}

bool TakenFolder::IsAt(const std::string& path) const noexcept {
    struct stat info;
    return IsOpen() && ::stat(path.c_str(), &info) == 0 && Is(info.st_dev, info.st_ino);
}

TakenFolder::Entry TakenFolder::KindOf(const std::string& name) const noexcept {
    struct stat info;
    if (!IsOpen() || !IsPlainFileName(name) ||
        ::fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return Entry::None;
    }
    // Character and block devices are what remains after the other tests, so both come out as
    // Device.
    return S_ISREG(info.st_mode)    ? Entry::File
           : S_ISDIR(info.st_mode)  ? Entry::Folder
           : S_ISLNK(info.st_mode)  ? Entry::Link
           : S_ISFIFO(info.st_mode) ? Entry::Fifo
           : S_ISSOCK(info.st_mode) ? Entry::Socket
                                    : Entry::Device;
}

bool TakenFolder::EntryIs(const std::string& name, uint64_t device, uint64_t inode) const noexcept {
    struct stat info;
    return IsOpen() && IsPlainFileName(name) &&
           ::fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           info.st_dev == device && info.st_ino == inode;
}

int TakenFolder::Rename(const std::string& from, const std::string& to,
                        const TakenFolder* target) const noexcept {
    const TakenFolder& into = target != nullptr ? *target : *this;
    if (!IsOpen() || !into.IsOpen()) {
        return EBADF;
    }
    // The error of `from` is reported first when both names are bad.
    if (const int error = PlainNameError(from) != 0 ? PlainNameError(from) : PlainNameError(to);
        error != 0) {
        return error;
    }
    return ::renameat(m_fd, from.c_str(), into.m_fd, to.c_str()) == 0 ? 0 : errno;
}

int TakenFolder::Link(const std::string& name, const std::string& link) const noexcept {
    if (!IsOpen()) {
        return EBADF;
    }
    if (const int error = PlainNameError(name) != 0 ? PlainNameError(name) : PlainNameError(link);
        error != 0) {
        return error;
    }
    // linkat without AT_SYMLINK_FOLLOW links a link itself, never what it leads to.
    return ::linkat(m_fd, name.c_str(), m_fd, link.c_str(), 0) == 0 ? 0 : errno;
}

int TakenFolder::Delete(const std::string& name) const noexcept {
    if (!IsOpen()) {
        return EBADF;
    }
    if (const int error = PlainNameError(name); error != 0) {
        return error;
    }
    // A missing entry counts as success because the wanted state is already there;
    // RemoveEmptyFolder, by contrast, reports ENOENT.
    if (::unlinkat(m_fd, name.c_str(), 0) == 0 || errno == ENOENT) {
        return 0;
    }
    return errno;
}

int TakenFolder::List(std::vector<std::string>& r_names) const {
    return replace_set::ListEntriesAt(m_fd, r_names);
}

int TakenFolder::RemoveEmptyFolder(const std::string& name) const noexcept {
    if (!IsOpen()) {
        return EBADF;
    }
    if (const int error = PlainNameError(name); error != 0) {
        return error;
    }
    return ::unlinkat(m_fd, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int TakenFolder::CheckWritable(const std::string& name) const noexcept {
    if (!IsOpen()) {
        return EBADF;
    }
    if (const int error = PlainNameError(name); error != 0) {
        return error;
    }
    return ::faccessat(m_fd, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int TakenFolder::Sync(const std::string& name) const noexcept {
    if (!IsOpen()) {
        return EBADF;
    }
    // Must precede the name check, which would refuse an empty name with EINVAL.
    if (name.empty()) {
        return SyncToDisk(m_fd);
    }
    if (const int error = PlainNameError(name); error != 0) {
        return error;
    }
    // O_NONBLOCK keeps the open from waiting for a writer when the entry is a FIFO. The read open
    // needs read permission on the file.
    const UniqueFd file(
        ::openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.IsOpen()) {
        return errno;
    }
    return SyncToDisk(file.Get());
}

// `r_mode` is written only when the result is true.
bool TakenFolder::FileModeOf(const std::string& name, unsigned& r_mode) const noexcept {
    struct stat info;
    if (!IsOpen() || !IsPlainFileName(name) ||
        ::fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    r_mode = info.st_mode & 07777;
    return true;
}

int TakenFolder::SetFileMode(const std::string& name, unsigned mode) const noexcept {
    if (!IsOpen()) {
        return EBADF;
    }
    if (const int error = PlainNameError(name); error != 0) {
        return error;
    }
    // Type check and change go through one descriptor, so the file examined is the file changed
    // even if the name is replaced in between.
    const UniqueFd file(
        ::openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0) {
        return errno;
    }
    // A folder or a FIFO can be opened with these flags, so it is turned away here; a link has
    // already failed in openat.
    if (!S_ISREG(info.st_mode)) {
        return EINVAL;
    }
    return ::fchmod(file.Get(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : errno;
}
