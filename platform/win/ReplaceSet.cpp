#include "platform/win/ReplaceSet.h"

#include "platform/win/PosixOwners.h"
#include "platform/win/SaveFile.h"
#include "platform/win/Thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using win32_posix::UniqueDir;
using win32_posix::UniqueFd;

using Move = ReplaceSet::Move;

// The first line of a journal: what it is and the form of what follows.
constexpr std::string_view kJournalHeader = "vorpane replace set 1";
// The last line: a journal without it was cut short.
constexpr std::string_view kJournalEnd = "end";
// The largest journal a roll forward reads (a set of a few hundred thousand frames).
constexpr off_t kMaxJournalBytes = off_t{64} << 20;
// Bytes a copy moves at a time.
constexpr size_t kCopyChunk = size_t{1} << 16;

std::atomic<ReplaceSetStopPoint> g_stopPoint{nullptr};

// The folder of `path` ("." for a bare name).
std::string ParentOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string NameOf(const std::string& path) {
    return fs::path(path).filename().string();
}

// `path` from the root, without "." and ".." parts or a separator at its end: a journal names
// what it moves so that any process, from any folder, finds it.
std::string AbsolutePath(const std::string& path) {
    std::error_code failure;
    fs::path absolute = fs::absolute(path, failure).lexically_normal();
    if (!absolute.has_filename() && absolute.has_parent_path() &&
        absolute != absolute.root_path()) {
        absolute = absolute.parent_path();
    }
    return failure ? path : absolute.string();
}

// A new name in `folder` that stands for `name`: "<name>.~vp<process>-<number>.tmp".
std::string NewNameIn(const std::string& folder, const std::string& name) {
    return folder + "/" + SaveFileName(name, GetCurrentProcessId(), NextSaveFileNumber());
}

bool PathExists(const std::string& path) noexcept {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Whether `path` is a folder itself (a link to one is not).
bool IsRealFolder(const std::string& path) noexcept {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file system of `path` (a link followed); false when it cannot be asked.
bool DeviceOf(const std::string& path, dev_t& r_device) noexcept {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    r_device = info.st_dev;
    return true;
}

// Renames `from` to the name `to`, which must not exist. 0 or an errno value.
int RenameNew(const std::string& from, const std::string& to) noexcept {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without the flag: the name is new by its form, so a check suffices.
    if (PathExists(to)) {
        return EEXIST;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The folder's entries (and its changed ones) to the disk; a failure loses nothing written.
void SyncFolder(const std::string& folder) noexcept {
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.IsOpen()) {
        static_cast<void>(::fsync(dir.Get()));
    }
}

// Deletes `path` with what it holds (a link is deleted, not followed); a missing one is fine.
int RemoveTree(const std::string& path) noexcept {
    std::error_code failure;
    fs::remove_all(path, failure);
    return failure ? failure.value() : 0;
}

// Copies the file `from` to the new file `to`, with its permission bits, to the disk.
int CopyWholeFile(const std::string& from, const std::string& to) noexcept {
    const UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (!in.IsOpen() || ::fstat(in.Get(), &info) != 0) {
        return errno;
    }
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.IsOpen()) {
        return errno;
    }
    int error = 0;
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[kCopyChunk]);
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
    if (error == 0 && ::fsync(out.Get()) != 0) {
        error = errno;
    }
    if (out.Close() != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        static_cast<void>(::unlink(to.c_str()));
    }
    return error;
}

// Copies the files of the folder `from` into the new folder `to`, to the disk; anything but a
// file in `from` fails the copy (EISDIR), which then leaves no `to`.
int CopyFolder(const std::string& from, const std::string& to) {
    const UniqueDir dir(::opendir(from.c_str()));
    if (dir == nullptr) {
        return errno;
    }
    struct stat info;
    if (::fstat(::dirfd(dir.get()), &info) != 0 || ::mkdir(to.c_str(), info.st_mode & 07777) != 0) {
        return errno;
    }
    int error = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat one;
        if (::fstatat(::dirfd(dir.get()), name.c_str(), &one, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
        } else if (!S_ISREG(one.st_mode)) {
            error = EISDIR;
        } else {
            error = CopyWholeFile(from + "/" + name, to + "/" + name);
        }
        if (error != 0) {
            break;
        }
    }
    if (error != 0) {
        static_cast<void>(RemoveTree(to));
        return error;
    }
    SyncFolder(to);
    return 0;
}

// The entries of `folder` but "." and "..", or an errno value.
int ListEntries(const std::string& folder, std::vector<std::string>& r_names) {
    const UniqueDir dir(::opendir(folder.c_str()));
    if (dir == nullptr) {
        return errno;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            r_names.push_back(name);
        }
    }
    return 0;
}

// Makes `move`, or sees it made: 0, or an errno value with `r_failed` naming the path.
int Perform(const Move& move, std::string& r_failed) {
    const auto fail = [&r_failed](int error, const std::string& path) {
        r_failed = path;
        return error;
    };
    switch (move.kind) {
    case Move::Kind::File:
        if (PathExists(move.from) && ::rename(move.from.c_str(), move.to.c_str()) != 0) {
            return fail(errno, move.to);
        }
        return 0;
    case Move::Kind::Folder:
        if (PathExists(move.from)) {
            if (PathExists(move.to)) {
                if (PathExists(move.aside)) {
                    // Something made the target anew after it went aside.
                    return fail(EEXIST, move.to);
                }
                if (::rename(move.to.c_str(), move.aside.c_str()) != 0) {
                    return fail(errno, move.to);
                }
            }
            if (::rename(move.from.c_str(), move.to.c_str()) != 0) {
                return fail(errno, move.to);
            }
        } else if (!PathExists(move.to) && PathExists(move.aside)) {
            // Neither the new folder nor the target: the earlier one comes back.
            if (::rename(move.aside.c_str(), move.to.c_str()) != 0) {
                return fail(errno, move.to);
            }
            return 0;
        }
        if (const int error = RemoveTree(move.aside); error != 0) {
            return fail(error, move.aside);
        }
        return 0;
    case Move::Kind::Contents: {
        if (!PathExists(move.from)) {
            return 0;
        }
        std::vector<std::string> entries;
        if (const int error = ListEntries(move.to, entries); error != 0) {
            return fail(error, move.to);
        }
        const std::string own = NameOf(move.from);
        for (const std::string& entry : entries) {
            const std::string path = move.to + "/" + entry;
            if (entry == own || IsRealFolder(path) ||
                std::find(move.names.begin(), move.names.end(), entry) != move.names.end()) {
                continue;
            }
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                return fail(errno, path);
            }
        }
        for (const std::string& name : move.names) {
            const std::string from = move.from + "/" + name;
            if (PathExists(from) && ::rename(from.c_str(), (move.to + "/" + name).c_str()) != 0) {
                return fail(errno, move.to + "/" + name);
            }
        }
        if (const int error = RemoveTree(move.from); error != 0) {
            return fail(error, move.from);
        }
        return 0;
    }
    case Move::Kind::Remove:
        if (const int error = RemoveTree(move.from); error != 0) {
            return fail(error, move.from);
        }
        return 0;
    }
    return fail(EINVAL, move.from);
}

// The folders whose entries the moves changed.
std::vector<std::string> ChangedFolders(const std::vector<Move>& moves) {
    std::vector<std::string> folders;
    for (const Move& move : moves) {
        folders.push_back(ParentOf(move.to.empty() ? move.from : move.to));
        if (move.kind == Move::Kind::Contents) {
            folders.push_back(move.to);
        }
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

// --- The journal: lines of fields separated by tabs; "\\", "\t" and "\n" escape themselves. ---

void PutField(std::string& text, const std::string& field) {
    text += '\t';
    for (const char c : field) {
        switch (c) {
        case '\\':
            text += "\\\\";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\n':
            text += "\\n";
            break;
        default:
            text += c;
            break;
        }
    }
}

// The word a journal's line of a move starts with.
const char* KindWord(Move::Kind kind) {
    switch (kind) {
    case Move::Kind::File:
        return "file";
    case Move::Kind::Folder:
        return "folder";
    case Move::Kind::Contents:
        return "contents";
    case Move::Kind::Remove:
        return "remove";
    }
    return "";
}

std::string JournalText(const std::vector<std::string>& journals, const std::vector<Move>& moves) {
    std::string text(kJournalHeader);
    text += '\n';
    for (const std::string& journal : journals) {
        text += "journal";
        PutField(text, journal);
        text += '\n';
    }
    for (const Move& move : moves) {
        text += KindWord(move.kind);
        PutField(text, move.from);
        if (move.kind != Move::Kind::Remove) {
            PutField(text, move.to);
        }
        if (move.kind == Move::Kind::Folder) {
            PutField(text, move.aside);
        }
        for (const std::string& name : move.names) {
            PutField(text, name);
        }
        text += '\n';
    }
    text += kJournalEnd;
    text += '\n';
    return text;
}

// Splits a journal's line into its fields, undoing the escapes; false for a bad escape.
bool SplitLine(std::string_view line, std::vector<std::string>& r_fields) {
    r_fields.assign(1, std::string());
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            r_fields.emplace_back();
        } else if (c != '\\') {
            r_fields.back() += c;
        } else if (++i < line.size() && (line[i] == '\\' || line[i] == 't' || line[i] == 'n')) {
            r_fields.back() += line[i] == 't' ? '\t' : line[i] == 'n' ? '\n' : '\\';
        } else {
            return false;
        }
    }
    return true;
}

// Reads a journal's text; false when it is not one, or not whole.
bool ParseJournal(std::string_view text, std::vector<std::string>& r_journals,
                  std::vector<Move>& r_moves) {
    std::vector<std::string> fields;
    bool header = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return false;
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!header) {
            if (line != kJournalHeader) {
                return false;
            }
            header = true;
            continue;
        }
        if (line == kJournalEnd) {
            return text.empty();
        }
        if (!SplitLine(line, fields) || fields.size() < 2) {
            return false;
        }
        const std::string& kind = fields[0];
        Move move;
        move.from = fields[1];
        if (kind == "journal" && fields.size() == 2) {
            r_journals.push_back(fields[1]);
            continue;
        }
        if (kind == "file" && fields.size() == 3) {
            move.kind = Move::Kind::File;
            move.to = fields[2];
        } else if (kind == "folder" && fields.size() == 4) {
            move.kind = Move::Kind::Folder;
            move.to = fields[2];
            move.aside = fields[3];
        } else if (kind == "contents" && fields.size() >= 3) {
            move.kind = Move::Kind::Contents;
            move.to = fields[2];
            move.names.assign(fields.begin() + 3, fields.end());
        } else if (kind == "remove" && fields.size() == 2) {
            move.kind = Move::Kind::Remove;
        } else {
            return false;
        }
        if (move.from.empty()) {
            return false;
        }
        r_moves.push_back(std::move(move));
    }
    return false;
}

// Reads the whole file `path` into `r_text`: 0, or an errno value.
int ReadJournal(const std::string& path, std::string& r_text) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat info;
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0) {
        return errno;
    }
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxJournalBytes) {
        return EBADMSG;
    }
    r_text.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < r_text.size()) {
        const ssize_t got = ::read(file.Get(), r_text.data() + done, r_text.size() - done);
        if (got == 0) {
            return EBADMSG;
        }
        if (got < 0) {
            if (errno != EINTR) {
                return errno;
            }
            continue;
        }
        done += static_cast<size_t>(got);
    }
    return 0;
}

// The stop point before move `move`: the test's, else the environment's.
bool StopBefore(size_t move) noexcept {
    if (const ReplaceSetStopPoint stop = g_stopPoint.load(std::memory_order_acquire)) {
        return stop(move);
    }
    const char* text = std::getenv("VORPANE_TEST_STOP_AT_REPLACE");
    if (text != nullptr && std::strtoul(text, nullptr, 10) == move) {
        static_cast<void>(::raise(SIGSTOP));
    }
    return false;
}

} // namespace

ReplaceSet::~ReplaceSet() {
    if (!m_journalWritten) {
        UndoAdds();
    }
}

void ReplaceSet::UndoAdds() noexcept {
    UndoFrom(0);
    m_moves.clear();
}

void ReplaceSet::UndoFrom(size_t mark) noexcept {
    while (m_undo.size() > mark) {
        const Undo& undo = m_undo.back();
        if (undo.original.empty()) {
            static_cast<void>(RemoveTree(undo.path));
        } else {
            static_cast<void>(RenameNew(undo.path, undo.original));
        }
        m_undo.pop_back();
    }
}

int ReplaceSet::AddFile(const std::string& stagedPath, const std::string& targetPath) noexcept {
    try {
        const std::string staged = AbsolutePath(stagedPath);
        const std::string target = AbsolutePath(targetPath);
        m_failedPath = staged;
        struct stat info;
        if (::lstat(staged.c_str(), &info) != 0) {
            return errno;
        }
        if (!S_ISREG(info.st_mode)) {
            return EISDIR;
        }
        const std::string folder = ParentOf(target);
        dev_t own = info.st_dev;
        dev_t there = 0;
        if (!DeviceOf(folder, there)) {
            m_failedPath = folder;
            return errno;
        }
        const size_t mark = m_undo.size();
        Move move;
        move.kind = Move::Kind::File;
        move.from = staged;
        move.to = target;
        if (own != there) {
            // A rename cannot cross file systems: the copy beside the target moves instead.
            move.from = NewNameIn(folder, NameOf(target));
            if (const int error = CopyWholeFile(staged, move.from); error != 0) {
                m_failedPath = move.from;
                return error;
            }
            m_undo.push_back({move.from, std::string()});
        }
        // The target's permission bits, as a save keeps them (a link would be replaced, not
        // followed: only a file's bits count).
        struct stat old;
        if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
            ::chmod(move.from.c_str(), old.st_mode & 07777) != 0) {
            const int error = errno;
            m_failedPath = move.from;
            UndoFrom(mark);
            return error;
        }
        m_undo.push_back({staged, std::string()});
        m_moves.push_back(std::move(move));
        m_failedPath.clear();
        return 0;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

int ReplaceSet::AddFolder(const std::string& stagedPath, const std::string& targetPath) noexcept {
    try {
        const std::string staged = AbsolutePath(stagedPath);
        const std::string target = AbsolutePath(targetPath);
        m_failedPath = staged;
        if (!IsRealFolder(staged)) {
            return PathExists(staged) ? ENOTDIR : ENOENT;
        }
        // The target as a rename finds it, or the folder whose files are replaced.
        std::string folder = target;
        bool whole = true;
        struct stat info;
        if (::lstat(target.c_str(), &info) == 0) {
            dev_t parent = 0;
            if (S_ISLNK(info.st_mode)) {
                std::error_code failure;
                folder = fs::canonical(target, failure).string();
                if (failure || !IsRealFolder(folder)) {
                    m_failedPath = target;
                    return ENOTDIR;
                }
                whole = false;
                m_linkFolders.push_back(ParentOf(target));
            } else if (!S_ISDIR(info.st_mode)) {
                m_failedPath = target;
                return ENOTDIR;
            } else if (DeviceOf(ParentOf(target), parent) && parent != info.st_dev) {
                whole = false; // a mount point
            }
        } else if (errno != ENOENT) {
            m_failedPath = target;
            return errno;
        }
        // 1. The member under a name of the set's own, so that no later folder of its old name is
        //    ever taken for it.
        const size_t mark = m_undo.size();
        const std::string renamed = NewNameIn(ParentOf(staged), NameOf(staged));
        if (const int error = RenameNew(staged, renamed); error != 0) {
            return error;
        }
        m_undo.push_back({renamed, staged});
        // 2. Where the new folder waits: as renamed, when that is on the target's file system;
        //    else a copy beside the target (inside it, for its files).
        const std::string place = whole ? ParentOf(folder) : folder;
        dev_t own = 0;
        dev_t there = 0;
        if (!DeviceOf(renamed, own) || !DeviceOf(place, there)) {
            const int error = errno;
            m_failedPath = place;
            UndoFrom(mark);
            return error;
        }
        Move move;
        move.kind = whole ? Move::Kind::Folder : Move::Kind::Contents;
        move.from = renamed;
        move.to = folder;
        if (own != there) {
            move.from = NewNameIn(place, NameOf(folder));
            if (const int error = CopyFolder(renamed, move.from); error != 0) {
                m_failedPath = move.from;
                UndoFrom(mark);
                return error;
            }
            m_undo.push_back({move.from, std::string()});
        } else if (!whole) {
            move.from = NewNameIn(place, NameOf(folder));
            if (const int error = RenameNew(renamed, move.from); error != 0) {
                m_failedPath = move.from;
                UndoFrom(mark);
                return error;
            }
            m_undo.back().path = move.from;
        }
        if (whole) {
            move.aside = NewNameIn(place, NameOf(folder));
        } else if (const int error = ListEntries(move.from, move.names); error != 0) {
            m_failedPath = move.from;
            UndoFrom(mark);
            return error;
        }
        const bool copied = move.from != renamed && own != there;
        m_moves.push_back(std::move(move));
        if (copied) {
            Move remove;
            remove.kind = Move::Kind::Remove;
            remove.from = renamed;
            m_moves.push_back(std::move(remove));
        }
        m_failedPath.clear();
        return 0;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

std::vector<std::string> ReplaceSet::JournalFolders() const {
    std::vector<std::string> folders = m_linkFolders;
    for (const Move& move : m_moves) {
        // A Contents move's new folder waits inside its target, whose files it replaces.
        if (move.kind != Move::Kind::Contents) {
            folders.push_back(ParentOf(move.from));
        }
        if (move.kind != Move::Kind::Remove) {
            folders.push_back(ParentOf(move.to));
        }
    }
    for (std::string& folder : folders) {
        folder = fs::path(folder).lexically_normal().string();
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

int ReplaceSet::Commit() noexcept {
    if (m_moves.empty()) {
        return 0;
    }
    try {
        // 1. The journal, in every folder of the set, before the first move.
        const std::string name = SaveFileName("replace", GetCurrentProcessId(),
                                              NextSaveFileNumber(), kReplaceSetJournalExtension);
        std::vector<std::string> journals;
        for (const std::string& folder : JournalFolders()) {
            journals.push_back(folder + "/" + name);
        }
        const std::string text = JournalText(journals, m_moves);
        for (size_t i = 0; i < journals.size(); ++i) {
            SaveFile save;
            int error = save.Create(journals[i]);
            if (error == 0) {
                error = save.Write(text.data(), text.size());
            }
            if (error == 0) {
                error = save.Commit();
            }
            if (error != 0) {
                m_failedPath = journals[i];
                for (size_t written = 0; written < i; ++written) {
                    static_cast<void>(::unlink(journals[written].c_str()));
                }
                UndoAdds();
                return error;
            }
        }
        m_journalWritten = true;
        // 2. The moves.
        for (size_t i = 0; i < m_moves.size(); ++i) {
            if (StopBefore(i + 1)) {
                m_failedPath.clear();
                return ECANCELED;
            }
            if (const int error = Perform(m_moves[i], m_failedPath); error != 0) {
                return error;
            }
        }
        // 3. The moves to the disk, then the journal goes.
        for (const std::string& folder : ChangedFolders(m_moves)) {
            SyncFolder(folder);
        }
        for (const std::string& journal : journals) {
            static_cast<void>(::unlink(journal.c_str()));
            SyncFolder(ParentOf(journal));
        }
        m_moves.clear();
        m_undo.clear();
        m_failedPath.clear();
        return 0;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

ReplaceSetRollForward RollForwardReplaceSets(const std::string& folder) noexcept {
    ReplaceSetRollForward result;
    try {
        std::vector<std::string> entries;
        if (ListEntries(folder, entries) != 0) {
            return result;
        }
        std::sort(entries.begin(), entries.end());
        const auto fail = [&result](int error, const std::string& path) {
            if (result.error == 0) {
                result.error = error;
                result.failedPath = path;
            }
        };
        for (const std::string& entry : entries) {
            uint32_t process = 0;
            if (!ParseSaveFileName(entry, "", process, kReplaceSetJournalExtension) ||
                !IsStaleSaveFile(process)) {
                continue;
            }
            const std::string path = folder + "/" + entry;
            std::string text;
            std::vector<std::string> journals;
            std::vector<Move> moves;
            if (const int error = ReadJournal(path, text); error != 0) {
                // A copy deleted by a roll forward from another folder meanwhile is done.
                if (error != ENOENT) {
                    fail(error, path);
                }
                continue;
            }
            if (!ParseJournal(text, journals, moves)) {
                fail(EBADMSG, path);
                continue;
            }
            std::string failed;
            int error = 0;
            for (const Move& move : moves) {
                if ((error = Perform(move, failed)) != 0) {
                    break;
                }
            }
            if (error != 0) {
                fail(error, failed);
                continue;
            }
            for (const std::string& changed : ChangedFolders(moves)) {
                SyncFolder(changed);
            }
            journals.push_back(path);
            for (const std::string& journal : journals) {
                static_cast<void>(::unlink(journal.c_str()));
                SyncFolder(ParentOf(journal));
            }
            ++result.sets;
        }
        if (result.error != 0) {
            // A journal that stays may need what its writer made.
            return result;
        }
        // What ended writers made for sets that no journal names any more.
        for (const std::string& entry : entries) {
            uint32_t process = 0;
            const std::string path = folder + "/" + entry;
            if (ParseSaveFileName(entry, "", process) && IsRealFolder(path) &&
                IsStaleSaveFile(process)) {
                if (const int error = RemoveTree(path); error != 0) {
                    fail(error, path);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        result.error = ENOMEM;
    }
    return result;
}

ReplaceSetStopPoint SetReplaceSetStopPoint(ReplaceSetStopPoint stop) noexcept {
    return g_stopPoint.exchange(stop, std::memory_order_acq_rel);
}
