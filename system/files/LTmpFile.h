#pragma once

// A file name that is deleted when the object dies unless it is kept.
//
// As a guard around writing a file: construct it on the target name, write, Keep on success, so
// a failed write leaves no partial file. As a unique temporary file: Create makes a new empty
// file of a fresh name in a folder; write there, copy or move the result to the target, and the
// temporary file goes when the object dies. As the new file of a save: CreateFor makes it beside
// the file it is to replace, ReplaceTarget puts it in that file's place.
//
// Invariants: the string value is the full path (Windows code page) or empty; `m_marked` is the
// name to delete, empty when nothing is to be deleted; `m_target` is the file CreateFor's file
// is to replace, empty otherwise. Deleting removes only a file or a link, never a folder. Belongs
// to one caller.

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

    /// Puts the file CreateFor made in the place of its target in one step, the file taken to
    /// the disk first and the rename after it: an existing target's permission bits are kept
    /// (ReplaceFileA), a new one gets the user's. On success the file is kept and the path
    /// becomes the target's; false with the last error set: before the rename the file stays
    /// marked (and goes with the object), and when only the folder's sync after it failed the
    /// file is kept in the target's place, not known to be on the disk.
    [[nodiscard]] bool ReplaceTarget() noexcept;

    /// Takes the file at the path to the disk (SyncToDisk, platform/win/SaveFile.h): 0, or an
    /// errno value (that of the open when the file cannot be opened).
    [[nodiscard]] int SyncFile() const noexcept;

    /// The file CreateFor's file is to replace (links resolved); empty otherwise.
    [[nodiscard]] const XAFsName<char>& GetTarget() const noexcept { return m_target; }

    /// `DeleteNow`, then takes over `other`'s path, mark and target; `other` is left empty with
    /// nothing marked. Taking over itself changes nothing.
    void TakeOver(LTmpFile& other) noexcept;

    /// Unmarks the name: the file survives the object.
    void Keep() noexcept { m_marked = XAString<char>(); }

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
    // Makes "<name>.~vp<process id>-<number>.tmp" in `folder` with `attributes`, marked, after
    // deleting such files of `name` that ended processes left.
    [[nodiscard]] bool CreateSaveFile(const XAFsName<char>& folder, const char* name,
                                      DWORD attributes) noexcept;

    XAString<char> m_marked;
    XAFsName<char> m_target;
};
