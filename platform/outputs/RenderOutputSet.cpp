#include "platform/outputs/RenderOutputSet.h"

#include "platform/win/ReplaceSet.h"
#include "platform/win/SaveFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The extension of the name a folder to remove goes to first (RemoveIfEmpty).
constexpr const char* kAsideExtension = ".aside";

// The most names MoveFolderAside tries: "<aside>", "<aside>-2" ... "<aside>-9999".
constexpr int kMostAsideNames = 9999;

// The name `number` (from 1) of a folder moved aside to `aside`: `aside` itself, then
// "<aside>-2" and on.
std::string NumberedName(const std::string& aside, int number) {
    return number == 1 ? aside : aside + "-" + std::to_string(number);
}

// The words that say whose set the folder `folder` (`replaced` or its partial folder) holds, by
// its record read into `judge`: "'F' holds the pictures of the scene 'S' (3 pictures), which
// this render did not make: the render's pictures take the place of 'R' as a whole".
std::string OtherSceneWords(const std::string& replaced, const std::string& folder,
                            const ReplaceSetOwnJudge& judge) {
    const bool partial = folder != replaced;
    return "'" + folder + "' holds the " + (partial ? "unfinished " : "") +
           "pictures of the scene " + RenderOutputSet::ShownScene(judge.OtherScene()) + " (" +
           std::to_string(judge.Count()) + (judge.Count() == 1 ? " picture" : " pictures") +
           "), which this render did not make: the render's pictures take the place of '" +
           replaced + "' as a whole";
}

// The path a held folder is known by: lexically normal, without a separator at its end ("."
// for the current folder).
std::string KeyOf(const std::string& path) {
    std::string key = std::filesystem::path(path).lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') {
        key.pop_back();
    }
    return key.empty() ? std::string(".") : key;
}

// Makes the folder `path` that is missing, with the missing folders on its way: the deepest one
// there is judged and opened as TakenFolder::Open does, the folders around it held (`r_around`,
// FolderLock::TryLockAroundAt) and the missing ones made below it one by one, each opened
// through the one above and never through a link. So a folder is made only where no other
// writer holds a folder it would lie in, and nothing is made when one does (EWOULDBLOCK, with
// `r_conflict`). 0 with the new folder in `r_folder` and the folder it was made in in
// `r_parent`, or an errno value; `r_made` tells whether this process made the folder itself
// (another may make it meanwhile).
int MakeJudged(const std::string& path, TakenFolder& r_folder, TakenFolder& r_parent,
               FolderLock& r_around, FolderLockConflict& r_conflict, bool& r_made) {
    std::filesystem::path existing = std::filesystem::path(path).lexically_normal();
    if (!existing.has_filename()) {
        existing = existing.parent_path();
    }
    std::vector<std::string> missing;
    TakenFolder folder;
    for (;;) {
        const int error = folder.Open(existing.empty() ? std::string(".") : existing.string());
        if (error == 0) {
            break;
        }
        const std::string name = existing.filename().string();
        if (error != ENOENT || !IsPlainFileName(name)) {
            return error;
        }
        missing.push_back(name);
        existing = existing.parent_path();
    }
    FolderLock around;
    if (const int error = around.TryLockAroundAt(folder.Descriptor()); error != 0) {
        r_conflict = around.Conflict();
        return error;
    }
    TakenFolder parent;
    for (size_t i = missing.size(); i-- > 0;) {
        const char* name = missing[i].c_str();
        r_made = ::mkdirat(folder.Descriptor(), name, 0777) == 0;
        if (!r_made && errno != EEXIST) {
            return errno;
        }
        TakenFolder next;
        if (const int error = next.OpenIn(folder, missing[i], TakenFolder::Missing::Fail);
            error != 0) {
            return error;
        }
        parent = std::move(folder);
        folder = std::move(next);
    }
    r_folder = std::move(folder);
    r_parent = std::move(parent);
    r_around = std::move(around);
    return 0;
}

// Puts back the folder `path` when nothing is at its name and a process killed while it
// removed it (RemoveIfEmpty) left it aside, with whatever was put into it: a folder of the form
// "<name>.~vp<process>-<number>.aside" of a process that runs no longer, beside the name.
void RestoreAside(const std::string& path) noexcept {
    try {
        std::filesystem::path whole = std::filesystem::path(path).lexically_normal();
        if (!whole.has_filename()) {
            whole = whole.parent_path();
        }
        const std::string name = whole.filename().string();
        const std::string above = whole.parent_path().string();
        TakenFolder parent;
        if (!IsPlainFileName(name) || parent.Open(above.empty() ? std::string(".") : above) != 0 ||
            parent.KindOf(name) != TakenFolder::Entry::None) {
            return;
        }
        std::vector<std::string> entries;
        static_cast<void>(parent.List(entries));
        for (const std::string& entry : entries) {
            uint32_t process = 0;
            if (ParseSaveFileName(entry, name, process, kAsideExtension) &&
                IsStaleSaveFile(process) && parent.KindOf(entry) == TakenFolder::Entry::Folder &&
                ::renameat2(parent.Descriptor(), entry.c_str(), parent.Descriptor(), name.c_str(),
                            RENAME_NOREPLACE) == 0) {
                return;
            }
        }
    } catch (const std::bad_alloc&) {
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
    // The members first: they were added through the folders' descriptors.
    m_set.reset();
    m_locks.clear();
    m_folders.clear();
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

const TakenFolder* RenderOutputSet::Folder(const std::string& path) const {
    const HeldFolder* held = Find(path);
    return held != nullptr ? &held->folder : nullptr;
}

const TakenFolder* RenderOutputSet::FolderOfEntry(const std::string& path,
                                                  std::string& r_name) const {
    const HeldFolder* held = nullptr;
    return EntryOf(path, held, r_name) ? &held->folder : nullptr;
}

RenderOutputSet::Taking RenderOutputSet::TakeFolder(const std::string& folder,
                                                    MissingFolder missing) {
    Taking taking;
    // A folder taken by this path is the one taken, wherever the path leads now.
    const HeldFolder* held = Find(folder);
    const bool taken = held != nullptr && held->taken;
    TakenFolder opened;
    TakenFolder parent;
    FolderLock around; // held until the folder made has its own lock
    if (!taken) {
        int error = opened.Open(folder);
        if (error == ENOENT) {
            // A folder a killed render left aside on its way out is put back first.
            RestoreAside(folder);
            error = opened.Open(folder);
        }
        if ((error == ENOENT || error == ENOTDIR) && missing == MissingFolder::Create) {
            error = MakeJudged(folder, opened, parent, around, taking.held, taking.made);
            if (error != 0) {
                taking.result =
                    error == EWOULDBLOCK ? Taking::Result::Held : Taking::Result::Failed;
                taking.notMade = error != EWOULDBLOCK;
            }
        }
        taking.lockError = error;
    }
    StopAtTake(true);
    if (taken) {
        taking.result = Taking::Result::Taken;
        return taking;
    }
    if (!opened.IsOpen()) {
        return taking;
    }
    const bool made = taking.made;
    taking = Take(folder, std::move(opened), parent.IsOpen() ? &parent : nullptr);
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
        if (!held.holdsFolder && held.process > 0) {
            return "a screenshot (or a saved scene) of another run is being written into '" +
                   folder + "' or a folder inside it" + process;
        }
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
    if (held == nullptr || !IsPlainFileName(name)) {
        taking.lockError = EINVAL;
        return taking;
    }
    TakenFolder opened;
    if (const int error = opened.OpenIn(held->folder, name, TakenFolder::Missing::Fail);
        error != 0) {
        taking.lockError = error;
        return taking;
    }
    return Take((std::filesystem::path(parent) / name).string(), std::move(opened), &held->folder);
}

RenderOutputSet::Taking RenderOutputSet::Take(const std::string& path, TakenFolder folder,
                                              const TakenFolder* parent) {
    Taking taking;
    HeldFolder made;
    std::string above;
    try {
        made.path = KeyOf(path);
        const std::filesystem::path key(made.path);
        made.name = key.filename().string();
        above = key.parent_path().string();
    } catch (const std::bad_alloc&) {
        taking.lockError = ENOMEM;
        return taking;
    }
    made.folder = std::move(folder);
    // The folder it lies in, held too while the folder is found there: the one it was made or
    // opened in, else the one its path names now, judged with it.
    if (!IsPlainFileName(made.name) ||
        (parent != nullptr ? parent->Share(made.parent)
                           : made.parent.Open(above.empty() ? std::string(".") : above)) != 0 ||
        !made.parent.EntryIs(made.name, made.folder.Device(), made.folder.Inode())) {
        made.parent.Close();
    }
    for (const HeldFolder& taken : m_folders) {
        if (taken.taken && made.folder.IsSame(taken.folder)) {
            if (taken.path != made.path) {
                // Another name of a folder taken: held, counted by the lock taken first.
                made.taken = true;
                made.settled = taken.settled;
                try {
                    m_folders.push_back(std::move(made));
                } catch (const std::bad_alloc&) {
                    taking.lockError = ENOMEM;
                    return taking;
                }
            }
            taking.result = Taking::Result::Taken;
            return taking;
        }
    }
    FolderLock lock;
    if (const int error = lock.TryLockAt(made.folder.Descriptor()); error != 0) {
        taking.result = error == EWOULDBLOCK ? Taking::Result::Held : Taking::Result::Failed;
        taking.lockError = error;
        taking.held = lock.Conflict();
        return taking;
    }
    // The roll forward reaches the folder through the descriptor too, never by its name again;
    // what it says names the folder as the caller did.
    taking.rolled = RollForwardReplaceSets(made.folder);
    if (taking.rolled.error != 0) {
        return taking;
    }
    made.taken = true;
    made.settled = taking.rolled.Settled();
    try {
        m_locks.reserve(m_locks.size() + 1);
        m_folders.push_back(std::move(made));
    } catch (const std::bad_alloc&) {
        taking.lockError = ENOMEM;
        return taking;
    }
    m_locks.push_back(std::move(lock));
    taking.result = Taking::Result::Taken;
    StopAtTake(false);
    return taking;
}

int RenderOutputSet::OpenFolderIn(const std::string& parent, const std::string& name,
                                  MissingFolder missing) {
    const HeldFolder* held = Find(parent);
    if (held == nullptr || !IsPlainFileName(name)) {
        return EINVAL;
    }
    HeldFolder made;
    made.path = KeyOf((std::filesystem::path(parent) / name).string());
    if (Find(made.path) != nullptr) {
        return 0;
    }
    if (const int error =
            made.folder.OpenIn(held->folder, name,
                               missing == MissingFolder::Create ? TakenFolder::Missing::Create
                                                                : TakenFolder::Missing::Fail);
        error != 0) {
        return error;
    }
    try {
        m_folders.push_back(std::move(made));
    } catch (const std::bad_alloc&) {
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
    // A name too long for the file system is still one entry: what it is used for says so.
    return r_folder != nullptr && PlainNameError(r_name) != EINVAL;
}

int RenderOutputSet::ClearFiles(const std::string& folder, const ReplaceSetOwnEntries& own) {
    const HeldFolder* held = Find(folder);
    if (held == nullptr) {
        return EINVAL;
    }
    static_cast<void>(RemoveStaleSaveFiles(held->folder));
    // A listing that fails may have left pictures of an earlier render, which would mix with
    // this one's.
    std::vector<std::string> names;
    int error = held->folder.List(names);
    // By the folder's record when it holds one: the pictures of another scene's set stay.
    ReplaceSetOwnJudge judge;
    static_cast<void>(judge.Read(held->folder.Descriptor(), own)); // unreadable: takes nothing
    for (const std::string& name : names) {
        if (judge.Takes(name) && held->folder.KindOf(name) == TakenFolder::Entry::File) {
            if (const int deleted = held->folder.Delete(name); deleted != 0 && error == 0) {
                error = deleted;
            }
        }
    }
    return error;
}

int RenderOutputSet::FindForeign(const std::string& folder, const ReplaceSetOwnEntries& own,
                                 std::vector<std::string>& r_foreign,
                                 ReplaceSetOwnJudge& r_judge) const {
    const HeldFolder* held = Find(folder);
    if (held == nullptr) {
        return EINVAL;
    }
    static_cast<void>(r_judge.Read(held->folder.Descriptor(), own)); // unreadable: takes nothing
    return FindForeign(
        folder, [&r_judge](std::string_view name) { return r_judge.Takes(name); }, r_foreign);
}

int RenderOutputSet::WriteRecord(const std::string& folder, const ReplaceSetOwnEntries& own,
                                 const std::vector<std::string>& names) {
    const HeldFolder* held = Find(folder);
    return held == nullptr ? EINVAL : WriteReplaceSetRecord(held->folder, own, names);
}

int RenderOutputSet::WriteRecord(const std::string& folder, const ReplaceSetOwnEntries& own,
                                 const ReplaceSetPictures& pictures) {
    const HeldFolder* held = Find(folder);
    return held == nullptr ? EINVAL : WriteReplaceSetRecord(held->folder, own, pictures);
}

std::string
RenderOutputSet::KeptWords(const ReplaceSetKept& kept,
                           const std::function<std::string(const std::string&)>& shown) {
    const std::string folder = "'" + shown(kept.folder) + "'";
    if (kept.keptAs.empty()) {
        return folder + " holds '" + shown(kept.entry) +
               "', which the render did not make: it is left there beside the render's outputs "
               "(the folder is a mount point, whose files the render replaced; move it "
               "elsewhere)";
    }
    const std::string as = "'" + shown(kept.keptAs) + "'";
    switch (kept.why) {
    case ReplaceSetKept::Why::NoFolder:
        return "what stood at " + folder +
               " when the render put its outputs in place was no folder the render had judged (a "
               "file or a link put there meanwhile): it is kept as " +
               as + ", and the render's pictures took the name";
    case ReplaceSetKept::Why::Unfinished:
        return "the earlier " + folder + " could not be emptied of the render's own pictures (" +
               (kept.entry.empty() ? std::string() : "'" + shown(kept.entry) + "': ") +
               std::strerror(kept.error) + "): that folder is kept whole as " + as +
               ", with what was left of it (move what you need out of it)";
    case ReplaceSetKept::Why::Stray:
        return folder +
               ", at a name the program gives its working folders, is no folder (a link, "
               "a FIFO or a device): it is kept as " +
               as + ", never deleted (move it elsewhere)";
    case ReplaceSetKept::Why::Replaced:
        return folder + " held '" + shown(kept.entry) +
               "', which the render did not make, at a name its pictures take: it is kept as " +
               as +
               " (the folder is a mount point, whose files the render replaced; move it "
               "elsewhere)";
    case ReplaceSetKept::Why::Foreign:
        break;
    }
    return "the earlier " + folder + " held '" + shown(kept.entry) +
           "', which the render did not make: that folder is kept whole as " + as +
           ", without the render's own pictures (move what you need out of it)";
}

std::string RenderOutputSet::ForeignWords(const std::string& replaced, const std::string& folder,
                                          const std::string& foreign,
                                          const ReplaceSetOwnEntries& own,
                                          const ReplaceSetOwnJudge& judge, bool written,
                                          const char* elsewhere, const std::string& aside,
                                          const std::vector<std::string>& also) {
    const std::string outcome =
        written ? "the render's pictures are not put there" : "nothing was written";
    if (!judge.Refusal().empty()) {
        return "'" + (std::filesystem::path(folder) / kReplaceSetRecordName).string() +
               "', the record of the pictures in '" + folder + "', is refused: " + judge.Refusal() +
               "; so no picture there is known to be this render's, and the render's pictures "
               "take the place of '" +
               replaced + "' as a whole; " + outcome +
               " (to render here anyway, first move that folder elsewhere; or " + elsewhere + ")";
    }
    if (!judge.OtherScene().empty()) {
        const std::string to =
            aside.empty()
                ? (std::filesystem::path(folder).parent_path() /
                   AsideName(std::filesystem::path(folder).filename().string(), judge.OtherScene()))
                      .string()
                : aside;
        std::string with;
        for (const std::string& other : also) {
            with += (with.empty() ? " (and with it the scene's " : ", ") + ("'" + other + "'");
        }
        if (!with.empty()) {
            with += ", which hold its outputs too)";
        }
        return OtherSceneWords(replaced, folder, judge) + "; " + outcome +
               " (to render here anyway, first move that folder elsewhere" + with +
               ", for instance to '" + to + "', where it stays whole; or " + elsewhere + ")";
    }
    return "'" + (std::filesystem::path(folder) / foreign).string() +
           "' is not a picture of this render (its pictures are named '" + own.stem +
           "', a frame number and '" + own.extension +
           "'): the render's pictures take the place of '" + replaced +
           "' as a whole, with all that is in it; " + outcome +
           " (to render here anyway, first move it elsewhere; or " + elsewhere + ")";
}

std::string RenderOutputSet::MoveAsideQuestion(const std::string& replaced,
                                               const std::string& folder,
                                               const ReplaceSetOwnJudge& judge,
                                               const std::string& aside,
                                               const std::vector<std::string>& also) {
    std::string others;
    for (const std::string& other : also) {
        others += (others.empty() ? "\n\nThe scene's " : ", ") + ("'" + other + "'");
    }
    if (!others.empty()) {
        others += " stay where they are: the render refuses them in turn.";
    }
    return OtherSceneWords(replaced, folder, judge) + ".\n\nMove '" + folder + "' to '" + aside +
           "', where it stays whole, and render?" + others +
           "\n\n\"No\" renders nothing and leaves '" + folder + "' as it is.";
}

std::string RenderOutputSet::SceneIn(const std::string& parent, const std::string& name) const {
    const HeldFolder* held = Find(parent);
    if (held == nullptr || !IsPlainFileName(name) ||
        held->folder.KindOf(name) != TakenFolder::Entry::Folder) {
        return std::string();
    }
    const int dir = ::openat(held->folder.Descriptor(), name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        return std::string();
    }
    // With no scene of its own every record read is another's.
    ReplaceSetOwnJudge judge;
    static_cast<void>(judge.Read(dir, ReplaceSetOwnEntries()));
    ::close(dir);
    return judge.OtherScene();
}

std::string RenderOutputSet::ShownScene(std::string_view name) {
    constexpr size_t kShownLength = 80;
    std::string shown = "'";
    for (const char c : name.substr(0, kShownLength)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '\'') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    shown += '\'';
    if (name.size() > kShownLength) {
        shown += " (cut short: " + std::to_string(name.size()) + " bytes)";
    }
    return shown;
}

std::string RenderOutputSet::AsideName(const std::string& name, const std::string& scene) {
    std::string part;
    for (const char c : scene) {
        const auto byte = static_cast<unsigned char>(c);
        part += c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f ? '_' : c;
    }
    if (part.empty() || part.find_first_not_of('.') == std::string::npos) {
        part = std::string(part.size() == 0 ? 1 : part.size(), '_');
    }
    // Room for "-9999" after it within a name's 255 bytes.
    constexpr size_t kLongest = NAME_MAX - 5;
    std::string aside = name + "." + part;
    if (aside.size() > kLongest) {
        aside.resize(kLongest);
    }
    uint32_t process = 0;
    const bool working = ParseSaveFileName(aside, "", process) ||
                         ParseSaveFileName(aside, "", process, kReplaceSetJournalExtension) ||
                         ParseSaveFileName(aside, "", process, kReplaceSetKeptExtension) ||
                         ParseSaveFileName(aside, "", process, kAsideExtension) ||
                         aside.ends_with(".partial") || aside.find(".~vp") != std::string::npos;
    if (working) {
        aside += "-2";
    }
    return aside;
}

std::string RenderOutputSet::FreeNameIn(const std::string& parent, const std::string& aside,
                                        const std::vector<std::string>& avoid) const {
    const HeldFolder* held = Find(parent);
    if (held == nullptr) {
        return std::string();
    }
    for (int number = 1; number <= kMostAsideNames; ++number) {
        const std::string name = NumberedName(aside, number);
        if (!IsPlainFileName(name)) {
            break;
        }
        if (held->folder.KindOf(name) == TakenFolder::Entry::None &&
            std::find(avoid.begin(), avoid.end(), name) == avoid.end()) {
            return name;
        }
    }
    return std::string();
}

int RenderOutputSet::MoveFolderAside(const std::string& parent, const std::string& name,
                                     const std::string& aside, std::string& r_moved,
                                     const std::vector<std::string>& avoid) {
    const HeldFolder* above = Find(parent);
    const std::string path = KeyOf((std::filesystem::path(parent) / name).string());
    HeldFolder* held = nullptr;
    for (HeldFolder& folder : m_folders) {
        if (folder.path == path) {
            held = &folder;
            break;
        }
    }
    if (above == nullptr || held == nullptr || !IsPlainFileName(name) || !IsPlainFileName(aside)) {
        return EINVAL;
    }
    const int dir = above->folder.Descriptor();
    const uint64_t device = held->folder.Device();
    const uint64_t inode = held->folder.Inode();
    if (!above->folder.EntryIs(name, device, inode)) {
        return ESTALE;
    }
    // One rename that never replaces: a name taken meanwhile (by anyone) gives the next.
    std::string moved;
    for (int number = 1; moved.empty(); ++number) {
        const std::string candidate = NumberedName(aside, number);
        if (number > kMostAsideNames || !IsPlainFileName(candidate)) {
            return EEXIST;
        }
        if (std::find(avoid.begin(), avoid.end(), candidate) != avoid.end()) {
            continue;
        }
        if (::renameat2(dir, name.c_str(), dir, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            moved = candidate;
        } else if (errno != EEXIST) {
            return errno;
        }
    }
    // What was moved is the folder judged, or it goes back (never over anything).
    if (!above->folder.EntryIs(moved, device, inode)) {
        static_cast<void>(::renameat2(dir, moved.c_str(), dir, name.c_str(), RENAME_NOREPLACE));
        return ESTALE;
    }
    held->path = KeyOf((std::filesystem::path(parent) / moved).string());
    held->name = moved;
    r_moved = held->path;
    return 0;
}

int RenderOutputSet::FindForeign(const std::string& folder,
                                 const std::function<bool(std::string_view)>& isOwn,
                                 std::vector<std::string>& r_foreign, size_t most) const {
    const HeldFolder* held = Find(folder);
    if (held == nullptr) {
        return EINVAL;
    }
    std::vector<std::string> names;
    if (const int error = held->folder.List(names); error != 0) {
        return error;
    }
    for (const std::string& name : names) {
        uint32_t process = 0;
        if (r_foreign.size() < most && !ParseSaveFileName(name, "", process) &&
            !ParseSaveFileName(name, "", process, kReplaceSetJournalExtension) &&
            !ParseSaveFileName(name, "", process, kReplaceSetKeptExtension) &&
            !(held->folder.KindOf(name) == TakenFolder::Entry::File && isOwn(name))) {
            r_foreign.push_back(name);
        }
    }
    return 0;
}

bool RenderOutputSet::RemoveEmptyFolderIn(const std::string& parent,
                                          const std::string& name) noexcept {
    try {
        const HeldFolder* held = Find(parent);
        // A folder that holds anything is not deleted: the kernel refuses it in the same step.
        return held != nullptr && held->folder.RemoveEmptyFolder(name) == 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool RenderOutputSet::RemoveIfEmpty(const std::string& folder) noexcept {
    try {
        const HeldFolder* held = Find(folder);
        if (held == nullptr || !held->taken || !held->parent.IsOpen()) {
            return false;
        }
        // A folder that holds anything stays: judged through the folder held, before anything
        // is moved.
        std::vector<std::string> entries;
        if (held->folder.List(entries) != 0 || !entries.empty()) {
            return false;
        }
        // Through the folder it lay in when it was taken, never its path read again.
        const int parent = held->parent.Descriptor();
        const std::string& name = held->name;
        // What is at the name is moved aside in one step and judged there, where nothing else
        // can take its place: the folder taken goes (when it holds nothing), anything else goes
        // back. The name aside is of no form a sweep deletes: a kill on the way loses nothing.
        const std::string aside = SaveFileName(name, static_cast<uint32_t>(::getpid()),
                                               NextSaveFileNumber(), kAsideExtension);
        bool removed = false;
        if (::renameat2(parent, name.c_str(), parent, aside.c_str(), RENAME_NOREPLACE) == 0) {
            struct stat info;
            removed = ::fstatat(parent, aside.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISDIR(info.st_mode) && held->folder.Is(info.st_dev, info.st_ino) &&
                      DiskFaultAt(DiskStep::Remove, parent) == 0 &&
                      ::unlinkat(parent, aside.c_str(), AT_REMOVEDIR) == 0;
            if (!removed) {
                static_cast<void>(
                    ::renameat2(parent, aside.c_str(), parent, name.c_str(), RENAME_NOREPLACE));
            }
        }
        return removed;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int RenderOutputSet::KeepFile(const TakenFolder& stagedFolder, const std::string& stagedName,
                              const std::string& target) {
    const HeldFolder* folder = nullptr;
    std::string name;
    if (!EntryOf(target, folder, name)) {
        return EINVAL;
    }
    if (folder->folder.KindOf(name) == TakenFolder::Entry::Folder) {
        return EISDIR;
    }
    if (const int error = stagedFolder.Rename(stagedName, name, &folder->folder); error != 0) {
        return error;
    }
    return folder->folder.Sync();
}

int RenderOutputSet::DeleteEntry(const std::string& target) {
    const HeldFolder* folder = nullptr;
    std::string name;
    if (!EntryOf(target, folder, name)) {
        return EINVAL;
    }
    const int error = folder->folder.Delete(name);
    return error == EISDIR ? 0 : error;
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
        if (taken.taken && taken.folder.Is(info.st_dev, info.st_ino)) {
            return taken.settled;
        }
    }
    return false;
}

int RenderOutputSet::ReadyToAdd(const std::string& target) {
    if (m_state != State::Open) {
        m_failedPath = target;
        return EINVAL;
    }
    if (!m_set) {
        m_set.emplace();
    }
    return 0;
}

int RenderOutputSet::AddFile(const TakenFolder& stagedFolder, const std::string& stagedName,
                             const std::string& target) {
    if (const int error = ReadyToAdd(target); error != 0) {
        return error;
    }
    const HeldFolder* folder = nullptr;
    std::string name;
    if (!EntryOf(target, folder, name)) {
        m_failedPath = target;
        return EINVAL;
    }
    // The member and its target are reached through the folders taken, not looked up again.
    const int error = m_set->AddFileIn(stagedFolder, stagedName, folder->folder, name);
    m_failedPath = m_set->FailedPath();
    return error;
}

int RenderOutputSet::AddFile(const std::string& staged, const std::string& target) {
    const HeldFolder* folder = nullptr;
    std::string name;
    if (!EntryOf(staged, folder, name)) {
        // A member is reached through a folder the set holds, never looked up by its path.
        if (const int error = ReadyToAdd(target); error != 0) {
            return error;
        }
        m_failedPath = staged;
        return EINVAL;
    }
    return AddFile(folder->folder, name, target);
}

int RenderOutputSet::AddFolder(const std::string& staged, const std::string& target,
                               const ReplaceSetOwnEntries& own) {
    if (const int error = ReadyToAdd(target); error != 0) {
        return error;
    }
    const HeldFolder* parent = nullptr;
    const HeldFolder* folder = nullptr;
    std::string stagedName;
    std::string name;
    // The member and its target are reached through folders the set holds, never looked up by
    // their paths.
    if (!EntryOf(staged, parent, stagedName)) {
        m_failedPath = staged;
        return EINVAL;
    }
    if (!EntryOf(target, folder, name)) {
        m_failedPath = target;
        return EINVAL;
    }
    // The folder the set opened at that name, else the one there now, opened through its
    // held parent; it joins only while the name still leads to it.
    TakenFolder opened;
    const TakenFolder* held = Folder(staged);
    if (held == nullptr) {
        if (const int error = opened.OpenIn(parent->folder, stagedName, TakenFolder::Missing::Fail);
            error != 0) {
            m_failedPath = staged;
            return error == ELOOP ? ENOTDIR : error;
        }
        held = &opened;
    }
    const int error =
        m_set->AddFolderIn(parent->folder, stagedName, *held, folder->folder, name, own);
    m_failedPath = m_set->FailedPath();
    return error;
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
    m_failedPath = m_set->FailedPath();
    m_kept = m_set->Kept();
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

OutputSpot OutputSpot::Of(const std::string& path) {
    // The path as the file system resolves it: absolute, through the links on its way.
    std::error_code error;
    std::filesystem::path whole = std::filesystem::absolute(path, error);
    if (error) {
        whole = std::filesystem::path(path);
    }
    std::filesystem::path resolved = std::filesystem::weakly_canonical(whole, error);
    if (error) {
        resolved = whole.lexically_normal();
    }
    std::vector<std::string> names;
    for (const std::filesystem::path& part : resolved) {
        if (!part.empty()) {
            names.push_back(part.string());
        }
    }
    OutputSpot spot;
    std::filesystem::path prefix;
    for (size_t k = 0; k < names.size(); ++k) {
        prefix /= names[k];
        struct stat info;
        if (::stat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            break;
        }
        spot.m_folders.push_back(
            {info.st_dev, info.st_ino,
             std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                                      names.end())});
    }
    return spot;
}

bool OutputSpot::Meets(const OutputSpot& other, bool inside) const {
    if (other.m_folders.empty()) {
        return false;
    }
    const Folder& outer = other.m_folders.back();
    const size_t names = outer.below.size();
    return std::any_of(m_folders.begin(), m_folders.end(), [&](const Folder& folder) {
        return folder.device == outer.device && folder.inode == outer.inode &&
               (inside ? folder.below.size() > names : folder.below.size() == names) &&
               std::equal(outer.below.begin(), outer.below.end(), folder.below.begin());
    });
}
