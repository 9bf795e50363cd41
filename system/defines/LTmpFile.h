#pragma once

// A file name that is deleted when the object dies unless it is kept.
//
// As a guard around writing a file: construct it on the target name, write, Keep on success, so
// a failed write leaves no partial file. As a unique temporary file: Create makes a new empty
// file of a fresh name in a folder; write there, copy or move the result to the target, and the
// temporary file goes when the object dies.
//
// Invariants: the string value is the full path (Windows code page) or empty; `m_marked` is the
// name to delete, empty when nothing is to be deleted. Deleting removes only a file or a link,
// never a folder. Belongs to one caller.

#include "system/defines/XAFsName.h"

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
    XAString<char> m_marked;
};
