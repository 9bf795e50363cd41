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

#include "platform/win/FolderLock.h"
#include "platform/win/ReplaceSet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)

/// The set of one render's outputs (see above). Paths are Linux paths.
///
/// Invariants: every folder of `m_folders` is locked by this set (`m_locks`), taken once by its
/// device and inode, with whether its roll forward left it settled; members are added only
/// while the set is Open. Belongs to the host's render (the renderer borrows it until Close).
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

    RenderOutputSet() noexcept = default;
    RenderOutputSet(const RenderOutputSet&) = delete;
    RenderOutputSet& operator=(const RenderOutputSet&) = delete;

    /// A set still open gives its members back; the folders' locks go.
    ~RenderOutputSet() = default;

    /// Takes the folder `folder` (which must exist) for the render: its lock, then the roll
    /// forward of the sets earlier renders left there. A folder taken already (by any path to
    /// it) answers Taken at once, with nothing rolled forward. A folder that is not taken leaves
    /// nothing held.
    [[nodiscard]] Taking TakeFolder(const std::string& folder);

    /// Whether `folder` was taken and its roll forward left no journal there (none refused or
    /// unfinished), so that what writers killed there left may go; false for a folder not taken.
    [[nodiscard]] bool IsSettled(const std::string& folder) const noexcept;

    /// Adds a member (ReplaceSet::AddFile, AddFolder) while the set is Open: 0, or an errno
    /// value (EINVAL when the set is no longer open) with FailedPath naming the path.
    [[nodiscard]] int AddFile(const std::string& staged, const std::string& target);
    [[nodiscard]] int AddFolder(const std::string& staged, const std::string& target);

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

private:
    // Adds a member through `add` (AddFile, AddFolder).
    int Add(int (ReplaceSet::*add)(const std::string&, const std::string&) noexcept,
            const std::string& staged, const std::string& target);

    // A folder taken: its device and inode, and whether its roll forward left it settled.
    struct TakenFolder {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool settled = false;
    };

    std::vector<TakenFolder> m_folders;
    std::vector<FolderLock> m_locks;
    // The members; made by the first member, gone once the set is no longer open.
    std::optional<ReplaceSet> m_set;
    State m_state = State::Open;
    std::vector<std::string> m_journals;
    bool m_inPlace = false;
    std::string m_failedPath;
};

#pragma GCC visibility pop
