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
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using win32_posix::UniqueDir;
using win32_posix::UniqueFd;

using Move = ReplaceSet::Move;

// The first line of a journal: what it is and the form of what follows.
constexpr std::string_view kJournalHeader = "vorpane replace set 2";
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

// Whether the file `target` may be replaced: 0 when it is missing, a regular file or a link
// (which is replaced, not followed) to none or to a regular file; EISDIR for a folder, EINVAL
// for anything else (a FIFO, a device, a socket), or the errno value of a name that cannot be
// (ENAMETOOLONG: no file can have it).
int CheckFileTarget(const std::string& target) noexcept {
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    if (S_ISLNK(info.st_mode) && ::stat(target.c_str(), &info) != 0) {
        return 0;
    }
    if (S_ISREG(info.st_mode)) {
        return 0;
    }
    return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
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

// Whether `entry` is a name writers give what they make and own: a save's new file, a set's new
// file or folder, a journal.
bool IsWritersName(const std::string& entry) noexcept {
    uint32_t process = 0;
    return ParseSaveFileName(entry, "", process) ||
           ParseSaveFileName(entry, "", process, kReplaceSetJournalExtension);
}

// The inode of `path` itself (a link not followed); 0 when there is nothing.
uint64_t IdentityOf(const std::string& path) noexcept {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_ino) : 0;
}

// Where a move of a journal read again stands.
enum class MoveState {
    /// Not made, or made in part: Perform makes the rest.
    ToMake,
    /// Made: Perform sees it so (and deletes what it left aside).
    Made,
    /// Neither: the new file or folder it moves is gone.
    Gone,
};

MoveState StateOf(const Move& move) noexcept {
    switch (move.kind) {
    case Move::Kind::File:
    case Move::Kind::Folder: {
        const uint64_t from = IdentityOf(move.from);
        if (from != 0) {
            return move.identity == 0 || from == move.identity ? MoveState::ToMake
                                                               : MoveState::Gone;
        }
        const uint64_t to = IdentityOf(move.to);
        return to != 0 && to == move.identity ? MoveState::Made : MoveState::Gone;
    }
    case Move::Kind::Contents:
    case Move::Kind::Remove:
        return MoveState::ToMake;
    }
    return MoveState::Gone;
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
            if (entry == own || IsRealFolder(path) || IsWritersName(entry) ||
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

std::string JournalText(const std::vector<const Move*>& moves) {
    std::string text(kJournalHeader);
    text += '\n';
    for (const Move* one : moves) {
        const Move& move = *one;
        text += KindWord(move.kind);
        PutField(text, move.from);
        if (move.kind != Move::Kind::Remove) {
            PutField(text, move.to);
        }
        if (move.kind == Move::Kind::Folder) {
            PutField(text, move.aside);
        }
        if (move.kind == Move::Kind::File || move.kind == Move::Kind::Folder) {
            PutField(text, std::to_string(move.identity));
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

// The inode number a journal's field gives; false when the field is no decimal number.
bool ParseIdentity(const std::string& field, uint64_t& r_identity) {
    if (field.empty() || field.size() > 20) {
        return false;
    }
    uint64_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    r_identity = value;
    return true;
}

// Reads a journal's text; false when it is not one, or not whole.
bool ParseJournal(std::string_view text, std::vector<Move>& r_moves) {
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
        if (kind == "file" && fields.size() == 4 && ParseIdentity(fields[3], move.identity)) {
            move.kind = Move::Kind::File;
            move.to = fields[2];
        } else if (kind == "folder" && fields.size() == 5 &&
                   ParseIdentity(fields[4], move.identity)) {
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

// Reads the whole regular file `file` (of `size` bytes) into `r_text`: 0, or an errno value.
int ReadJournal(int file, off_t size, std::string& r_text) {
    if (size > kMaxJournalBytes) {
        return EFBIG;
    }
    r_text.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < r_text.size()) {
        const ssize_t got = ::read(file, r_text.data() + done, r_text.size() - done);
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

// The real path of the folder `folder` (links and ".." resolved); empty when it has none.
std::string RealFolder(const std::string& folder) {
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr) {
        return std::string();
    }
    std::string result(real);
    std::free(real);
    return result;
}

// A name that stands for one entry of a folder: not empty, not "." or "..", without a '/'.
bool IsPlainName(const std::string& name) noexcept {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Tells whether the paths of a journal lie in the folder whose real path it holds.
class JournalFolder {
public:
    explicit JournalFolder(std::string real) : m_real(std::move(real)) {}

    // Whether `path` (from the root) names an entry of the folder.
    bool Holds(const std::string& path) {
        return !path.empty() && path.front() == '/' && IsPlainName(NameOf(path)) &&
               Is(ParentOf(path));
    }

    // Whether `path` names the folder itself.
    bool Is(const std::string& path) {
        const auto known = m_paths.find(path);
        if (known != m_paths.end()) {
            return known->second;
        }
        const bool same = !path.empty() && path.front() == '/' && RealFolder(path) == m_real;
        m_paths.emplace(path, same);
        return same;
    }

    // Whether `path` names an entry of the folder of the set's own form.
    bool HoldsNew(const std::string& path) {
        uint32_t process = 0;
        return Holds(path) && ParseSaveFileName(NameOf(path), "", process);
    }

private:
    std::string m_real;
    // What Is found of each path asked (a journal names its folder many times).
    std::map<std::string, bool> m_paths;
};

// Why the journal of `moves` may not be taken in the folder `folder`: empty when every path it
// names lies in the folder, and what a set makes there carries a name of the set's form.
std::string RefusalOf(const std::vector<Move>& moves, JournalFolder& folder) {
    const auto outside = [](const std::string& path) {
        return "it names '" + path + "', outside its folder or of no name a replace set makes";
    };
    for (const Move& move : moves) {
        if (!folder.HoldsNew(move.from)) {
            return outside(move.from);
        }
        switch (move.kind) {
        case Move::Kind::File:
        case Move::Kind::Folder:
            if (!folder.Holds(move.to)) {
                return outside(move.to);
            }
            if (move.kind == Move::Kind::Folder && !folder.HoldsNew(move.aside)) {
                return outside(move.aside);
            }
            break;
        case Move::Kind::Contents:
            // The folder whose files are replaced is the journal's own.
            if (!folder.Is(move.to) || !folder.Is(ParentOf(move.from))) {
                return outside(move.to);
            }
            for (const std::string& name : move.names) {
                if (!IsPlainName(name)) {
                    return outside(move.to + "/" + name);
                }
            }
            break;
        case Move::Kind::Remove:
            break;
        }
    }
    return std::string();
}

// What a roll forward found of one journal.
enum class JournalFound {
    /// Open, locked by this process, and its text read.
    Taken,
    /// Its writer runs (it holds the lock), or another roll forward finished it meanwhile.
    Held,
    /// Refused: `r_why` says why.
    Refused,
};

// Opens the journal `path` without following a link or waiting on a FIFO, takes its lock when
// nobody holds it, and reads it into `r_text`; `r_file` then holds it (and its lock) open.
JournalFound TakeJournal(const std::string& path, UniqueFd& r_file, std::string& r_text,
                         std::string& r_why) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        return JournalFound::Held; // gone meanwhile
    }
    if (!S_ISREG(info.st_mode)) {
        r_why = "it is not a regular file";
        return JournalFound::Refused;
    }
    r_file.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!r_file.IsOpen()) {
        if (errno == ENOENT) {
            return JournalFound::Held;
        }
        r_why = std::string("it cannot be opened: ") + std::strerror(errno);
        return JournalFound::Refused;
    }
    if (::fstat(r_file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        r_why = "it is not a regular file";
        return JournalFound::Refused;
    }
    if (::flock(r_file.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EINTR) {
            return JournalFound::Held;
        }
        r_why = std::string("it cannot be locked: ") + std::strerror(errno);
        return JournalFound::Refused;
    }
    // A writer that finished deletes its journal before it gives the lock up: the name must still
    // be this file.
    struct stat named;
    if (info.st_nlink == 0 || ::lstat(path.c_str(), &named) != 0 || named.st_ino != info.st_ino ||
        named.st_dev != info.st_dev) {
        return JournalFound::Held;
    }
    if (const int error = ReadJournal(r_file.Get(), info.st_size, r_text); error != 0) {
        r_why = std::string("it cannot be read: ") + std::strerror(error);
        return JournalFound::Refused;
    }
    return JournalFound::Taken;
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
    ReleaseJournals();
}

void ReplaceSet::ReleaseJournals() noexcept {
    for (const int fd : m_journalLocks) {
        const UniqueFd journal(fd);
    }
    m_journalLocks.clear();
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
        if (const int error = CheckFileTarget(target); error != 0) {
            m_failedPath = target;
            return error;
        }
        const std::string folder = ParentOf(target);
        struct stat there;
        struct stat own;
        if (::stat(folder.c_str(), &there) != 0) {
            m_failedPath = folder;
            return errno;
        }
        if (::stat(ParentOf(staged).c_str(), &own) != 0) {
            return errno;
        }
        const size_t mark = m_undo.size();
        Move move;
        move.kind = Move::Kind::File;
        move.from = staged;
        move.to = target;
        uint32_t process = 0;
        if (info.st_dev != there.st_dev) {
            // A rename cannot cross file systems: the copy beside the target moves instead.
            move.from = NewNameIn(folder, NameOf(target));
            if (const int error = CopyWholeFile(staged, move.from); error != 0) {
                m_failedPath = move.from;
                return error;
            }
            m_undo.push_back({move.from, std::string()});
        } else if (own.st_ino != there.st_ino || own.st_dev != there.st_dev ||
                   !ParseSaveFileName(NameOf(staged), "", process)) {
            // Every move lies in its target's folder, under a name of the set's own.
            move.from = NewNameIn(folder, NameOf(target));
            if (const int error = RenameNew(staged, move.from); error != 0) {
                m_failedPath = move.from;
                return error;
            }
            m_undo.push_back({move.from, staged});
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
        // The member under a name of the set's own where it waits for its move (beside the target,
        // or inside it for its files), so that no later folder of its old name is ever taken for
        // it; a member on another file system is renamed beside itself and copied there.
        const std::string place = whole ? ParentOf(folder) : folder;
        const size_t mark = m_undo.size();
        dev_t own = 0;
        dev_t there = 0;
        if (!DeviceOf(staged, own) || !DeviceOf(place, there)) {
            m_failedPath = place;
            return errno;
        }
        Move move;
        move.kind = whole ? Move::Kind::Folder : Move::Kind::Contents;
        move.from = NewNameIn(place, NameOf(folder));
        move.to = folder;
        std::string renamed;
        if (own == there) {
            if (const int error = RenameNew(staged, move.from); error != 0) {
                return error;
            }
            m_undo.push_back({move.from, staged});
        } else {
            renamed = NewNameIn(ParentOf(staged), NameOf(staged));
            if (const int error = RenameNew(staged, renamed); error != 0) {
                return error;
            }
            m_undo.push_back({renamed, staged});
            if (const int error = CopyFolder(renamed, move.from); error != 0) {
                m_failedPath = move.from;
                UndoFrom(mark);
                return error;
            }
            m_undo.push_back({move.from, std::string()});
        }
        if (whole) {
            move.aside = NewNameIn(place, NameOf(folder));
        } else if (const int error = ListEntries(move.from, move.names); error != 0) {
            m_failedPath = move.from;
            UndoFrom(mark);
            return error;
        }
        m_moves.push_back(std::move(move));
        if (!renamed.empty()) {
            // The original goes with the commit, from its own folder's journal.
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

namespace {

// The folder whose journal holds `move`: the one its paths lie in.
std::string JournalFolderOf(const Move& move) {
    switch (move.kind) {
    case Move::Kind::File:
    case Move::Kind::Folder:
        return ParentOf(move.to);
    case Move::Kind::Contents:
        return move.to;
    case Move::Kind::Remove:
        break;
    }
    return ParentOf(move.from);
}

// Writes the journal `path` with `text` through a new file beside it, locked (flock) before its
// name appears and whole on the disk; its descriptor, which holds the lock, goes to `r_lock`.
// 0 or an errno value, with nothing left.
int WriteJournal(const std::string& path, const std::string& text, UniqueFd& r_lock) {
    const std::string folder = ParentOf(path);
    const std::string made = NewNameIn(folder, NameOf(path));
    UniqueFd file(::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!file.IsOpen()) {
        return errno;
    }
    int error = ::flock(file.Get(), LOCK_EX) == 0 ? 0 : errno;
    for (size_t done = 0; error == 0 && done < text.size();) {
        const ssize_t put = ::write(file.Get(), text.data() + done, text.size() - done);
        if (put >= 0) {
            done += static_cast<size_t>(put);
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (error == 0 && ::fsync(file.Get()) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = RenameNew(made, path);
    }
    if (error != 0) {
        static_cast<void>(::unlink(made.c_str()));
        return error;
    }
    SyncFolder(folder);
    r_lock.Reset(file.Release());
    return 0;
}

} // namespace

int ReplaceSet::Commit() noexcept {
    if (m_moves.empty()) {
        return 0;
    }
    try {
        // 1. The journals, in every folder of the set, each with the moves inside it, before the
        //    first move.
        for (Move& move : m_moves) {
            if (move.kind == Move::Kind::File || move.kind == Move::Kind::Folder) {
                move.identity = IdentityOf(move.from);
            }
        }
        std::map<std::string, std::vector<const Move*>> folders;
        for (const Move& move : m_moves) {
            folders[fs::path(JournalFolderOf(move)).lexically_normal().string()].push_back(&move);
        }
        const std::string name = SaveFileName("replace", GetCurrentProcessId(),
                                              NextSaveFileNumber(), kReplaceSetJournalExtension);
        std::vector<std::string>& journals = m_journals;
        journals.clear();
        for (const auto& [folder, moves] : folders) {
            const std::string journal = folder + "/" + name;
            UniqueFd lock;
            if (const int error = WriteJournal(journal, JournalText(moves), lock); error != 0) {
                m_failedPath = journal;
                for (const std::string& written : journals) {
                    static_cast<void>(::unlink(written.c_str()));
                }
                journals.clear();
                ReleaseJournals();
                UndoAdds();
                return error;
            }
            journals.push_back(journal);
            m_journalLocks.push_back(lock.Release());
        }
        m_journalWritten = true;
        // 2. The moves. One that fails leaves the journals (and what they move) to the next roll
        //    forward of their folders; the locks go with this set.
        for (size_t i = 0; i < m_moves.size(); ++i) {
            if (StopBefore(i + 1)) {
                m_failedPath.clear();
                return ECANCELED;
            }
            if (const int error = Perform(m_moves[i], m_failedPath); error != 0) {
                return error;
            }
        }
        // 3. The moves to the disk, then the journals go, each before its lock.
        for (const std::string& folder : ChangedFolders(m_moves)) {
            SyncFolder(folder);
        }
        for (const std::string& journal : journals) {
            static_cast<void>(::unlink(journal.c_str()));
            SyncFolder(ParentOf(journal));
        }
        ReleaseJournals();
        journals.clear();
        m_moves.clear();
        m_undo.clear();
        m_failedPath.clear();
        return 0;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

ReplaceSetRollForward RollForwardReplaceSets(const std::string& named) noexcept {
    ReplaceSetRollForward result;
    try {
        std::string folder = named;
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        std::vector<std::string> entries;
        if (ListEntries(folder, entries) != 0) {
            return result;
        }
        std::sort(entries.begin(), entries.end());
        JournalFolder own(RealFolder(folder));
        const auto fail = [&result](int error, const std::string& path) {
            if (result.error == 0) {
                result.error = error;
                result.failedPath = path;
            }
        };
        for (const std::string& entry : entries) {
            uint32_t process = 0;
            if (!ParseSaveFileName(entry, "", process, kReplaceSetJournalExtension)) {
                continue;
            }
            const std::string path = folder + "/" + entry;
            UniqueFd lock;
            std::string text;
            std::string why;
            std::vector<Move> moves;
            const JournalFound found = TakeJournal(path, lock, text, why);
            if (found == JournalFound::Held) {
                ++result.held;
                continue;
            }
            if (found == JournalFound::Taken && !ParseJournal(text, moves)) {
                why = "it is not a whole journal of a replace set";
            } else if (found == JournalFound::Taken) {
                why = RefusalOf(moves, own);
            }
            if (!why.empty()) {
                result.refused.push_back(path + ": " + why);
                continue;
            }
            // A set whose files are gone is left as it is, named.
            std::vector<std::string> gone;
            for (const Move& move : moves) {
                if (StateOf(move) == MoveState::Gone) {
                    gone.push_back(move.to);
                }
            }
            if (!gone.empty()) {
                fail(ENOENT, path);
                result.unrestored.insert(result.unrestored.end(), gone.begin(), gone.end());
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
            static_cast<void>(::unlink(path.c_str()));
            SyncFolder(folder);
            ++result.sets;
        }
        if (result.error != 0 || result.held != 0) {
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
