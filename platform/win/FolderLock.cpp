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
#include <utility>

namespace {

using win32_posix::UniqueFd;

// A folder this process holds the lock of: the descriptor that holds it, and the holds counted.
struct HeldFolder {
    int fd = -1;
    int holds = 0;
};

// The folders locked by the process `owner`, by (device, inode). Invariant: while `owner` is
// this process, every entry holds its folder's lock on `fd` and has at least one hold.
struct HeldFolders {
    std::mutex mutex;
    pid_t owner = 0;
    std::map<std::pair<uint64_t, uint64_t>, HeldFolder> folders;
};

// The folders this process holds, with `mutex` locked by the caller. A child made by fork holds
// none of its parent's (its copies of the parent's descriptors go, which leaves the parent's
// locks as they are).
std::map<std::pair<uint64_t, uint64_t>, HeldFolder>& OwnFolders(HeldFolders& held) {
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

} // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept
    : m_device(other.m_device), m_inode(other.m_inode), m_locked(other.m_locked) {
    other.m_locked = false;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        Unlock();
        m_device = other.m_device;
        m_inode = other.m_inode;
        m_locked = other.m_locked;
        other.m_locked = false;
    }
    return *this;
}

FolderLock::~FolderLock() {
    Unlock();
}

int FolderLock::TryLock(const std::string& folder) noexcept {
    Unlock();
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info;
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0) {
        return errno;
    }
    const std::pair<uint64_t, uint64_t> key(info.st_dev, info.st_ino);
    HeldFolders& held = Held();
    std::lock_guard guard(held.mutex);
    try {
        auto& folders = OwnFolders(held);
        const auto found = folders.find(key);
        if (found != folders.end()) {
            ++found->second.holds;
        } else {
            if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
                return errno;
            }
            folders[key] = HeldFolder{fd.Release(), 1};
        }
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    m_device = key.first;
    m_inode = key.second;
    m_locked = true;
    return 0;
}

void FolderLock::Unlock() noexcept {
    if (!m_locked) {
        return;
    }
    m_locked = false;
    HeldFolders& held = Held();
    std::lock_guard guard(held.mutex);
    auto& folders = OwnFolders(held);
    const auto found = folders.find({m_device, m_inode});
    if (found != folders.end() && --found->second.holds == 0) {
        const UniqueFd fd(found->second.fd); // closing it gives the lock up
        folders.erase(found);
    }
}
