#pragma once

// What the two stream jobs share (MakeLpvStreamable.cpp, EditLpvFile.cpp; the recorder's status
// lines use the time code): their temporary files, the routine that puts a finished file in the
// place of its target, progress reports at a bounded rate and the console lines. Not for use
// outside stream/.
//
// A job never writes its target directly: it writes a temporary file in the folder for temporary
// files and moves it onto the target last (MoveOnto), so the target is the old file or the whole
// new one, whatever fails on the way. Both files are reached through folders held open: the
// temporary file is filled through the handle it was made with, and the target's folder is judged
// once by its path (HoldFolderOf) and the file renamed into it under the target's plain name, so
// nothing opens either by its name to write it.

#include "platform/win/TakenFolder.h"
#include "system/archive/CError.h"
#include "system/base/XAString.h"
#include "system/files/LTmpFile.h"

#include <cstdint>
#include <string>

class LLaserPreviewProgressCallback;

namespace lpv_job {

/// The text of a job whose output cannot be made or completed.
inline constexpr const char* kCreatingError = "Error while creating '%s'!";
/// The text of a job whose callback asked it to stop.
inline constexpr const char* kAborted = "Aborted by user!";
/// The text of a job that finds no temporary file.
inline constexpr const char* kNoTempFile = "Cannot create tmp file!";

/// The frame of a stream time in the time codes of the console lines (25 frames a second),
/// within the range a time code takes.
[[nodiscard]] int32_t TimecodeFrame(int64_t time) noexcept;

/// The name of the jobs' temporary files, before the process id and number that make each new.
inline constexpr const char* kTempFileName = "vorpane-lpv-job";

/// Makes `file` a new, marked temporary file "vorpane-lpv-job.~vp<process id>-<number>.tmp" in
/// the folder for temporary files (GetTempPathA: the folder of TMP, else of TMPDIR, else the C
/// library's), for the user alone (LTmpFile::CreateIn): the files a job that was killed left
/// there go with the next one. False when none can be made.
[[nodiscard]] bool CreateTempFile(LTmpFile& file) noexcept;

/// Holds in `r_folder` the folder of the file `path` (Windows path rules; the folder's path
/// judged once, links in it resolved as the caller means it) and sets `r_name` to the file's
/// plain name there. False with the last error set: ERROR_INVALID_NAME for a path without a
/// file name (one ending in a separator, ".", ".."), ERROR_PATH_NOT_FOUND for a missing folder,
/// the system's error otherwise.
[[nodiscard]] bool HoldFolderOf(const char* path, TakenFolder& r_folder,
                                std::string& r_name) noexcept;

/// Puts the temporary file `source` (CreateTempFile's, closed by its writer) in the place of the
/// entry `name` of the held folder `folder` and returns true, `source` kept; false with the last
/// error set and the target untouched (a new target not made).
/// 1. The source's bytes go to the disk first (through its folder), so no later failure leaves
///    the target shorter than the source.
/// 2. One rename from the source's folder into `folder` (MoveFileToFolder), a link or a file at
///    the name replaced as a name, never followed; an existing file's permission bits go to the
///    source first.
/// 3. Across file systems (ERROR_NOT_SAME_DEVICE) the bytes are copied into a new file beside the
///    target (LTmpFile::CreateForIn), which goes to the disk and is renamed over the target
///    (LTmpFile::ReplaceTarget); then the source is deleted (a source that cannot be deleted
///    stays, the move still stands). A copy that fails midway is deleted and the target stays as
///    it was.
[[nodiscard]] bool MoveOnto(LTmpFile& source, const TakenFolder& folder,
                            const std::string& name) noexcept;

/// MakeLpvStreamable (MakeLpvStreamable.h) whose result goes to `newName`: with `folder` null a
/// path (none or empty: `path` itself), whose folder is held when the result is moved there;
/// otherwise the plain name of the result in the held folder `folder`.
CError& MakeStreamable(CError& result, LLaserPreviewProgressCallback* progress, float progressBase,
                       float progressSpan, const char* path, const char* newName,
                       const TakenFolder* folder) noexcept;

/// "Error while creating '<path>'!", the path shortened to fit the formatter's text.
[[nodiscard]] XAString<char> CreatingError(const char* path) noexcept;

/// Writes `line` to standard error.
void PrintLine(const char* line) noexcept;

/// Clears the console line: 79 blanks and a carriage return on standard error.
void ClearLine() noexcept;

/// The progress of a job: the callback (or none) and the rate of the reports inside its loops.
class JobProgress {
public:
    /// Reports in loops at most once per this many ticks (1/100 s).
    static constexpr int32_t kTicks = 6;

    explicit JobProgress(LLaserPreviewProgressCallback* callback) noexcept;

    /// Calls the callback with `text` and `fraction` (clamped to 0 .. 1; NaN gives 0) now; true
    /// without a callback, false when the callback asks to stop.
    [[nodiscard]] bool Report(const char* text, float fraction) noexcept;

    /// True, and the time noted, when a loop may report: on the first call and once kTicks ticks
    /// or more passed since the last time it was true.
    [[nodiscard]] bool Due() noexcept;

private:
    LLaserPreviewProgressCallback* m_callback;
    bool m_started = false;
    int32_t m_lastTick = 0;
};

} // namespace lpv_job
