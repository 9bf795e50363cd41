#pragma once

// Walks a folder tree depth first on top of CDirEntryItor: optionally into sub-folders, with
// folders reported before or after their contents, and with the name pattern applied at the
// first level or at every level.
//
// The walker keeps the entry iterator of the folder being listed (its base) and a stack of the
// parents it came from, each saved with its search still open and positioned on the sub-folder
// being walked:
//
//     m_parents (head = innermost):  [C:\data\sub\ at "deeper"] -> [C:\data\ at "sub"]
//     base iterator:                 C:\data\sub\deeper\ at its current entry
//
// Invariants: exactly one object owns each open search (the base iterator or one saved parent);
// `m_folder` is the absolute folder the base iterator lists, ending with a separator. A walk
// never enters a symbolic link (IsEnterableFolder), so it stays inside the tree and ends on a
// tree with link cycles. Sub-folders are visited in the order the platform lists them.

#include "system/base/XList.h"
#include "system/files/CDirEntryItor.h"
#include "system/files/XAFsName.h"

#include <cstdint>

/// Walk flags, beside the kind bits of DirKind.
namespace DirWalk {
/// Descend into sub-folders.
inline constexpr int32_t Recurse = 0x100;
/// Report a folder after its contents (otherwise before).
inline constexpr int32_t FoldersAfter = 0x200;
/// Apply the name pattern at every level (only together with Recurse).
inline constexpr int32_t PatternEveryLevel = 0x400;
} // namespace DirWalk

/// A saved parent of a walk: its entry iterator, positioned on the sub-folder being walked with
/// its search still open, and its folder. Lives in a shared block; the destructor closes the
/// saved search if the entry still owns it.
class CDirItorSubdirEntry : public GNode<CDirItorSubdirEntry> {
public:
    ~CDirItorSubdirEntry() override { parent.Close(); }

    CDirEntryItor parent;
    XAFsName<char> folder;
};

class CDirItor : public CDirEntryItor {
public:
    /// Closed, state 0.
    CDirItor() noexcept = default;

    /// Walks the files of `pattern`'s folder that match it (walk flags 1).
    explicit CDirItor(const char* pattern) noexcept { Open(pattern, DirKind::File); }

    /// Walks `pattern` with `walkFlags`.
    CDirItor(const char* pattern, int32_t walkFlags) noexcept { Open(pattern, walkFlags); }

    CDirItor(const CDirItor&) = delete;
    CDirItor& operator=(const CDirItor&) = delete;

    /// Closes every search of the walk.
    ~CDirItor() { Close(); }

    /// Starts a walk of `pattern` (a pattern that ends with a separator walks "*.*" there) and
    /// positions on its first entry. The entries reported are those of a kind in `walkFlags`
    /// whose names match: at the first level the pattern's last component filters; with
    /// Recurse | PatternEveryLevel it filters at every level, otherwise the levels below report
    /// every entry. A last component "." or ".." is reported within the folder that holds it.
    /// A walk that cannot start (a missing folder) has no entry and its long code in the state.
    CDirItor& Open(const char* pattern, int32_t walkFlags) noexcept;

    /// `Open` of `folder` combined with "*.*".
    CDirItor& OpenDir(const char* folder, int32_t walkFlags) noexcept;

    /// Moves on to the next entry of the walk when one is current.
    void Skip() noexcept;

    /// One step of the walk (`advance` as for CDirEntryItor::Next): stops on the next entry to
    /// report, or closes the walker at its end (state −142) or on a failure (state its long
    /// code: −140 for a bad pattern, −233 when a parent could not be saved).
    void Next(bool advance) noexcept;

    /// Descends into the current entry (a folder): saves the parent, lists the folder. False,
    /// with state −233 and the walker closed, when the parent could not be saved; a folder that
    /// cannot be listed ends at once with its state.
    [[nodiscard]] bool EnterNextSubdir() noexcept;

    /// The current folder combined with the current name: the entry's absolute path.
    [[nodiscard]] XAFsName<char> GetFullPath() const noexcept;

    /// Closes the entry iterator, empties the walk pattern and the current folder and drops
    /// every pending parent (closing their searches); the state stays.
    void Close() noexcept;

    /// State 0, then Close.
    void Reset() noexcept;

private:
    int32_t m_walkFlags = 0;
    XAString<char> m_walkPattern;
    XAFsName<char> m_folder;
    XList<CDirItorSubdirEntry> m_parents;
};
