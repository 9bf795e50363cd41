#pragma once

// Folder locks (the layer's own): a writer that puts a set of outputs into a folder holds the
// folder's lock from before its first write there until its set is in place, so that two
// writers never mix their outputs in one folder. The locks are the kernel's, on the folders
// themselves: they leave nothing on the disk and go with the process, whatever ends it.
//
// A writer's set replaces folders inside its folder as a whole (a render's frames), so a writer
// into a folder that lies inside another writer's folder would lose its outputs to that one's
// set. So a hold is, on the folder itself, an exclusive flock, and on every folder it lies in, up
// to the root, a shared flock and a read lock of its own (an open file description's, fcntl,
// where the file system keeps such locks).
// A writer is kept out of a folder that another writer holds, of a folder inside one (its shared
// flock meets the other's exclusive one) and of a folder around one (its exclusive flock meets
// the other's shared one, or it finds the other's read lock there). Folders above the first one
// this process may not read are passed over.
//
// Any process that may read a folder can flock it, so a lock met on a folder around the writer's
// own tells a writer only when it is this user's: a shared flock refused for an exclusive one
// that only processes of other users hold (the kernel's list of locks, /proc/locks, names them)
// is passed over, and the folder is held by its read lock alone. No process can refuse that one
// (a write lock needs a folder open for writing, which no process has), so a writer of this user
// that takes the folder later still finds this hold. A lock met on the writer's own folder keeps
// it out whoever holds it: nothing is written into a folder another process holds.
//
// A folder whose file system keeps no flock on it (a network file system that emulates flock by a
// lock an exclusive flock takes only on a descriptor open for writing, which a folder's never is:
// EBADF; or one that keeps no such locks: ENOLCK, EOPNOTSUPP) is held the same way on its
// stand-in, a file named after the folder in a folder of this user's alone on this machine
// (/tmp/vorpane-folder-locks-<uid>, whatever the environment says, so that every process of the
// user finds the same one): writers of this user on this machine keep each other out of it as
// above, and the kernel drops those locks with the process too; a writer of another user or on
// another machine is not kept out. (A network file system that lets a folder's flock pass, as NFS
// does, where the kernel's local lock applies, keeps the writers of one machine apart, not of
// two.)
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

/// What kept a folder's lock from a writer (TryLock answered EWOULDBLOCK), for the message that
/// says so.
struct FolderLockConflict {
    enum class Kind {
        /// Another writer holds the folder itself.
        Folder,
        /// Another writer holds a folder inside it (a lock of a writer inside is on it).
        Inside,
        /// Another writer of this user holds `folder`, a folder it lies in.
        Around,
        /// A process of another user (`user`) holds the folder's lock.
        OtherUser,
    };
    Kind kind = Kind::Folder;
    /// Around: the folder held, where the system finds it now; empty when that is not known.
    std::string folder;
    /// The process that holds the lock met; 0 when it is not known (one of another pid
    /// namespace, a read lock, which has no process).
    long process = 0;
    /// OtherUser: that process's user id.
    unsigned user = 0;
    /// Inside: whether that process holds a folder of its own (a render); false for one that
    /// holds only the folders around a file it writes (a screenshot, a save).
    bool holdsFolder = true;
};

/// One hold on a folder's lock.
///
///     FolderLock lock;
///     if (const int error = lock.TryLock(folder); error == EWOULDBLOCK) ... // another writer
///
/// Invariant: while IsLocked, this process holds the folder's lock (exclusive, or the shared one
/// of TryLockAroundAt) and the holds of the folders around it, and counts this hold on each
/// (`m_folders`, the folder first). Belongs to one caller; may be moved.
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
    /// when another process holds it or a folder inside it, or another writer of this user
    /// holds a folder it lies in (Conflict says which); or the errno value of a folder that
    /// cannot be opened (ENOENT, ENOTDIR) or locked (ENOMEM: no memory for the count; EBADF,
    /// ENOLCK, EOPNOTSUPP: its file system keeps no locks on folders and its stand-in could not
    /// be had, FolderLockFailure says why). Nothing stays held on failure.
    [[nodiscard]] int TryLock(const std::string& folder) noexcept;

    /// TryLock for the folder open on the descriptor `folder`, which stays the caller's.
    [[nodiscard]] int TryLockAt(int folder) noexcept;

    /// Takes the holds of a writer into a folder still to be made inside the folder open on
    /// `folder` (which stays the caller's): those of the folders it will lie in, `folder` and
    /// every folder around it, without its exclusive lock. So a writer makes its folder only
    /// where no other writer of this user holds a folder around it; then it takes the folder's
    /// own lock (TryLockAt) and gives this hold up. Returns as TryLockAt does.
    [[nodiscard]] int TryLockAroundAt(int folder) noexcept;

    /// After a TryLock that answered EWOULDBLOCK: what kept it out.
    [[nodiscard]] const FolderLockConflict& Conflict() const noexcept { return m_conflict; }

    /// Gives the hold up; a folder's lock goes when the process holds it no more.
    void Unlock() noexcept;

    /// Whether this object holds a lock.
    [[nodiscard]] bool IsLocked() const noexcept { return !m_folders.empty(); }

private:
    // Takes the holds of the folder open on `folder` (exclusive, or shared as `exclusive` says)
    // and the shared ones of the folders around it.
    int Take(int folder, bool exclusive) noexcept;

    // The folders this hold counts by (device, inode): the locked one, then those around it;
    // `m_exclusive`: the first is held exclusively.
    std::vector<std::pair<uint64_t, uint64_t>> m_folders;
    bool m_exclusive = true;
    // What kept the last TryLock out.
    FolderLockConflict m_conflict;
};

/// Why the lock of the folder `folder` was not taken when TryLock answered `error` (any value but
/// EWOULDBLOCK), in one line for a message: the system's reason; for a folder whose file system
/// keeps no locks on folders (EBADF, ENOLCK, EOPNOTSUPP), which file system it is and why the
/// folder's stand-in could not be had.
[[nodiscard]] std::string FolderLockFailure(const std::string& folder, int error);

#pragma GCC visibility pop
