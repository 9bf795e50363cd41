#include "platform/win/FolderLock.h"

#include "platform/win/FileInternal.h"
#include "platform/win/PosixOwners.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using win32_posix::UniqueFd;
using Key = std::pair<uint64_t, uint64_t>;

// A folder this process holds: the descriptor that holds its locks (the folder's own, or its
// stand-in's where its file system keeps no flock on folders), and the holds counted by kind.
// Invariant: the descriptor holds the folder's read lock (fcntl) while the entry lives; while
// `locked`, its flock is exclusive once an exclusive hold was counted and until both counts are 0
// (when the entry goes), shared otherwise. `locked` is false while shared holds count on the read
// lock alone: an upgrade lost the flock to another process, or only other users' processes hold it
// exclusively (see FolderLock.h); the next hold takes the flock anew before it counts, as far as it
// can.
struct HeldFolder {
    int fd = -1;
    int exclusive = 0;
    int shared = 0;
    bool locked = true;
};

// The folders locked by the process `owner`, by (device, inode). Invariant: while `owner` is
// this process, every entry holds its folder's locks on `fd` and has at least one hold.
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

// The whole of a folder, for its read lock and the question whether others hold one.
struct flock WholeFolder(short type) noexcept {
    struct flock whole = {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return whole;
}

// Whether another open file than the one of `fd` holds a read lock on its folder (the mark of a
// writer inside it). A file system that keeps no such locks has none.
bool OtherReadLock(int fd) noexcept {
    struct flock asked = WholeFolder(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &asked) == 0 && asked.l_type != F_UNLCK;
}

// The user a process runs as (its effective user id); false when it is not known (gone, or not
// to be seen from here).
bool UserOf(long process, unsigned& r_user) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/status", process);
    std::FILE* status = std::fopen(path, "re");
    if (status == nullptr) {
        return false;
    }
    bool found = false;
    char line[256];
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
        unsigned real = 0;
        unsigned effective = 0;
        found = std::sscanf(line, "Uid: %u %u", &real, &effective) == 2;
        r_user = effective;
    }
    std::fclose(status);
    return found;
}

// The flocks on a folder that the kernel lists (/proc/locks), and who holds them.
struct LockHolders {
    // The list was read.
    bool known = false;
    // A flock of a process of this user: exclusive (`ownExclusive`) or shared, and its process.
    bool ownExclusive = false;
    bool ownShared = false;
    long ownProcess = 0;
    // Whether that process holds an exclusive flock on anything: a writer that holds a folder
    // of its own does; one that holds only the folders around a file it writes does not.
    bool ownHoldsFolder = false;
    // A flock of another user's process (`otherExclusive`: an exclusive one among them), and
    // its process and user (0 when not known).
    bool other = false;
    bool otherExclusive = false;
    long otherProcess = 0;
    unsigned otherUser = 0;

    // Whether a flock of another process was listed (exclusive: an exclusive one).
    [[nodiscard]] bool Any(bool exclusive) const {
        return exclusive ? ownExclusive || otherExclusive : ownExclusive || ownShared || other;
    }
};

// Who holds flocks on the folder `key` (device, inode), read from the kernel's list, whose lines
// are "<n>: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> <start> <end>" (a waiter's has
// "->" after its number). The list names a folder by the device of its file system, which some
// file systems tell apart from the one stat gives: the inode alone then finds its lines.
LockHolders HoldersOf(const Key& key) {
    LockHolders holders;
    std::FILE* list = std::fopen("/proc/locks", "re");
    if (list == nullptr) {
        return holders;
    }
    holders.known = true;
    struct Line {
        bool write;
        long process;
        bool sameDevice;
    };
    std::vector<Line> lines;
    // The processes that hold an exclusive flock on anything.
    std::vector<long> exclusive;
    bool anySameDevice = false;
    char text[256];
    while (std::fgets(text, sizeof text, list) != nullptr) {
        char kind[16] = {};
        char advice[16] = {};
        char access[16] = {};
        long process = 0;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(text, "%*d: %15s %15s %15s %ld %x:%x:%llu", kind, advice, access, &process,
                        &major, &minor, &inode) != 7 ||
            std::strcmp(kind, "FLOCK") != 0) {
            continue; // a read lock (fcntl) tells no process
        }
        const bool write = std::strcmp(access, "WRITE") == 0;
        if (write) {
            exclusive.push_back(process);
        }
        if (inode != key.second) {
            continue;
        }
        const bool sameDevice = ::makedev(major, minor) == key.first;
        anySameDevice = anySameDevice || sameDevice;
        lines.push_back({write, process, sameDevice});
    }
    std::fclose(list);
    // This process's own flocks are holds it counts, never another's.
    const long process = ::getpid();
    const unsigned self = ::geteuid();
    for (const Line& line : lines) {
        if ((anySameDevice && !line.sameDevice) || line.process == process) {
            continue;
        }
        unsigned user = 0;
        const bool known = line.process > 0 && UserOf(line.process, user);
        if (known && user == self) {
            (line.write ? holders.ownExclusive : holders.ownShared) = true;
            holders.ownProcess = line.process;
        } else {
            // One not to be seen from here (of another pid namespace, or gone) is no process of
            // this user's that can be told.
            holders.otherExclusive = holders.otherExclusive || line.write;
            if (!holders.other || known) {
                holders.other = true;
                holders.otherProcess = known ? line.process : 0;
                holders.otherUser = user;
            }
        }
    }
    holders.ownHoldsFolder = holders.ownShared && std::find(exclusive.begin(), exclusive.end(),
                                                            holders.ownProcess) != exclusive.end();
    return holders;
}

// The kernel makes its list a page at a time, and a line moves up into a page already read when
// a line before it goes meanwhile: read while other locks come and go, the list may miss the
// very flock that refused one. So HoldersOf is read again, a few times, until it shows a flock
// of another process (an exclusive one, as `exclusive` says); the last reading when none shows.
constexpr int kListReadings = 16;

LockHolders ListedHoldersOf(const Key& key, bool exclusive) {
    LockHolders holders;
    for (int reading = 0; reading < kListReadings; ++reading) {
        holders = HoldersOf(key);
        if (!holders.known || holders.Any(exclusive)) {
            break;
        }
    }
    return holders;
}

// The path the folder open on `fd` has now, for a message; empty when it is not known.
std::string PathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t length = ::readlink(link, path, sizeof path);
    return length > 0 && static_cast<size_t>(length) < sizeof path
               ? std::string(path, static_cast<size_t>(length))
               : std::string();
}

// What kept an exclusive hold of the folder `key`, open on `fd`, out: a writer of this user that
// holds the folder, or one inside it, a process of another user that holds its flock, or the
// read lock of a writer inside (which tells no process).
// `flockMet`: a flock refused the hold, so one is sought in the list.
FolderLockConflict ConflictOn(int fd, const Key& key, bool flockMet) {
    FolderLockConflict conflict;
    const LockHolders holders = flockMet ? ListedHoldersOf(key, false) : HoldersOf(key);
    if (holders.ownExclusive) {
        conflict.process = holders.ownProcess;
    } else if (holders.ownShared) {
        conflict.kind = FolderLockConflict::Kind::Inside;
        conflict.process = holders.ownProcess;
        conflict.holdsFolder = holders.ownHoldsFolder;
    } else if (holders.other) {
        conflict.kind = FolderLockConflict::Kind::OtherUser;
        conflict.process = holders.otherProcess;
        conflict.user = holders.otherUser;
    } else if (OtherReadLock(fd)) {
        conflict.kind = FolderLockConflict::Kind::Inside;
    }
    return conflict;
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
        const UniqueFd fd(folder.fd); // closing it gives the locks up
        folders.erase(found);
    }
}

// Takes the flock on `fd` (the folder open on `folder`, or its stand-in) for a hold of `exclusive`
// kind: an exclusive one
// only where no other open file holds a read lock on the folder either (a writer inside); a
// shared one refused for an exclusive flock that no process of this user holds is passed over
// (`r_locked` false). 0, or an errno value with the flock as it was before an exclusive one was
// asked for when it was shared (`r_locked` false when that was lost meanwhile), and
// `r_conflict` set for EWOULDBLOCK.
int TakeFlock(int fd, int folder, bool exclusive, bool wasShared, bool& r_locked,
              FolderLockConflict& r_conflict) {
    // The kernel's list names the file the flock is on.
    Key key;
    if (!KeyOf(fd, key)) {
        return errno;
    }
    const auto back = [fd, wasShared, &r_locked] {
        // Another process may take the flock between the two calls: then none is held.
        r_locked = wasShared && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        if (!r_locked) {
            static_cast<void>(::flock(fd, LOCK_UN));
        }
    };
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
        if (exclusive && OtherReadLock(fd)) {
            back();
            r_conflict = ConflictOn(fd, key, false);
            return EWOULDBLOCK;
        }
        r_locked = true;
        return 0;
    }
    const int error = errno;
    if (exclusive) {
        back();
        if (error == EWOULDBLOCK) {
            r_conflict = ConflictOn(fd, key, true);
        }
        return error;
    }
    if (error != EWOULDBLOCK) {
        return error;
    }
    // Refused for an exclusive flock: a writer of this user there, or another user's lock,
    // which decides nothing. One the list does not show may have gone meanwhile, so the flock is
    // asked for again; one never shown (or the list not read) is taken as this user's.
    LockHolders holders;
    for (int reading = 0; reading < kListReadings; ++reading) {
        holders = HoldersOf(key);
        if (!holders.known || holders.ownExclusive) {
            break;
        }
        if (holders.otherExclusive) {
            r_locked = false;
            return 0;
        }
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            r_locked = true;
            return 0;
        }
        if (errno != EWOULDBLOCK) {
            return errno;
        }
    }
    r_conflict = FolderLockConflict();
    r_conflict.kind = FolderLockConflict::Kind::Around;
    r_conflict.folder = PathOf(folder);
    r_conflict.process = holders.ownProcess;
    return EWOULDBLOCK;
}

// Takes the locks of a hold not yet counted on `fd` (the folder open on `folder`, or its
// stand-in): the read lock first, so that a writer taking the folder after this one's look at
// its flock finds it, then the flock (TakeFlock). No process can refuse the read lock; a file
// system that keeps no such locks (some network ones) leaves the flock alone to hold the folder.
int TakeLocks(int fd, int folder, bool exclusive, bool& r_locked, FolderLockConflict& r_conflict) {
    struct flock read = WholeFolder(F_RDLCK);
    static_cast<void>(::fcntl(fd, F_OFD_SETLK, &read));
    return TakeFlock(fd, folder, exclusive, false, r_locked, r_conflict);
}

// Folders whose file system keeps no flock on them. A network file system may emulate flock by a
// lock over the whole file, which it grants exclusively only on a descriptor open for writing,
// and a folder's never is (EBADF); others keep no locks on folders at all (ENOLCK, EOPNOTSUPP).
// Such a folder's locks are held on its stand-in instead: a file named after the folder's
// (device, inode) in a folder of this user's alone on this machine (StandInFolderPath), which
// keeps flocks and read locks as the folder's own file system would. Every process of this user
// on this machine takes the same stand-in for the same folder, so their holds keep each other out
// as those on the folder would, and the kernel drops them with the process, whatever ends it; a
// stand-in outlives its holds, empty, and is taken again by the next. They keep out no process
// of another user, nor one on another machine. A file system is taken to refuse both kinds of
// flock on its folders, or neither, so that the holds of one folder all meet on one file.
bool RefusesFolderLocks(int error) noexcept {
    return error == EBADF || error == ENOLCK || error == EOPNOTSUPP;
}

// The folder of this user's stand-ins: one place for every process of the user on this
// machine, named by the user's id alone and never by the environment (a run from cron, ssh or
// sudo has another runtime folder, or none), so that all their holds of one folder meet.
std::string StandInFolderPath() {
    return "/tmp/vorpane-folder-locks-" + std::to_string(::geteuid());
}

// Opens the stand-ins' folder, made when missing. -1 with errno when it cannot be; EACCES when
// it is not a folder of this user's alone (another user's, or one others may write into), ELOOP
// when it is a link: a stand-in another user could replace would hold nothing.
int OpenStandInFolder() {
    const std::string path = StandInFolderPath();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (!folder.IsOpen() || ::fstat(folder.Get(), &info) != 0) {
        return -1;
    }
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        errno = EACCES;
        return -1;
    }
    return folder.Release();
}

// Opens the stand-in of the folder `key`, made when missing; none, with errno, when it cannot be
// had (EINVAL: something other than a regular file is at its name).
UniqueFd OpenStandIn(const Key& key) {
    const UniqueFd folder(OpenStandInFolder());
    if (!folder.IsOpen()) {
        return UniqueFd();
    }
    char name[64];
    std::snprintf(name, sizeof name, "folder-%llx-%llx.lock",
                  static_cast<unsigned long long>(key.first),
                  static_cast<unsigned long long>(key.second));
    // Open for writing (nothing is ever written to it), so that an exclusive flock is granted
    // even where flock is a lock over the whole file. Made by another process between the look
    // and the making: it is opened as it is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UniqueFd file(::openat(folder.Get(), name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.IsOpen() && errno == ENOENT) {
            file = UniqueFd(CreateFileAt(folder.Get(), name, NewFileAccess::ReadWrite, 0600));
            if (!file.IsOpen() && errno == EEXIST) {
                continue;
            }
        }
        struct stat info;
        if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0) {
            return UniqueFd();
        }
        if (!S_ISREG(info.st_mode)) {
            errno = EINVAL;
            return UniqueFd();
        }
        return file;
    }
    return UniqueFd();
}

// Counts one hold on the folder open on `fd` (`key`), taking its locks when this process holds
// none, or making its flock exclusive for an exclusive hold. 0 or an errno value, nothing
// counted, and `r_conflict` set for EWOULDBLOCK.
int Hold(std::map<Key, HeldFolder>& folders, const Key& key, int fd, bool exclusive,
         FolderLockConflict& r_conflict) {
    const auto found = folders.find(key);
    if (found == folders.end()) {
        // A descriptor of the locks' own: the caller's may share its open file with others.
        UniqueFd own(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!own.IsOpen()) {
            return errno;
        }
        bool locked = false;
        int error = TakeLocks(own.Get(), fd, exclusive, locked, r_conflict);
        if (RefusesFolderLocks(error)) {
            // The folder's file system keeps no flock on it: its stand-in holds it. A stand-in
            // that cannot be had leaves the folder's own reason (FolderLockFailure says both).
            own = OpenStandIn(key);
            if (!own.IsOpen()) {
                return error;
            }
            error = TakeLocks(own.Get(), fd, exclusive, locked, r_conflict);
        }
        if (error != 0) {
            return error;
        }
        HeldFolder& made = folders[key];
        made.fd = own.Release();
        made.locked = locked;
        ++(exclusive ? made.exclusive : made.shared);
        return 0;
    }
    HeldFolder& folder = found->second;
    const bool upgrade = exclusive && folder.exclusive == 0;
    if (!folder.locked || upgrade) {
        // Shared so far (a folder around one this process holds), or held by the read lock
        // alone. The kernel drops a shared flock before it asks for the exclusive one; when that
        // is refused the shared one is taken again, which only a process that took the folder
        // exclusively in between can keep from being granted: then the folder is held by its
        // read lock alone, and no later hold counts on the lost flock.
        bool locked = folder.locked;
        const int error = TakeFlock(folder.fd, fd, exclusive || folder.exclusive > 0,
                                    folder.locked && folder.exclusive == 0, locked, r_conflict);
        folder.locked = locked;
        if (error != 0) {
            return error;
        }
    }
    ++(exclusive ? folder.exclusive : folder.shared);
    return 0;
}

// The type of the file system the folder `path` lies on (the nearest folder around it that is
// there, for one still to be made), as the mount table names it ("nfs4", "fuse.sshfs"); empty
// when it is not known.
std::string FileSystemOf(const std::string& path) {
    struct stat info;
    std::string there = path;
    while (::stat(there.c_str(), &info) != 0) {
        const size_t slash = there.find_last_of('/');
        if (slash == std::string::npos || there.empty()) {
            there = ".";
        } else {
            there.resize(slash == 0 ? 1 : slash);
        }
        if (there == "." || there == "/") {
            if (::stat(there.c_str(), &info) != 0) {
                return std::string();
            }
            break;
        }
    }
    std::FILE* mounts = std::fopen("/proc/self/mountinfo", "re");
    if (mounts == nullptr) {
        return std::string();
    }
    // "<id> <parent> <major>:<minor> <root> <point> <options> [<tags>...] - <type> <source> ..."
    std::string type;
    char line[4096];
    while (type.empty() && std::fgets(line, sizeof line, mounts) != nullptr) {
        unsigned major = 0;
        unsigned minor = 0;
        const char* tags = std::strstr(line, " - ");
        char name[128] = {};
        if (std::sscanf(line, "%*d %*d %u:%u", &major, &minor) == 2 &&
            ::makedev(major, minor) == info.st_dev && tags != nullptr &&
            std::sscanf(tags, " - %127s", name) == 1) {
            type = name;
        }
    }
    std::fclose(mounts);
    return type;
}

} // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept
    : m_folders(std::move(other.m_folders)), m_exclusive(other.m_exclusive),
      m_conflict(std::move(other.m_conflict)) {
    other.m_folders.clear();
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        Unlock();
        m_folders = std::move(other.m_folders);
        m_exclusive = other.m_exclusive;
        m_conflict = std::move(other.m_conflict);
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
    return Take(folder, true);
}

int FolderLock::TryLockAroundAt(int folder) noexcept {
    return Take(folder, false);
}

int FolderLock::Take(int folder, bool exclusive) noexcept {
    Unlock();
    m_conflict = FolderLockConflict();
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
        const auto undo = [&folders, &taken, exclusive] {
            for (size_t i = 0; i < taken.size(); ++i) {
                Release(folders, taken[i], exclusive && i == 0);
            }
        };
        int error = Hold(folders, key, folder, exclusive, m_conflict);
        if (error == 0) {
            taken.push_back(key);
        }
        for (size_t i = 0; i < around.size() && error == 0; ++i) {
            error = Hold(folders, around[i].key, around[i].fd.Get(), false, m_conflict);
            if (error == 0) {
                taken.push_back(around[i].key);
            }
        }
        if (error != 0) {
            undo();
            return error;
        }
        m_folders = std::move(taken);
        m_exclusive = exclusive;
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
        Release(folders, m_folders[i], m_exclusive && i == 0);
    }
    m_folders.clear();
}

std::string FolderLockFailure(const std::string& folder, int error) {
    try {
        if (!RefusesFolderLocks(error)) {
            return std::strerror(error);
        }
        const std::string type = FileSystemOf(folder);
        std::string said = "its file system (" +
                           (type.empty() ? std::string("of a type not known") : type) +
                           ") keeps no locks on folders (" + std::strerror(error) +
                           "), and their stand-ins in '" + StandInFolderPath() + "' cannot be had";
        // Why, as far as it can be told again.
        const UniqueFd standIns(OpenStandInFolder());
        if (!standIns.IsOpen()) {
            said += std::string(": ") + std::strerror(errno);
        }
        return said;
    } catch (const std::bad_alloc&) {
        return std::strerror(error);
    }
}
