#pragma once

// What the two stream jobs share (MakeLpvStreamable.cpp, EditLpvFile.cpp; the recorder's status
// lines use the time code): their temporary files, the routine that puts a finished file in the
// place of its target, progress reports at a bounded rate and the console lines. Not for use
// outside stream/.
//
// A job never writes its target directly: it writes a temporary file in the folder for temporary
// files and moves it onto the target last (MoveOnto), so the target is the old file or the whole
// new one, whatever fails on the way.

#include "system/base/XAString.h"
#include "system/files/LTmpFile.h"

#include <cstdint>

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

/// Puts the file `source` in the place of `target` and returns true; false with the last error
/// set, `target` untouched (a new target not made).
/// 1. The source's bytes go to the disk first (FlushFileBuffers), so no later failure leaves
///    the target shorter than the source.
/// 2. A rename onto the target: ReplaceFileA for an existing target (its permission bits stay),
///    MoveFileExA for a new one.
/// 3. Across file systems (ERROR_NOT_SAME_DEVICE) the bytes are copied into a new file beside the
///    target (LTmpFile::CreateFor), which goes to the disk and is renamed over the target
///    (LTmpFile::ReplaceTarget); then the source is deleted (a source that cannot be deleted
///    stays, the move still stands). A copy that fails midway is deleted and the target stays as
///    it was.
[[nodiscard]] bool MoveOnto(const char* source, const char* target) noexcept;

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
