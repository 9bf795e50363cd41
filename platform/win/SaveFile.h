#pragma once

// Saves: files written anew in place of earlier ones (the layer's own; no Win32 call does this).
// Every such file of the system goes to a new file beside its target, which is renamed over the
// target only when it is whole and on the disk, so that the target is at every moment the old
// file or the new one, whole, whatever fails or kills the writer on the way. The new file's name
// says what it is and whose:
//
//     <name>.~vp<PPPPPPPP>-<NNNNNNNN>.tmp
//
//     <name>      the target's file name, cut to its first kSaveNameLength bytes (before a byte
//                 that continues a UTF-8 character, so that a Linux name keeps whole characters)
//     PPPPPPPP    the id of the process that writes it
//     NNNNNNNN    a number that makes the name new; both eight upper-case hexadecimal digits
//
// A new file whose process no longer runs was left by a writer that crashed or was killed: the
// next save of its target deletes it (and a writer that knows a folder to be its own may sweep
// the folder whole, RemoveStaleSaveFiles). A file of a process that runs, this one included, may
// be a save in progress and stays.
//
// Two ways in. The names and the question whether a new file is stale serve every writer: the
// system's own saves (LTmpFile, on Windows paths through the file calls) and the whole save below
// (`SaveFile`), in a held folder or on a Linux path, which the layers' own files use (the
// registry store, the host's frame PNGs, menu file and chunk files, the windows' pictures).
// Either way the new file is made in a folder held open, through the one function that makes
// files (CreateFileIn, TakenFolder.h).

#include "platform/win/TakenFolder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)

/// At most this many bytes of the target's name go into a new file's name, so that the name
/// stays within every file system's limit of 255.
inline constexpr size_t kSaveNameLength = 64;

/// The extension of a save's new file. Other writers that name their files after their process
/// in the same form give them extensions of their own (ReplaceSet.h), so that sweeps of saves
/// pass them over.
inline constexpr std::string_view kSaveFileExtension = ".tmp";

/// The name of the new file that process `process` makes for a save of the file named `name`
/// (a name, not a path), with the number `number`, ending in `extension`. std::bad_alloc may
/// escape.
[[nodiscard]] std::string SaveFileName(std::string_view name, uint32_t process, uint32_t number,
                                       std::string_view extension = kSaveFileExtension);

/// Whether `entry` (a name in a folder) is the name of a save's new file ending in `extension`:
/// of a save of the file named `name`, or of any file when `name` is empty. On true the writer's
/// process id is in `r_process`.
[[nodiscard]] bool ParseSaveFileName(std::string_view entry, std::string_view name,
                                     uint32_t& r_process,
                                     std::string_view extension = kSaveFileExtension) noexcept;

/// A number for a new name, counting on from a start that mixes the clock and the process id, so
/// that processes and moments differ; the whole process shares the count.
[[nodiscard]] uint32_t NextSaveFileNumber() noexcept;

/// Whether a save's new file of the process `process` was left behind: the process is not this
/// one and runs no longer (OpenProcess finds none; a process of another user runs, an id no
/// process can have runs not). The last error is kept.
[[nodiscard]] bool IsStaleSaveFile(uint32_t process) noexcept;

/// Takes what was written through the descriptor `fd` (a file, or a folder's entries) to the
/// disk (fsync): 0, or the errno value of a disk that failed, after which nothing written since
/// the last sync that succeeded is known to be on the disk. Every writer of the layer syncs
/// through it.
[[nodiscard]] int SyncToDisk(int fd) noexcept;

/// A step on the disk that tests can make fail (SetDiskFault).
enum class DiskStep {
    Sync,   ///< SyncToDisk, before its fsync.
    List,   ///< The listing of a folder by a replace set or a render, before each entry is read.
    Remove, ///< The removal of a folder that was judged empty and the writer's, with its parent.
};

/// A failing disk for tests: called before each step with the descriptor it concerns; a non-zero
/// errno value fails the step with it, as the disk would.
using DiskFault = int (*)(DiskStep step, int fd);

/// Installs `fault` and returns the previous one. Not for use while another thread writes. Null
/// (the default) is the environment's failing disk, for tests of whole programs: when the
/// variable VORPANE_TEST_FAIL_SYNC holds a number N, the Nth sync of the process fails with EIO;
/// when VORPANE_TEST_FAIL_LIST names a folder, its listings fail with EIO.
DiskFault SetDiskFault(DiskFault fault) noexcept;

/// The failure `fault` gives the step `step` on `fd`: 0 when none is installed or it lets the step
/// pass.
[[nodiscard]] int DiskFaultAt(DiskStep step, int fd) noexcept;

/// Which new files of earlier saves of the same target a save deletes before it makes its own.
enum class SaveFileSweep {
    /// Those whose processes run no longer (any save).
    EndedWriters,
    /// All of them: the caller holds a lock that keeps every other writer of the target out.
    All,
};

/// Deletes in the Linux folder `folder` the new files of saves of any target that processes no
/// longer running left behind. Folders, links to folders and other names are left alone; a
/// folder that cannot be listed deletes nothing. Returns how many files went.
int RemoveStaleSaveFiles(const std::string& folder) noexcept;

/// RemoveStaleSaveFiles in the held folder `folder`, through its descriptor: of saves of the
/// file named `name`, or of any file when `name` is empty.
int RemoveStaleSaveFiles(const TakenFolder& folder, std::string_view name = {}) noexcept;

/// One save of a file:
///
///     SaveFile save;
///     if (save.Create(folder, name) == 0 && save.Write(bytes, size) == 0 && save.Commit() == 0)
///
/// Create makes the new file beside the target in the target's folder, held open (TakenFolder.h:
/// exclusively, never through a link, with the permissions a new file gets), the caller fills it
/// (Write, or its own writes on Descriptor), and Commit puts it in the target's place by a
/// rename inside that folder. A save of a Linux path (a file the user names) opens the path's
/// folder first and goes the same way. A save that is not committed deletes its new file when it
/// ends, and the target stays as it was.
///
/// Invariant: while a new file exists, `m_folder` holds its folder, `m_name` names it there and
/// the object deletes it unless Commit renamed it. Belongs to one caller.
class SaveFile {
public:
    SaveFile() noexcept = default;
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    /// Deletes a new file that was not committed.
    ~SaveFile();

    /// Makes the new file of a save of the file `name` (a plain name) in the held folder
    /// `folder` (which the save holds too, until it ends), after deleting what `sweep` names
    /// there. Returns 0, or an errno value with nothing made: `name` is no plain name (EINVAL,
    /// EISDIR for an empty one), the folder holds nothing (EBADF) or refuses a new file, or no
    /// new name was found (EEXIST). Ends a save begun earlier first, as the destructor does.
    [[nodiscard]] int Create(const TakenFolder& folder, const std::string& name,
                             SaveFileSweep sweep = SaveFileSweep::EndedWriters) noexcept;

    /// Create for the Linux path `target`: its folder is opened first (TakenFolder::Open: a
    /// missing one fails with ENOENT), then the save goes through it.
    [[nodiscard]] int Create(const std::string& target,
                             SaveFileSweep sweep = SaveFileSweep::EndedWriters) noexcept;

    /// The new file's descriptor, -1 when there is none. The caller may write on it; Commit
    /// closes it.
    [[nodiscard]] int Descriptor() const noexcept { return m_fd; }

    /// The new file's path (its folder's path as it was opened, joined with its name), for
    /// messages; empty when there is none.
    [[nodiscard]] std::string Path() const;

    /// Writes `size` bytes at the new file's position, on through short writes and
    /// interruptions. Returns 0 or an errno value (EBADF without a new file).
    [[nodiscard]] int Write(const void* data, size_t size) noexcept;

    /// Puts the new file in the target's place: it goes to the disk (fsync), takes the permission
    /// bits of the file it replaces (a new target keeps those the umask gave; a link at the name
    /// is replaced, never followed), is closed and renamed over the target inside the folder, and
    /// the folder's entry goes to the disk. Returns 0; or an errno value with the new file
    /// deleted and the target as it was (EBADF without a new file); or, when the folder's entry
    /// cannot be taken to the disk, an errno value with the new file in the target's place but
    /// not known to be on the disk (InPlace tells which).
    [[nodiscard]] int Commit() noexcept;

    /// Whether the last Commit put the new file in the target's place (also when it failed to
    /// take the folder's entry to the disk).
    [[nodiscard]] bool InPlace() const noexcept { return m_inPlace; }

private:
    // Closes and deletes a new file that is still there.
    void Discard() noexcept;

    int m_fd = -1;
    TakenFolder m_folder;
    std::string m_name;
    std::string m_target;
    bool m_inPlace = false;
};

#pragma GCC visibility pop
