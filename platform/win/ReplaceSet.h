#pragma once

// Replace sets: files and folders that take the places of earlier ones together (the layer's
// own, as saves are, SaveFile.h). A render's outputs are such a set: its movie, its animation
// file, its pictures' folder and its frames' folder are all the earlier render's or all the new
// one's, also when the writer is killed while it puts them in place.
//
// Each member is made beside its target first, whole and on the disk (a save's new file, a
// folder of new files); Add takes it into the set. Commit then
//
//     1. writes a journal of the set's moves into every folder the set touches, each holding the
//        moves inside its own folder, whole and on the disk before the first move:
//            replace.~vp<PPPPPPPP>-<NNNNNNNN>.moves
//        (the form of a save's new file with an extension of its own, so that no sweep of saves
//        takes it); the writer holds a lock on each journal (flock) until the set is in place;
//     2. makes the moves in order, each a rename within one file system;
//     3. takes the moves to the disk and deletes the journals.
//
// A writer killed between 1 and 3 leaves journals that nobody holds. The next writer into any
// of those folders rolls its journal forward (RollForwardReplaceSets) before it does anything
// else there, so the set ends whole as the new one. Every move can be made again or is seen to
// be made, so a roll forward that is killed in turn is rolled forward by the next one. Whether a
// journal's writer still runs is told by its lock alone, never by the process id in its name
// (processes of other pid namespaces share ids).
//
// A journal is read as untrusted: one that is not a regular file, does not parse, or names
// anything but its own folder and, for what a set makes there, names of the set's form, is
// refused as a whole and touches nothing. A set whose files are gone (a move neither made nor
// makeable) is left as it is, its journal kept, and the targets it could not restore are named.
//
// The moves, each inside one folder (the journal's):
//
//     file      a file made beside its target is renamed over it (the target's permission
//               bits go to the new file first, as a save's do)
//     folder    a folder takes the place of another beside it as a whole: the earlier one is
//               renamed aside, the new one into its place, and the one aside is deleted with
//               what it holds, so the target holds nothing of the earlier folder
//     contents  a target folder that cannot be renamed (a mount point, or a link to a folder)
//               keeps its place, and its entries are replaced: the files that are not the new
//               folder's are deleted and the new ones moved in from a folder made inside it
//               (folders in it, and the names of saves and journals, stay); its journal lies in
//               that folder
//     remove    a folder the set made and no longer needs is deleted with what it holds
//
// Every name the set makes is new and unique ("<name>.~vp<process id>-<number>.tmp", in the
// folder of the target it stands for): the member is renamed to such a name there when it joins
// the set, so that a journal read again later never moves a folder that a later writer made
// under the old name. A member on another file system than its target is copied first into such
// a new folder or file beside the target (so that every move stays a rename), and the original
// goes with the commit. Such names that no journal needs, of processes that run no longer, are
// deleted by the roll forward.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

/// The extension of a replace set's journal.
inline constexpr const char* kReplaceSetJournalExtension = ".moves";

/// One set of files and folders (Linux paths) that take their targets' places together.
///
///     ReplaceSet set;
///     if (set.AddFile(newFile, target) == 0 && set.AddFolder(newFolder, folder) == 0 &&
///         set.Commit() == 0) ...
///
/// Invariants: `m_moves` are the moves of the members added, in order; `m_undo` gives every
/// member its name back (and deletes what the set made) as long as no journal is written. Once
/// a journal is on the disk (`m_journalWritten`) nothing is undone: the journal finishes the set,
/// now or at the next roll forward. Belongs to one caller.
class ReplaceSet {
public:
    ReplaceSet() noexcept = default;
    ReplaceSet(const ReplaceSet&) = delete;
    ReplaceSet& operator=(const ReplaceSet&) = delete;

    /// A set that wrote no journal gives its members back: each member folder its name, and the
    /// files and folders it copied go; a member file added is deleted (the set owns it).
    ~ReplaceSet();

    /// Takes the file `staged` into the set to replace the file `target` (missing: it is made).
    /// `staged` is a new file the caller made for it (a save's new file), whole and on the disk;
    /// on success the set owns it. One on another file system is copied beside the target.
    /// Returns 0, or an errno value with nothing changed (FailedPath names the path): `staged` is
    /// no file, or the target's folder is missing or takes no copy. The members added before
    /// stay either way (here and in AddFolder).
    [[nodiscard]] int AddFile(const std::string& staged, const std::string& target) noexcept;

    /// Takes the folder `staged` into the set to take the place of the folder `target` (missing:
    /// it is made) as a whole, or, for a target that cannot be renamed, to replace its files (see
    /// the file comment). `staged` is renamed to a new name beside it at once, and copied when it
    /// lies on another file system than the target (its files only: a folder in it fails the
    /// copy). Returns 0, or an errno value with `staged` as it was (FailedPath names the path):
    /// `staged` is no folder, `target` is something else than a folder, or a rename or copy
    /// failed.
    [[nodiscard]] int AddFolder(const std::string& staged, const std::string& target) noexcept;

    /// Whether no member was added.
    [[nodiscard]] bool IsEmpty() const noexcept { return m_moves.empty(); }

    /// Puts every member in its target's place as one (see the file comment). Returns 0, or an
    /// errno value (FailedPath names the path): before the journal is on the disk the members
    /// are given back and the targets are as they were; after it, the moves that failed stay in
    /// the journal for the next roll forward (JournalWritten tells which). An empty set commits
    /// at once.
    [[nodiscard]] int Commit() noexcept;

    /// Whether the set's journal is on the disk: from then on the set finishes as the new one
    /// (when a move of the commit failed: at the next roll forward of its folders).
    [[nodiscard]] bool JournalWritten() const noexcept { return m_journalWritten; }

    /// The journals Commit wrote (one per folder of the set); after a failed move they stay,
    /// with what they move, for the next roll forward of their folders.
    [[nodiscard]] const std::vector<std::string>& Journals() const noexcept { return m_journals; }

    /// The path the last failure concerns; empty when none.
    [[nodiscard]] const std::string& FailedPath() const noexcept { return m_failedPath; }

    /// One move of a set, as its journal keeps it (see the file comment).
    struct Move {
        enum class Kind { File, Folder, Contents, Remove };
        Kind kind = Kind::File;
        /// What moves (File, Folder, Contents: the new file or folder) or goes (Remove).
        std::string from;
        /// Where it goes; the target folder for Contents.
        std::string to;
        /// Folder: where the earlier folder goes aside.
        std::string aside;
        /// Contents: the names of the files of the new folder.
        std::vector<std::string> names;
        /// File, Folder: the inode of `from` as the journal was written, which tells a move made
        /// (the target is it) from one whose new file is gone; 0 when not known.
        uint64_t identity = 0;
    };

private:
    // A rename the set made that its undo reverses, or (empty `original`) a path it made that its
    // undo deletes.
    struct Undo {
        std::string path;
        std::string original;
    };

    // Gives the members back (see the destructor).
    void UndoAdds() noexcept;
    // Undoes the steps of `m_undo` from `mark` on (a member that failed to join gives back its
    // own).
    void UndoFrom(size_t mark) noexcept;
    // Closes the journals' descriptors, which gives their locks up.
    void ReleaseJournals() noexcept;

    std::vector<Move> m_moves;
    std::vector<Undo> m_undo;
    // The descriptors of the journals written, each holding its journal's lock while the set is
    // put in place (one per folder of the set).
    std::vector<int> m_journalLocks;
    std::vector<std::string> m_journals;
    bool m_journalWritten = false;
    std::string m_failedPath;
};

/// What a roll forward of a folder did.
struct ReplaceSetRollForward {
    /// The sets whose journals were found and finished, every move of each made.
    int sets = 0;
    /// The journals refused as a whole, each "<path>: <why>": not a regular file, not a whole
    /// journal, or naming something outside its folder or a name no set makes. They stay, and
    /// nothing they name was touched.
    std::vector<std::string> refused;
    /// The journals whose writers still run (they hold their locks): left to them.
    int held = 0;
    /// 0, or the errno value of the first journal that could not be finished; `failedPath`
    /// names the path that failed. Its journal stays. ENOENT: files the set moves are gone, and
    /// nothing of it was moved (`unrestored` names the targets).
    int error = 0;
    std::string failedPath;
    /// The targets that sets which could not be finished for files gone would have restored.
    std::vector<std::string> unrestored;
};

/// Finishes the replace sets whose journals in `folder` (a Linux path) nobody holds (a writer
/// killed while it put a set in place, or one whose commit failed), each inside `folder` alone,
/// then, when no journal stays that may need them, deletes the new files and folders of the
/// set's form in `folder` that processes no longer running left. A writer calls it for each
/// folder it writes into before it does anything else there. A folder that cannot be listed
/// finishes nothing. std::bad_alloc does not escape: it fails with ENOMEM.
[[nodiscard]] ReplaceSetRollForward RollForwardReplaceSets(const std::string& folder) noexcept;

/// A stop point of Commit, for tests that stop or kill a writer while it puts a set in place.
/// Called before each move of a commit with the move's number (1 for the first), after the
/// journal is on the disk; when it returns true the commit stops there as a killed writer would,
/// leaving its journal (Commit returns ECANCELED). Null (the default) is the environment's stop
/// point: when the variable VORPANE_TEST_STOP_AT_REPLACE holds a move's number, the process
/// stops itself (SIGSTOP) before that move, so that a test can kill it there.
using ReplaceSetStopPoint = bool (*)(size_t move);

/// Installs `stop` and returns the previous one. Not for use while a commit runs.
ReplaceSetStopPoint SetReplaceSetStopPoint(ReplaceSetStopPoint stop) noexcept;

#pragma GCC visibility pop
