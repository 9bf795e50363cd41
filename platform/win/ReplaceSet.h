#pragma once

// Replace sets: files and folders that take the places of earlier ones together (the layer's
// own, as saves are, SaveFile.h). A render's outputs are such a set: its movie, its animation
// file, its pictures' folder and its frames' folder are all the earlier render's or all the new
// one's, also when the writer is killed while it puts them in place, and also when they lie in
// several folders.
//
// A set acts through its folders, never through a name read twice. Each folder of the set is
// the caller's held folder (TakenFolder.h: judged once by its path, links and ".." included, as
// the caller means it, and opened with no link on the way), shared by the set and locked
// (FolderLock.h); every step after that is made relative to that descriptor, on plain names (an
// entry of the folder: no '/', not "." or ".."), and never follows a link: a link among the
// names is moved or deleted as a name. So nothing the set does can reach outside its folders,
// whatever is renamed or swapped meanwhile.
//
// Each member is made beside its target first, whole and on the disk (a save's new file, a
// folder of new files); Add takes it into the set. Commit then
//
//     1. writes a journal into every folder of the set, one after the other in the set's order,
//        each whole and on the disk before the next:
//            replace.~vp<PPPPPPPP>-<NNNNNNNN>.moves
//        (the form of a save's new file with an extension of its own, so that no sweep of saves
//        takes it; one name for the whole set). A journal holds the set's mark (random), the
//        set's folders in order (each by device, inode and the path it had) and the moves inside
//        its own folder, by plain names. The writer holds a lock on each (flock) until the set is
//        in place;
//     2. makes the moves, folder by folder, each a rename inside its folder;
//     3. takes the moves to the disk and deletes the journals in the set's order.
//
// So the journals present tell where a writer was killed: the first folder's without the last
// folder's, before any move (the set is dropped: its journals go, last first, and every target
// stays the earlier one); all of them, during the moves (the set is finished); the last
// folder's without the first's, after every move (the journals left go). The next writer into
// any folder of the set rolls it forward (RollForwardReplaceSets) before it does anything else
// there: it finds the set's other folders by their paths, takes each only when it is the folder
// the journal names (device and inode) and holds the same set's journal, locks them, and
// finishes or drops the set in all of them. Every move can be made again or is seen to be made,
// so a roll forward that is killed in turn is rolled forward by the next one. Whether a
// journal's writer still runs is told by its lock alone, never by the process id in its name
// (processes of other pid namespaces share ids).
//
// A journal is read as untrusted: one that is not a regular file, is not owned by the user the
// process runs as, is larger than a journal can be, does not parse (another format, this
// system's earlier ones included), names anything but a plain name (one longer than its file
// system allows too), or names for what the set makes a name not of the set's form, is refused
// as a whole and touches nothing; so is one whose set's journal in another folder is refused. A
// set whose files are gone (a move neither made nor makeable), or whose other folders are not
// found where its journal says, is left as it is, its journal kept, and why is said. What
// writers that ended left beside the outputs goes only from a folder where no journal stays.
//
// The moves, each inside one folder (the journal's):
//
//     file      a file made beside its target is renamed over it (the target's permission
//               bits go to the new file first, as a save's do)
//     folder    a folder takes the place of another beside it as a whole: the earlier one is
//               renamed aside, the new one into its place, and the one aside is judged there and
//               then, where nothing else can put anything into it: the entries the writer takes
//               for its own (ReplaceSetOwnEntries: its pictures as the folder's record names
//               them, and what writers that ended left) are deleted one by one, and the folder
//               goes when that empties it; when anything else is left (a user's file, a folder,
//               a link), or its own entries cannot all go, the folder is kept whole under a
//               name of its own ("<name>.~vp<process id>-<number>.kept", which no sweep
//               deletes), and the set says so (Kept), so the target holds nothing of the
//               earlier folder and nothing the writer did not make is lost. A file or a link
//               that stood at the target's name when the move reached it (put there after the
//               writer judged the folder) is kept the same way, never deleted
//     contents  a target folder that cannot be renamed (a mount point: another file system,
//               or the root of a mount of its own, a bind mount) keeps its place, and its
//               entries are replaced: the files the writer takes for its own that are not the
//               new folder's are deleted and the new ones moved in from a folder made inside it
//               (anything else stays, and the set says so; folders in it, and the names of saves
//               and journals, stay); its journal lies in that folder
//     remove    a folder the set made and no longer needs is deleted with what it holds
//
// Every name the set makes is new and unique ("<name>.~vp<process id>-<number>.tmp", in the
// folder of the target it stands for): the member is renamed to such a name there when it joins
// the set, so that a journal read again later never moves a folder that a later writer made
// under the old name. A member on another file system than its target is copied first into such
// a new folder or file beside the target (so that every move stays a rename), and the original
// goes with the commit. Such names that no journal needs, of processes that run no longer, are
// cleared by the roll forward: a file goes; a folder is never deleted whole: what its record
// names goes, and one left holding anything else is kept under its ".kept" name and said.

#include "platform/win/TakenFolder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)

/// The extension of a replace set's journal.
inline constexpr const char* kReplaceSetJournalExtension = ".moves";

/// The extension of the name an earlier folder a set replaced is kept under when it held what
/// its writer did not make.
inline constexpr const char* kReplaceSetKeptExtension = ".kept";

/// The name of the record a writer leaves in a folder of pictures it makes (a render's frames'
/// folder, its catalogue folder): whose set the folder holds (the scene's whole name) and which
/// pictures. A later writer takes for its own only what the record of its own scene names, and
/// only pictures of its own form; the name rule decides only in a folder without a record.
inline constexpr const char* kReplaceSetRecordName = ".vorpane-set";

/// The largest record read: it names frames as runs, so it stays small for any count of frames.
inline constexpr size_t kMaxReplaceSetRecordBytes = size_t{1} << 20;

/// Which entries of a folder a set replaces as a whole its writer made, and so may delete. With
/// the folder's record (kReplaceSetRecordName), those it names when it is the record of the
/// scene (ReplaceSetOwnJudge); in a folder without one, the regular files named `stem`, a number
/// of four digits at least (after a '-' or not) and `extension` ("show0010.png", "show-0003.png";
/// any start for an empty stem). An empty extension takes no file. What writers that ended left
/// there (their new files) goes too; nothing else does.
struct ReplaceSetOwnEntries {
    ReplaceSetOwnEntries() = default;
    ReplaceSetOwnEntries(std::string stemOf, std::string extensionOf, std::string sceneOf = {},
                         size_t nameLengthOf = 0)
        : stem(std::move(stemOf)), extension(std::move(extensionOf)), scene(std::move(sceneOf)),
          nameLength(nameLengthOf) {}

    std::string stem;
    std::string extension;
    /// The scene's whole name (its file's name without folder and extension), as records keep
    /// it; empty when `stem` is that name.
    std::string scene;
    /// The longest picture name without extension (a device's): a number past four digits takes
    /// the place of the stem's last characters; 0 when names are not cut.
    size_t nameLength = 0;

    /// Whether `name` is of the name rule's form (the kind of entry is for the caller to judge).
    [[nodiscard]] bool Takes(std::string_view name) const noexcept;

    /// The scene a record of these pictures names: `scene`, else `stem`.
    [[nodiscard]] const std::string& SceneName() const noexcept {
        return scene.empty() ? stem : scene;
    }

    /// The name of the picture of frame `number`: the stem (cut to `nameLength`), the number with
    /// four digits at least ('-' before a negative one), the extension.
    [[nodiscard]] std::string PictureName(int64_t number) const;

    /// Whether `name` is one PictureName gives, with its frame in `r_number` (never for an empty
    /// extension).
    [[nodiscard]] bool NumberOf(std::string_view name, int64_t& r_number) const;
};

/// The pictures a record names: runs of frames (named by PictureName) and names of no run.
/// Invariant: every run counts one frame at least and steps forward.
struct ReplaceSetPictures {
    struct Run {
        int64_t first = 0;
        int64_t count = 0;
        int64_t step = 1;
    };
    std::vector<Run> runs;
    std::vector<std::string> names;

    /// Adds frame `number`: to the last run when it goes on from it, else as a new run.
    void AddFrame(int64_t number);
    /// Adds the picture `name` of `own`: as a frame when of `own`'s form, else as a name.
    void AddName(const ReplaceSetOwnEntries& own, const std::string& name);
    [[nodiscard]] uint64_t Count() const noexcept;
};

/// Whose record a judgement takes: the writer's own scene's alone, or (Any: the sweep of what an
/// ended writer left, which knows no scene) any scene's, by the form its record states.
enum class ReplaceSetRecordScene { Own, Any };

/// The judgement of the entries of one folder for the writer of `own`: by the folder's record
/// when it holds one, else by the name rule. A record is read as untrusted: one that is no
/// regular file of the user the process runs as (only its owner may write it), is larger than
/// kMaxReplaceSetRecordBytes, does not parse, names a picture twice or names anything but a
/// picture of its scene's form (the writer's own form for its own scene) is refused (Refusal)
/// and takes nothing; another scene's record takes nothing either (OtherScene, Count).
class ReplaceSetOwnJudge {
public:
    /// Reads the record of the folder `dir` (a descriptor) for `own`, in bounded time and memory.
    /// 0, or the errno value of a record that cannot be read or is refused.
    int Read(int dir, const ReplaceSetOwnEntries& own,
             ReplaceSetRecordScene scene = ReplaceSetRecordScene::Own);

    /// Whether `name` is an entry the writer made (the kind of entry is for the caller to judge).
    [[nodiscard]] bool Takes(std::string_view name) const;

    [[nodiscard]] bool Recorded() const noexcept { return m_recorded; }
    /// Why the folder's record is refused, a short line; empty when it is not.
    [[nodiscard]] const std::string& Refusal() const noexcept { return m_refusal; }
    /// The scene of another scene's record as it holds it (shown through ShownScene), else empty.
    [[nodiscard]] const std::string& OtherScene() const noexcept { return m_otherScene; }
    [[nodiscard]] uint64_t Count() const noexcept { return m_pictures.Count(); }

private:
    ReplaceSetOwnEntries m_own;
    ReplaceSetOwnEntries m_form; // of the record's pictures
    bool m_recorded = false;
    bool m_taken = false;
    std::string m_refusal;
    std::string m_otherScene;
    ReplaceSetPictures m_pictures; // names sorted
};

/// Leaves the record of `own` naming `pictures` (or `names`) in the held folder `folder`: a new
/// file beside it, whole and on the disk, renamed over the record. Names not of `own`'s form
/// are left out (never taken). 0 or an errno value (E2BIG: larger than a reader takes), with no
/// new file left.
[[nodiscard]] int WriteReplaceSetRecord(const TakenFolder& folder, const ReplaceSetOwnEntries& own,
                                        const ReplaceSetPictures& pictures);
[[nodiscard]] int WriteReplaceSetRecord(const TakenFolder& folder, const ReplaceSetOwnEntries& own,
                                        const std::vector<std::string>& names);

/// Reads a record's text for `own` (as Read does) into `r_scene`, `r_form` and `r_pictures`:
/// empty, or why it is refused in a short line. Time in proportion to the text.
[[nodiscard]] std::string ParseReplaceSetRecord(std::string_view text,
                                                const ReplaceSetOwnEntries& own,
                                                ReplaceSetRecordScene scene, std::string& r_scene,
                                                ReplaceSetOwnEntries& r_form,
                                                ReplaceSetPictures& r_pictures);

/// An earlier folder a set replaced that held what its writer did not make: nothing of it was
/// lost.
struct ReplaceSetKept {
    /// The folder replaced, as the set's folder's path and the target's name.
    std::string folder;
    /// Where the earlier folder is kept now, whole but for the writer's own entries; empty when
    /// it kept its place (a mount point, whose files were replaced), `entry` beside the new ones.
    std::string keptAs;
    /// An entry it holds that the writer did not make (the first found).
    std::string entry;
    /// Why it was kept: it held `entry`; it was no folder (a file or a link put at its name while
    /// the set was put in place, `entry` empty; Stray: a link, FIFO or device at a writer's name
    /// a sweep found); its own entry `entry` could not go (`error`); or (Replaced: a mount point)
    /// its entry `entry`, not the writer's, stood at a name the new set takes (kept as `keptAs`).
    enum class Why { Foreign, NoFolder, Unfinished, Replaced, Stray };
    Why why = Why::Foreign;
    int error = 0;
};

/// One set of files and folders (Linux paths) that take their targets' places together.
///
///     ReplaceSet set;
///     if (set.AddFile(newFile, target) == 0 && set.AddFolder(newFolder, folder) == 0 &&
///         set.Commit() == 0) ...
///
/// Invariants: the set's parts hold the folders of the members added (each open and locked) and
/// their moves, in order, and give every member its name back (deleting what the set made) as
/// long as no journal is written. Once the journals are all on the disk (`m_journalWritten`)
/// nothing is undone: they finish the set, now or at the next roll forward. Belongs to one
/// caller.
class ReplaceSet {
public:
    ReplaceSet() noexcept;
    ReplaceSet(const ReplaceSet&) = delete;
    ReplaceSet& operator=(const ReplaceSet&) = delete;

    /// A set that wrote no journal gives its members back: each member folder its name, and the
    /// files and folders it copied go; a member file added is deleted (the set owns it). The
    /// folders' locks go.
    ~ReplaceSet();

    /// Takes the file `stagedName` of the held folder `stagedFolder` (TakenFolder.h) into the set
    /// to replace the file `targetName` of the held folder `targetFolder` (missing: it is made; a
    /// link: the link is replaced, never what it leads to), both reached through the folders'
    /// descriptors alone, never by a path. The staged file is a new file the caller made for it
    /// (a save's new file), whole and on the disk; on success the set owns it. One in another
    /// folder is renamed beside the target, one on another file system copied there. Returns 0,
    /// or an errno value with nothing changed (FailedPath names the path): the staged entry is
    /// no file, the target is a folder (EISDIR) or something else than a file or a link
    /// (EINVAL), its name is too long (ENAMETOOLONG), a folder holds nothing (EBADF), is held by
    /// another writer (EWOULDBLOCK) or takes no copy. The members added before stay either way
    /// (here and in the other Adds).
    [[nodiscard]] int AddFileIn(const TakenFolder& stagedFolder, const std::string& stagedName,
                                const TakenFolder& targetFolder,
                                const std::string& targetName) noexcept;

    /// Takes the held folder `staged`, named `stagedName` in the held folder `stagedParent`, into
    /// the set to take the place of `targetName` in the held folder `targetFolder` (missing: it
    /// is made; a link: the link is replaced as a name) as a whole, or, for a target that is a
    /// mount point, to replace its files (see the file comment). The folder is renamed to a new
    /// name beside the target at once, and copied when it lies on another file system than the
    /// target (its files only: a folder in it fails the copy). What joins is the folder `staged`
    /// holds or nothing: when the name `stagedName` no longer leads to it (the folder was moved,
    /// or something put at its name) the add fails with ESTALE and whatever is there now stays
    /// where it was. Returns 0, or an errno value with the staged folder as it was (FailedPath
    /// names the path): ESTALE, the target is something else than a folder or a link (ENOTDIR),
    /// a folder is held by another writer (EWOULDBLOCK), or a rename or copy failed. `own` says
    /// which entries of the earlier folder the writer made: only those go with it (see the file
    /// comment).
    [[nodiscard]] int AddFolderIn(const TakenFolder& stagedParent, const std::string& stagedName,
                                  const TakenFolder& staged, const TakenFolder& targetFolder,
                                  const std::string& targetName,
                                  const ReplaceSetOwnEntries& own) noexcept;

    /// AddFileIn for the Linux paths `staged` and `target`: their folders are opened first
    /// (TakenFolder::Open), then the member joins through them.
    [[nodiscard]] int AddFile(const std::string& staged, const std::string& target) noexcept;

    /// AddFolderIn for the Linux paths `staged` and `target`: the staged folder is opened through
    /// its parent (never through a link), then joins as it is.
    [[nodiscard]] int AddFolder(const std::string& staged, const std::string& target,
                                const ReplaceSetOwnEntries& own) noexcept;

    /// Whether no member was added.
    [[nodiscard]] bool IsEmpty() const noexcept;

    /// Puts every member in its target's place as one (see the file comment). Returns 0, or an
    /// errno value (FailedPath names the file or folder): before the journals are all on the
    /// disk (a journal's write or sync failed) the members are given back and the targets are
    /// as they were; after it, the moves that failed stay in the journals for the next roll
    /// forward (JournalWritten tells which); and when a folder's sync after the moves failed,
    /// the members are in place but not known to be on the disk, and the journals left stay
    /// (InPlace). An empty set commits at once.
    [[nodiscard]] int Commit() noexcept;

    /// Whether the set's journals are all on the disk: from then on the set finishes as the new
    /// one (when a move of the commit failed: at the next roll forward of its folders).
    [[nodiscard]] bool JournalWritten() const noexcept { return m_journalWritten; }

    /// Whether every move of the last Commit was made: the members are in their targets'
    /// places. When Commit failed even so, its moves (or the deletion of its journals) are not
    /// known to be on the disk, and the journals that stay finish the set at the next roll
    /// forward, which syncs the moves again.
    [[nodiscard]] bool InPlace() const noexcept { return m_inPlace; }

    /// The journals Commit wrote (one per folder of the set) and has not deleted; after a failed
    /// move or sync they stay, with what they move, for the next roll forward of their folders.
    [[nodiscard]] const std::vector<std::string>& Journals() const noexcept { return m_journals; }

    /// The path the last failure concerns; empty when none.
    [[nodiscard]] const std::string& FailedPath() const noexcept { return m_failedPath; }

    /// The earlier folders the last Commit replaced that held what the writer did not make: each
    /// kept whole, or left in place, with what it holds.
    [[nodiscard]] const std::vector<ReplaceSetKept>& Kept() const noexcept { return m_kept; }

private:
    struct Parts;
    enum class Member { File, Folder };

    // The first steps of AddFileIn and AddFolderIn: the folder `targetFolder` joins the set
    // (`r_index`, opened and locked) and the target's name fits it. 0 or an errno value with
    // FailedPath naming the path. std::bad_alloc may escape.
    int JoinTarget(const TakenFolder& targetFolder, const std::string& targetName, size_t& r_index);
    // Gives the members back and drops the folders (see the destructor).
    void Drop() noexcept;

    // The folders, moves and undo steps (ReplaceSetInternal.h); made by the first Add.
    std::unique_ptr<Parts> m_parts;
    std::vector<std::string> m_journals;
    std::vector<ReplaceSetKept> m_kept;
    bool m_journalWritten = false;
    bool m_inPlace = false;
    std::string m_failedPath;
};

/// What a roll forward of a folder did.
struct ReplaceSetRollForward {
    /// The sets whose journals were found and finished, every move of each made.
    int sets = 0;
    /// The sets whose writers were killed before their first move: their journals went, and
    /// their targets stay the earlier ones.
    int dropped = 0;
    /// The journals refused as a whole, each "<path>: <why>" (a short why, whatever the journal
    /// holds): not a regular file, not the user's, not a whole journal of this form, naming
    /// something that is no plain name of its folder or a name no set makes. They stay, and
    /// nothing they name was touched.
    std::vector<std::string> refused;
    /// The journals whose writers still run (they hold their locks), or the folder's lock held
    /// by another writer: left to them. A journal held also fails the roll forward
    /// (EWOULDBLOCK): another render is putting its outputs in place there.
    int held = 0;
    /// 0, or the errno value of the first set that could not be finished, or of the folder that
    /// cannot be opened or listed (a missing one holds nothing); `failedPath` names the path
    /// that failed and `failure` says why in a line. Its journals stay. ENOENT: files the set
    /// moves are gone (`unrestored` names the targets), or a folder of the set is not where its
    /// journal says; EWOULDBLOCK: another writer holds a folder or a journal of the set; the
    /// disk's error (EIO) when a folder cannot be taken to the disk (`unsynced`).
    int error = 0;
    std::string failedPath;
    std::string failure;
    /// Whether that failure is the folder's own: it could not be opened, locked or listed, so
    /// none of its journals was read (it may hold none).
    bool unread = false;
    /// The targets that sets which could not be finished for files gone would have restored.
    std::vector<std::string> unrestored;
    /// The set that could not be finished: the folders whose moves were all made before it
    /// failed (the rest stay in its journals); empty when none.
    std::vector<std::string> placed;
    /// Whether that set failed as a folder of it could not be taken to the disk after its moves.
    bool unsynced = false;
    /// The earlier folders the sets finished replaced that held what their writers did not make
    /// (ReplaceSet::Kept), and the folders writers that ended left that were kept so.
    std::vector<ReplaceSetKept> kept;

    /// What a failure left, for a message after `failure`: the folder as it was, or the folders
    /// whose outputs are in place (not known to be on the disk, when `unsynced`) while the
    /// journals stay. Empty without a failure.
    [[nodiscard]] std::string Left() const;

    /// Whether the folder holds no journal any more (none refused, held or unfinished): only
    /// then may what writers that ended left there go.
    [[nodiscard]] bool Settled() const noexcept {
        return refused.empty() && held == 0 && error == 0;
    }
};

/// Finishes (or drops) the replace sets whose journals in `folder` (a Linux path) nobody holds
/// (a writer killed while it put a set in place, or one whose commit failed), in every folder
/// of each set, then, when no journal stays there (Settled), deletes the new files of the set's
/// form in `folder` that processes no longer running left, and of such folders what their
/// records name (a folder left holding anything else is kept under a ".kept" name: `kept`). A
/// writer calls it for each folder it writes into, holding the folder's lock, before it does
/// anything else there; the roll forward takes the locks of the folders it acts in itself. A folder
/// that cannot be opened or listed to its end fails (it may hold a journal); a missing one holds
/// none. std::bad_alloc does not escape: it fails with ENOMEM.
[[nodiscard]] ReplaceSetRollForward RollForwardReplaceSets(const std::string& folder) noexcept;

/// RollForwardReplaceSets for the held folder `folder` (TakenFolder.h), reached through its
/// descriptor wherever it is now and never looked up by a path again; what the result says
/// names it by its path as held.
[[nodiscard]] ReplaceSetRollForward RollForwardReplaceSets(const TakenFolder& folder) noexcept;

/// A stop point of Commit, for tests that stop or kill a writer while it puts a set in place.
/// Called before each step of a commit with the step's number (1 for the first): the writes of
/// the journals, one per folder of the set, then the moves, then the deletions of the journals;
/// when it returns true the commit stops there as a killed writer would, leaving its journals
/// (Commit returns ECANCELED). Null (the default) is the environment's stop point: when the
/// variable VORPANE_TEST_STOP_AT_REPLACE holds a step's number, the process stops itself
/// (SIGSTOP) before that step, so that a test can kill it there.
using ReplaceSetStopPoint = bool (*)(size_t step);

/// Installs `stop` and returns the previous one. Not for use while a commit runs.
ReplaceSetStopPoint SetReplaceSetStopPoint(ReplaceSetStopPoint stop) noexcept;

#pragma GCC visibility pop
