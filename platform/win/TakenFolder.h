#pragma once

// Taken folders, and the one way the system makes a file (the layer's own; no Win32 call does
// this). A run takes the folders it writes into when it starts: each is judged once by its path
// and then held open by its descriptor, and every file the run makes there is made through that
// descriptor under a plain name (an entry of the folder: no '/', not "." or ".."), never through
// a name read again. So whatever is renamed, swapped for a link or planted at a name while the
// run goes on, nothing it writes lands outside the folders it took:
//
//     TakenFolder folder;                judged by its path once (links and ".." resolved, as
//     folder.Open(path)                  the caller means it), then opened part by part from
//                                        the root, none of them through a link
//     CreateFileIn(folder, name)         a new file, made exclusively and never through a link
//                                        (O_CREAT | O_EXCL | O_NOFOLLOW): a link, a FIFO or a
//                                        file planted at the name is never opened
//     folder.Rename(name, target)        the whole new file takes its target's place, a rename
//                                        inside the folder (a link at the target is replaced as
//                                        a name, never followed)
//
// CreateFileIn is the only place of the system that makes a file (scripts/check-writers keeps it
// so): a save's new file (SaveFile.h), an LTmpFile, a journal of a replace set and a copy it
// makes all go through it. A writer of a file the user names by its path (a settings file, a
// saved scene) opens the name's folder first and goes through it the same way.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)

/// A folder held open by its descriptor (see above).
///
/// Invariant: while IsOpen, `m_fd` is open on a folder (O_RDONLY | O_DIRECTORY), owned by this
/// object alone, whose device and inode are `m_device` and `m_inode`; `m_path` is the path it
/// was opened by (for messages: the folder may have moved since). Belongs to one caller; may be
/// moved, and shared as another object holding the same folder (Share).
class TakenFolder {
public:
    /// Whether OpenIn may make the folder first.
    enum class Missing { Fail, Create };

    /// Holds nothing.
    TakenFolder() noexcept = default;
    TakenFolder(const TakenFolder&) = delete;
    TakenFolder& operator=(const TakenFolder&) = delete;
    TakenFolder(TakenFolder&& other) noexcept;
    TakenFolder& operator=(TakenFolder&& other) noexcept;

    /// Closes the folder.
    ~TakenFolder();

    /// Holds the folder `path` (a Linux path; "" is refused with ENOENT): its real path judged
    /// (links and ".." resolved), then opened part by part from the root, each part without
    /// following a link, so that what is held is a folder reached by no link after the
    /// judgement, or nothing. Gives up what it held first. 0, or an errno value with nothing
    /// held (ENOENT, ENOTDIR, ELOOP: something else is there now, EMFILE).
    [[nodiscard]] int Open(const std::string& path) noexcept;

    /// Holds the folder `name` in the held folder `parent`, opened through the parent's
    /// descriptor and never through a link; with Missing::Create it is made first (0777 less the
    /// umask; one that is there is fine). `path` is set to the parent's joined with `name`. Gives
    /// up what it held first. 0, or an errno value with nothing held: EBADF (`parent` holds
    /// nothing), EINVAL (`name` is no plain name), ENOENT (missing), ELOOP or ENOTDIR (a link, or
    /// no folder, is there).
    [[nodiscard]] int OpenIn(const TakenFolder& parent, const std::string& name,
                             Missing missing) noexcept;

    /// Makes `r_other` hold the same folder (a descriptor of its own), known by the same path.
    /// 0, or an errno value (EBADF: this holds nothing; EMFILE) with `r_other` holding nothing.
    [[nodiscard]] int Share(TakenFolder& r_other) const noexcept;

    /// Closes the folder; holds nothing.
    void Close() noexcept;

    [[nodiscard]] bool IsOpen() const noexcept { return m_fd >= 0; }

    /// The descriptor, -1 when nothing is held. It stays this object's.
    [[nodiscard]] int Descriptor() const noexcept { return m_fd; }

    /// The path the folder was opened by; empty when nothing is held.
    [[nodiscard]] const std::string& Path() const noexcept { return m_path; }

    /// Whether both hold the same folder (device and inode); false when either holds nothing.
    [[nodiscard]] bool IsSame(const TakenFolder& other) const noexcept;

    /// Whether the folder is the one of device `device` and inode `inode`.
    [[nodiscard]] bool Is(uint64_t device, uint64_t inode) const noexcept {
        return IsOpen() && m_device == device && m_inode == inode;
    }

    [[nodiscard]] uint64_t Device() const noexcept { return m_device; }
    [[nodiscard]] uint64_t Inode() const noexcept { return m_inode; }

    /// Where the folder is now, as the kernel names it (it may have moved since it was opened):
    /// its absolute path, or empty when it has none (deleted) or the process cannot ask.
    /// std::bad_alloc may escape.
    [[nodiscard]] std::string WhereNow() const;

    /// Whether `path` (a Linux path, links followed) leads to this folder now.
    [[nodiscard]] bool IsAt(const std::string& path) const noexcept;

    /// What kind of entry `name` is in the folder, never following a link (None: nothing, or a
    /// name that is no plain name).
    enum class Entry { None, File, Folder, Link, Fifo, Device, Socket };
    [[nodiscard]] Entry KindOf(const std::string& name) const noexcept;

    /// Whether the entry `name` is the file or folder of device `device` and inode `inode`
    /// (a link as itself).
    [[nodiscard]] bool EntryIs(const std::string& name, uint64_t device,
                               uint64_t inode) const noexcept;

    /// Renames the entry `from` of the folder to `to` in `target` (this folder when null), a
    /// link or anything else at `to` replaced as a name, never followed. 0 or an errno value.
    [[nodiscard]] int Rename(const std::string& from, const std::string& to,
                             const TakenFolder* target = nullptr) const noexcept;

    /// Gives the file `name` of the folder a second name `link` in it (a hard link; never
    /// through a link at either name). 0 or an errno value (EEXIST: `link` is there).
    [[nodiscard]] int Link(const std::string& name, const std::string& link) const noexcept;

    /// Appends the names of the folder's entries to `r_names` (no "." or ".."), listed through a
    /// descriptor of its own: 0, or the errno value of a listing that failed before its end
    /// (`r_names` then holds part). std::bad_alloc may escape.
    [[nodiscard]] int List(std::vector<std::string>& r_names) const;

    /// Deletes the entry `name` of the folder: a file, a link (as a name) or anything but a
    /// folder. 0 (also when nothing is there) or an errno value (EISDIR for a folder).
    [[nodiscard]] int Delete(const std::string& name) const noexcept;

    /// Deletes the folder `name` in the folder when it holds nothing (the kernel refuses one
    /// that holds anything in the same step; a link or a file of that name stays). 0 or an
    /// errno value.
    [[nodiscard]] int RemoveEmptyFolder(const std::string& name) const noexcept;

    /// Whether this process may write the entry `name` of the folder, as an open for writing
    /// would judge it (permission bits with the effective ids, a read-only file system), the
    /// entry itself and never what a link leads to: 0 or an errno value (EACCES, EROFS, ENOENT,
    /// EBADF: nothing held, EINVAL: no plain name).
    [[nodiscard]] int CheckWritable(const std::string& name) const noexcept;

    /// Takes the file `name` of the folder (never through a link) and the folder's entries to
    /// the disk (SyncToDisk, SaveFile.h): 0, or an errno value. An empty name syncs the folder
    /// alone.
    [[nodiscard]] int Sync(const std::string& name = std::string()) const noexcept;

    /// The permission bits of the regular file `name` of the folder (a link is not followed);
    /// false when there is none.
    [[nodiscard]] bool FileModeOf(const std::string& name, unsigned& r_mode) const noexcept;

    /// Gives the regular file `name` of the folder the permission bits `mode`, through the
    /// file's own descriptor (a link or anything else at the name is refused with ELOOP or
    /// EINVAL, never followed). 0 or an errno value.
    [[nodiscard]] int SetFileMode(const std::string& name, unsigned mode) const noexcept;

private:
    // Takes `fd` (a folder, owned from here on) as the held folder known by `path`.
    int Adopt(int fd, std::string path) noexcept;

    int m_fd = -1;
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    std::string m_path;
};

/// Whether no command writes an output at a name where an entry of kind `kind` is (the one rule
/// of every command's outputs): a symbolic link (a command replaces regular files, never a link
/// or what it leads to), a FIFO, a device or a socket (which a new file would replace, or a
/// write would block on). On true `r_what` names the kind for a message ("a symbolic link", "a
/// FIFO", "a device", "a socket"). Nothing, a regular file or a folder (which the write itself
/// finds and reports) is not refused.
[[nodiscard]] bool IsRefusedOutput(TakenFolder::Entry kind, const char*& r_what) noexcept;

/// Whether `name` stands for one entry of a folder: not empty, not "." or "..", without '/' or a
/// NUL byte, at most 255 bytes.
[[nodiscard]] bool IsPlainFileName(std::string_view name) noexcept;

/// Why `name` is no plain name: 0 when it is one, ENAMETOOLONG when it is longer than 255
/// bytes, else EINVAL.
[[nodiscard]] int PlainNameError(std::string_view name) noexcept;

/// How CreateFileIn opens the file it makes.
enum class NewFileAccess { Write, ReadWrite };

/// The one way the system makes a file: the new file `name` (a plain name) in the held folder
/// `folder`, made exclusively and never through a link (O_CREAT | O_EXCL | O_NOFOLLOW, closed on
/// exec), opened as `access` says, with the permission bits `mode` less the umask. Returns its
/// descriptor (the caller's), or -1 with errno: EEXIST (anything is at the name, a link too),
/// EINVAL (`name` is no plain name), EBADF (`folder` holds nothing), or the file system's
/// (EACCES, ENOSPC, EROFS, ENAMETOOLONG).
[[nodiscard]] int CreateFileIn(const TakenFolder& folder, const std::string& name,
                               NewFileAccess access = NewFileAccess::Write,
                               unsigned mode = 0666) noexcept;

#pragma GCC visibility pop
