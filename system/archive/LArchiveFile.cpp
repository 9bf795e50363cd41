#include "system/archive/LArchiveFile.h"

#include "platform/win/File.h"
#include "platform/win/LastError.h"
#include "system/base/FormatNumber.h"
#include "system/base/StrHelpers.h"
#include "system/files/FsError.h"
#include "system/files/FsLayer.h"
#include "system/files/LTmpFile.h"
#include "system/files/XAFsName.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

// Creates the folder of `path` (its directory part) with all missing parents; a failure is left
// to show in the open that follows.
void MakeFolderTree(const char* path) noexcept {
    const XAFsName<char> folder = XAFsName<char>(path).GetDirectory();
    if (!folder.IsEmpty()) {
        static_cast<void>(FsMakeFolderTree(folder.AnsiToOem().CStr()));
    }
}

} // namespace

void LArchiveFile::SetErrorFromLastError() noexcept {
    MergeError(MakeLastWin32Error());
}

bool LArchiveFile::MoveFilePointer(int64_t distance, int64_t& position) noexcept {
    LONG high = static_cast<LONG>(static_cast<uint64_t>(distance) >> 32);
    SetLastError(ERROR_SUCCESS);
    const DWORD low = SetFilePointer(m_handle, static_cast<LONG>(static_cast<uint32_t>(distance)),
                                     &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
        SetErrorFromLastError();
        return false;
    }
    position =
        static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
    return true;
}

bool LArchiveFile::FileSize(int64_t& size) noexcept {
    DWORD high = 0;
    const DWORD low = GetFileSize(m_handle, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
        SetErrorFromLastError();
        return false;
    }
    size = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    return true;
}

int32_t LArchiveFile::UnbufferedReadRaw(void* buffer, int32_t minimum, int32_t maximum) noexcept {
    DWORD count = 0;
    if (maximum > 0 && !ReadFile(m_handle, buffer, static_cast<DWORD>(maximum), &count, nullptr) &&
        GetLastError() != ERROR_HANDLE_EOF) {
        SetErrorFromLastError();
        return 0;
    }
    if (static_cast<int64_t>(count) < minimum) {
        SetError("End of file!");
    }
    return static_cast<int32_t>(count);
}

int32_t LArchiveFile::UnbufferedSkipRaw(int32_t minimum, int32_t /*maximum*/) noexcept {
    if (minimum <= 0) {
        return 0;
    }
    int64_t move = minimum;
    bool pastEnd = false;
    if (HasReadBuffer()) {
        // A reader cannot skip bytes the file does not have.
        int64_t here = 0;
        int64_t size = 0;
        if (!MoveFilePointer(0, here) || !FileSize(size)) {
            return 0;
        }
        if (size - here < move) {
            move = std::max<int64_t>(size - here, 0);
            pastEnd = true;
        }
    }
    int64_t position = 0;
    if (!MoveFilePointer(move, position)) {
        return 0;
    }
    if (pastEnd) {
        SetError("End of file!");
    }
    return static_cast<int32_t>(move);
}

int32_t LArchiveFile::UnbufferedWriteRaw(const void* buffer, int32_t length) noexcept {
    if (length <= 0) {
        return 0;
    }
    DWORD count = 0;
    if (!WriteFile(m_handle, buffer, static_cast<DWORD>(length), &count, nullptr)) {
        SetErrorFromLastError();
        return 0;
    }
    if (static_cast<int64_t>(count) < length) {
        SetError("UnbufferedWriteRaw: Disk full!");
    }
    return static_cast<int32_t>(count);
}

bool LArchiveFile::Close(bool force) noexcept {
    if (HasWriteBuffer()) {
        SetWriteBuffer(nullptr, 0);
    } else {
        SetReadBuffer(nullptr, 0);
    }
    m_block.Reset();
    if (m_handle != INVALID_HANDLE_VALUE && (m_closeHandle || force) && !CloseHandle(m_handle)) {
        SetErrorFromLastError();
    }
    m_handle = INVALID_HANDLE_VALUE;
    m_closeHandle = false;
    return !HasError();
}

int32_t LArchiveFile::GetSize() noexcept {
    Flush();
    int64_t size = 0;
    if (!FileSize(size)) {
        return 0;
    }
    if (size > INT32_MAX) {
        SetError("File too large!");
        return 0;
    }
    return static_cast<int32_t>(size);
}

int32_t LArchiveFile::SeekRel(int32_t distance) noexcept {
    int64_t move = 0;
    int32_t position = 0;
    if (SeekWithinBuffer(distance, move, position)) {
        return position;
    }
    int64_t before = 0;
    int64_t after = 0;
    if (!MoveFilePointer(0, before) || !MoveFilePointer(move, after)) {
        return 0;
    }
    position = static_cast<int32_t>(Tell() + (after - before));
    SetPos(position);
    return position;
}

bool LArchiveFile::OpenHandle(HANDLE handle, bool write, bool closeHandle) noexcept {
    static_cast<void>(Close(false));
    Reset();
    uint8_t* buffer = m_block.Alloc(kBufferSize, nullptr, kBufferSize);
    int32_t capacity = kBufferSize;
    if (buffer == nullptr) {
        buffer = m_fallback;
        capacity = kFallbackBufferSize;
    }
    if (write) {
        SetWriteBuffer(buffer, capacity);
    } else {
        SetReadBuffer(buffer, capacity);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrorFromLastError();
        return false;
    }
    m_handle = handle;
    m_closeHandle = closeHandle;
    return true;
}

bool LArchiveFile::Open(const char* path, int32_t mode, bool closeHandle) noexcept {
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD share = 0;
    DWORD creation = OPEN_EXISTING;
    bool write = true;
    switch (mode) {
    case kModeOverwrite:
        creation = OPEN_EXISTING;
        break;
    case kModeCreate:
        creation = CREATE_ALWAYS;
        break;
    case kModeCreateFolders:
        MakeFolderTree(path);
        creation = CREATE_ALWAYS;
        break;
    case kModeAppend:
        creation = OPEN_ALWAYS;
        break;
    default:
        access = GENERIC_READ;
        share = FILE_SHARE_READ;
        write = false;
        break;
    }
    const HANDLE handle =
        CreateFileA(path, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!OpenHandle(handle, write, closeHandle)) {
        return false;
    }
    if (!write && !IsFileToRead(handle, path)) {
        static_cast<void>(Close(true));
        return false;
    }
    if (mode == kModeAppend) {
        // Writing goes on after the last byte. A file whose end cannot be reached is closed
        // again, so that later writes cannot land over its start.
        const int32_t size = GetSize();
        if (HasError() || (size > 0 && UnbufferedSkipRaw(size, size) != size)) {
            static_cast<void>(Close(true));
            return false;
        }
        SetPos(size);
    }
    return true;
}

bool LArchiveFile::IsFileToRead(HANDLE handle, const char* path) noexcept {
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_DISK) {
        return true;
    }
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS) {
        SetErrorFromLastError();
        return false;
    }
    // A pipe may never end or never deliver, a device (/dev/zero) never ends: neither is read as
    // a file. The text names the path, cut to leave room for the reason.
    const char* reason = type == FILE_TYPE_PIPE   ? ": a pipe, not a file!"
                         : type == FILE_TYPE_CHAR ? ": a device, not a file!"
                                                  : ": not a file!";
    const XAFsName<char> shown =
        XAFsName<char>(path).ShortenedForMessage(kFormatMaxText - SafeStrLen(reason));
    SetError((shown + reason).CStr());
    return false;
}

bool LArchiveFile::Sync() noexcept {
    Flush();
    if (!HasError() && !FlushFileBuffers(m_handle)) {
        SetErrorFromLastError();
    }
    return !HasError();
}

XAString<char> ReadFileToString(const char* path) noexcept {
    LArchiveFile file;
    XAString<char> text;
    if (file.Open(path, LArchiveFile::kModeRead, true)) {
        file.ReadBytesToString(text, file.GetSize());
    }
    static_cast<void>(file.Close(false));
    return text;
}

namespace {

// Fills the new file `r_file` made (its handle taken over by the archive) through `write`,
// synced and closed; on an error `r_file` deletes it.
CError FillNewFile(LSaveWriterFn write, void* context, LTmpFile& r_file) noexcept {
    LArchiveFile file;
    if (file.OpenHandle(r_file.TakeHandle(), true, true)) {
        write(file, context);
        // Flushing writes the buffered rest; its errors, the sync's and the close's land in the
        // archive's record with the writer's.
        static_cast<void>(file.Sync());
    }
    static_cast<void>(file.Close(false));
    CError result = file.GetError();
    if (result.IsError()) {
        r_file.DeleteNow();
    }
    return result;
}

// The error of a new file that could not be made for `path` (the last error, or a text naming
// the path when there is none).
CError NoNewFileError(const char* path) noexcept {
    CError result;
    if (GetLastError() != ERROR_SUCCESS) {
        result.SetLastWin32Error();
    } else {
        // A long path is cut to leave room for the reason within a text's 255 characters.
        constexpr const char* kNoNewFile = ": no new file can be made in its folder!";
        const XAFsName<char> shown =
            XAFsName<char>(path).ShortenedForMessage(kFormatMaxText - SafeStrLen(kNoNewFile));
        result.SetError((shown + kNoNewFile).CStr(), 0);
    }
    return result;
}

} // namespace

CError PrepareArchiveFileWith(const char* path, LSaveFolder folder, LSaveWriterFn write,
                              void* context, LTmpFile& r_file) noexcept {
    r_file.DeleteNow();
    if (path == nullptr || path[0] == '\0') {
        // No target: the open's own error, and no file made anywhere.
        LArchiveFile file;
        static_cast<void>(file.Open(path, LArchiveFile::kModeRead, true));
        return file.GetError();
    }
    CError result;
    const XAFsName<char> place = XAFsName<char>(path).GetDirectory();
    if (folder == LSaveFolder::MustExist && !place.IsEmpty()) {
        // The reason is the system's: a folder missing, or something else in its place ("Not a
        // directory", which the check leaves as the last error).
        if (const int32_t checked = FsCheckFolder(place.AnsiToOem().CStr()); checked != 0) {
            if (checked == FsError::NotFound) {
                SetLastErrorFromErrno(ENOENT, ERROR_PATH_NOT_FOUND);
            }
            result.SetLastWin32Error();
            return result;
        }
    }
    // The data goes to a new file beside the target (beside the file a link leads to), so that
    // one rename replaces the target and keeps its permission bits. Only when every byte is
    // written, synced and the file closed without error may that rename happen; otherwise the
    // new file goes at once.
    if (!r_file.CreateFor(path, folder == LSaveFolder::Create ? LTmpFile::MissingFolder::Create
                                                              : LTmpFile::MissingFolder::Fail)) {
        return NoNewFileError(path);
    }
    return FillNewFile(write, context, r_file);
}

CError PrepareArchiveFileInWith(const TakenFolder& folder, const char* name, LSaveWriterFn write,
                                void* context, LTmpFile& r_file) noexcept {
    if (!r_file.CreateForIn(folder, name)) {
        return NoNewFileError(name);
    }
    return FillNewFile(write, context, r_file);
}

namespace {

// The end of a save: the new file `temporary`, made and filled with the error `result`, takes
// its target's place when there is none. The save's error record.
CError ReplaceWhenWritten(CError result, LTmpFile& temporary) noexcept {
    if (!result.IsError() && !temporary.ReplaceTarget()) {
        result.SetLastWin32Error();
    }
    return result;
}

} // namespace

CError SaveArchiveFileWith(const char* path, LSaveFolder folder, LSaveWriterFn write,
                           void* context) noexcept {
    LTmpFile temporary;
    return ReplaceWhenWritten(PrepareArchiveFileWith(path, folder, write, context, temporary),
                              temporary);
}

CError SaveArchiveFileInWith(const TakenFolder& folder, const char* name, LSaveWriterFn write,
                             void* context) noexcept {
    LTmpFile temporary;
    return ReplaceWhenWritten(PrepareArchiveFileInWith(folder, name, write, context, temporary),
                              temporary);
}
