// A replace set's journal (ReplaceSetInternal.h): its text, read as untrusted, and its file.
//
// The text is lines of fields separated by tabs ("\\", "\t" and "\n" escape themselves):
//
//     vorpane replace set 5
//     set       <mark>
//     place     <device> <inode> <path>             one per folder of the set, in its order
//     file      <from> <to> <inode of from>
//     folder    <from> <to> <aside> <kept> <inode of from> <stem> <extension> <scene> <cut>
//     contents  <from> <stem> <extension> <scene> <cut> <name>...
//     remove    <from>
//     end
//
// (<stem>, <extension>, <scene> and <cut> say which entries of the earlier folder the writer made,
// ReplaceSetOwnEntries (<cut>: its nameLength); any but <cut> may be empty.)

#include "platform/win/FileInternal.h"
#include "platform/win/ReplaceSet.h"
#include "platform/win/ReplaceSetInternal.h"
#include "platform/win/SaveFile.h"

#include <algorithm>
#include <array>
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

// Why a journal's line is refused while it is read; "" while it is fine.
constexpr const char* kNotWhole = "it is not a whole journal of a replace set";
constexpr const char* kTooLong = "it holds a name or path longer than its file system allows";

// The fields of one line of a journal, read one at a time into a buffer the caller reuses, with
// the escapes undone: a line costs no more than its longest field, however many fields it has.
class LineFields {
public:
    explicit LineFields(std::string_view line) noexcept : m_rest(line) {}

    // The next field into `r_field`: false at the line's end, or when the field is refused
    // (Why says why).
    bool Next(std::string& r_field);

    // Whether every field was read.
    [[nodiscard]] bool AtEnd() const noexcept { return !m_more; }

    // Why the last field was refused; "" when none was.
    [[nodiscard]] const char* Why() const noexcept { return m_why; }

private:
    std::string_view m_rest;
    bool m_more = true;
    const char* m_why = "";
};

bool LineFields::Next(std::string& r_field) {
    if (!m_more) {
        return false;
    }
    const size_t tab = m_rest.find('\t');
    const std::string_view raw = m_rest.substr(0, tab);
    if (tab == std::string_view::npos) {
        m_more = false;
    } else {
        m_rest.remove_prefix(tab + 1);
    }
    // An escape takes two bytes for one: a field longer than this is too long whatever it holds.
    if (raw.size() > 2 * kMaxField) {
        m_why = kTooLong;
        m_more = false;
        return false;
    }
    r_field.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\') {
            r_field += c;
        } else if (++i < raw.size() && (raw[i] == '\\' || raw[i] == 't' || raw[i] == 'n')) {
            r_field += raw[i] == 't' ? '\t' : raw[i] == 'n' ? '\n' : '\\';
        } else {
            m_why = kNotWhole;
            m_more = false;
            return false;
        }
    }
    if (r_field.size() > kMaxField) {
        m_why = kTooLong;
        m_more = false;
        return false;
    }
    return true;
}

// One more than the most fields a line of a journal holds after its first, but a move of a
// folder's contents: a folder's move (nine).
constexpr size_t kMaxFixedFields = 10;

// Reads every field of `line` into `r_fields` (reused), fewer than kMaxFixedFields of them; the
// count, or 0 with `r_why` set when the line is refused.
size_t ReadFixedFields(LineFields& line, std::array<std::string, kMaxFixedFields>& r_fields,
                       const char*& r_why) {
    size_t count = 0;
    for (;;) {
        if (count == kMaxFixedFields) {
            r_why = kNotWhole;
            return 0;
        }
        if (!line.Next(r_fields[count])) {
            break;
        }
        ++count;
    }
    r_why = line.Why();
    return r_why[0] == '\0' ? count : 0;
}

// The decimal number a journal's field gives; false when the field is none.
bool ParseNumber(std::string_view field, uint64_t& r_value) {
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

// The longest name without extension a writer's names are cut to (ReplaceSetOwnEntries), which
// a journal's field gives; false when the field is none, or longer than a name can be.
bool ParseLength(std::string_view field, size_t& r_length) {
    uint64_t value = 0;
    if (!ParseNumber(field, value) || value > NAME_MAX) {
        return false;
    }
    r_length = static_cast<size_t>(value);
    return true;
}

bool IsMark(std::string_view field) {
    return field.size() == kMarkLength && std::all_of(field.begin(), field.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Why the name `name` of a move is refused, or "".
std::string NameRefusal(std::string_view name, size_t nameMax) {
    if (name.size() > nameMax) {
        return "it names a file of " + std::to_string(name.size()) +
               " bytes, longer than its file system allows";
    }
    if (!IsPlainName(name, nameMax)) {
        return "it names " + ShownName(name) + ", which is no plain name in its folder";
    }
    return std::string();
}

// Why the field `field` of the entries a writer made (a stem or an extension) is refused, or "".
std::string OwnFieldRefusal(std::string_view field, size_t nameMax) {
    if (field.empty()) {
        return std::string();
    }
    return NameRefusal(field, nameMax);
}

// Reads the names of a move of a folder's contents, the rest of `line`, one at a time, while
// `r_namesLeft` allows (counted down).
std::string ParseContents(LineFields& line, size_t nameMax, std::string& field, Move& r_move,
                          size_t& r_namesLeft) {
    while (line.Next(field)) {
        if (r_namesLeft == 0) {
            return kNotWhole;
        }
        --r_namesLeft;
        if (std::string why = NameRefusal(field, nameMax); !why.empty()) {
            return why;
        }
        r_move.names.push_back(field);
    }
    return line.Why();
}

// Why the move of the line `line`, whose first field (its kind) is read into `fields[0]`, is
// refused, or "" with it in `r_move`; the other fields of `fields` are reused as buffers.
std::string ParseMove(LineFields& line, size_t nameMax,
                      std::array<std::string, kMaxFixedFields>& fields, Move& r_move,
                      size_t& r_namesLeft) {
    const std::string& kind = fields[0];
    if (kind == "contents") {
        if (!line.Next(fields[1])) {
            return line.Why()[0] != '\0' ? line.Why() : kNotWhole;
        }
        if (std::string why = NameRefusal(fields[1], nameMax); !why.empty()) {
            return why;
        }
        r_move.kind = Move::Kind::Contents;
        r_move.from = fields[1];
        for (std::string* own : {&r_move.own.stem, &r_move.own.extension, &r_move.own.scene}) {
            if (!line.Next(*own)) {
                return line.Why()[0] != '\0' ? line.Why() : kNotWhole;
            }
            if (std::string why = OwnFieldRefusal(*own, nameMax); !why.empty()) {
                return why;
            }
        }
        if (!line.Next(fields[2]) || !ParseLength(fields[2], r_move.own.nameLength)) {
            return line.Why()[0] != '\0' ? line.Why() : kNotWhole;
        }
        return ParseContents(line, nameMax, fields[2], r_move, r_namesLeft);
    }
    const char* why = "";
    std::array<std::string, kMaxFixedFields> rest;
    const size_t count = ReadFixedFields(line, rest, why) + 1;
    if (why[0] != '\0') {
        return why;
    }
    size_t names = 0; // the fields that are names: from the second on, this many
    if (kind == "file" && count == 4 && ParseNumber(rest[2], r_move.identity)) {
        r_move.kind = Move::Kind::File;
        r_move.to = rest[1];
        names = 2;
    } else if (kind == "folder" && count == 10 && ParseNumber(rest[4], r_move.identity) &&
               ParseLength(rest[8], r_move.own.nameLength)) {
        r_move.kind = Move::Kind::Folder;
        r_move.to = rest[1];
        r_move.aside = rest[2];
        r_move.kept = rest[3];
        r_move.own.stem = rest[5];
        r_move.own.extension = rest[6];
        r_move.own.scene = rest[7];
        names = 4;
        for (const std::string* own : {&rest[5], &rest[6], &rest[7]}) {
            if (std::string why = OwnFieldRefusal(*own, nameMax); !why.empty()) {
                return why;
            }
        }
    } else if (kind == "remove" && count == 2) {
        r_move.kind = Move::Kind::Remove;
        names = 1;
    } else {
        return kNotWhole;
    }
    r_move.from = rest[0];
    for (size_t i = 0; i < names; ++i) {
        if (std::string refusal = NameRefusal(rest[i], nameMax); !refusal.empty()) {
            return refusal;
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
            PutField(text, move.kept);
        }
        if (move.kind == Move::Kind::File || move.kind == Move::Kind::Folder) {
            PutField(text, std::to_string(move.identity));
        }
        if (move.kind == Move::Kind::Folder || move.kind == Move::Kind::Contents) {
            PutField(text, move.own.stem);
            PutField(text, move.own.extension);
            PutField(text, move.own.scene);
            PutField(text, std::to_string(move.own.nameLength));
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

std::string ParseJournal(std::string_view text, size_t nameMax, Journal& r_journal,
                         size_t maxNames) {
    std::array<std::string, kMaxFixedFields> fields;
    size_t namesLeft = maxNames;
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
        LineFields reader(line);
        if (!reader.Next(fields[0])) {
            return reader.Why()[0] != '\0' ? reader.Why() : kNotWhole;
        }
        if (part == Part::Places && fields[0] != "place") {
            part = Part::Moves;
        }
        if (part == Part::Moves) {
            if (r_journal.places.empty() || reader.AtEnd() || r_journal.moves.size() == kMaxMoves) {
                return kNotWhole;
            }
            Move move;
            if (std::string why = ParseMove(reader, nameMax, fields, move, namesLeft);
                !why.empty()) {
                return why;
            }
            r_journal.moves.push_back(std::move(move));
            continue;
        }
        const char* why = "";
        std::array<std::string, kMaxFixedFields> rest;
        const size_t count = ReadFixedFields(reader, rest, why) + 1;
        if (why[0] != '\0') {
            return why;
        }
        if (part == Part::Mark) {
            if (count != 2 || fields[0] != "set" || !IsMark(rest[0])) {
                return kNotWhole;
            }
            r_journal.mark = rest[0];
            part = Part::Places;
            continue;
        }
        Place place;
        if (count != 4 || !ParseNumber(rest[0], place.device) ||
            !ParseNumber(rest[1], place.inode) || rest[2].empty() || rest[2].front() != '/' ||
            rest[2].find('\0') != std::string::npos || r_journal.places.size() == kMaxPlaces) {
            return kNotWhole;
        }
        for (const Place& other : r_journal.places) {
            if (other.device == place.device && other.inode == place.inode) {
                return kNotWhole;
            }
        }
        place.path = rest[2];
        r_journal.places.push_back(std::move(place));
    }
    return kNotWhole;
}

size_t ContentsNamesOf(const std::vector<Move>& moves) noexcept {
    size_t names = 0;
    for (const Move& move : moves) {
        names += move.names.size();
    }
    return names;
}

bool FitsJournal(const Journal& journal) noexcept {
    return journal.moves.size() <= kMaxMoves && ContentsNamesOf(journal.moves) <= kMaxContentsNames;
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
        if (move.kind == Move::Kind::Folder &&
            !ParseSaveFileName(move.kept, "", process, kReplaceSetKeptExtension)) {
            return notOwn(move.kept);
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
    // A file system that emulates flock by a lock over the whole file (a network one) grants an
    // exclusive flock only on a descriptor open for writing (EBADF): a shared one tells as much,
    // as a writer holds its journal exclusively until it has deleted it, and every roll forward
    // of the journal's folder holds the folder's own lock.
    int locked = ::flock(r_file.Get(), LOCK_EX | LOCK_NB);
    if (locked != 0 && errno == EBADF) {
        locked = ::flock(r_file.Get(), LOCK_SH | LOCK_NB);
    }
    if (locked != 0) {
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

int WriteAndSync(int fd, std::string_view text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put >= 0) {
            done += static_cast<size_t>(put);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return SyncToDisk(fd);
}

int WriteJournal(int dir, const std::string& name, const std::string& text, UniqueFd& r_lock) {
    const std::string made = NewNameFor(name);
    UniqueFd file(CreateFileAt(dir, made.c_str(), NewFileAccess::Write, 0600));
    if (!file.IsOpen()) {
        return errno;
    }
    int error = ::flock(file.Get(), LOCK_EX) == 0 ? 0 : errno;
    if (error == 0) {
        error = WriteAndSync(file.Get(), text);
    }
    if (error == 0) {
        error = RenameNewAt(dir, made, dir, name);
    }
    if (error != 0) {
        static_cast<void>(::unlinkat(dir, made.c_str(), 0));
        return error;
    }
    // Its name on the disk too, or it is no journal: a crash could lose it after the moves.
    if (error = SyncFolder(dir); error != 0) {
        static_cast<void>(::unlinkat(dir, name.c_str(), 0));
        return error;
    }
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
