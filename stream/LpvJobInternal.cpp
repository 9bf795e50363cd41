#include "stream/LpvJobInternal.h"

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "stream/LLaserPreviewProgressCallback.h"
#include "system/base/FormatText.h"
#include "system/base/StrHelpers.h"
#include "system/base/XRef.h"
#include "system/files/XAFsName.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// Microseconds per frame of a console line's time code (25 frames a second).
constexpr int64_t kUsPerTimecodeFrame = 40'000;

// The block of the copy across file systems.
constexpr DWORD kCrossDeviceCopyBlock = 256 * 1024;

// The blanks that clear a console line.
constexpr int32_t kClearWidth = 79;

// Room for the folder of temporary files.
constexpr DWORD kFolderRoom = 1024;

// A file handle closed when it goes; the last error of the work before stays.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) noexcept : m_handle(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (IsOpen()) {
            const DWORD error = GetLastError();
            static_cast<void>(CloseHandle(m_handle));
            SetLastError(error);
        }
    }
    [[nodiscard]] bool IsOpen() const noexcept { return m_handle != INVALID_HANDLE_VALUE; }
    [[nodiscard]] HANDLE Get() const noexcept { return m_handle; }

private:
    HANDLE m_handle;
};

// Has the system write the file's data to the disk; false with the last error set.
bool SyncFile(const char* path) noexcept {
    const FileHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.IsOpen() && FlushFileBuffers(file.Get()) != FALSE;
}

// Copies the bytes of the file `source` over the empty file `target` and has them written to the
// disk; false with the last error set.
bool CopyBytes(const char* source, const char* target) noexcept {
    const FileHandle in(CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in.IsOpen()) {
        return false;
    }
    const FileHandle out(CreateFileA(target, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.IsOpen()) {
        return false;
    }
    XRef<uint8_t> buffer;
    if (buffer.NewArray(static_cast<int32_t>(kCrossDeviceCopyBlock)) == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(in.Get(), buffer.Get(), kCrossDeviceCopyBlock, &read, nullptr)) {
            return false;
        }
        if (read == 0) {
            break;
        }
        DWORD written = 0;
        if (!WriteFile(out.Get(), buffer.Get(), read, &written, nullptr)) {
            return false;
        }
    }
    return FlushFileBuffers(out.Get()) != FALSE;
}

} // namespace

namespace lpv_job {

int32_t TimecodeFrame(int64_t time) noexcept {
    return static_cast<int32_t>(std::clamp<int64_t>(time / kUsPerTimecodeFrame,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool CreateTempFile(LTmpFile& file) noexcept {
    char folder[kFolderRoom];
    const DWORD length = GetTempPathA(kFolderRoom, folder);
    if (length == 0 || length >= kFolderRoom) {
        return false;
    }
    return file.CreateIn(folder, kTempFileName);
}

bool MoveOnto(const char* source, const char* target) noexcept {
    // 1. The whole source on the disk before any name changes.
    if (!SyncFile(source)) {
        return false;
    }
    // 2. One rename.
    bool moved = ReplaceFileA(target, source, nullptr, 0, nullptr, nullptr) != FALSE;
    if (!moved && GetLastError() == ERROR_FILE_NOT_FOUND) {
        moved = MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
                FALSE;
    }
    if (moved) {
        return true;
    }
    if (GetLastError() != ERROR_NOT_SAME_DEVICE) {
        return false;
    }
    // 3. Another file system: a whole copy beside the target replaces it, still by a rename. The
    // copy goes with `beside` unless it took the target's place.
    bool copied = false;
    DWORD error = ERROR_SUCCESS;
    {
        LTmpFile beside;
        copied = beside.CreateFor(target, LTmpFile::MissingFolder::Fail) &&
                 CopyBytes(source, beside.CStr()) && beside.ReplaceTarget();
        error = GetLastError();
    }
    if (!copied) {
        // The error of the step that failed, not of deleting the copy.
        SetLastError(error);
        return false;
    }
    SetErrorMode(SEM_FAILCRITICALERRORS);
    static_cast<void>(DeleteFileA(source));
    return true;
}

XAString<char> CreatingError(const char* path) noexcept {
    const XAFsName<char> shown =
        XAFsName<char>(path).ShortenedForMessage(kFormatMaxText - SafeStrLen(kCreatingError));
    return XAString<char>::Format(kCreatingError, shown.CStr());
}

void PrintLine(const char* line) noexcept {
    std::fputs(line, stderr);
}

void ClearLine() noexcept {
    char line[kClearWidth + 2];
    std::fill(line, line + kClearWidth, ' ');
    line[kClearWidth] = '\r';
    line[kClearWidth + 1] = '\0';
    PrintLine(line);
}

JobProgress::JobProgress(LLaserPreviewProgressCallback* callback) noexcept : m_callback(callback) {}

bool JobProgress::Report(const char* text, float fraction) noexcept {
    if (m_callback == nullptr) {
        return true;
    }
    const float shown = std::isnan(fraction) ? 0.0F : std::clamp(fraction, 0.0F, 1.0F);
    return m_callback->Progress(text, shown);
}

bool JobProgress::Due() noexcept {
    const int32_t now = GetSysTicks();
    if (m_started && TickDiff(now, m_lastTick) < kTicks) {
        return false;
    }
    m_started = true;
    m_lastTick = now;
    return true;
}

} // namespace lpv_job
