#pragma once

// What the replace set's sources share (ReplaceSet.h tells what a set is): the folders opened by
// their descriptors and the steps on their entries (ReplaceSetFolders.cpp), the journal's text
// and file (ReplaceSetJournal.cpp), used by the commit (ReplaceSet.cpp) and the roll forward
// (ReplaceSetRollForward.cpp). Every step takes a folder's descriptor and a plain name in it,
// never a path, and follows no link.

#include "platform/win/PosixOwners.h"
#include "platform/win/ReplaceSet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace replace_set {

using win32_posix::UniqueFd;

/// The first line of a journal: what it is and the form of what follows (earlier forms named
/// paths, and are refused).
inline constexpr std::string_view kJournalHeader = "vorpane replace set 5";
/// The last line: a journal without it was cut short.
inline constexpr std::string_view kJournalEnd = "end";
/// The largest journal a roll forward reads (a set of a few hundred thousand frames).
inline constexpr size_t kMaxJournalBytes = size_t{64} << 20;
/// The longest path of a set's folder a journal may hold (PATH_MAX).
inline constexpr size_t kMaxPlacePath = 4096;
/// The most folders one set spans (a render's are a handful).
inline constexpr size_t kMaxPlaces = 64;
/// The most moves a journal holds (a render's set moves a handful in each folder).
inline constexpr size_t kMaxMoves = 4096;
/// The most names the moves of folders' contents hold together (the pictures of a few hundred
/// thousand frames), in one journal and in all the journals of one set, so that a roll forward
/// costs a small multiple of a journal's size at most, however its names are spread.
inline constexpr size_t kMaxContentsNames = size_t{1} << 20;
/// The length of a set's mark: 16 random bytes in hexadecimal.
inline constexpr size_t kMarkLength = 32;
/// At most this many bytes of a name a journal holds go into a message about it.
inline constexpr size_t kShownNameLength = 60;

/// One move of a set inside one folder (ReplaceSet.h), as its journal keeps it: every name is a
/// plain name of that folder.
struct Move {
    enum class Kind { File, Folder, Contents, Remove };
    Kind kind = Kind::File;
    /// What moves (File, Folder: the new file or folder; Contents: the folder of new files made
    /// inside the target) or goes (Remove).
    std::string from;
    /// File, Folder: where it goes. Contents: none (the target is the folder itself).
    std::string to;
    /// Folder: where the earlier folder goes aside.
    std::string aside;
    /// Folder: the name the earlier folder is kept under when it holds what the writer did not
    /// make (of the form of kReplaceSetKeptExtension).
    std::string kept;
    /// Folder, Contents: the entries of the earlier folder the writer made.
    ReplaceSetOwnEntries own;
    /// Contents: the names of the files of the new folder.
    std::vector<std::string> names;
    /// File, Folder: the inode of `from` as the journal was written, which tells a move made
    /// (the target is it) from one whose new file is gone; 0 when not known.
    uint64_t identity = 0;
};

/// A folder of a set as its journals name it: the folder that has this device and inode, found
/// at `path` (its real path when the journal was written).
struct Place {
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string path;

    [[nodiscard]] bool operator==(const Place& other) const noexcept {
        return device == other.device && inode == other.inode && path == other.path;
    }
};

/// A journal: the set's mark and folders (the same in every journal of the set, in the order
/// the journals are written and deleted) and the moves inside the journal's own folder.
struct Journal {
    std::string mark;
    std::vector<Place> places;
    std::vector<Move> moves;
};

/// A folder opened for a set. Invariant: `fd` is open on a folder whose device and inode these
/// are; `path` is where it was found.
struct Folder {
    UniqueFd fd;
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string path;

    [[nodiscard]] bool Is(uint64_t otherDevice, uint64_t otherInode) const noexcept {
        return device == otherDevice && inode == otherInode;
    }
};

// --- Folders and their entries (ReplaceSetFolders.cpp) ---

/// Opens the folder `path`: judged first (its real path, links and ".." resolved, at most
/// kMaxPlacePath bytes), then its last part opened without following a link, so that the
/// descriptor is a folder and no link. 0 or an errno value (ENOTDIR, ELOOP: something else is
/// there now).
[[nodiscard]] int OpenFolder(const std::string& path, Folder& r_folder);

/// The longest name the file system of the folder `dir` takes (255 when it does not say).
[[nodiscard]] size_t NameMaxOf(int dir) noexcept;

/// Whether `name` stands for one entry of a folder whose names are at most `nameMax` bytes: not
/// empty, not "." or "..", without '/' or a NUL byte.
[[nodiscard]] bool IsPlainName(std::string_view name, size_t nameMax) noexcept;

/// `name` as a message shows it: whole when short, else its start and its length.
[[nodiscard]] std::string ShownName(std::string_view name);

/// A new name of the set's form for `name` (SaveFile.h), with this process's id.
[[nodiscard]] std::string NewNameFor(const std::string& name);

/// Whether `entry` is a name writers give what they make and own: a save's new file, a set's
/// new file or folder, a journal.
[[nodiscard]] bool IsWritersName(const std::string& entry) noexcept;

/// Whether the folder `name` in `dir` (never through a link) is a mount point: on another file
/// system than `dir`, or the root of a mount of its own on the same one (a bind mount), as the
/// kernel's mount ids tell.
[[nodiscard]] bool IsMountPointAt(int dir, const std::string& name) noexcept;

/// Whether `name` in `dir` is there (a link is there, whatever it leads to).
[[nodiscard]] bool ExistsAt(int dir, const std::string& name) noexcept;

/// The inode of `name` in `dir` itself (a link not followed); 0 when there is nothing.
[[nodiscard]] uint64_t IdentityAt(int dir, const std::string& name) noexcept;

/// Renames `from` in `fromDir` to the new name `to` in `toDir` (never over an entry). 0 or an
/// errno value (EEXIST: `to` is there).
[[nodiscard]] int RenameNewAt(int fromDir, const std::string& from, int toDir,
                              const std::string& to) noexcept;

/// Deletes `name` in `dir` with what it holds: a folder is opened without following a link and
/// emptied through its descriptor; a link or a file is deleted as a name. A missing one is
/// fine. 0 or an errno value.
[[nodiscard]] int RemoveTreeAt(int dir, const std::string& name) noexcept;

/// The entries of the folder `dir` but "." and "..": 0 or an errno value (a folder that cannot
/// be read to its end too). std::bad_alloc may escape.
[[nodiscard]] int ListEntriesAt(int dir, std::vector<std::string>& r_names);

/// The folder's entries (and its changed ones) to the disk (SyncToDisk): 0, or the errno value
/// of a disk that failed, after which the changes of its entries are not known to be on it.
[[nodiscard]] int SyncFolder(int dir) noexcept;

/// Copies the file `from` in `fromDir` to the new file `to` in `toDir`, with its permission
/// bits, to the disk. 0 or an errno value, with no `to` left.
[[nodiscard]] int CopyFileAt(int fromDir, const std::string& from, int toDir,
                             const std::string& to) noexcept;

/// Copies the files of the folder `from` in `fromDir` into the new folder `to` in `toDir`, to
/// the disk; anything but a file in `from` fails the copy (EISDIR), which then leaves no `to`.
[[nodiscard]] int CopyFolderAt(int fromDir, const std::string& from, int toDir,
                               const std::string& to);

// --- Moves (ReplaceSetFolders.cpp) ---

/// Where a move of a journal read again stands.
enum class MoveState {
    /// Not made, or made in part: Perform makes the rest.
    ToMake,
    /// Made: Perform sees it so (and deletes what it left aside).
    Made,
    /// Neither: the new file or folder it moves is gone.
    Gone,
};

/// Where `move` inside the folder `dir` stands.
[[nodiscard]] MoveState StateOf(int dir, const Move& move) noexcept;

/// What a move of a folder kept of the earlier one (ReplaceSetKept): the name it is kept under
/// in the move's folder (empty: the target itself, which kept its place) and an entry it holds
/// that the writer did not make; `entry` empty when nothing was kept.
struct KeptFolder {
    std::string name;
    std::string entry;
    ReplaceSetKept::Why why = ReplaceSetKept::Why::Foreign;
    int error = 0;
};

/// Deletes the entries of the folder `folder` its writer (`own`, by the folder's record, else by
/// the name rule; with ReplaceSetRecordScene::Any by a record of any scene), or a writer that
/// ended, made, one by one, the record last; the first entry left that the writer did not make
/// goes to `r_foreign` (empty when none; the record then stays too). 0 or an errno value, with
/// `r_failed` naming the entry ("." for the folder). std::bad_alloc may escape.
[[nodiscard]] int DeleteOwnEntries(int folder, const ReplaceSetOwnEntries& own,
                                   std::string& r_foreign, std::string& r_failed,
                                   ReplaceSetRecordScene scene = ReplaceSetRecordScene::Own);

/// Makes `move` inside the folder `dir`, or sees it made: 0, or an errno value with `r_failed`
/// naming the entry that failed. What it kept of an earlier folder goes to `r_kept`.
/// std::bad_alloc may escape.
[[nodiscard]] int Perform(int dir, const Move& move, std::string& r_failed, KeptFolder& r_kept);

/// A new name of the kept form (kReplaceSetKeptExtension) for `name`, with this process's id.
[[nodiscard]] std::string KeptNameFor(const std::string& name);

/// What `move`, made inside the set's folder `folder` (a path), kept (`kept`, not empty) of an
/// earlier folder, as the set says it: the folder replaced, and where it is kept by their paths.
/// std::bad_alloc may escape.
[[nodiscard]] ReplaceSetKept KeptOf(const std::string& folder, const Move& move,
                                    const KeptFolder& kept);

// --- The journal (ReplaceSetJournal.cpp) ---

/// The text of `journal`. std::bad_alloc may escape.
[[nodiscard]] std::string JournalText(const Journal& journal);

/// Reads a journal's text into `r_journal`, for a folder whose names are at most `nameMax`
/// bytes, with at most `maxNames` names of folders' contents in all (the rest of a set's
/// kMaxContentsNames). Empty when it is a whole journal of this form, else why it is refused, in
/// a short line. Takes time in proportion to the text, and memory in proportion to what it
/// keeps. std::bad_alloc may escape.
[[nodiscard]] std::string ParseJournal(std::string_view text, size_t nameMax, Journal& r_journal,
                                       size_t maxNames = kMaxContentsNames);

/// The names of folders' contents `moves` hold together.
[[nodiscard]] size_t ContentsNamesOf(const std::vector<Move>& moves) noexcept;

/// Whether a roll forward reads `journal` (its moves within kMaxMoves, their names within
/// kMaxContentsNames): a set that does not fit is not committed.
[[nodiscard]] bool FitsJournal(const Journal& journal) noexcept;

/// Why the journal of a set is refused for what its moves name, empty when every name the set
/// makes there is of the set's form.
[[nodiscard]] std::string RefusalOf(const Journal& journal);

/// What a roll forward found of one journal.
enum class JournalFound {
    /// Open, locked by this process, and its text read.
    Taken,
    /// Not there (gone meanwhile, or never written).
    Missing,
    /// Its writer runs (it holds the lock).
    Held,
    /// Refused: `r_why` says why.
    Refused,
};

/// Opens the journal `name` in the folder `dir` without following a link or waiting on a FIFO,
/// takes its lock when nobody holds it (a shared one where the file system grants an exclusive
/// one only to a writer), and reads it into `r_text`; `r_file` then holds it (and
/// its lock) open. A journal that is no regular file, is not owned by the user the process runs
/// as or is larger than a journal can be is refused unread.
[[nodiscard]] JournalFound TakeJournal(int dir, const std::string& name, UniqueFd& r_file,
                                       std::string& r_text, std::string& r_why);

/// Writes the whole of `text` to `fd`, then to the disk (SyncToDisk): 0, or the errno value of
/// the step that failed.
[[nodiscard]] int WriteAndSync(int fd, std::string_view text);

/// Writes the journal `name` in the folder `dir` with `text` through a new file beside it,
/// locked (flock) before its name appears and whole on the disk, for the user alone; its
/// descriptor, which holds the lock, goes to `r_lock`. 0 or an errno value, with nothing left.
[[nodiscard]] int WriteJournal(int dir, const std::string& name, const std::string& text,
                               UniqueFd& r_lock);

/// A new mark for a set: kMarkLength hexadecimal digits of the kernel's random bytes.
[[nodiscard]] std::string NewMark();

} // namespace replace_set
