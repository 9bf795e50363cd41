#pragma once

// A file name that is deleted when the object dies unless it is kept.
//
// As a guard around writing a file: construct it on the target name, write, Keep on success, so
// a failed write leaves no partial file. As a unique temporary file: Create makes a new empty
// file of a fresh name in a folder; write there, copy or move the result to the target, and the
// temporary file goes when the object dies. As the new file of a save: CreateFor (a path) or
// CreateForIn (a name in a held folder) makes it beside the file it is to replace, ReplaceTarget
// puts it in that file's place.
//
// Every file it makes is made in a folder held open (TakenFolder.h) through the one function
// that makes files, exclusively and never through a link, and stays open on its handle for the
// writer (TakeHandle); what it renames and deletes it reaches through that folder's descriptor
// under plain names. A path given (Create, CreateFor, CreateIn) opens its folder first.
//
// Invariants: the string value is the full path (Windows code page) of the file, or the path it
// is shown by (a held folder's path joined with the name), or empty; `m_marked` is the name to
// delete, empty when nothing is to be deleted; when the file was made in a held folder,
// `m_folder` holds that folder and `m_fileName` names the file there, and deleting and renaming
// go through it; `m_targetName` names the file it is to replace in that folder (empty
// otherwise), `m_target` its path as shown. `m_handle` is the made file's handle until a writer
// takes it. Deleting removes only a file or a link, never a folder. Belongs to one caller.

#include "platform/win/TakenFolder.h"
#include "platform/win/Win32Types.h"
#include "system/files/XAFsName.h"

#include <cstdint>

class LTmpFile : public XAFsName<char> {
public:
    /// Empty path, nothing marked.
    LTmpFile() noexcept = default;

    /// `Set` of `name`.
    explicit LTmpFile(const char* name) noexcept { Set(name); }

    LTmpFile(const LTmpFile&) = delete;
    LTmpFile& operator=(const LTmpFile&) = delete;

    /// `DeleteNow`.
    virtual ~LTmpFile();

    /// `DeleteNow`, then the path becomes the absolute form of `name` (empty when it has none)
    /// and is marked.
    void Set(const char* name) noexcept;

    /// `DeleteNow`, then creates a new empty file "xyXXXXXXXX" (eight upper-case hexadecimal
    /// digits) plus "." and `extension` when one is given, in `folder` (null or empty: the
    /// current folder), which is created when missing. The file is created exclusively and for
    /// the user alone, so no other name (a link planted there) is ever used; a name that exists
    /// already is passed over for the next. The path becomes the file's, marked when `mark` is
    /// set. False, with the path empty, when the folder has no absolute form or cannot be
    /// created, or the file cannot be created for another reason.
    [[nodiscard]] bool Create(bool mark, const char* folder, const char* extension) noexcept;

    /// Whether CreateFor may make the target's folder when it is missing.
    enum class MissingFolder { Fail, Create };

    /// `DeleteNow`, then makes the new file of a save of `target`, marked, beside the file it is
    /// to replace: beside the file a link `target` leads to (so the save replaces that file and
    /// the link stays), else beside `target`. Its name says what it is, "<name>.~vp<process
    /// id>-<number>.tmp" (the form of every save, platform/win/SaveFile.h: eight upper-case
    /// hexadecimal digits each, the name cut to its first 64 characters), and such files of the
    /// same target that a process no longer running left behind (a crash) are deleted first. The
    /// file is created exclusively (a planted link is passed over), with the permissions a new file
    /// of the user gets. False, with the last error set and the path empty, when the folder is
    /// missing (made first with MissingFolder::Create) or no file can be made there.
    [[nodiscard]] bool CreateFor(const char* target, MissingFolder folder) noexcept;

    /// `DeleteNow`, then makes the new file of a save of the file `name` (a plain name) in the
    /// held folder `folder` (which the object holds too, until it ends), as CreateFor does but
    /// never looking up a path: the save replaces the entry `name` of that folder, a link there
    /// as a name, never what it leads to. The path becomes the folder's path joined with the new
    /// file's name. False, with the last error set and the path empty, when the name is no plain
    /// name (ERROR_INVALID_NAME; one too long for the file system fails ReplaceTarget), the
    /// folder holds nothing or no file can be made there.
    [[nodiscard]] bool CreateForIn(const TakenFolder& folder, const char* name) noexcept;

    /// `DeleteNow`, then makes a new temporary file "<name>.~vp<process id>-<number>.tmp" (the
    /// form of CreateFor's files) in `folder` (null or empty: the current folder), which is
    /// created when missing, for the user alone and marked; such files of the same `name` that
    /// processes no longer running left behind are deleted first. So a job that dies leaves a
    /// file its next run recognises and removes. `name` is a file name without a folder. False,
    /// with the last error set and the path empty, when the name is not one, the folder cannot
    /// be made or no file can be made there.
    [[nodiscard]] bool CreateIn(const char* folder, const char* name) noexcept;

    /// Deletes in `folder` the new files of saves and temporary files of CreateFor's and
    /// CreateIn's form, of any name, that processes no longer running left behind, for a writer
    /// whose folder it is to clear before it writes there. Returns how many went (0 for a
    /// missing folder).
    static int RemoveStaleFiles(const char* folder) noexcept;

    /// RemoveStaleFiles in the held folder `folder`, through its descriptor.
    static int RemoveStaleFiles(const TakenFolder& folder) noexcept;

    /// Puts the file CreateFor made in the place of its target in one step, the file taken to
    /// the disk first and the rename after it: an existing target's permission bits are kept
    /// (ReplaceFileA), a new one gets the user's. On success the file is kept and the path
    /// becomes the target's; false with the last error set: before the rename the file stays
    /// marked (and goes with the object), and when only the folder's sync after it failed the
    /// file is kept in the target's place, not known to be on the disk.
    [[nodiscard]] bool ReplaceTarget() noexcept;

    /// Takes the file to the disk (SyncToDisk, platform/win/SaveFile.h), through its folder
    /// when it was made in one: 0, or an errno value (that of the open when the file cannot be
    /// opened).
    [[nodiscard]] int SyncFile() const noexcept;

    /// The handle of the file Create, CreateFor, CreateForIn or CreateIn made, open for writing
    /// (and reading), handed to the caller, who closes it: a writer fills the file through it
    /// and never opens it by its name. INVALID_HANDLE_VALUE when there is none (taken already).
    [[nodiscard]] HANDLE TakeHandle() noexcept;

    /// The held folder the file was made in; one holding nothing for a file of a path given to
    /// Set.
    [[nodiscard]] const TakenFolder& GetFolder() const noexcept { return m_folder; }

    /// The file's name in GetFolder(); empty when it was not made in a held folder.
    [[nodiscard]] const XAString<char>& GetFileNameIn() const noexcept { return m_fileName; }

    /// Gives the file a second name of a save's form for `name` in its folder (a hard link,
    /// which the next save's sweep deletes when a kill leaves it), held marked by `r_spare`; a
    /// set that deletes this file leaves the spare. False, with `r_spare` holding nothing, when
    /// the file was made in no held folder or the link cannot be made.
    [[nodiscard]] bool MakeSpare(const char* name, LTmpFile& r_spare) const noexcept;

    /// The file CreateFor's file is to replace (links resolved), or the path CreateForIn's
    /// target is shown by; empty otherwise.
    [[nodiscard]] const XAFsName<char>& GetTarget() const noexcept { return m_target; }

    /// `DeleteNow`, then takes over `other`'s path, mark, target, folder and handle; `other` is
    /// left empty with nothing marked. Taking over itself changes nothing.
    void TakeOver(LTmpFile& other) noexcept;

    /// Unmarks the name: the file survives the object.
    void Keep() noexcept;

    /// Deletes the marked file now, if any (a folder of that name is left alone; a failure is
    /// not reported), unmarks it, and empties the path.
    void DeleteNow() noexcept;

    /// The name that is to be deleted, empty when none.
    [[nodiscard]] const XAString<char>& GetMarked() const noexcept { return m_marked; }

    /// How many names Create tries before it gives up: far more than chance clashes ever need,
    /// few enough that a folder filled with planted names cannot hold it for long.
    static constexpr int kMaxCreateAttempts = 1000;

protected:
    /// The number in the first name Create tries (then counting up): a mix of the calling task,
    /// the clocks, the program's random generator and the process id, so that tasks, processes
    /// and moments differ. Tests replace it to make names clash.
    [[nodiscard]] virtual uint32_t FirstNameNumber() noexcept;

private:
    // Makes "<name>.~vp<process id>-<number>.tmp" in the held folder `m_folder` with
    // `attributes`, marked, after deleting such files of `name` that ended writers left; the
    // path becomes `shownFolder` joined with the new name.
    [[nodiscard]] bool CreateSaveFile(const XAFsName<char>& shownFolder, const char* name,
                                      DWORD attributes) noexcept;
    // Holds the folder of the system's path `folder` in `m_folder`; false with the last error
    // set.
    [[nodiscard]] bool HoldFolder(const XAFsName<char>& folder) noexcept;
    // Closes the made file's handle when the object still has it.
    void CloseHandleNow() noexcept;

    XAString<char> m_marked;
    XAFsName<char> m_target;
    TakenFolder m_folder;
    XAString<char> m_fileName;
    XAString<char> m_targetName;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};
