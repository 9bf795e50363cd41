// The folders of a replace set and the steps on their entries (ReplaceSetInternal.h): every
// step is relative to a folder's descriptor, on a plain name, and follows no link.

#include "platform/win/FileInternal.h"
#include "platform/win/ReplaceSet.h"
#include "platform/win/ReplaceSetInternal.h"
#include "platform/win/SaveFile.h"
#include "platform/win/Thread.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace replace_set {

namespace {

using win32_posix::UniqueDir;

// Bytes a copy moves at a time.
constexpr size_t kCopyChunk = size_t{1} << 16;

// Whether `name` in `dir` is a folder itself (a link to one is not).
bool IsRealFolderAt(int dir, const std::string& name) noexcept {
    struct stat info;
    return ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Opens `name` in `dir` as a folder, never through a link: -1 with errno ENOTDIR or ELOOP for
// anything else.
int OpenSubfolder(int dir, const std::string& name) noexcept {
    return ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

int OpenFolder(const std::string& path, Folder& r_folder) {
    if (path.empty()) {
        return ENOENT;
    }
    if (path.size() > kMaxPlacePath || path.find('\0') != std::string::npos) {
        return ENAMETOOLONG;
    }
    // The judgement: where the path leads now, as the caller means it.
    const win32_posix::UniqueCString real(::realpath(path.c_str(), nullptr));
    if (real == nullptr) {
        return errno;
    }
    std::string judged(real.get());
    // Then its last part, never through a link: what is opened is that folder or nothing.
    UniqueFd fd;
    const size_t slash = judged.rfind('/');
    if (judged == "/" || slash == std::string::npos) {
        fd.Reset(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    } else {
        const std::string parent = slash == 0 ? std::string("/") : judged.substr(0, slash);
        const UniqueFd up(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!up.IsOpen()) {
            return errno;
        }
        fd.Reset(OpenSubfolder(up.Get(), judged.substr(slash + 1)));
    }
    struct stat info;
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0) {
        return errno;
    }
    // The folder the path leads to now must be the one opened: a path that reaches a folder
    // through a descriptor (/proc/self/fd) gets that folder or nothing, whatever was renamed
    // or swapped between the judgement and the open.
    const UniqueFd direct(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat meant;
    if (!direct.IsOpen() || ::fstat(direct.Get(), &meant) != 0) {
        return errno;
    }
    if (meant.st_dev != info.st_dev || meant.st_ino != info.st_ino) {
        return ESTALE;
    }
    r_folder.fd.Reset(fd.Release());
    r_folder.device = info.st_dev;
    r_folder.inode = info.st_ino;
    r_folder.path = std::move(judged);
    return 0;
}

size_t NameMaxOf(int dir) noexcept {
    const long longest = ::fpathconf(dir, _PC_NAME_MAX);
    return longest > 0 ? static_cast<size_t>(longest) : size_t{NAME_MAX};
}

bool IsPlainName(std::string_view name, size_t nameMax) noexcept {
    return !name.empty() && name.size() <= nameMax && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string ShownName(std::string_view name) {
    std::string shown;
    for (const char c : name.substr(0, kShownNameLength)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    if (name.size() <= kShownNameLength) {
        return "'" + shown + "'";
    }
    return "'" + shown + "...' (" + std::to_string(name.size()) + " bytes)";
}

std::string NewNameFor(const std::string& name) {
    return SaveFileName(name, GetCurrentProcessId(), NextSaveFileNumber());
}

std::string KeptNameFor(const std::string& name) {
    return SaveFileName(name, GetCurrentProcessId(), NextSaveFileNumber(),
                        kReplaceSetKeptExtension);
}

ReplaceSetKept KeptOf(const std::string& folder, const Move& move, const KeptFolder& kept) {
    return {move.kind == Move::Kind::Contents ? folder : folder + "/" + move.to,
            kept.name.empty() ? std::string() : folder + "/" + kept.name, kept.entry, kept.why,
            kept.error};
}

bool IsWritersName(const std::string& entry) noexcept {
    uint32_t process = 0;
    return ParseSaveFileName(entry, "", process) ||
           ParseSaveFileName(entry, "", process, kReplaceSetJournalExtension) ||
           ParseSaveFileName(entry, "", process, kReplaceSetKeptExtension);
}

bool IsMountPointAt(int dir, const std::string& name) noexcept {
    struct statx entry;
    struct statx parent;
    if (::statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MNT_ID, &entry) != 0 ||
        !S_ISDIR(entry.stx_mode) ||
        ::statx(dir, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID, &parent) != 0) {
        return false;
    }
    if (entry.stx_dev_major != parent.stx_dev_major ||
        entry.stx_dev_minor != parent.stx_dev_minor) {
        return true;
    }
    if ((entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
        return true;
    }
    return (entry.stx_mask & parent.stx_mask & STATX_MNT_ID) != 0 &&
           entry.stx_mnt_id != parent.stx_mnt_id;
}

bool ExistsAt(int dir, const std::string& name) noexcept {
    struct stat info;
    return ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

uint64_t IdentityAt(int dir, const std::string& name) noexcept {
    struct stat info;
    return ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
               ? static_cast<uint64_t>(info.st_ino)
               : 0;
}

int RenameNewAt(int fromDir, const std::string& from, int toDir, const std::string& to) noexcept {
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without the flag: the name is new by its form, so a check suffices.
    if (ExistsAt(toDir, to)) {
        return EEXIST;
    }
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

int RemoveTreeAt(int dir, const std::string& name) noexcept {
    try {
        const UniqueFd folder(OpenSubfolder(dir, name));
        if (!folder.IsOpen()) {
            if (errno == ENOENT) {
                return 0;
            }
            if (errno != ENOTDIR && errno != ELOOP) {
                return errno;
            }
            // A file, a link or anything else: the name goes, never what it leads to.
            return ::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
        }
        // What is emptied is the folder the descriptor holds, wherever it is named now.
        std::vector<std::string> entries;
        if (const int error = ListEntriesAt(folder.Get(), entries); error != 0) {
            return error;
        }
        for (const std::string& entry : entries) {
            if (const int error = RemoveTreeAt(folder.Get(), entry); error != 0) {
                return error;
            }
        }
        return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

int ListEntriesAt(int dir, std::vector<std::string>& r_names) {
    UniqueFd own(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!own.IsOpen()) {
        return errno;
    }
    const UniqueDir list(::fdopendir(own.Get()));
    if (list == nullptr) {
        return errno;
    }
    static_cast<void>(own.Release()); // the list owns it now
    // readdir tells the folder's end from a failure only by errno.
    for (;;) {
        if (const int error = DiskFaultAt(DiskStep::List, ::dirfd(list.get())); error != 0) {
            return error;
        }
        errno = 0;
        const dirent* entry = ::readdir(list.get());
        if (entry == nullptr) {
            return errno;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            r_names.emplace_back(name);
        }
    }
}

int SyncFolder(int dir) noexcept {
    return SyncToDisk(dir);
}

int CopyFileAt(int fromDir, const std::string& from, int toDir, const std::string& to) noexcept {
    const UniqueFd in(
        ::openat(fromDir, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!in.IsOpen() || ::fstat(in.Get(), &info) != 0) {
        return errno;
    }
    if (!S_ISREG(info.st_mode)) {
        return EINVAL;
    }
    UniqueFd out(CreateFileAt(toDir, to.c_str(), NewFileAccess::Write, 0600));
    if (!out.IsOpen()) {
        return errno;
    }
    int error = 0;
    const std::unique_ptr<char[]> chunk(new (std::nothrow) char[kCopyChunk]);
    if (chunk == nullptr) {
        error = ENOMEM;
    }
    while (error == 0) {
        const ssize_t got = ::read(in.Get(), chunk.get(), kCopyChunk);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno != EINTR) {
                error = errno;
            }
            continue;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put =
                ::write(out.Get(), chunk.get() + done, static_cast<size_t>(got - done));
            if (put >= 0) {
                done += put;
            } else if (errno != EINTR) {
                error = errno;
            }
        }
    }
    if (error == 0 && ::fchmod(out.Get(), info.st_mode & 07777) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = SyncToDisk(out.Get());
    }
    if (out.Close() != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        static_cast<void>(::unlinkat(toDir, to.c_str(), 0));
    }
    return error;
}

int CopyFolderAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
    const UniqueFd source(OpenSubfolder(fromDir, from));
    struct stat info;
    if (!source.IsOpen() || ::fstat(source.Get(), &info) != 0) {
        return errno;
    }
    if (::mkdirat(toDir, to.c_str(), info.st_mode & 07777) != 0) {
        return errno;
    }
    const UniqueFd made(OpenSubfolder(toDir, to));
    std::vector<std::string> entries;
    int error = made.IsOpen() ? ListEntriesAt(source.Get(), entries) : errno;
    // The record first: a copy stopped on its way holds the record of what it holds, by which a
    // later sweep judges it.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const std::string& entry) { return entry == kReplaceSetRecordName; });
    for (size_t i = 0; i < entries.size() && error == 0; ++i) {
        struct stat one;
        if (::fstatat(source.Get(), entries[i].c_str(), &one, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
        } else if (!S_ISREG(one.st_mode)) {
            error = EISDIR;
        } else {
            error = CopyFileAt(source.Get(), entries[i], made.Get(), entries[i]);
        }
    }
    if (error != 0) {
        static_cast<void>(RemoveTreeAt(toDir, to));
        return error;
    }
    if (const int synced = SyncFolder(made.Get()); synced != 0) {
        static_cast<void>(RemoveTreeAt(toDir, to));
        return synced;
    }
    return 0;
}

namespace {

// Whether the entry `name` of the folder `dir` is one its writer made (`own`: the folder's
// record, else the name rule), or, with `ended`, one a writer that ended left there: a regular
// file of either form.
bool IsOwnEntryAt(int dir, const std::string& name, const ReplaceSetOwnJudge& own,
                  bool ended) noexcept {
    struct stat info;
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    uint32_t process = 0;
    try {
        return own.Takes(name) ||
               (ended && ParseSaveFileName(name, "", process) && IsStaleSaveFile(process));
    } catch (const std::bad_alloc&) {
        return false; // judged foreign: kept
    }
}

// The first entry of the folder `folder` but "." and "..", empty when it holds none (or cannot
// be listed).
std::string FirstEntryOf(int folder) {
    std::vector<std::string> entries;
    static_cast<void>(ListEntriesAt(folder, entries));
    return entries.empty() ? std::string() : entries.front();
}

} // namespace

int DeleteOwnEntries(int folder, const ReplaceSetOwnEntries& own, std::string& r_foreign,
                     std::string& r_failed, ReplaceSetRecordScene scene) {
    std::vector<std::string> entries;
    if (const int error = ListEntriesAt(folder, entries); error != 0) {
        r_failed = ".";
        return error;
    }
    ReplaceSetOwnJudge judge;
    static_cast<void>(judge.Read(folder, own, scene)); // a record refused takes nothing
    r_foreign.clear();
    // The record goes last: a failure before leaves it to judge the rest again.
    bool record = false;
    for (const std::string& entry : entries) {
        if (!IsOwnEntryAt(folder, entry, judge, true)) {
            if (r_foreign.empty() && ExistsAt(folder, entry)) {
                r_foreign = entry;
            }
            continue;
        }
        if (entry == kReplaceSetRecordName) {
            record = true;
            continue;
        }
        if (::unlinkat(folder, entry.c_str(), 0) != 0 && errno != ENOENT) {
            r_failed = entry;
            return errno;
        }
    }
    if (record && r_foreign.empty() && ::unlinkat(folder, kReplaceSetRecordName, 0) != 0 &&
        errno != ENOENT) {
        r_failed = kReplaceSetRecordName;
        return errno;
    }
    return 0;
}

namespace {

// Keeps the entry `aside` of `dir`, which a folder's move could not judge to its end (or which is
// no folder), under the kept name `kept`: 0 or an errno value.
int KeepAside(int dir, const std::string& aside, const std::string& kept) noexcept {
    return RenameNewAt(dir, aside, dir, kept);
}

} // namespace

MoveState StateOf(int dir, const Move& move) noexcept {
    switch (move.kind) {
    case Move::Kind::File:
    case Move::Kind::Folder: {
        const uint64_t from = IdentityAt(dir, move.from);
        if (from != 0) {
            return move.identity == 0 || from == move.identity ? MoveState::ToMake
                                                               : MoveState::Gone;
        }
        const uint64_t to = IdentityAt(dir, move.to);
        return to != 0 && to == move.identity ? MoveState::Made : MoveState::Gone;
    }
    case Move::Kind::Contents:
    case Move::Kind::Remove:
        return MoveState::ToMake;
    }
    return MoveState::Gone;
}

int Perform(int dir, const Move& move, std::string& r_failed, KeptFolder& r_kept) {
    const auto fail = [&r_failed](int error, const std::string& name) {
        r_failed = name;
        return error;
    };
    r_kept = KeptFolder();
    switch (move.kind) {
    case Move::Kind::File:
        if (ExistsAt(dir, move.from) &&
            ::renameat(dir, move.from.c_str(), dir, move.to.c_str()) != 0) {
            return fail(errno, move.to);
        }
        return 0;
    case Move::Kind::Folder:
        if (ExistsAt(dir, move.from)) {
            if (ExistsAt(dir, move.to)) {
                if (ExistsAt(dir, move.aside)) {
                    // Something made the target anew after it went aside.
                    return fail(EEXIST, move.to);
                }
                if (const int error = RenameNewAt(dir, move.to, dir, move.aside); error != 0) {
                    return fail(error, move.to);
                }
            }
            if (const int error = RenameNewAt(dir, move.from, dir, move.to); error != 0) {
                return fail(error, move.to);
            }
        }
        // The earlier folder aside, judged there: what its writer made goes, one by one; a
        // folder that holds anything else, or whose own entries cannot all go, is kept under its
        // name of its own. Whatever else stood at the target's name when the set reached it (a
        // file or a link put there meanwhile) is no folder the writer judged: it is kept too.
        if (ExistsAt(dir, move.aside)) {
            const UniqueFd aside(OpenSubfolder(dir, move.aside));
            if (!aside.IsOpen()) {
                if (errno != ENOTDIR && errno != ELOOP) {
                    return fail(errno, move.aside);
                }
                if (const int error = KeepAside(dir, move.aside, move.kept); error != 0) {
                    return fail(error, move.aside);
                }
                r_kept.why = ReplaceSetKept::Why::NoFolder;
                r_kept.entry = move.to;
            } else {
                std::string foreign;
                std::string failed;
                if (const int error = DeleteOwnEntries(aside.Get(), move.own, foreign, failed);
                    error != 0) {
                    if (const int kept = KeepAside(dir, move.aside, move.kept); kept != 0) {
                        return fail(error, failed == "." ? move.aside : move.aside + "/" + failed);
                    }
                    r_kept.why = ReplaceSetKept::Why::Unfinished;
                    r_kept.error = error;
                    r_kept.entry = failed == "." ? std::string() : failed;
                    foreign.clear();
                } else if (foreign.empty()) {
                    // The kernel refuses a folder that holds anything in the same step.
                    if (::unlinkat(dir, move.aside.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                        if (errno != ENOTEMPTY && errno != EEXIST) {
                            return fail(errno, move.aside);
                        }
                        // Put there while the writer's own entries went: named as it is now.
                        foreign = FirstEntryOf(aside.Get());
                        if (foreign.empty()) {
                            foreign = "an entry put there while its pictures were deleted";
                        }
                    }
                }
                if (!foreign.empty()) {
                    if (const int error = KeepAside(dir, move.aside, move.kept); error != 0) {
                        return fail(error, move.aside);
                    }
                    r_kept.entry = foreign;
                }
            }
            if (r_kept.why != ReplaceSetKept::Why::Foreign || !r_kept.entry.empty()) {
                r_kept.name = move.kept;
                return 0;
            }
        }
        if (r_kept.entry.empty() && !move.kept.empty() && IsRealFolderAt(dir, move.kept)) {
            // Kept by a writer killed after it put the folder there: said again.
            const UniqueFd kept(OpenSubfolder(dir, move.kept));
            std::vector<std::string> entries;
            if (kept.IsOpen() && ListEntriesAt(kept.Get(), entries) == 0 && !entries.empty()) {
                r_kept.entry = entries.front();
            } else {
                r_kept.entry = "(what it held)";
            }
        }
        if (!r_kept.entry.empty()) {
            r_kept.name = move.kept;
        }
        return 0;
    case Move::Kind::Contents: {
        if (!ExistsAt(dir, move.from)) {
            return 0;
        }
        const UniqueFd source(OpenSubfolder(dir, move.from));
        if (!source.IsOpen()) {
            return fail(errno, move.from);
        }
        std::vector<std::string> entries;
        if (const int error = ListEntriesAt(dir, entries); error != 0) {
            return fail(error, ".");
        }
        // The names looked up where the move keeps them, not copied. Only what the writer made
        // goes, one by one; anything else stays beside the new files, and is said. Folders in
        // it, and the names of saves, journals and what was kept, stay unsaid.
        const std::unordered_set<std::string_view> names(move.names.begin(), move.names.end());
        ReplaceSetOwnJudge judge;
        static_cast<void>(judge.Read(dir, move.own)); // a record refused takes nothing
        std::string foreign;
        for (const std::string& entry : entries) {
            if (entry == move.from) {
                continue;
            }
            if (names.count(entry) != 0) {
                // At a name the new set takes: the writer's own picture (or a new file moved in
                // already) is replaced below; anything else is kept under a name of its own.
                if (!ExistsAt(source.Get(), entry) || IsOwnEntryAt(dir, entry, judge, false) ||
                    !ExistsAt(dir, entry)) {
                    continue;
                }
                const std::string kept = KeptNameFor(entry);
                if (const int error = KeepAside(dir, entry, kept); error != 0) {
                    return fail(error, entry);
                }
                if (r_kept.name.empty()) {
                    r_kept = {kept, entry, ReplaceSetKept::Why::Replaced, 0};
                }
                continue;
            }
            if (IsOwnEntryAt(dir, entry, judge, false)) {
                if (::unlinkat(dir, entry.c_str(), 0) != 0 && errno != ENOENT) {
                    return fail(errno, entry);
                }
            } else if (foreign.empty() && !IsWritersName(entry) && !IsRealFolderAt(dir, entry)) {
                foreign = entry;
            }
        }
        if (r_kept.name.empty()) {
            r_kept.entry = foreign;
        }
        // The record first: a move stopped on its way leaves the pictures moved named by it.
        const auto move_in = [&](const std::string& name) {
            if (ExistsAt(source.Get(), name) &&
                ::renameat(source.Get(), name.c_str(), dir, name.c_str()) != 0) {
                return errno;
            }
            return 0;
        };
        if (names.count(kReplaceSetRecordName) != 0) {
            if (const int error = move_in(kReplaceSetRecordName); error != 0) {
                return fail(error, kReplaceSetRecordName);
            }
        }
        for (const std::string& name : move.names) {
            if (const int error = move_in(name); error != 0) {
                return fail(error, name);
            }
        }
        if (const int error = RemoveTreeAt(dir, move.from); error != 0) {
            return fail(error, move.from);
        }
        return 0;
    }
    case Move::Kind::Remove:
        if (const int error = RemoveTreeAt(dir, move.from); error != 0) {
            return fail(error, move.from);
        }
        return 0;
    }
    return fail(EINVAL, move.from);
}

} // namespace replace_set
