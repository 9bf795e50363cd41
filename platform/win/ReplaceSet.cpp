#include "platform/win/ReplaceSet.h"

#include "platform/win/FolderLock.h"
#include "platform/win/ReplaceSetInternal.h"
#include "platform/win/SaveFile.h"
#include "platform/win/Thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::atomic<ReplaceSetStopPoint> g_stopPoint{nullptr};

// The stop point before step `step`: the test's, else the environment's.
bool StopBefore(size_t step) noexcept {
    if (const ReplaceSetStopPoint stop = g_stopPoint.load(std::memory_order_acquire)) {
        return stop(step);
    }
    const char* text = std::getenv("VORPANE_TEST_STOP_AT_REPLACE");
    if (text != nullptr && std::strtoul(text, nullptr, 10) == step) {
        static_cast<void>(::raise(SIGSTOP));
    }
    return false;
}

// The folder and the name of `path`, as a caller gives it ("." for a bare name); the name is
// empty when the path ends in a separator, "." or "..".
void SplitTarget(const std::string& path, std::string& r_folder, std::string& r_name) {
    const fs::path whole(path);
    r_name = whole.filename().string();
    r_folder = whole.parent_path().string();
    if (r_folder.empty()) {
        r_folder.assign(1, path.rfind('/', 0) == 0 ? '/' : '.');
    }
    if (r_name == "." || r_name == "..") {
        r_name.clear();
    }
}

// Opens the folder of the path `path` into `r_folder` (TakenFolder::Open), its name going to
// `r_name`; on failure `r_failed` names the folder. 0 or an errno value. std::bad_alloc may
// escape.
int OpenFolderOf(const std::string& path, TakenFolder& r_folder, std::string& r_name,
                 std::string& r_failed) {
    std::string folder;
    SplitTarget(path, folder, r_name);
    const int error = r_folder.Open(folder);
    if (error != 0) {
        r_failed = folder;
    }
    return error;
}

} // namespace

// A set's folders and moves. Invariants: every folder is open and locked by this process, each
// once (by device and inode), in the order the members joined; every move names a folder of
// `folders`; `undo` gives the members back in reverse order, through the folders the members
// came from (`sources`, held to the end of the set).
struct ReplaceSet::Parts {
    struct SetFolder {
        replace_set::Folder folder;
        FolderLock lock;
    };
    struct SetMove {
        size_t folder = 0;
        replace_set::Move move;
    };
    // A rename the set made that its undo reverses (a member back to `original` in the source
    // folder `source`), or (empty `original`) a name it made that its undo deletes.
    struct Undo {
        size_t folder = 0;
        std::string name;
        size_t source = 0;
        std::string original;
    };
    // A member on another file system whose copy joined: the original, in a source folder.
    struct Original {
        size_t source = 0;
        std::string name;
    };

    std::vector<SetFolder> folders;
    std::vector<TakenFolder> sources;
    std::vector<SetMove> moves;
    std::vector<Undo> undo;
    // Members on another file system whose copies joined: they go with the set either way.
    std::vector<Original> originals;
    // The journals written, each holding its lock while the set is put in place.
    std::vector<replace_set::UniqueFd> journalLocks;
    // A stop point stopped the commit as a kill would: nothing is undone.
    bool stopped = false;

    // The index of the held folder `held` in the set, shared and locked when it joins now: 0 or
    // an errno value (EWOULDBLOCK: another writer holds it).
    int Join(const TakenFolder& held, size_t& r_index) {
        if (!held.IsOpen()) {
            return EBADF;
        }
        for (size_t i = 0; i < folders.size(); ++i) {
            if (held.Is(folders[i].folder.device, folders[i].folder.inode)) {
                r_index = i;
                return 0;
            }
        }
        TakenFolder shared;
        if (const int error = held.Share(shared); error != 0) {
            return error;
        }
        replace_set::Folder folder;
        // The journals name the folder where it is now; the roll forward finds it there.
        folder.path = shared.WhereNow();
        if (folder.path.empty()) {
            folder.path = shared.Path();
        }
        folder.device = shared.Device();
        folder.inode = shared.Inode();
        folder.fd.Reset(::fcntl(shared.Descriptor(), F_DUPFD_CLOEXEC, 0));
        if (!folder.fd.IsOpen()) {
            return errno;
        }
        FolderLock lock;
        if (const int error = lock.TryLockAt(folder.fd.Get()); error != 0) {
            return error;
        }
        folders.push_back({std::move(folder), std::move(lock)});
        r_index = folders.size() - 1;
        return 0;
    }

    // The index of the held folder `held` among the sources, shared when it is new: 0 or an
    // errno value.
    int Source(const TakenFolder& held, size_t& r_index) {
        for (size_t i = 0; i < sources.size(); ++i) {
            if (sources[i].IsSame(held)) {
                r_index = i;
                return 0;
            }
        }
        TakenFolder shared;
        if (const int error = held.Share(shared); error != 0) {
            return error;
        }
        sources.push_back(std::move(shared));
        r_index = sources.size() - 1;
        return 0;
    }

    int Fd(size_t index) const noexcept { return folders[index].folder.fd.Get(); }

    // Undoes the steps from `mark` on.
    void UndoFrom(size_t mark) noexcept {
        while (undo.size() > mark) {
            const Undo& step = undo.back();
            if (step.original.empty()) {
                static_cast<void>(replace_set::RemoveTreeAt(Fd(step.folder), step.name));
            } else {
                static_cast<void>(::renameat(Fd(step.folder), step.name.c_str(),
                                             sources[step.source].Descriptor(),
                                             step.original.c_str()));
            }
            undo.pop_back();
        }
    }

    // Deletes the originals of the members copied.
    void RemoveOriginals() noexcept {
        for (const Original& original : originals) {
            static_cast<void>(sources[original.source].Delete(original.name));
        }
    }
};

bool ReplaceSetOwnEntries::Takes(std::string_view name) const noexcept {
    constexpr size_t kLeastDigits = 4;
    if (extension.empty() || name.size() < stem.size() + kLeastDigits + extension.size() ||
        !name.starts_with(stem) || !name.ends_with(extension)) {
        return false;
    }
    std::string_view number =
        name.substr(stem.size(), name.size() - stem.size() - extension.size());
    if (!stem.empty() && number.starts_with('-')) {
        number.remove_prefix(1);
    }
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Without a stem, the number is the digits right before the extension.
    return number.size() >= kLeastDigits &&
           (stem.empty() ? std::all_of(number.end() - kLeastDigits, number.end(), digit)
                         : std::all_of(number.begin(), number.end(), digit));
}

ReplaceSet::ReplaceSet() noexcept = default;

ReplaceSet::~ReplaceSet() {
    Drop();
}

void ReplaceSet::Drop() noexcept {
    if (m_parts == nullptr) {
        return;
    }
    if (!m_journalWritten && !m_parts->stopped) {
        m_parts->UndoFrom(0);
        m_parts->RemoveOriginals();
    }
    m_parts.reset();
}

bool ReplaceSet::IsEmpty() const noexcept {
    return m_parts == nullptr || m_parts->moves.empty();
}

namespace {

// `folder`'s path joined with `name`, for messages.
std::string PathIn(const TakenFolder& folder, const std::string& name) {
    const std::string& path = folder.Path();
    return path.empty() || path.back() == '/' ? path + name : path + "/" + name;
}

} // namespace

int ReplaceSet::JoinTarget(const TakenFolder& targetFolder, const std::string& targetName,
                           size_t& r_index) {
    if (m_parts == nullptr) {
        m_parts = std::make_unique<Parts>();
    }
    m_failedPath = PathIn(targetFolder, targetName);
    if (targetName.empty() || targetName == "." || targetName == "..") {
        return EINVAL;
    }
    if (const int error = m_parts->Join(targetFolder, r_index); error != 0) {
        m_failedPath = targetFolder.Path();
        return error;
    }
    if (!replace_set::IsPlainName(targetName, replace_set::NameMaxOf(m_parts->Fd(r_index)))) {
        return ENAMETOOLONG;
    }
    return 0;
}

int ReplaceSet::AddFileIn(const TakenFolder& stagedFolder, const std::string& stagedName,
                          const TakenFolder& targetFolder, const std::string& targetName) noexcept {
    try {
        m_failedPath = PathIn(stagedFolder, stagedName);
        if (!stagedFolder.IsOpen()) {
            return EBADF;
        }
        struct stat info;
        if (!IsPlainFileName(stagedName) || ::fstatat(stagedFolder.Descriptor(), stagedName.c_str(),
                                                      &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return IsPlainFileName(stagedName) ? errno : EINVAL;
        }
        if (!S_ISREG(info.st_mode)) {
            return EISDIR;
        }
        const uint64_t device = info.st_dev;
        size_t index = 0;
        if (const int error = JoinTarget(targetFolder, targetName, index); error != 0) {
            return error;
        }
        Parts& parts = *m_parts;
        const int dir = parts.Fd(index);
        const std::string& name = targetName;
        // The target: missing, a file, or a link, which is replaced as a name.
        struct stat old;
        const bool exists = ::fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) {
            return errno;
        }
        if (exists && S_ISDIR(old.st_mode)) {
            return EISDIR;
        }
        if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
            return EINVAL;
        }
        // The member under a name of the set's own in the target's folder: as it is when it is
        // there already, else renamed there, or copied from another file system.
        const size_t mark = parts.undo.size();
        replace_set::Move move;
        move.kind = replace_set::Move::Kind::File;
        move.to = name;
        move.from = stagedName;
        uint32_t process = 0;
        m_failedPath = PathIn(stagedFolder, stagedName);
        const replace_set::Folder& there = parts.folders[index].folder;
        size_t source = 0;
        if (const int error = parts.Source(stagedFolder, source); error != 0) {
            return error;
        }
        bool copied = false;
        if (!stagedFolder.Is(there.device, there.inode) ||
            !ParseSaveFileName(move.from, "", process)) {
            move.from = replace_set::NewNameFor(name);
            copied = device != there.device;
            const int from = stagedFolder.Descriptor();
            const int error = copied ? replace_set::CopyFileAt(from, stagedName, dir, move.from)
                                     : replace_set::RenameNewAt(from, stagedName, dir, move.from);
            if (error != 0) {
                return error;
            }
        }
        parts.undo.push_back({index, move.from, source, copied ? std::string() : stagedName});
        // The target's permission bits, as a save keeps them (only a file's: a link is replaced,
        // not followed), set through the new file's own descriptor.
        if (exists && S_ISREG(old.st_mode)) {
            const replace_set::UniqueFd file(
                ::openat(dir, move.from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat made;
            int error = 0;
            if (!file.IsOpen() || ::fstat(file.Get(), &made) != 0) {
                error = errno;
            } else if (!S_ISREG(made.st_mode)) {
                error = EINVAL;
            } else if (::fchmod(file.Get(), old.st_mode & 07777) != 0) {
                error = errno;
            }
            if (error != 0) {
                parts.UndoFrom(mark);
                return error;
            }
        }
        // The set owns the file from here on: its undo deletes it (and the original of a copy).
        parts.undo.back().original.clear();
        if (copied) {
            parts.originals.push_back({source, stagedName});
        }
        parts.moves.push_back({index, std::move(move)});
        m_failedPath.clear();
        return 0;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

int ReplaceSet::AddFolderIn(const TakenFolder& stagedParent, const std::string& stagedName,
                            const TakenFolder& staged, const TakenFolder& targetFolder,
                            const std::string& targetName,
                            const ReplaceSetOwnEntries& own) noexcept {
    try {
        m_failedPath = PathIn(stagedParent, stagedName);
        if (!stagedParent.IsOpen() || !staged.IsOpen()) {
            return EBADF;
        }
        if (!IsPlainFileName(stagedName)) {
            return EINVAL;
        }
        // The name must still lead to the folder held: whatever was put there since is not it.
        if (!stagedParent.EntryIs(stagedName, staged.Device(), staged.Inode())) {
            return stagedParent.KindOf(stagedName) == TakenFolder::Entry::None ? ENOENT : ESTALE;
        }
        const uint64_t device = staged.Device();
        size_t index = 0;
        if (const int error = JoinTarget(targetFolder, targetName, index); error != 0) {
            return error;
        }
        Parts& parts = *m_parts;
        const std::string& name = targetName;
        // The target as a whole (missing, a folder, or a link replaced as a name), or a mount
        // point, whose files are replaced from a folder made inside it.
        bool whole = true;
        struct stat old;
        if (::fstatat(parts.Fd(index), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(old.st_mode) && (old.st_dev != parts.folders[index].folder.device ||
                                         replace_set::IsMountPointAt(parts.Fd(index), name))) {
                whole = false;
            } else if (!S_ISDIR(old.st_mode) && !S_ISLNK(old.st_mode)) {
                return ENOTDIR;
            }
        } else if (errno != ENOENT) {
            return errno;
        }
        size_t place = index;
        if (!whole) {
            TakenFolder mounted;
            int error = mounted.OpenIn(targetFolder, name, TakenFolder::Missing::Fail);
            if (error == 0) {
                error = parts.Join(mounted, place);
            }
            if (error != 0) {
                return error;
            }
        }
        const size_t mark = parts.undo.size();
        const int dir = parts.Fd(place);
        replace_set::Move move;
        move.kind = whole ? replace_set::Move::Kind::Folder : replace_set::Move::Kind::Contents;
        move.from = replace_set::NewNameFor(name);
        move.own = own;
        m_failedPath = PathIn(stagedParent, stagedName);
        size_t source = 0;
        if (const int error = parts.Source(stagedParent, source); error != 0) {
            return error;
        }
        // Renames the staged folder to `to` in `toDir`, then sees that what moved is the folder
        // held (a swap between the check above and the rename is put back, and fails).
        const auto moveStaged = [&](int toDir, const std::string& to, size_t toIndex) {
            if (const int error =
                    replace_set::RenameNewAt(stagedParent.Descriptor(), stagedName, toDir, to);
                error != 0) {
                return error;
            }
            struct stat moved;
            if (::fstatat(toDir, to.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0 ||
                !staged.Is(moved.st_dev, moved.st_ino)) {
                static_cast<void>(
                    replace_set::RenameNewAt(toDir, to, stagedParent.Descriptor(), stagedName));
                return ESTALE;
            }
            parts.undo.push_back({toIndex, to, source, stagedName});
            return 0;
        };
        size_t remove = parts.folders.size(); // none
        // A folder on another file system, or on another mount of the same one (a bind mount
        // at the target: EXDEV), is copied.
        const int moved = device == parts.folders[place].folder.device
                              ? moveStaged(dir, move.from, place)
                              : EXDEV;
        if (moved != 0 && moved != EXDEV) {
            return moved;
        }
        if (moved == EXDEV) {
            // Renamed beside itself to a name of the set's own, then copied; the original goes
            // with the commit, from its own folder's journal.
            size_t own = 0;
            if (const int error = parts.Join(stagedParent, own); error != 0) {
                return error;
            }
            const std::string renamed = replace_set::NewNameFor(stagedName);
            if (const int error = moveStaged(parts.Fd(own), renamed, own); error != 0) {
                return error;
            }
            if (const int error = replace_set::CopyFolderAt(parts.Fd(own), renamed, dir, move.from);
                error != 0) {
                m_failedPath = PathIn(targetFolder, targetName);
                parts.UndoFrom(mark);
                return error;
            }
            parts.undo.push_back({place, move.from, 0, std::string()});
            replace_set::Move original;
            original.kind = replace_set::Move::Kind::Remove;
            original.from = renamed;
            parts.moves.push_back({own, std::move(original)});
            remove = parts.moves.size() - 1;
        }
        if (whole) {
            move.to = name;
            move.aside = replace_set::NewNameFor(name);
            move.kept = replace_set::KeptNameFor(name);
        } else {
            const replace_set::UniqueFd made(
                ::openat(dir, move.from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            const int error =
                made.IsOpen() ? replace_set::ListEntriesAt(made.Get(), move.names) : errno;
            if (error != 0) {
                m_failedPath = PathIn(targetFolder, targetName);
                if (remove < parts.moves.size()) {
                    parts.moves.erase(parts.moves.begin() + static_cast<ptrdiff_t>(remove));
                }
                parts.UndoFrom(mark);
                return error;
            }
        }
        // The member's move comes before the removal of its original.
        parts.moves.insert(remove < parts.moves.size()
                               ? parts.moves.begin() + static_cast<ptrdiff_t>(remove)
                               : parts.moves.end(),
                           {place, std::move(move)});
        m_failedPath.clear();
        return 0;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

int ReplaceSet::AddFile(const std::string& staged, const std::string& target) noexcept {
    try {
        TakenFolder from;
        TakenFolder to;
        std::string stagedName;
        std::string targetName;
        m_failedPath = staged;
        int error = OpenFolderOf(staged, from, stagedName, m_failedPath);
        if (error == 0) {
            error = OpenFolderOf(target, to, targetName, m_failedPath);
        }
        return error != 0 ? error : AddFileIn(from, stagedName, to, targetName);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

int ReplaceSet::AddFolder(const std::string& staged, const std::string& target,
                          const ReplaceSetOwnEntries& own) noexcept {
    try {
        TakenFolder parent;
        TakenFolder folder;
        TakenFolder to;
        std::string stagedName;
        std::string targetName;
        m_failedPath = staged;
        int error = OpenFolderOf(staged, parent, stagedName, m_failedPath);
        if (error == 0) {
            // A link or a file at the name is no folder to join.
            error = folder.OpenIn(parent, stagedName, TakenFolder::Missing::Fail);
            error = error == ELOOP ? ENOTDIR : error;
        }
        if (error == 0) {
            error = OpenFolderOf(target, to, targetName, m_failedPath);
        }
        return error != 0 ? error : AddFolderIn(parent, stagedName, folder, to, targetName, own);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

int ReplaceSet::Commit() noexcept {
    if (IsEmpty()) {
        return 0;
    }
    Parts& parts = *m_parts;
    try {
        // The set's folders: those that hold moves, in the order they joined.
        std::vector<size_t> places;
        for (size_t i = 0; i < parts.folders.size(); ++i) {
            for (const Parts::SetMove& one : parts.moves) {
                if (one.folder == i) {
                    places.push_back(i);
                    break;
                }
            }
        }
        replace_set::Journal journal;
        journal.mark = replace_set::NewMark();
        for (const size_t i : places) {
            const replace_set::Folder& folder = parts.folders[i].folder;
            journal.places.push_back({folder.device, folder.inode, folder.path});
        }
        for (Parts::SetMove& one : parts.moves) {
            if (one.move.kind == replace_set::Move::Kind::File ||
                one.move.kind == replace_set::Move::Kind::Folder) {
                one.move.identity = replace_set::IdentityAt(parts.Fd(one.folder), one.move.from);
            }
        }
        const std::string name = SaveFileName("replace", GetCurrentProcessId(),
                                              NextSaveFileNumber(), kReplaceSetJournalExtension);
        m_journals.clear();
        m_kept.clear();
        m_inPlace = false;
        size_t step = 0;
        const auto stop = [&parts, this] {
            parts.stopped = true;
            m_failedPath.clear();
            return ECANCELED;
        };
        // The names of folders' contents the set's journals hold together: a roll forward
        // reads no more than kMaxContentsNames of them in one set.
        size_t names = 0;
        for (const Parts::SetMove& one : parts.moves) {
            names += one.move.names.size();
        }
        // 1. The journals, folder by folder, each whole on the disk before the next.
        for (const size_t i : places) {
            journal.moves.clear();
            for (const Parts::SetMove& one : parts.moves) {
                if (one.folder == i) {
                    journal.moves.push_back(one.move);
                }
            }
            const std::string text = replace_set::JournalText(journal);
            if (StopBefore(++step)) {
                return stop();
            }
            replace_set::UniqueFd lock;
            if (const int error =
                    replace_set::FitsJournal(journal) && names <= replace_set::kMaxContentsNames
                        ? replace_set::WriteJournal(parts.Fd(i), name, text, lock)
                        : E2BIG;
                error != 0) {
                m_failedPath = parts.folders[i].folder.path + "/" + name;
                // The journals written go, the last first: a roll forward meanwhile finds the
                // first one without the last one and drops the set, and so does one after a
                // crash that lost these deletions (which need not reach the disk).
                for (size_t j = parts.journalLocks.size(); j-- > 0;) {
                    static_cast<void>(::unlinkat(parts.Fd(places[j]), name.c_str(), 0));
                    static_cast<void>(replace_set::SyncFolder(parts.Fd(places[j])));
                }
                m_journals.clear();
                Drop();
                return error;
            }
            parts.journalLocks.push_back(std::move(lock));
            m_journals.push_back(parts.folders[i].folder.path + "/" + name);
        }
        m_journalWritten = true;
        // 2. The moves. One that fails leaves the journals (and what they move) to the next roll
        //    forward of their folders; the locks go with this set.
        for (const Parts::SetMove& one : parts.moves) {
            if (StopBefore(++step)) {
                return stop();
            }
            std::string failed;
            replace_set::KeptFolder kept;
            if (const int error =
                    replace_set::Perform(parts.Fd(one.folder), one.move, failed, kept);
                error != 0) {
                m_failedPath = parts.folders[one.folder].folder.path + "/" + failed;
                return error;
            }
            if (!kept.entry.empty() || !kept.name.empty()) {
                m_kept.push_back(
                    replace_set::KeptOf(parts.folders[one.folder].folder.path, one.move, kept));
            }
        }
        m_inPlace = true;
        // 3. The moves to the disk, then the journals go in the set's order, each before its
        //    lock. A folder that cannot be synced keeps the journals left, which the next roll
        //    forward finishes (it sees the moves made and syncs them again).
        for (const size_t i : places) {
            if (const int error = replace_set::SyncFolder(parts.Fd(i)); error != 0) {
                m_failedPath = parts.folders[i].folder.path;
                return error;
            }
        }
        for (size_t k = 0; k < places.size(); ++k) {
            const size_t i = places[k];
            if (StopBefore(++step)) {
                return stop();
            }
            int error = ::unlinkat(parts.Fd(i), name.c_str(), 0) == 0 ? 0 : errno;
            if (error == 0) {
                m_journals.erase(m_journals.begin());
                error = replace_set::SyncFolder(parts.Fd(i));
            }
            if (error != 0) {
                m_failedPath = parts.folders[i].folder.path;
                return error;
            }
        }
        parts.RemoveOriginals();
        m_journals.clear();
        m_failedPath.clear();
        m_parts.reset();
        return 0;
    } catch (const std::bad_alloc&) {
        if (!m_journalWritten) {
            Drop();
        }
        return ENOMEM;
    }
}

ReplaceSetStopPoint SetReplaceSetStopPoint(ReplaceSetStopPoint stop) noexcept {
    return g_stopPoint.exchange(stop, std::memory_order_acq_rel);
}
