#pragma once

// Folder locks (the layer's own): a writer that puts a set of outputs into a folder holds the
// folder's lock from before its first write there until its set is in place, so that two
// writers never mix their outputs in one folder. The lock is the kernel's (flock on the folder
// itself): it leaves nothing on the disk and goes with the process, whatever ends it.
//
// A writer's set replaces folders inside its folder as a whole (a render's frames), so a writer
// into a folder that lies inside another writer's folder would lose its outputs to that one's
// set. So a hold is two locks: the folder's own, exclusive, and a shared one on every folder it
// lies in, up to the root. A writer is kept out of a folder that another writer holds, of a
// folder inside one (its shared lock meets the other's exclusive one) and of a folder around one
// (its exclusive lock meets the other's shared one). Folders above the first one this process
// may not read are passed over.
//
// Holds of one process on one folder are counted, not taken twice, so that the layers of one
// writer (the host and its renderer, a set and its roll forward) may each take the lock of a
// folder they share, and a folder one of them writes into may lie around another's. A folder
// held both ways by one process keeps its exclusive lock until its last hold goes (a lock is
// never weakened while held: that would let another process in between).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)

/// One hold on a folder's lock.
///
///     FolderLock lock;
///     if (const int error = lock.TryLock(folder); error == EWOULDBLOCK) ... // another writer
///
/// Invariant: while IsLocked, this process holds the folder's lock and the shared locks of the
/// folders around it, and counts this hold on each (`m_folders`, the folder first). Belongs to
/// one caller; may be moved.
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
    /// when another process holds it, a folder it lies in, or a folder inside it; or the errno
    /// value of a folder that cannot be opened (ENOENT, ENOTDIR) or locked (ENOMEM: no memory
    /// for the count). Nothing stays held on failure.
    [[nodiscard]] int TryLock(const std::string& folder) noexcept;

    /// TryLock for the folder open on the descriptor `folder`, which stays the caller's.
    [[nodiscard]] int TryLockAt(int folder) noexcept;

    /// Gives the hold up; a folder's lock goes when the process holds it no more.
    void Unlock() noexcept;

    /// Whether this object holds a lock.
    [[nodiscard]] bool IsLocked() const noexcept { return !m_folders.empty(); }

private:
    // The folders this hold counts by (device, inode): the locked one, then those around it.
    std::vector<std::pair<uint64_t, uint64_t>> m_folders;
};

#pragma GCC visibility pop
