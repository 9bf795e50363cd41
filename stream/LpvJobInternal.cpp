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
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <string>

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

// Copies the bytes of the file `source` into the new, empty file `out` (taken: closed here) and
// has them written to the disk; false with the last error set. The source is only read.
bool CopyBytes(const char* source, HANDLE out) noexcept {
    const FileHandle target(out);
    const FileHandle in(CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in.IsOpen() || !target.IsOpen()) {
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
        if (!WriteFile(target.Get(), buffer.Get(), read, &written, nullptr)) {
            return false;
        }
    }
    return FlushFileBuffers(target.Get()) != FALSE;
}

// The last error from the errno value `error` of a step on a held folder; false.
bool FailWith(int error) noexcept {
    SetLastErrorFromErrno(error);
    return false;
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

bool HoldFolderOf(const char* path, TakenFolder& r_folder, std::string& r_name) noexcept {
    r_folder.Close();
    try {
        std::string linux;
        if (path == nullptr || !TranslatePath(path, linux)) {
            return false;
        }
        const size_t slash = linux.rfind('/');
        r_name = slash == std::string::npos ? linux : linux.substr(slash + 1);
        if (!IsPlainFileName(r_name)) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
        const std::string folder = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : linux.substr(0, slash);
        if (const int error = r_folder.Open(folder); error != 0) {
            SetLastErrorFromErrno(error, error == ENOENT || error == ENOTDIR
                                             ? ERROR_PATH_NOT_FOUND
                                             : Win32ErrorFromErrno(error));
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

bool MoveOnto(LTmpFile& source, const TakenFolder& folder, const std::string& name) noexcept {
    const TakenFolder& from = source.GetFolder();
    const char* made = source.GetFileNameIn().CStr();
    // 1. The whole source on the disk before any name changes.
    if (const int error = source.SyncFile(); error != 0) {
        return FailWith(error);
    }
    // 2. One rename, an existing file's permission bits kept.
    unsigned mode = 0;
    if (folder.FileModeOf(name, mode)) {
        if (const int error = from.SetFileMode(made, mode); error != 0) {
            return FailWith(error);
        }
    }
    if (MoveFileToFolder(from, made, folder, name.c_str())) {
        source.Keep();
        // The rename to the disk too; it stands whatever the folder's sync says, as a move
        // written through does.
        static_cast<void>(folder.Sync());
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
        copied = beside.CreateForIn(folder, name.c_str()) &&
                 CopyBytes(source.CStr(), beside.TakeHandle()) && beside.ReplaceTarget();
        error = GetLastError();
    }
    if (!copied) {
        // The error of the step that failed, not of deleting the copy.
        SetLastError(error);
        return false;
    }
    source.DeleteNow();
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
