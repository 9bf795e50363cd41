// A replace set's journal (ReplaceSetInternal.h): its text, read as untrusted, and its file.
//
// The text is lines of fields separated by tabs ("\\", "\t" and "\n" escape themselves):
//
//     vorpane replace set 3
//     set       <mark>
//     place     <device> <inode> <path>             one per folder of the set, in its order
//     file      <from> <to> <inode of from>
//     folder    <from> <to> <aside> <inode of from>
//     contents  <from> <name>...
//     remove    <from>
//     end

#include "platform/win/ReplaceSet.h"
#include "platform/win/ReplaceSetInternal.h"
#include "platform/win/SaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace replace_set {

namespace {

// The longest field a journal holds: a folder's path.
constexpr size_t kMaxField = kMaxPlacePath;

void PutField(std::string& text, std::string_view field) {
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

// Why a journal's line is refused while it is split; "" while it is fine.
constexpr const char* kNotWhole = "it is not a whole journal of a replace set";
constexpr const char* kTooLong = "it holds a name or path longer than its file system allows";

// Splits a journal's line into its fields, undoing the escapes; the why of a bad escape or a
// field longer than any a journal holds, else "".
const char* SplitLine(std::string_view line, std::vector<std::string>& r_fields) {
    r_fields.assign(1, std::string());
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            r_fields.emplace_back();
            continue;
        }
        if (c != '\\') {
            r_fields.back() += c;
        } else if (++i < line.size() && (line[i] == '\\' || line[i] == 't' || line[i] == 'n')) {
            r_fields.back() += line[i] == 't' ? '\t' : line[i] == 'n' ? '\n' : '\\';
        } else {
            return kNotWhole;
        }
        if (r_fields.back().size() > kMaxField) {
            return kTooLong;
        }
    }
    return "";
}

// The decimal number a journal's field gives; false when the field is none.
bool ParseNumber(const std::string& field, uint64_t& r_value) {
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
    r_value = value;
    return true;
}

bool IsMark(const std::string& field) {
    return field.size() == kMarkLength && std::all_of(field.begin(), field.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Why the move of `fields` is refused, or "" with it in `r_move`.
std::string ParseMove(const std::vector<std::string>& fields, size_t nameMax, Move& r_move) {
    const std::string& kind = fields[0];
    size_t names = 0; // the fields that are names: from the second on, this many
    if (kind == "file" && fields.size() == 4 && ParseNumber(fields[3], r_move.identity)) {
        r_move.kind = Move::Kind::File;
        r_move.to = fields[2];
        names = 2;
    } else if (kind == "folder" && fields.size() == 5 && ParseNumber(fields[4], r_move.identity)) {
        r_move.kind = Move::Kind::Folder;
        r_move.to = fields[2];
        r_move.aside = fields[3];
        names = 3;
    } else if (kind == "contents" && fields.size() >= 2) {
        r_move.kind = Move::Kind::Contents;
        r_move.names.assign(fields.begin() + 2, fields.end());
        names = fields.size() - 1;
    } else if (kind == "remove" && fields.size() == 2) {
        r_move.kind = Move::Kind::Remove;
        names = 1;
    } else {
        return kNotWhole;
    }
    r_move.from = fields[1];
    for (size_t i = 1; i <= names; ++i) {
        if (fields[i].size() > nameMax) {
            return "it names a file of " + std::to_string(fields[i].size()) +
                   " bytes, longer than its file system allows";
        }
        if (!IsPlainName(fields[i], nameMax)) {
            return "it names " + ShownName(fields[i]) + ", which is no plain name in its folder";
        }
    }
    return std::string();
}

} // namespace

std::string JournalText(const Journal& journal) {
    std::string text(kJournalHeader);
    text += "\nset";
    PutField(text, journal.mark);
    text += '\n';
    for (const Place& place : journal.places) {
        text += "place";
        PutField(text, std::to_string(place.device));
        PutField(text, std::to_string(place.inode));
        PutField(text, place.path);
        text += '\n';
    }
    for (const Move& move : journal.moves) {
        text += KindWord(move.kind);
        PutField(text, move.from);
        if (move.kind == Move::Kind::File || move.kind == Move::Kind::Folder) {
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

std::string ParseJournal(std::string_view text, size_t nameMax, Journal& r_journal) {
    std::vector<std::string> fields;
    enum class Part { Header, Mark, Places, Moves } part = Part::Header;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return kNotWhole;
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (part == Part::Header) {
            if (line != kJournalHeader) {
                return "it is not a replace set's journal of this form (an earlier form, or no "
                       "journal)";
            }
            part = Part::Mark;
            continue;
        }
        if (line == kJournalEnd) {
            return part == Part::Moves && text.empty() ? std::string() : kNotWhole;
        }
        if (const char* why = SplitLine(line, fields); why[0] != '\0') {
            return why;
        }
        if (part == Part::Mark) {
            if (fields.size() != 2 || fields[0] != "set" || !IsMark(fields[1])) {
                return kNotWhole;
            }
            r_journal.mark = fields[1];
            part = Part::Places;
            continue;
        }
        if (part == Part::Places && fields[0] == "place") {
            Place place;
            if (fields.size() != 4 || !ParseNumber(fields[1], place.device) ||
                !ParseNumber(fields[2], place.inode) || fields[3].empty() ||
                fields[3].front() != '/' || fields[3].find('\0') != std::string::npos ||
                r_journal.places.size() == kMaxPlaces) {
                return kNotWhole;
            }
            for (const Place& other : r_journal.places) {
                if (other.device == place.device && other.inode == place.inode) {
                    return kNotWhole;
                }
            }
            place.path = fields[3];
            r_journal.places.push_back(std::move(place));
            continue;
        }
        if (r_journal.places.empty() || fields.size() < 2) {
            return kNotWhole;
        }
        part = Part::Moves;
        Move move;
        if (std::string why = ParseMove(fields, nameMax, move); !why.empty()) {
            return why;
        }
        r_journal.moves.push_back(std::move(move));
    }
    return kNotWhole;
}

std::string RefusalOf(const Journal& journal) {
    const auto notOwn = [](const std::string& name) {
        return "it names " + ShownName(name) +
               " for what a replace set makes, which is no name of a set's form";
    };
    for (const Move& move : journal.moves) {
        uint32_t process = 0;
        if (!ParseSaveFileName(move.from, "", process)) {
            return notOwn(move.from);
        }
        if (move.kind == Move::Kind::Folder && !ParseSaveFileName(move.aside, "", process)) {
            return notOwn(move.aside);
        }
        if ((move.kind == Move::Kind::File || move.kind == Move::Kind::Folder) &&
            IsWritersName(move.to)) {
            return "it names " + ShownName(move.to) + " as a target, which writers name their own";
        }
    }
    return std::string();
}

JournalFound TakeJournal(int dir, const std::string& name, UniqueFd& r_file, std::string& r_text,
                         std::string& r_why) {
    // Looked at before it is opened, so that a device or a FIFO is never opened.
    struct stat named;
    if (::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return JournalFound::Missing;
        }
        r_why = std::string("it cannot be looked at: ") + std::strerror(errno);
        return JournalFound::Refused;
    }
    if (!S_ISREG(named.st_mode)) {
        r_why = "it is not a regular file";
        return JournalFound::Refused;
    }
    r_file.Reset(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info;
    if (!r_file.IsOpen() || ::fstat(r_file.Get(), &info) != 0) {
        if (errno == ENOENT) {
            return JournalFound::Missing;
        }
        r_why = std::string("it cannot be opened: ") + std::strerror(errno);
        return JournalFound::Refused;
    }
    if (!S_ISREG(info.st_mode)) {
        r_why = "it is not a regular file";
        return JournalFound::Refused;
    }
    if (info.st_uid != ::geteuid()) {
        r_why = "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
        return JournalFound::Refused;
    }
    if (static_cast<uint64_t>(info.st_size) > kMaxJournalBytes) {
        r_why = "it is larger than a journal can be (" + std::to_string(info.st_size) + " bytes)";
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
    if (info.st_nlink == 0 || ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_ino != info.st_ino || named.st_dev != info.st_dev) {
        return JournalFound::Missing;
    }
    r_text.resize(static_cast<size_t>(info.st_size));
    for (size_t done = 0; done < r_text.size();) {
        const ssize_t got = ::read(r_file.Get(), r_text.data() + done, r_text.size() - done);
        if (got == 0) {
            r_text.resize(done); // cut meanwhile: the parse finds it not whole
            break;
        }
        if (got < 0) {
            if (errno != EINTR) {
                r_why = std::string("it cannot be read: ") + std::strerror(errno);
                return JournalFound::Refused;
            }
            continue;
        }
        done += static_cast<size_t>(got);
    }
    return JournalFound::Taken;
}

int WriteJournal(int dir, const std::string& name, const std::string& text, UniqueFd& r_lock) {
    const std::string made = NewNameFor(name);
    UniqueFd file(
        ::openat(dir, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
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
        error = RenameNewAt(dir, made, dir, name);
    }
    if (error != 0) {
        static_cast<void>(::unlinkat(dir, made.c_str(), 0));
        return error;
    }
    SyncFolder(dir);
    r_lock.Reset(file.Release());
    return 0;
}

std::string NewMark() {
    unsigned char bytes[kMarkLength / 2] = {};
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t one = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (one > 0) {
            got += static_cast<size_t>(one);
        } else if (errno != EINTR) {
            break; // the kernel has none: the clock and the process make the mark
        }
    }
    if (got < sizeof bytes) {
        const uint64_t mix = (uint64_t{NextSaveFileNumber()} << 32) ^ uint64_t(::getpid());
        std::memcpy(bytes, &mix, sizeof mix);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string mark;
    for (const unsigned char byte : bytes) {
        mark += kDigits[byte >> 4];
        mark += kDigits[byte & 15];
    }
    return mark;
}

} // namespace replace_set
