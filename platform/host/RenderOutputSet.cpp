#include "platform/host/RenderOutputSet.h"

#include "platform/win/SaveFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The extension of the name a folder to remove goes to first (RemoveIfEmpty).
constexpr const char* kAsideExtension = ".aside";

// Where a process reaches its descriptors by path: "<prefix><fd>" is the folder open on `fd`,
// found through the descriptor and not through any name.
constexpr const char* kDescriptorPaths = "/proc/self/fd/";

// The path a held folder is known by: lexically normal, without a separator at its end ("."
// for the current folder).
std::string KeyOf(const std::string& path) {
    std::string key = std::filesystem::path(path).lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') {
        key.pop_back();
    }
    return key.empty() ? std::string(".") : key;
}

std::string DescriptorPath(int fd) {
    return kDescriptorPaths + std::to_string(fd);
}

bool IsPlainName(const std::string& name) noexcept {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.size() <= NAME_MAX;
}

// Opens the folder `path` once: its real path judged (links and ".." resolved, as the caller
// means it), then opened part by part from the root, each part without following a link, so
// that what is opened is a folder reached by no link after the judgement, or nothing. -1 with
// errno (ELOOP, ENOTDIR: something else is there now).
int OpenJudged(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    if (real == nullptr) {
        return -1;
    }
    const std::string judged(real.get());
    int fd = ::open("/", (judged == "/" ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC);
    for (size_t start = 1; fd >= 0 && start < judged.size();) {
        size_t end = judged.find('/', start);
        if (end == std::string::npos) {
            end = judged.size();
        }
        const std::string part = judged.substr(start, end - start);
        start = end + 1;
        if (part.empty()) {
            continue;
        }
        // The folders on the way need only be searched; the last one is read.
        const int mode = end == judged.size() ? O_RDONLY : O_PATH;
        const int next = ::openat(fd, part.c_str(), mode | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = next;
    }
    return fd;
}

// Makes the folder `path` that is missing, with the missing folders on its way: the deepest one
// there is judged and opened as OpenJudged does, the folders around it held (`r_around`,
// FolderLock::TryLockAroundAt) and the missing ones made below it one by one, each opened
// through the one above and never through a link. So a folder is made only where no other
// writer holds a folder it would lie in, and nothing is made when one does (EWOULDBLOCK, with
// `r_conflict`). The new folder's descriptor, or -1 with errno; `r_made` tells whether this
// process made the folder itself (another may make it meanwhile).
int MakeJudged(const std::string& path, FolderLock& r_around, FolderLockConflict& r_conflict,
               bool& r_made) {
    std::filesystem::path existing = std::filesystem::path(path).lexically_normal();
    if (!existing.has_filename()) {
        existing = existing.parent_path();
    }
    std::vector<std::string> missing;
    int fd = -1;
    for (;;) {
        fd = OpenJudged(existing.empty() ? std::string(".") : existing.string());
        if (fd >= 0) {
            break;
        }
        const std::string name = existing.filename().string();
        if (errno != ENOENT || !IsPlainName(name)) {
            return -1;
        }
        missing.push_back(name);
        existing = existing.parent_path();
    }
    FolderLock around;
    if (const int error = around.TryLockAroundAt(fd); error != 0) {
        ::close(fd);
        r_conflict = around.Conflict();
        errno = error;
        return -1;
    }
    for (size_t i = missing.size(); i-- > 0;) {
        const char* name = missing[i].c_str();
        r_made = ::mkdirat(fd, name, 0777) == 0;
        if (!r_made && errno != EEXIST) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(fd);
        errno = error;
        fd = next;
        if (fd < 0) {
            return -1;
        }
    }
    r_around = std::move(around);
    return fd;
}

bool IdentityOf(int fd, uint64_t& r_device, uint64_t& r_inode) noexcept {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    r_device = info.st_dev;
    r_inode = info.st_ino;
    return true;
}

// `text` with every `from` that is not followed by a digit replaced by `to`.
void ReplacePath(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        const size_t after = at + from.size();
        if (after < text.size() && text[after] >= '0' && text[after] <= '9') {
            at = after;
            continue;
        }
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// The stop points of a take (RenderOutputSet.h): the process stops itself before its take
// number VORPANE_TEST_STOP_BEFORE_TAKE (`before`) and after its take number
// VORPANE_TEST_STOP_AT_TAKE.
void StopAtTake(bool before) noexcept {
    static std::atomic<unsigned long> s_asked{0};
    static std::atomic<unsigned long> s_taken{0};
    const unsigned long take = ++(before ? s_asked : s_taken);
    const char* text =
        std::getenv(before ? "VORPANE_TEST_STOP_BEFORE_TAKE" : "VORPANE_TEST_STOP_AT_TAKE");
    if (text != nullptr && std::strtoul(text, nullptr, 10) == take) {
        static_cast<void>(std::raise(SIGSTOP));
    }
}

} // namespace

RenderOutputSet::~RenderOutputSet() {
    // The members first: their paths reach through the folders' descriptors.
    m_set.reset();
    m_locks.clear();
    for (const HeldFolder& folder : m_folders) {
        ::close(folder.fd);
    }
}

const RenderOutputSet::HeldFolder* RenderOutputSet::Find(const std::string& path) const {
    const std::string key = KeyOf(path);
    for (const HeldFolder& folder : m_folders) {
        if (folder.path == key) {
            return &folder;
        }
    }
    return nullptr;
}

bool RenderOutputSet::Holds(const std::string& path) const {
    return Find(path) != nullptr;
}

RenderOutputSet::Taking RenderOutputSet::TakeFolder(const std::string& folder,
                                                    MissingFolder missing) {
    Taking taking;
    // A folder taken by this path is the one taken, wherever the path leads now.
    const HeldFolder* held = Find(folder);
    const bool taken = held != nullptr && held->taken;
    int fd = -1;
    FolderLock around; // held until the folder made has its own lock
    if (!taken) {
        fd = OpenJudged(folder);
        if (fd < 0 && (errno == ENOENT || errno == ENOTDIR) && missing == MissingFolder::Create) {
            fd = MakeJudged(folder, around, taking.held, taking.made);
            if (fd < 0) {
                taking.result =
                    errno == EWOULDBLOCK ? Taking::Result::Held : Taking::Result::Failed;
                taking.notMade = errno != EWOULDBLOCK;
            }
        }
        taking.lockError = fd < 0 ? errno : 0;
    }
    StopAtTake(true);
    if (taken) {
        taking.result = Taking::Result::Taken;
        return taking;
    }
    if (fd < 0) {
        return taking;
    }
    const bool made = taking.made;
    taking = Take(folder, fd);
    taking.made = made && taking.result == Taking::Result::Taken;
    return taking;
}

std::string RenderOutputSet::HeldReason(const std::string& folder, const FolderLockConflict& held) {
    const std::string process =
        held.process > 0 ? " (process " + std::to_string(held.process) + ")" : std::string();
    switch (held.kind) {
    case FolderLockConflict::Kind::Folder:
        return "another render is writing into '" + folder + "'" + process;
    case FolderLockConflict::Kind::Inside:
        return "another render is writing into a folder inside '" + folder + "'" +
               (held.process > 0 ? process
                                 : std::string(" (or another process holds a lock on it)"));
    case FolderLockConflict::Kind::Around:
        return "another render is writing into " +
               (held.folder.empty() ? std::string() : "'" + held.folder + "', ") + "a folder '" +
               folder + "' lies in" + process;
    case FolderLockConflict::Kind::OtherUser:
        return "a process of another user (" +
               (held.process > 0 ? "uid " + std::to_string(held.user) + ", process " +
                                       std::to_string(held.process)
                                 : std::string("not to be seen from here")) +
               ") holds the lock of '" + folder + "'";
    }
    return "another process holds the lock of '" + folder + "'";
}

RenderOutputSet::Taking RenderOutputSet::TakeFolderIn(const std::string& parent,
                                                      const std::string& name) {
    Taking taking;
    const HeldFolder* held = Find(parent);
    if (held == nullptr || !IsPlainName(name)) {
        taking.lockError = EINVAL;
        return taking;
    }
    const int fd =
        ::openat(held->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        taking.lockError = errno;
        return taking;
    }
    return Take((std::filesystem::path(parent) / name).string(), fd);
}

RenderOutputSet::Taking RenderOutputSet::Take(const std::string& path, int fd) {
    Taking taking;
    HeldFolder made;
    made.fd = fd;
    try {
        made.path = KeyOf(path);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        taking.lockError = ENOMEM;
        return taking;
    }
    const auto drop = [&made, &taking](int error) {
        ::close(made.fd);
        taking.lockError = error;
        return taking;
    };
    if (!IdentityOf(fd, made.device, made.inode)) {
        return drop(errno);
    }
    for (const HeldFolder& taken : m_folders) {
        if (taken.taken && taken.device == made.device && taken.inode == made.inode) {
            if (taken.path != made.path) {
                // Another name of a folder taken: held, counted by the lock taken first.
                made.taken = true;
                made.settled = taken.settled;
                try {
                    m_folders.push_back(std::move(made));
                } catch (const std::bad_alloc&) {
                    return drop(ENOMEM);
                }
            } else {
                ::close(fd);
            }
            taking.result = Taking::Result::Taken;
            return taking;
        }
    }
    FolderLock lock;
    if (const int error = lock.TryLockAt(fd); error != 0) {
        taking.result = error == EWOULDBLOCK ? Taking::Result::Held : Taking::Result::Failed;
        taking.held = lock.Conflict();
        return drop(error);
    }
    // The roll forward reaches the folder through the descriptor too; what it says names the
    // folder as the caller did.
    const std::string through = DescriptorPath(fd);
    taking.rolled = RollForwardReplaceSets(through);
    for (std::string& refused : taking.rolled.refused) {
        ReplacePath(refused, through, made.path);
    }
    ReplacePath(taking.rolled.failedPath, through, made.path);
    ReplacePath(taking.rolled.failure, through, made.path);
    if (taking.rolled.error != 0) {
        ::close(fd);
        return taking;
    }
    made.taken = true;
    made.settled = taking.rolled.Settled();
    try {
        m_locks.reserve(m_locks.size() + 1);
        m_folders.push_back(std::move(made));
    } catch (const std::bad_alloc&) {
        return drop(ENOMEM);
    }
    m_locks.push_back(std::move(lock));
    taking.result = Taking::Result::Taken;
    StopAtTake(false);
    return taking;
}

int RenderOutputSet::OpenFolderIn(const std::string& parent, const std::string& name,
                                  MissingFolder missing) {
    const HeldFolder* held = Find(parent);
    if (held == nullptr || !IsPlainName(name)) {
        return EINVAL;
    }
    const std::string path = KeyOf((std::filesystem::path(parent) / name).string());
    if (Find(path) != nullptr) {
        return 0;
    }
    if (missing == MissingFolder::Create && ::mkdirat(held->fd, name.c_str(), 0777) != 0 &&
        errno != EEXIST) {
        return errno;
    }
    HeldFolder made;
    made.path = path;
    made.fd = ::openat(held->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (made.fd < 0) {
        return errno;
    }
    if (!IdentityOf(made.fd, made.device, made.inode)) {
        const int error = errno;
        ::close(made.fd);
        return error;
    }
    try {
        m_folders.push_back(std::move(made));
    } catch (const std::bad_alloc&) {
        ::close(made.fd);
        return ENOMEM;
    }
    return 0;
}

bool RenderOutputSet::EntryOf(const std::string& path, const HeldFolder*& r_folder,
                              std::string& r_name) const {
    const std::string key = KeyOf(path);
    const size_t slash = key.rfind('/');
    r_name = slash == std::string::npos ? key : key.substr(slash + 1);
    r_folder = Find(slash == std::string::npos ? std::string(".")
                    : slash == 0               ? std::string("/")
                                               : key.substr(0, slash));
    return r_folder != nullptr && IsPlainName(r_name);
}

std::string RenderOutputSet::Through(const std::string& path, Reach reach) const {
    const HeldFolder* folder = nullptr;
    std::string name;
    if (reach == Reach::Entry && EntryOf(path, folder, name)) {
        return DescriptorPath(folder->fd) + "/" + name;
    }
    if (const HeldFolder* held = Find(path)) {
        return DescriptorPath(held->fd);
    }
    return path;
}

std::string RenderOutputSet::Shown(std::string text) const {
    for (const HeldFolder& folder : m_folders) {
        ReplacePath(text, DescriptorPath(folder.fd), folder.path);
    }
    return text;
}

int RenderOutputSet::ClearFiles(const std::string& folder, const std::string& extension) {
    const HeldFolder* held = Find(folder);
    if (held == nullptr) {
        return EINVAL;
    }
    static_cast<void>(RemoveStaleSaveFiles(DescriptorPath(held->fd)));
    // A list of its own: the held descriptor's position stays where it is.
    const int own = ::openat(held->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* list = own >= 0 ? ::fdopendir(own) : nullptr;
    if (list == nullptr) {
        const int error = errno;
        if (own >= 0) {
            ::close(own);
        }
        return error;
    }
    int error = 0;
    // readdir tells the folder's end from a failure only by errno: a listing that fails may have
    // left pictures of an earlier render, which would mix with this one's.
    for (;;) {
        if (const int fault = DiskFaultAt(DiskStep::List, held->fd); fault != 0) {
            error = error == 0 ? fault : error;
            break;
        }
        errno = 0;
        const dirent* entry = ::readdir(list);
        if (entry == nullptr) {
            error = error == 0 ? errno : error;
            break;
        }
        const std::string name = entry->d_name;
        struct stat info;
        if (name.size() <= extension.size() ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0 ||
            ::fstatat(held->fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        if (::unlinkat(held->fd, name.c_str(), 0) != 0 && errno != ENOENT && error == 0) {
            error = errno;
        }
    }
    ::closedir(list);
    return error;
}

bool RenderOutputSet::RemoveEmptyFolderIn(const std::string& parent,
                                          const std::string& name) noexcept {
    try {
        const HeldFolder* held = Find(parent);
        if (held == nullptr || !IsPlainName(name)) {
            return false;
        }
        // A folder that holds anything is not deleted: the kernel refuses it in the same step.
        return ::unlinkat(held->fd, name.c_str(), AT_REMOVEDIR) == 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool RenderOutputSet::RemoveIfEmpty(const std::string& folder) noexcept {
    try {
        const HeldFolder* held = Find(folder);
        if (held == nullptr || !held->taken) {
            return false;
        }
        const std::filesystem::path path(held->path);
        const std::string name = path.filename().string();
        const std::string above = path.parent_path().string();
        const int parent =
            ::open(above.empty() ? "." : above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0 || !IsPlainName(name)) {
            if (parent >= 0) {
                ::close(parent);
            }
            return false;
        }
        // What is at the name is moved aside in one step and judged there, where nothing else
        // can take its place: the folder taken goes (when it holds nothing), anything else goes
        // back. The name aside is of no form a sweep deletes: a kill on the way loses nothing.
        const std::string aside = SaveFileName(name, static_cast<uint32_t>(::getpid()),
                                               NextSaveFileNumber(), kAsideExtension);
        bool removed = false;
        if (::renameat2(parent, name.c_str(), parent, aside.c_str(), RENAME_NOREPLACE) == 0) {
            struct stat info;
            removed = ::fstatat(parent, aside.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISDIR(info.st_mode) && info.st_dev == held->device &&
                      info.st_ino == held->inode && DiskFaultAt(DiskStep::Remove, parent) == 0 &&
                      ::unlinkat(parent, aside.c_str(), AT_REMOVEDIR) == 0;
            if (!removed) {
                static_cast<void>(
                    ::renameat2(parent, aside.c_str(), parent, name.c_str(), RENAME_NOREPLACE));
            }
        }
        ::close(parent);
        return removed;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int RenderOutputSet::KeepFile(const std::string& staged, const std::string& target) {
    const HeldFolder* folder = nullptr;
    std::string name;
    if (!EntryOf(target, folder, name)) {
        return EINVAL;
    }
    struct stat info;
    if (::fstatat(folder->fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(info.st_mode)) {
        return EISDIR;
    }
    if (::renameat(AT_FDCWD, staged.c_str(), folder->fd, name.c_str()) != 0) {
        return errno;
    }
    return SyncToDisk(folder->fd);
}

int RenderOutputSet::DeleteEntry(const std::string& target) {
    const HeldFolder* folder = nullptr;
    std::string name;
    if (!EntryOf(target, folder, name)) {
        return EINVAL;
    }
    if (::unlinkat(folder->fd, name.c_str(), 0) != 0 && errno != ENOENT) {
        return errno;
    }
    return 0;
}

bool RenderOutputSet::IsSettled(const std::string& folder) const noexcept {
    try {
        if (const HeldFolder* held = Find(folder)) {
            return held->taken && held->settled;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) {
        return false;
    }
    for (const HeldFolder& taken : m_folders) {
        if (taken.taken && taken.device == info.st_dev && taken.inode == info.st_ino) {
            return taken.settled;
        }
    }
    return false;
}

int RenderOutputSet::Add(int (ReplaceSet::*add)(const std::string&, const std::string&) noexcept,
                         const std::string& staged, const std::string& target) {
    if (m_state != State::Open) {
        m_failedPath = target;
        return EINVAL;
    }
    if (!m_set) {
        m_set.emplace();
    }
    // The member and its target are reached through the folders taken, not looked up again.
    const int error = ((*m_set).*add)(Through(staged), Through(target));
    m_failedPath = Shown(m_set->FailedPath());
    return error;
}

int RenderOutputSet::AddFile(const std::string& staged, const std::string& target) {
    return Add(&ReplaceSet::AddFile, staged, target);
}

int RenderOutputSet::AddFolder(const std::string& staged, const std::string& target) {
    return Add(&ReplaceSet::AddFolder, staged, target);
}

bool RenderOutputSet::IsEmpty() const noexcept {
    return !m_set || m_set->IsEmpty();
}

int RenderOutputSet::Commit() {
    if (m_state != State::Open) {
        return EINVAL;
    }
    if (!m_set) {
        m_state = State::Committed;
        return 0;
    }
    const int error = m_set->Commit();
    m_failedPath = Shown(m_set->FailedPath());
    if (error == 0) {
        m_state = State::Committed;
    } else if (m_set->JournalWritten()) {
        m_state = State::InPart;
        m_journals = m_set->Journals();
        m_inPlace = m_set->InPlace();
    } else {
        m_state = State::KeptApart;
    }
    // The journals' locks go with it, so that the next render completes what is left.
    m_set.reset();
    return error;
}

void RenderOutputSet::KeepApart() noexcept {
    if (m_state != State::Open) {
        return;
    }
    m_set.reset();
    m_state = State::KeptApart;
}
