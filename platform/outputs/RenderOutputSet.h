#pragma once

// The set of a render's outputs (a call of this system's host, not of the plug-in SDK): the
// folders the render writes into, each taken once (its lock, FolderLock.h, and the sets of
// earlier renders killed on their way finished there, RollForwardReplaceSets), and the members
// that take their targets' places as one replace set (ReplaceSet.h) when the render finished.
//
// One object owns a render's whole set, from the host's first step to the commit:
//
//     host      makes the set and takes its output folder (before it loads the scene, so that
//               every run into the folder completes an earlier set first); hands it to the
//               renderer (Renderer::UseOutputSet) before Open
//     renderer  Open: takes the folders of its own files
//     host      its frames all written: adds their folder (AddFolder); else RenderFailed
//     renderer  Close: adds its files and commits the whole set when the render finished, or
//               keeps it apart (KeepApart) when it did not
//     host      reads the set's state (its frames in place, in part, or kept apart), and ends it
//
// A renderer given no set by its host keeps one of its own the same way.
//
// Every folder of the set is opened once, when it is taken (a TakenFolder, TakenFolder.h: its
// path judged, links included, then opened with no link on the way), and held open by its
// descriptor to the end of the set: the lock, the roll forward, the members and the render's own
// files there (the writers given Folder, ClearFiles, KeepFile, RemoveEmptyFolderIn) go through
// that descriptor on plain names, so that a folder renamed, or swapped for a link, after it was
// taken is never written or deleted in. A folder inside a taken one (the partial frames' folder)
// is opened the same way through its parent (OpenFolderIn). Paths passed later name a taken
// folder (as it was given) or an entry directly in one; they are never opened again.

#include "platform/win/FolderLock.h"
#include "platform/win/ReplaceSet.h"
#include "platform/win/TakenFolder.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)

/// The set of one render's outputs (see above). Paths are Linux paths.
///
/// Invariants: every folder of `m_folders` is open on its descriptor until the set ends; those
/// taken are locked by this set (`m_locks`), each once by its device and inode (a second path to
/// one is held as taken without a lock of its own), with whether its roll forward left it
/// settled; members are added only while the set is Open, and the members go before the
/// descriptors their paths reach through. Belongs to the host's render (the renderer borrows it
/// until Close).
class RenderOutputSet {
public:
    /// What taking a folder came to (TakeFolder).
    struct Taking {
        enum class Result {
            /// The folder is the render's; an earlier render's set there is finished (`rolled`).
            Taken,
            /// Another render holds the folder, one it lies in or one inside it: nothing was
            /// touched, and nothing of this render may go there.
            Held,
            /// The folder cannot be locked (`lockError`), or the outputs an earlier render left
            /// there cannot be completed (`rolled.error`): nothing of this render may go there.
            Failed,
        };
        Result result = Result::Failed;
        /// Failed: the errno value of the lock; 0 when the lock was taken.
        int lockError = 0;
        /// Failed: the folder, or one on its way, could not be made (`lockError` says why).
        bool notMade = false;
        /// Held: what holds the folder (FolderLock::Conflict).
        FolderLockConflict held;
        /// Taken: the take made the folder (MissingFolder::Create).
        bool made = false;
        /// Taken, Failed with the lock taken: what the roll forward of the folder did.
        ReplaceSetRollForward rolled;
    };

    /// Where the set stands.
    enum class State {
        /// Members may join.
        Open,
        /// Every member is in its target's place.
        Committed,
        /// A move failed after the journals were written: they stay (Journals) with what they
        /// move, and the next render into a folder of the set completes it.
        InPart,
        /// The members are back where they were made, the targets as they were.
        KeptApart,
    };

    /// Whether a folder to take or open that is missing may be made.
    enum class MissingFolder { Fail, Create };

    RenderOutputSet() noexcept = default;
    RenderOutputSet(const RenderOutputSet&) = delete;
    RenderOutputSet& operator=(const RenderOutputSet&) = delete;

    /// A set still open gives its members back; the folders' locks and descriptors go.
    ~RenderOutputSet();

    /// Takes the folder `folder` for the render: opened once (see above), its lock, then the
    /// roll forward of the sets earlier renders left there. A missing folder fails, or with
    /// MissingFolder::Create is made first, with the folders on its way, while this process holds
    /// the folders around it (FolderLock::TryLockAroundAt), so that a take refused makes nothing
    /// (Held, or Failed with `notMade`). A folder taken already answers Taken at once, with
    /// nothing rolled forward: one taken by this path is the folder taken, whatever the path
    /// leads to now; one found by another path to it is held under that path too. A folder that
    /// is not taken leaves nothing held.
    ///
    /// Stop points for tests that change the folders while a render holds them: when the
    /// variable VORPANE_TEST_STOP_AT_TAKE holds N, the process stops itself (SIGSTOP) right
    /// after its Nth folder newly taken (the host's output folder is a render's first); when
    /// VORPANE_TEST_STOP_BEFORE_TAKE holds N, in its Nth call of TakeFolder right before the
    /// folder's lock (a folder the call makes is there then).
    [[nodiscard]] Taking TakeFolder(const std::string& folder,
                                    MissingFolder missing = MissingFolder::Fail);

    /// What holds the folder `folder` that a take found Held (`held`, Taking::held), in words
    /// that name it: "another render is writing into 'DIR' (process 12)", "... into a folder
    /// inside 'DIR'", "... into 'A', a folder 'DIR' lies in", "a process of another user (uid
    /// 65534, process 12) holds the lock of 'DIR'", "a screenshot (or a saved scene) of another
    /// run is being written into 'DIR' or a folder inside it (process 12)". std::bad_alloc may
    /// escape.
    [[nodiscard]] static std::string HeldReason(const std::string& folder,
                                                const FolderLockConflict& held);

    /// TakeFolder for the folder `name` in the folder `parent` the set holds, opened through
    /// the parent's descriptor and never through a link: Failed with `lockError` ENOENT when
    /// nothing is there, ELOOP or ENOTDIR when a link or no folder is, EINVAL when `parent` is
    /// not held or `name` is no plain name.
    [[nodiscard]] Taking TakeFolderIn(const std::string& parent, const std::string& name);

    /// Opens the folder `name` in the folder `parent` the set holds (made there first with
    /// MissingFolder::Create), through the parent's descriptor and never through a link, and
    /// holds it open to the end of the set (not locked: it lies in a locked folder). Returns 0,
    /// or an errno value with nothing held: ENOENT (missing), ELOOP or ENOTDIR (a link, or no
    /// folder, is there), EINVAL (`parent` is not held, or `name` is no plain name).
    [[nodiscard]] int OpenFolderIn(const std::string& parent, const std::string& name,
                                   MissingFolder missing);

    /// FindForeign for a writer of `own`: the entries the folder's record names when it is the
    /// record of `own`'s scene (ReplaceSetOwnJudge, read into `r_judge`: OtherScene names the
    /// scene of another's), else by the name rule, are its own; the first foreign one goes to
    /// `r_foreign`.
    [[nodiscard]] int FindForeign(const std::string& folder, const ReplaceSetOwnEntries& own,
                                  std::vector<std::string>& r_foreign,
                                  ReplaceSetOwnJudge& r_judge) const;

    /// The entries of the folder `folder` the set holds (listed through its descriptor) that a
    /// render did not write there: all but the regular files whose names `isOwn` takes and the
    /// new files, journals and kept entries of the program's saves and sets. At most `most` of them
    /// go into `r_foreign`. Returns 0, or an errno value (EINVAL: `folder` is not held; the error
    /// of a listing that failed before its end).
    [[nodiscard]] int FindForeign(const std::string& folder,
                                  const std::function<bool(std::string_view)>& isOwn,
                                  std::vector<std::string>& r_foreign, size_t most = 1) const;

    /// Whether `path` names a folder the set took (locked) or opened.
    [[nodiscard]] bool Holds(const std::string& path) const;

    /// The folder `path` names, held open by the set (taken or opened); null when the set holds
    /// none. Valid while the set lives: the writers of the render's files make them through it.
    [[nodiscard]] const TakenFolder* Folder(const std::string& path) const;

    /// The held folder that the entry `path` lies directly in, with the entry's plain name in
    /// `r_name`; null when that folder is not held or the name is no plain name.
    [[nodiscard]] const TakenFolder* FolderOfEntry(const std::string& path,
                                                   std::string& r_name) const;

    /// Deletes, in the folder `folder` the set holds and through its descriptor, the regular
    /// files of the render's own pictures (`own`; links, folders and other files stay) and the
    /// new files of saves that ended writers left. Returns 0, or an errno value (EINVAL:
    /// `folder` is not held; the error of a listing that failed before its end, or of a file
    /// that could not go, after which files of an earlier render may be left).
    [[nodiscard]] int ClearFiles(const std::string& folder, const ReplaceSetOwnEntries& own);

    /// Leaves in the folder `folder` the set holds the record of `own` naming `names`, the
    /// pictures a render writes there (WriteReplaceSetRecord). 0 or an errno value (EINVAL:
    /// `folder` is not held).
    [[nodiscard]] int WriteRecord(const std::string& folder, const ReplaceSetOwnEntries& own,
                                  const std::vector<std::string>& names);

    /// WriteRecord for the pictures `pictures` (runs of frames and names).
    [[nodiscard]] int WriteRecord(const std::string& folder, const ReplaceSetOwnEntries& own,
                                  const ReplaceSetPictures& pictures);

    /// The words, one line without the program's name, that say what a set did with an earlier
    /// folder it replaced that held what the render did not make (`kept`): where it is kept
    /// whole, or that it kept its place. std::bad_alloc may escape.
    /// `shown` gives a path as the words show it.
    [[nodiscard]] static std::string
    KeptWords(const ReplaceSetKept& kept,
              const std::function<std::string(const std::string&)>& shown);

    /// The words that refuse a render whose folder `replaced`, which its pictures take the place
    /// of as a whole, holds what it did not make: a record that is refused (`judge`, read from
    /// the folder `folder`, which is `replaced` or its partial folder: named with why), the set
    /// of another scene (by `judge`), or the entry `foreign` of `folder`; `own` names the
    /// render's pictures, `written` says whether anything was written, and `elsewhere` is the
    /// other way to render. Each names whose files stand in the way and the step that renders
    /// anyway: for another scene's set, moving `folder` to `aside` (AsideName, FreeNameIn) when
    /// given, with `also`, the other outputs of that scene to move with it, named in the advice.
    /// std::bad_alloc may escape.
    [[nodiscard]] static std::string
    ForeignWords(const std::string& replaced, const std::string& folder, const std::string& foreign,
                 const ReplaceSetOwnEntries& own, const ReplaceSetOwnJudge& judge, bool written,
                 const char* elsewhere = "render into another folder",
                 const std::string& aside = std::string(),
                 const std::vector<std::string>& also = {});

    /// Where ForeignWords refuses a render for the set of another scene (`judge`) in the folder
    /// `folder` (`replaced` or its partial folder), the question that offers the step that
    /// renders anyway: whether to move `folder` whole to `aside` (MoveFolderAside) and render;
    /// `also` names the other outputs of that scene the question says stay where they are.
    /// std::bad_alloc may escape.
    [[nodiscard]] static std::string MoveAsideQuestion(const std::string& replaced,
                                                       const std::string& folder,
                                                       const ReplaceSetOwnJudge& judge,
                                                       const std::string& aside,
                                                       const std::vector<std::string>& also = {});

    /// `name`, a scene's name from a record, as words show it: quoted, its control bytes and
    /// quotes escaped ("\\x1b"), cut short when long. std::bad_alloc may escape.
    [[nodiscard]] static std::string ShownScene(std::string_view name);

    /// The name a folder `name` holding the set of the scene `scene` is advised to move to:
    /// "<name>.<scene>", where the scene's separators, control bytes and the dots that would
    /// make it "." or ".." give '_', cut to leave room for a number after it; never of the form
    /// of the program's working names (a new file's or folder's, a journal's, a kept or aside
    /// folder's, a partial folder's): such a name gets "-2" after it. std::bad_alloc may
    /// escape.
    [[nodiscard]] static std::string AsideName(const std::string& name, const std::string& scene);

    /// The scene whose set the folder `name` of the held folder `parent` holds by its record
    /// (read through the parent's descriptor, no link followed, the folder not held after), as
    /// the record holds it; empty when it is no folder or has no record that is read.
    /// std::bad_alloc may escape.
    [[nodiscard]] std::string SceneIn(const std::string& parent, const std::string& name) const;

    /// The name MoveFolderAside moves a folder of the held folder `parent` to when nothing is
    /// put there meanwhile: `aside` when nothing is at that name, else the first of
    /// "<aside>-2", "<aside>-3" ... at which nothing is and that `avoid` (names in `parent`: the
    /// run's outputs) does not hold. Empty when `parent` is not held, or none of those names is
    /// a free plain name.
    [[nodiscard]] std::string FreeNameIn(const std::string& parent, const std::string& aside,
                                         const std::vector<std::string>& avoid = {}) const;

    /// Moves the folder `name` of the held folder `parent`, which the set holds (opened or
    /// taken), aside whole, with all that is in it, to the free name FreeNameIn gives (with
    /// `avoid`): a rename inside `parent` that never replaces anything (a name taken meanwhile
    /// gives the next), and only while `name` leads to the folder held (what else stands there
    /// stays; a name swapped during the rename is put back). From then on the set holds the
    /// folder by its new path, and `name` is free for the render's own. 0 with the new path in
    /// `r_moved`, or an errno value with nothing moved: EINVAL (`parent` or the folder is not
    /// held, or a name is no plain name; also a file system that renames nothing without
    /// replacing), ESTALE (`name` leads elsewhere now), EEXIST (no free name), or the rename's
    /// own (EBUSY for a mount point, EACCES, EROFS).
    [[nodiscard]] int MoveFolderAside(const std::string& parent, const std::string& name,
                                      const std::string& aside, std::string& r_moved,
                                      const std::vector<std::string>& avoid = {});

    /// Deletes the folder `name` in the held folder `parent` when it holds nothing (through the
    /// parent's descriptor; a link or a file of that name stays); false when nothing went.
    bool RemoveEmptyFolderIn(const std::string& parent, const std::string& name) noexcept;

    /// Deletes the taken folder `folder` when it holds nothing, while this set holds its lock,
    /// through the folder it lay in when it was taken (held since; never its path read again),
    /// only when it is still found there under its name: judged empty through the folder held
    /// first, then what is at the name is moved aside in one step, and deleted when it is the
    /// folder taken (else put back), so that no other folder put at its name meanwhile goes.
    /// False when nothing went (also for a folder not found in the folder its path named when
    /// it was taken). A process killed between the two steps leaves the folder aside
    /// ("<name>.~vp<process>-<number>.aside"); the next take of its name puts it back.
    bool RemoveIfEmpty(const std::string& folder) noexcept;

    /// Puts the file `stagedName` of the held folder `stagedFolder` in the place of `target`, a
    /// name in a folder the set holds, outside the set (a render's partial outputs): one rename
    /// through the folders' descriptors, which replaces a link at the name as a name, never what
    /// it leads to, and the folder's entries to the disk. Returns 0, or an errno value with the
    /// staged file as it was (EINVAL: `target`'s folder is not held; EISDIR: a folder is there),
    /// or the sync's errno value with the file in place but not known to be on the disk.
    [[nodiscard]] int KeepFile(const TakenFolder& stagedFolder, const std::string& stagedName,
                               const std::string& target);

    /// Deletes the file `target`, a name in a folder the set holds, through its descriptor (a
    /// link as a name; a folder stays). Returns 0 (also when nothing is there) or an errno value.
    [[nodiscard]] int DeleteEntry(const std::string& target);

    /// Whether `folder` was taken and its roll forward left no journal there (none refused or
    /// unfinished), so that what writers killed there left may go; false for a folder not taken.
    [[nodiscard]] bool IsSettled(const std::string& folder) const noexcept;

    /// Adds a member while the set is Open, through the folders it holds (ReplaceSet::AddFileIn):
    /// the file `stagedName` of the held folder `stagedFolder` in the place of `target`, an entry
    /// of a held folder. 0, or an errno value (EINVAL when the set is no longer open or
    /// `target`'s folder is not held) with FailedPath naming the path.
    [[nodiscard]] int AddFile(const TakenFolder& stagedFolder, const std::string& stagedName,
                              const std::string& target);

    /// AddFile for the file `staged`, an entry of a held folder (EINVAL, with FailedPath naming
    /// it, when no folder of the set holds it: nothing is looked up by its path).
    [[nodiscard]] int AddFile(const std::string& staged, const std::string& target);

    /// Adds the folder `staged` to take the place of `target` while the set is Open
    /// (ReplaceSet::AddFolderIn): the folder the set opened at `staged` (OpenFolderIn), else the
    /// one opened there now through its held parent, and only while `staged` still names it
    /// (ESTALE when the folder was moved or something was put at its name meanwhile: what is
    /// there never joins). `staged` and `target` are entries of held folders (EINVAL otherwise:
    /// nothing is looked up by its path). `own` says which entries of the earlier folder the
    /// render made: only those go with it, and one that holds anything else is kept (Kept).
    /// 0, or an errno value with FailedPath naming the path.
    [[nodiscard]] int AddFolder(const std::string& staged, const std::string& target,
                                const ReplaceSetOwnEntries& own);

    /// Whether no member joined.
    [[nodiscard]] bool IsEmpty() const noexcept;

    /// Puts every member in place as one (ReplaceSet::Commit): 0 and Committed; or an errno
    /// value with FailedPath naming the path, and InPart (the journals stay) or KeptApart (the
    /// members back). An empty set commits at once. EINVAL when the set is no longer open.
    [[nodiscard]] int Commit();

    /// Gives the members back where they were made, and the set is KeptApart. Nothing once the
    /// set is no longer open.
    void KeepApart() noexcept;

    [[nodiscard]] State GetState() const noexcept { return m_state; }

    /// InPart: the journals that stay.
    [[nodiscard]] const std::vector<std::string>& Journals() const noexcept { return m_journals; }

    /// InPart: whether every member is in its target's place even so, not known to be on the
    /// disk (a folder's sync after the moves failed; ReplaceSet::InPlace).
    [[nodiscard]] bool InPlace() const noexcept { return m_inPlace; }

    /// The path the last failure of AddFile, AddFolder or Commit concerns.
    [[nodiscard]] const std::string& FailedPath() const noexcept { return m_failedPath; }

    /// After Commit (committed or in part): the earlier folders it replaced that held what the
    /// render did not make, each kept whole or left in place (ReplaceSet::Kept).
    [[nodiscard]] const std::vector<ReplaceSetKept>& Kept() const noexcept { return m_kept; }

private:
    // A folder the set holds: the path it was named by (lexically normal), the folder itself
    // (open to the end of the set), whether it was taken (locked and rolled forward) and whether
    // its roll forward left it settled.
    struct HeldFolder {
        std::string path;
        TakenFolder folder;
        // The folder `folder` lay in under `name` when it was taken; holds nothing when it was
        // not found there.
        TakenFolder parent;
        std::string name;
        bool taken = false;
        bool settled = false;
    };

    // The held folder `path` names, null when none.
    [[nodiscard]] const HeldFolder* Find(const std::string& path) const;
    // Takes the folder `folder` (which the set owns from here on) as `path`, with the folder it
    // lies in: `parent` when given (the one it was made or opened in), else the one `path`'s
    // parent names now.
    Taking Take(const std::string& path, TakenFolder folder, const TakenFolder* parent);
    // The held folder of `path`'s entry and the entry's name: false when that folder is not
    // held or the name is no name of an entry (one too long for the file system is).
    bool EntryOf(const std::string& path, const HeldFolder*& r_folder, std::string& r_name) const;
    // Whether a member may join now: the set is Open and has its replace set; else EINVAL with
    // FailedPath naming `target`.
    int ReadyToAdd(const std::string& target);

    // A deque: a folder handed out (Folder) stays where it is while others join.
    std::deque<HeldFolder> m_folders;
    std::vector<FolderLock> m_locks;
    // The members; made by the first member, gone once the set is no longer open.
    std::optional<ReplaceSet> m_set;
    State m_state = State::Open;
    std::vector<std::string> m_journals;
    std::vector<ReplaceSetKept> m_kept;
    bool m_inPlace = false;
    std::string m_failedPath;
};

/// Where an output lies as the file system has it: each folder on its path (resolved: absolute,
/// through the links and ".." on its way as far as it is there) that is there, by device and
/// inode, with the names below it to the output. So two paths that reach one folder (through
/// links, "..", or a bind mount of it elsewhere) meet there, whatever their strings.
class OutputSpot {
public:
    /// The spot of the output `path`, each folder on it looked at from the root down to the
    /// first name that is no folder there.
    [[nodiscard]] static OutputSpot Of(const std::string& path);

    /// Whether this output is `other` (`inside` false) or lies inside it (`inside` true): one of
    /// the folders on this one's way is the deepest folder there on the other's, with the
    /// other's names below it, and (inside) more.
    [[nodiscard]] bool Meets(const OutputSpot& other, bool inside) const;

private:
    struct Folder {
        uint64_t device = 0;
        uint64_t inode = 0;
        std::vector<std::string> below;
    };
    // The deepest last.
    std::vector<Folder> m_folders;
};

#pragma GCC visibility pop
