// The roll forward of a folder's replace sets (ReplaceSet.h): each journal nobody holds is read
// as untrusted, the set's other folders are found and checked, and the set is finished or
// dropped in all of them, through their descriptors.

#include "platform/win/FolderLock.h"
#include "platform/win/ReplaceSet.h"
#include "platform/win/ReplaceSetInternal.h"
#include "platform/win/SaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace replace_set {
namespace {

// The longest path of a folder a message shows whole.
constexpr size_t kShownPathLength = 200;

// `path` as a message shows it: control bytes as '?', a path longer than any folder's cut.
std::string ShownPath(const std::string& path) {
    std::string shown;
    for (const char c : path.substr(0, kShownPathLength)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    return path.size() <= kShownPathLength ? shown : shown + "...";
}

// One folder of a set as the roll forward found it: open and locked, with its journal.
struct Member {
    Folder folder;
    FolderLock lock;
    JournalFound found = JournalFound::Missing;
    UniqueFd file;
    Journal journal;
};

// The roll forward of one folder: the folder, its path as the caller named it, and the result.
class FolderRoll {
public:
    FolderRoll(Folder& own, std::string named, ReplaceSetRollForward& result)
        : m_own(own), m_named(std::move(named)), m_result(result) {}

    // Finishes or drops the set of the journal `name` in the folder (see ReplaceSet.h).
    void Roll(const std::string& name);

    // Deletes the new files and folders of the set's form that ended writers left, once nothing
    // may need them.
    void SweepEnded(const std::vector<std::string>& entries);

private:
    void Refuse(const std::string& journal, const std::string& why) {
        m_result.refused.push_back(journal + ": " + why);
    }
    // A journal whose writer runs (another process holds its lock): its set is left to it, and
    // nothing of this writer may go where that set is put in place.
    void HeldBy(const std::string& journal) {
        ++m_result.held;
        Fail(EWOULDBLOCK, journal,
             "another render is putting its outputs in place here (it holds the journal '" +
                 ShownPath(journal) + "'; try again when it has finished)");
    }
    void Fail(int error, const std::string& path, const std::string& why) {
        if (m_result.error == 0) {
            m_result.error = error;
            m_result.failedPath = path;
            m_result.failure = why;
        }
    }
    // The set's journals' paths, for a message: "'a', 'b'".
    static std::string JournalsOf(const std::vector<Member>& members, const std::string& name);
    // Makes every move of the members' journals: true when all were made.
    bool Finish(std::vector<Member>& members, const std::string& name);

    Folder& m_own;
    std::string m_named;
    ReplaceSetRollForward& m_result;
};

std::string FolderRoll::JournalsOf(const std::vector<Member>& members, const std::string& name) {
    std::string list;
    for (const Member& member : members) {
        if (member.found == JournalFound::Taken) {
            list += (list.empty() ? "'" : ", '") + ShownPath(member.folder.path + "/" + name) + "'";
        }
    }
    return list;
}

void FolderRoll::Roll(const std::string& name) {
    const std::string path = m_named + "/" + name;
    // The journal here, read as untrusted.
    UniqueFd file;
    std::string text;
    std::string why;
    switch (TakeJournal(m_own.fd.Get(), name, file, text, why)) {
    case JournalFound::Missing:
        return; // finished meanwhile
    case JournalFound::Held:
        HeldBy(path);
        return;
    case JournalFound::Refused:
        Refuse(path, why);
        return;
    case JournalFound::Taken:
        break;
    }
    replace_set::Journal journal;
    why = ParseJournal(text, NameMaxOf(m_own.fd.Get()), journal);
    // The moves keep what they need of the text.
    std::string().swap(text);
    if (why.empty()) {
        why = RefusalOf(journal);
    }
    if (!why.empty()) {
        Refuse(path, why);
        return;
    }
    // The set's other journals read no more names than this one left of the set's bound.
    size_t namesLeft = kMaxContentsNames - ContentsNamesOf(journal.moves);
    const auto here =
        std::find_if(journal.places.begin(), journal.places.end(),
                     [this](const Place& place) { return m_own.Is(place.device, place.inode); });
    if (here == journal.places.end()) {
        Refuse(path, "it names a set of other folders (this one was copied, or reached on "
                     "another file system)");
        return;
    }
    // Every folder of the set: found where its journal says and the one it names, locked, with
    // the set's journal in it when that is there.
    std::vector<Member> members(journal.places.size());
    const size_t own = static_cast<size_t>(here - journal.places.begin());
    for (size_t i = 0; i < members.size(); ++i) {
        Member& member = members[i];
        if (i == own) {
            member.folder.device = m_own.device;
            member.folder.inode = m_own.inode;
            member.folder.path = m_named;
            member.folder.fd.Reset(
                ::openat(m_own.fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!member.folder.fd.IsOpen()) {
                // Without it the set's files would seem gone: the set is left as it is.
                Fail(errno, m_named,
                     "'" + ShownPath(m_named) + "' cannot be opened: " + std::strerror(errno));
                return;
            }
            member.found = JournalFound::Taken;
            member.file.Reset(file.Release());
            // Moved, not copied: no other member reads them.
            member.journal.moves = std::move(journal.moves);
            continue;
        }
        const Place& place = journal.places[i];
        if (OpenFolder(place.path, member.folder) != 0 ||
            !member.folder.Is(place.device, place.inode)) {
            Fail(ENOENT, place.path,
                 "its set's folder '" + ShownPath(place.path) + "' is not where its journal '" +
                     ShownPath(path) +
                     "' says (render into that folder where it is now, or delete the set's "
                     "journals to write here again)");
            return;
        }
        if (const int error = member.lock.TryLockAt(member.folder.fd.Get()); error != 0) {
            Fail(error, place.path,
                 error == EWOULDBLOCK
                     ? "another writer holds '" + ShownPath(place.path) +
                           "', a folder of the same set (try again when it has finished)"
                     : "'" + ShownPath(place.path) + "' cannot be locked: " + std::strerror(error));
            return;
        }
        std::string otherText;
        member.found = TakeJournal(member.folder.fd.Get(), name, member.file, otherText, why);
        const std::string other = ShownPath(place.path + "/" + name);
        if (member.found == JournalFound::Held) {
            HeldBy(place.path + "/" + name);
            return;
        }
        if (member.found == JournalFound::Refused) {
            Refuse(path, "its set's journal '" + other + "' is refused: " + why);
            return;
        }
        if (member.found == JournalFound::Taken) {
            why = ParseJournal(otherText, NameMaxOf(member.folder.fd.Get()), member.journal,
                               namesLeft);
            std::string().swap(otherText);
            namesLeft -= ContentsNamesOf(member.journal.moves);
            if (why.empty()) {
                why = RefusalOf(member.journal);
            }
            if (why.empty() &&
                (member.journal.mark != journal.mark || member.journal.places != journal.places)) {
                why = "it is of another set";
            }
            if (!why.empty()) {
                Refuse(path, "its set's journal '" + other + "' is refused: " + why);
                return;
            }
        }
    }
    // The journals there tell where the writer was (see ReplaceSet.h).
    const bool first = members.front().found == JournalFound::Taken;
    const bool last = members.back().found == JournalFound::Taken;
    const bool all = std::all_of(members.begin(), members.end(), [](const Member& member) {
        return member.found == JournalFound::Taken;
    });
    if (first && !last) {
        // Killed while it wrote its journals: nothing moved. They go, the last first.
        for (size_t i = members.size(); i-- > 0;) {
            if (members[i].found == JournalFound::Taken) {
                static_cast<void>(::unlinkat(members[i].folder.fd.Get(), name.c_str(), 0));
                if (const int error = SyncFolder(members[i].folder.fd.Get()); error != 0) {
                    const std::string& where = members[i].folder.path;
                    Fail(error, where,
                         "'" + ShownPath(where) +
                             "' cannot be taken to the disk: " + std::strerror(error));
                    return;
                }
            }
        }
        ++m_result.dropped;
        return;
    }
    if (first && !all) {
        const auto missing = std::find_if(members.begin(), members.end(), [](const Member& m) {
            return m.found != JournalFound::Taken;
        });
        Fail(ENOENT, path,
             "the set's journal in '" + ShownPath(missing->folder.path) +
                 "' is missing while its first and last are there (delete the set's journals " +
                 JournalsOf(members, name) + " to write here again)");
        return;
    }
    if (all) {
        // A set whose files are gone is left as it is, named.
        std::vector<std::string> gone;
        for (const Member& member : members) {
            for (const Move& move : member.journal.moves) {
                if (StateOf(member.folder.fd.Get(), move) == MoveState::Gone) {
                    gone.push_back(member.folder.path + "/" + move.to);
                }
            }
        }
        if (!gone.empty()) {
            std::string list;
            for (const std::string& target : gone) {
                list += (list.empty() ? "'" : ", '") + ShownPath(target) + "'";
            }
            Fail(ENOENT, path,
                 "the new files of " + list + " are gone (delete the journal" +
                     (members.size() == 1 ? " " : "s ") + JournalsOf(members, name) +
                     " to write here again)");
            m_result.unrestored.insert(m_result.unrestored.end(), gone.begin(), gone.end());
            return;
        }
    }
    // Every move made (or seen made, when the first journal went already), then the journals
    // go in the set's order.
    if (!Finish(members, name)) {
        return;
    }
    ++m_result.sets;
}

bool FolderRoll::Finish(std::vector<Member>& members, const std::string& name) {
    // The folders whose moves are all made, for the message of a failure after them.
    std::vector<std::string> placed;
    const auto fail = [this, &placed](int error, const std::string& path, const std::string& why) {
        if (m_result.error == 0) {
            m_result.placed = std::move(placed);
        }
        Fail(error, path, why);
        return false;
    };
    for (const Member& member : members) {
        for (const Move& move : member.journal.moves) {
            std::string failed;
            KeptFolder kept;
            const int error = Perform(member.folder.fd.Get(), move, failed, kept);
            if (!kept.entry.empty() || !kept.name.empty()) {
                m_result.kept.push_back(KeptOf(member.folder.path, move, kept));
            }
            if (error != 0) {
                // A move that the folder refuses for good (a folder where a file goes) would
                // stop every later run there: the way out is named.
                const std::string where = member.folder.path + "/" + failed;
                return fail(error, where,
                            "'" + ShownPath(where) + "': " + std::strerror(error) +
                                " (when that stays so, delete the set's journals " +
                                JournalsOf(members, name) + " to write here again)");
            }
        }
        if (!member.journal.moves.empty()) {
            placed.push_back(member.folder.path);
        }
    }
    // The moves to the disk, then the journals go in the set's order; a folder that cannot be
    // synced keeps the journals left, for the next roll forward.
    const auto unsynced = [this, &fail](int error, const Folder& folder) {
        if (m_result.error == 0) {
            m_result.unsynced = true;
        }
        return fail(error, folder.path,
                    "'" + ShownPath(folder.path) +
                        "' cannot be taken to the disk: " + std::strerror(error));
    };
    for (const Member& member : members) {
        if (const int error = SyncFolder(member.folder.fd.Get()); error != 0) {
            return unsynced(error, member.folder);
        }
    }
    for (const Member& member : members) {
        if (member.found != JournalFound::Taken) {
            continue;
        }
        const int error = ::unlinkat(member.folder.fd.Get(), name.c_str(), 0) == 0
                              ? SyncFolder(member.folder.fd.Get())
                              : errno;
        if (error != 0) {
            return unsynced(error, member.folder);
        }
    }
    return true;
}

void FolderRoll::SweepEnded(const std::vector<std::string>& entries) {
    const int dir = m_own.fd.Get();
    for (const std::string& entry : entries) {
        uint32_t process = 0;
        if (!ParseSaveFileName(entry, "", process) || !IsStaleSaveFile(process)) {
            continue;
        }
        const std::string path = m_named + "/" + entry;
        const auto failed = [this, &path](int error) {
            Fail(error, path, "'" + ShownPath(path) + "': " + std::strerror(error));
        };
        const UniqueFd folder(
            ::openat(dir, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info;
        if (!folder.IsOpen()) {
            // A new file goes; anything else there (a link, a FIFO) is no writer's: kept, said.
            const std::string kept = KeptNameFor(entry.substr(0, entry.rfind(".~vp")));
            if (errno != ENOTDIR && errno != ELOOP && errno != ENOENT) {
                failed(errno);
            } else if (::fstatat(dir, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue; // gone meanwhile
            } else if (S_ISREG(info.st_mode)) {
                if (::unlinkat(dir, entry.c_str(), 0) != 0 && errno != ENOENT) {
                    failed(errno);
                }
            } else if (const int renamed = RenameNewAt(dir, entry, dir, kept); renamed != 0) {
                failed(renamed);
            } else {
                m_result.kept.push_back(
                    {path, m_named + "/" + kept, std::string(), ReplaceSetKept::Why::Stray});
            }
            continue;
        }
        // A folder is never swept whole: what its record names (of whatever scene: the writer
        // that made it ended) goes, one by one, and the folder goes when that empties it. One
        // that holds anything else, or whose judgement cannot be finished, is kept under a name
        // of its own, and said.
        std::string foreign;
        std::string failedEntry;
        const int error = DeleteOwnEntries(folder.Get(), ReplaceSetOwnEntries(), foreign,
                                           failedEntry, ReplaceSetRecordScene::Any);
        if (error == 0 && foreign.empty()) {
            if (::unlinkat(dir, entry.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) {
                continue;
            }
            if (errno != ENOTEMPTY && errno != EEXIST) {
                failed(errno);
                continue;
            }
            std::vector<std::string> left;
            static_cast<void>(ListEntriesAt(folder.Get(), left));
            foreign = left.empty() ? std::string("an entry put there meanwhile") : left.front();
        }
        const size_t mark = entry.rfind(".~vp");
        const std::string kept = KeptNameFor(entry.substr(0, mark));
        if (const int renamed = RenameNewAt(dir, entry, dir, kept); renamed != 0) {
            failed(renamed);
            continue;
        }
        ReplaceSetKept said{path, m_named + "/" + kept, foreign};
        if (error != 0) {
            said.why = ReplaceSetKept::Why::Unfinished;
            said.error = error;
            said.entry = failedEntry == "." ? std::string() : failedEntry;
        }
        m_result.kept.push_back(std::move(said));
    }
}

} // namespace
} // namespace replace_set

std::string ReplaceSetRollForward::Left() const {
    if (error == 0) {
        return std::string();
    }
    if (placed.empty()) {
        return "the folder is left as it was";
    }
    std::string list;
    for (const std::string& folder : placed) {
        list += (list.empty() ? "'" : ", '") + replace_set::ShownPath(folder) + "'";
    }
    return "the set's outputs in " + list +
           (unsynced ? " are in place but not known to be on the disk, and the next render into "
                       "its folders completes the set"
                     : " are in place, and the rest stay in its journals for the next render "
                       "into its folders");
}

namespace {

// What a roll forward that found no memory says.
ReplaceSetRollForward OutOfMemory() noexcept {
    ReplaceSetRollForward result;
    result.error = ENOMEM;
    result.failure = std::strerror(ENOMEM);
    return result;
}

// The roll forward of the folder open in `own` (see RollForwardReplaceSets), named `path` in
// what it says; a folder that cannot be opened reaches it as `opened`, its errno value.
ReplaceSetRollForward RollForwardIn(replace_set::Folder& own, const std::string& path,
                                    int opened) noexcept {
    ReplaceSetRollForward result;
    try {
        // A folder that cannot be opened or read to its end may hold a journal: it is not
        // settled, and nothing may be written there.
        const auto fail = [&result, &path](int error, const char* what) {
            result.error = error;
            result.failedPath = path;
            result.unread = true;
            result.failure = "'" + replace_set::ShownPath(path) + "' cannot be " + what + ": " +
                             std::strerror(error);
            return result;
        };
        if (opened != 0) {
            return opened == ENOENT ? result : fail(opened, "opened");
        }
        FolderLock lock;
        if (const int error = lock.TryLockAt(own.fd.Get()); error != 0) {
            if (error == EWOULDBLOCK) {
                result.held = 1; // another writer's folder: its journals are its own
            } else {
                result.error = error;
                result.failedPath = path;
                result.unread = true;
                result.failure = "'" + replace_set::ShownPath(path) +
                                 "' cannot be locked: " + std::strerror(error);
            }
            return result;
        }
        std::vector<std::string> entries;
        if (const int error = replace_set::ListEntriesAt(own.fd.Get(), entries); error != 0) {
            return fail(error, "listed");
        }
        std::sort(entries.begin(), entries.end());
        replace_set::FolderRoll roll(own, path, result);
        for (const std::string& entry : entries) {
            uint32_t process = 0;
            if (ParseSaveFileName(entry, "", process, kReplaceSetJournalExtension)) {
                roll.Roll(entry);
            }
        }
        // A journal that stays may need what its writer made.
        if (result.Settled()) {
            roll.SweepEnded(entries);
        }
    } catch (const std::bad_alloc&) {
        result.error = ENOMEM;
        result.failure = std::strerror(ENOMEM);
    }
    return result;
}

} // namespace

ReplaceSetRollForward RollForwardReplaceSets(const std::string& named) noexcept {
    try {
        std::string path = named;
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        replace_set::Folder own;
        const int opened = replace_set::OpenFolder(path, own);
        return RollForwardIn(own, path, opened);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
}

ReplaceSetRollForward RollForwardReplaceSets(const TakenFolder& folder) noexcept {
    try {
        std::string path = folder.Path();
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        replace_set::Folder own;
        int opened = folder.IsOpen() ? 0 : EBADF;
        if (opened == 0) {
            // The folder held, wherever it is now: its path is the one the kernel knows.
            own.fd.Reset(::fcntl(folder.Descriptor(), F_DUPFD_CLOEXEC, 0));
            opened = own.fd.IsOpen() ? 0 : errno;
            own.device = folder.Device();
            own.inode = folder.Inode();
            own.path = folder.WhereNow();
            if (own.path.empty()) {
                own.path = path;
            }
        }
        return RollForwardIn(own, path, opened);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
}
