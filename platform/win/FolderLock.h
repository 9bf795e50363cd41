#pragma once

// Folder locks (the layer's own): a writer that puts a set of outputs into a folder holds the
// folder's lock from before its first write there until its set is in place, so that two
// writers never mix their outputs in one folder. The lock is the kernel's (flock on the folder
// itself): it leaves nothing on the disk and goes with the process, whatever ends it. Locks of
// one process on one folder are counted, not taken twice, so that the layers of one writer (the
// host and its renderer) may each take the lock of a folder they share.

#include <cstdint>
#include <string>

#pragma GCC visibility push(default)

/// One hold on a folder's lock.
///
///     FolderLock lock;
///     if (const int error = lock.TryLock(folder); error == EWOULDBLOCK) ... // another writer
///
/// Invariant: while IsLocked, this process holds the folder's lock and counts this hold. Belongs
/// to one caller; may be moved.
class FolderLock {
public:
    FolderLock() noexcept = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;

    /// Gives the hold up (Unlock).
    ~FolderLock();

    /// Takes the lock of the folder `folder` (a Linux path; a link to a folder locks that
    /// folder) without waiting, giving up a hold this object had first. Returns 0; EWOULDBLOCK
    /// when another process holds it; or the errno value of a folder that cannot be opened
    /// (ENOENT, ENOTDIR) or locked.
    [[nodiscard]] int TryLock(const std::string& folder) noexcept;

    /// Gives the hold up; the lock goes when the process holds it no more.
    void Unlock() noexcept;

    /// Whether this object holds a lock.
    [[nodiscard]] bool IsLocked() const noexcept { return m_locked; }

private:
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    bool m_locked = false;
};

#pragma GCC visibility pop
