#pragma once

// The file archive: reads or writes a file through a Win32 file handle, with a 1024-byte buffer
// installed either for reading or for writing.
//
// Invariants:
// - The handle is INVALID_HANDLE_VALUE while no file is attached. It is closed by Close only when
//   the close-handle flag (or Close's force flag) is set; otherwise its owner closes it.
// - The buffer block is allocated at each open and released at Close; when the heap gives none
//   the 16-byte fallback inside the object serves instead.
// - Sizes and positions are 32-bit: a file of 2 GiB or more cannot be read or appended to ("File
//   too large!").
// - Errors survive until the next open.

#include "platform/win/Win32Types.h"
#include "system/archive/CError.h"
#include "system/archive/LArchiveBase.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"

#include <cstdint>
#include <type_traits>

class LTmpFile;
class TakenFolder;

class LArchiveFile : public LArchiveBase {
public:
    /// Open modes. Every other value opens like kModeRead.
    static constexpr int32_t kModeRead = 0;          // an existing file, for reading
    static constexpr int32_t kModeOverwrite = 1;     // an existing file, written from offset 0
                                                     // over the old bytes, not truncated
    static constexpr int32_t kModeCreate = 2;        // a new or truncated file
    static constexpr int32_t kModeCreateFolders = 3; // kModeCreate after making its folders
    static constexpr int32_t kModeAppend = 4;        // a new file, or an existing one written
                                                     // after its last byte

    static constexpr int32_t kBufferSize = 1024;
    static constexpr int32_t kFallbackBufferSize = 16;

    /// No file attached.
    LArchiveFile() noexcept = default;

    /// Open(path, mode, closeHandle); the caller checks the error record.
    LArchiveFile(const char* path, int32_t mode, bool closeHandle) noexcept {
        static_cast<void>(Open(path, mode, closeHandle));
    }

    /// Close (not forced), which also releases the buffer.
    ~LArchiveFile() override { static_cast<void>(LArchiveFile::Close(false)); }

    /// Reads up to `maximum` bytes; records the system error (count 0) when the read fails,
    /// "End of file!" when fewer than `minimum` arrived.
    [[nodiscard]] int32_t UnbufferedReadRaw(void* buffer, int32_t minimum,
                                            int32_t maximum) noexcept override;

    /// Moves the file pointer forward by `minimum` and returns it. While reading, a move past
    /// the end stops at the end, records "End of file!" and returns the bytes moved. A failed
    /// move records the system error and returns 0.
    [[nodiscard]] int32_t UnbufferedSkipRaw(int32_t minimum, int32_t maximum) noexcept override;

    /// Writes `length` bytes; records the system error (count 0) when the write fails,
    /// "UnbufferedWriteRaw: Disk full!" when fewer were written.
    [[nodiscard]] int32_t UnbufferedWriteRaw(const void* buffer, int32_t length) noexcept override;

    /// Flushes and detaches the buffer, releases it, and closes the handle when the close-handle
    /// flag or `force` is set (a failure records the system error); the handle is forgotten in
    /// every case. False when the archive has an error.
    [[nodiscard]] bool Close(bool force) noexcept override;

    /// Flushes, then returns the file's size; records the system error and returns 0 when it
    /// cannot be read, "File too large!" and 0 for a file of 2 GiB or more.
    [[nodiscard]] int32_t GetSize() noexcept override;

    [[nodiscard]] bool CanSeek() noexcept override { return true; }

    /// Moves the logical position by `distance` (inside the read buffer when it holds the
    /// target); returns the new position, or 0 after recording the system error.
    int32_t SeekRel(int32_t distance) noexcept override;

    /// Closes, resets and attaches `handle`, installing the buffer for writing when `write` is
    /// set, else for reading. An invalid handle records the system error (the last error of the
    /// call that made it) and returns false.
    [[nodiscard]] virtual bool OpenHandle(HANDLE handle, bool write, bool closeHandle) noexcept;

    /// Opens `path` (Windows path rules) in `mode` (see the kMode constants) and attaches it.
    /// Opening never waits for a pipe or a device, and reading takes files only: a pipe, a
    /// device or a socket is refused with "<path>: a pipe, not a file!" (or "a device", or "not
    /// a file!" for anything else) and nothing attached. Mode kModeCreateFolders first creates the
    /// missing folders of the path (a failure shows as the open's failure); kModeAppend moves to
    /// the end of an existing file, and when that move fails (a file of 2 GiB or more included)
    /// closes the file again and fails, so that nothing is written over its start. False after
    /// recording the error.
    [[nodiscard]] virtual bool Open(const char* path, int32_t mode, bool closeHandle) noexcept;

    /// Flushes the buffered bytes, then has the system write the file's data to the disk
    /// (`FlushFileBuffers`), so that a later rename cannot outlast the data. Records the system
    /// error (ERROR_INVALID_HANDLE when no file is attached); false when the archive has an
    /// error.
    [[nodiscard]] bool Sync() noexcept;

    /// Records the text of the calling thread's last Win32 error, unless an error stands.
    void SetErrorFromLastError() noexcept;

private:
    // Moves the file pointer by `distance` from its current place; false after recording the
    // system error.
    [[nodiscard]] bool MoveFilePointer(int64_t distance, int64_t& position) noexcept;

    // The file's size in 64 bits; false after recording the system error.
    [[nodiscard]] bool FileSize(int64_t& size) noexcept;

    // True when `handle` (opened on `path`) is a file; otherwise records why it is not read.
    [[nodiscard]] bool IsFileToRead(HANDLE handle, const char* path) noexcept;

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    bool m_closeHandle = false;
    XRef<uint8_t> m_block;
    uint8_t m_fallback[kFallbackBufferSize] = {};
};

/// The whole content of the file `path`, or the empty string when it cannot be opened or read.
[[nodiscard]] XAString<char> ReadFileToString(const char* path) noexcept;

/// What `SaveArchiveFile` does when the target's folder does not exist.
enum class LSaveFolder {
    /// The folder is created with every missing parent.
    Create,
    /// The save fails with ERROR_PATH_NOT_FOUND, as opening the target would; nothing is made.
    MustExist,
};

/// The writer of `SaveArchiveFileWith`: fills the archive, with `context` as the caller's data.
using LSaveWriterFn = void (*)(LArchiveBase& archive, void* context);

/// Calls the writer `Write` that `context` points to: how the templates below hand a callable of
/// any kind to the functions behind them without allocating.
template <class Write>
void CallSaveWriter(LArchiveBase& archive, void* context) {
    (*static_cast<std::remove_reference_t<Write>*>(context))(archive);
}

/// `SaveArchiveFile` with the writer as a function and its data.
[[nodiscard]] CError SaveArchiveFileWith(const char* path, LSaveFolder folder, LSaveWriterFn write,
                                         void* context) noexcept;

/// `PrepareArchiveFile` with the writer as a function and its data.
[[nodiscard]] CError PrepareArchiveFileWith(const char* path, LSaveFolder folder,
                                            LSaveWriterFn write, void* context,
                                            LTmpFile& r_file) noexcept;

/// `SaveArchiveFileIn` with the writer as a function and its data.
[[nodiscard]] CError SaveArchiveFileInWith(const TakenFolder& folder, const char* name,
                                           LSaveWriterFn write, void* context) noexcept;

/// `PrepareArchiveFileIn` with the writer as a function and its data.
[[nodiscard]] CError PrepareArchiveFileInWith(const TakenFolder& folder, const char* name,
                                              LSaveWriterFn write, void* context,
                                              LTmpFile& r_file) noexcept;

/// Writes the file `path` anew so that it is never seen half written and an earlier file is
/// never lost, even when the writer is killed: `write` fills a file archive on the new file of a
/// save beside the target (`LTmpFile::CreateFor`, "<name>.~vp<process id>-<number>.tmp", what
/// ended writers left there removed first), through the handle it was made with (the file is
/// never opened again by its name); the archive is synced to the disk and closed, and
/// only then is the new file renamed over the target in one step, keeping the target's
/// permission bits. On any error (recorded by `write` in the archive, or of the close, the sync or
/// the rename) the new file is deleted and the target stays as it was.
///
/// Returns the archive's error record: empty, or a notice `write` recorded, on success. A null or
/// empty path gives the error of opening it, and nothing is made. When no new file can be made in
/// the folder: the system error, or "<path>: no new file can be made in its folder!".
template <class Write>
[[nodiscard]] CError SaveArchiveFile(const char* path, LSaveFolder folder, Write&& write) noexcept {
    return SaveArchiveFileWith(path, folder, &CallSaveWriter<Write>,
                               const_cast<void*>(static_cast<const void*>(&write)));
}

/// The first half of `SaveArchiveFile`, for a caller that puts several files in place together
/// (each only when all of them are written): the new file is made beside `path` in `r_file`
/// (`LTmpFile::CreateFor`, what ended writers left there removed first), filled by `write`,
/// synced to the disk and closed, but not renamed; `r_file.ReplaceTarget()` puts it in the
/// target's place later, and `r_file` deletes it when it dies without. On an error (the same as
/// SaveArchiveFile's) `r_file` holds nothing and the target is untouched.
template <class Write>
[[nodiscard]] CError PrepareArchiveFile(const char* path, LSaveFolder folder, Write&& write,
                                        LTmpFile& r_file) noexcept {
    return PrepareArchiveFileWith(path, folder, &CallSaveWriter<Write>,
                                  const_cast<void*>(static_cast<const void*>(&write)), r_file);
}

/// `SaveArchiveFile` for the file `name` (a plain name) of the held folder `folder`
/// (TakenFolder.h): the new file is made there (`LTmpFile::CreateForIn`) and renamed over the
/// entry `name` through the folder's descriptor, never through a path looked up again (a link
/// at the name is replaced as a name). Returns as SaveArchiveFile does; a name that is no plain
/// name gives ERROR_INVALID_NAME.
template <class Write>
[[nodiscard]] CError SaveArchiveFileIn(const TakenFolder& folder, const char* name,
                                       Write&& write) noexcept {
    return SaveArchiveFileInWith(folder, name, &CallSaveWriter<Write>,
                                 const_cast<void*>(static_cast<const void*>(&write)));
}

/// The first half of `SaveArchiveFileIn`, as PrepareArchiveFile is of SaveArchiveFile:
/// `r_file.ReplaceTarget()` puts the new file in the place of `name` later.
template <class Write>
[[nodiscard]] CError PrepareArchiveFileIn(const TakenFolder& folder, const char* name,
                                          Write&& write, LTmpFile& r_file) noexcept {
    return PrepareArchiveFileInWith(folder, name, &CallSaveWriter<Write>,
                                    const_cast<void*>(static_cast<const void*>(&write)), r_file);
}
