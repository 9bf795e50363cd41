#include "platform/win/FolderLock.h"

#include "platform/win/PosixOwners.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using win32_posix::UniqueFd;
using Key = std::pair<uint64_t, uint64_t>;

// A folder this process holds a lock of: the descriptor that holds it, and the holds counted by
// kind. Invariant: while `locked`, the lock on `fd` is exclusive once an exclusive hold was
// counted and until both counts are 0 (when the entry goes), shared otherwise. `locked` is false
// once an upgrade lost the lock to another process: the holds counted keep their count (so that
// they end as they began), and the next hold takes the lock anew before it counts.
struct HeldFolder {
    int fd = -1;
    int exclusive = 0;
    int shared = 0;
    bool locked = true;
};

// The folders locked by the process `owner`, by (device, inode). Invariant: while `owner` is
// this process, every entry holds its folder's lock on `fd` and has at least one hold.
struct HeldFolders {
    std::mutex mutex;
    pid_t owner = 0;
    std::map<Key, HeldFolder> folders;
};

// The folders this process holds, with `mutex` locked by the caller. A child made by fork holds
// none of its parent's (its copies of the parent's descriptors go, which leaves the parent's
// locks as they are).
std::map<Key, HeldFolder>& OwnFolders(HeldFolders& held) {
    const pid_t self = ::getpid();
    if (held.owner != self) {
        for (const auto& [key, folder] : held.folders) {
            const UniqueFd inherited(folder.fd);
        }
        held.folders.clear();
        held.owner = self;
    }
    return held.folders;
}

HeldFolders& Held() {
    static HeldFolders* held = new HeldFolders; // lives to the end of the process
    return *held;
}

bool KeyOf(int fd, Key& r_key) noexcept {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    r_key = Key(info.st_dev, info.st_ino);
    return true;
}

// Gives up one hold of `kind` on `key`, with the mutex held.
void Release(std::map<Key, HeldFolder>& folders, const Key& key, bool exclusive) noexcept {
    const auto found = folders.find(key);
    if (found == folders.end()) {
        return;
    }
    HeldFolder& folder = found->second;
    --(exclusive ? folder.exclusive : folder.shared);
    if (folder.exclusive <= 0 && folder.shared <= 0) {
        const UniqueFd fd(folder.fd); // closing it gives the lock up
        folders.erase(found);
    }
}

// Counts one hold on the folder open on `fd` (`key`), taking its lock when this process holds
// none, or making it exclusive for an exclusive hold. 0 or an errno value, nothing counted.
int Hold(std::map<Key, HeldFolder>& folders, const Key& key, int fd, bool exclusive) {
    const auto found = folders.find(key);
    if (found == folders.end()) {
        // A descriptor of the lock's own: the caller's may share its open file with others.
        UniqueFd own(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!own.IsOpen()) {
            return errno;
        }
        if (::flock(own.Get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            return errno;
        }
        HeldFolder& made = folders[key];
        made.fd = own.Release();
        ++(exclusive ? made.exclusive : made.shared);
        return 0;
    }
    HeldFolder& folder = found->second;
    if (!folder.locked) {
        if (::flock(folder.fd, (exclusive || folder.exclusive > 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) !=
            0) {
            return errno;
        }
        folder.locked = true;
    } else if (exclusive && folder.exclusive == 0) {
        // Shared so far (a folder around one this process holds). The kernel drops the shared
        // lock before it asks for the exclusive one; when that is refused the shared one is
        // taken again, which only a process that took the folder exclusively in between can
        // keep from being granted: then the folder is held no more, and no later hold counts
        // on the lost lock.
        if (::flock(folder.fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            folder.locked = ::flock(folder.fd, LOCK_SH | LOCK_NB) == 0;
            return error;
        }
    }
    ++(exclusive ? folder.exclusive : folder.shared);
    return 0;
}

} // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept : m_folders(std::move(other.m_folders)) {
    other.m_folders.clear();
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        Unlock();
        m_folders = std::move(other.m_folders);
        other.m_folders.clear();
    }
    return *this;
}

FolderLock::~FolderLock() {
    Unlock();
}

int FolderLock::TryLock(const std::string& folder) noexcept {
    Unlock();
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen()) {
        return errno;
    }
    return TryLockAt(fd.Get());
}

int FolderLock::TryLockAt(int folder) noexcept {
    Unlock();
    try {
        // The folder, then those around it up to the root (whose ".." is itself), walked by
        // path descriptors so that a folder this process may not read does not end the walk.
        struct Around {
            Key key;
            UniqueFd fd;
        };
        std::vector<Around> around;
        Key key;
        if (!KeyOf(folder, key)) {
            return errno;
        }
        UniqueFd step(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        for (Key last = key; step.IsOpen();) {
            UniqueFd parent(::openat(step.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            Key up;
            if (!parent.IsOpen() || !KeyOf(parent.Get(), up) || up == last) {
                break;
            }
            // Only a folder that can be read can be locked.
            UniqueFd readable(::openat(parent.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (readable.IsOpen()) {
                around.push_back({up, std::move(readable)});
            }
            last = up;
            step = std::move(parent);
        }
        std::vector<Key> taken;
        taken.reserve(around.size() + 1);
        HeldFolders& held = Held();
        std::lock_guard guard(held.mutex);
        auto& folders = OwnFolders(held);
        const auto undo = [&folders, &taken] {
            for (size_t i = 0; i < taken.size(); ++i) {
                Release(folders, taken[i], i == 0);
            }
        };
        int error = Hold(folders, key, folder, true);
        if (error == 0) {
            taken.push_back(key);
        }
        for (size_t i = 0; i < around.size() && error == 0; ++i) {
            error = Hold(folders, around[i].key, around[i].fd.Get(), false);
            if (error == 0) {
                taken.push_back(around[i].key);
            }
        }
        if (error != 0) {
            undo();
            return error;
        }
        m_folders = std::move(taken);
        return 0;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

void FolderLock::Unlock() noexcept {
    if (m_folders.empty()) {
        return;
    }
    HeldFolders& held = Held();
    std::lock_guard guard(held.mutex);
    auto& folders = OwnFolders(held);
    for (size_t i = 0; i < m_folders.size(); ++i) {
        Release(folders, m_folders[i], i == 0);
    }
    m_folders.clear();
}
