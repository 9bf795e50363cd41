#pragma once

// The Win32 file calls the system makes: open or create a file, read, write, force written data
// to the disk, move the file pointer, ask the size and the final path, create a folder, replace a
// file by another. Names are translated by TranslatePath (Path.h) before each call; failures set
// the calling thread's last error (LastError.h) from errno.
//
// Every transfer is synchronous. Sharing modes are accepted and not enforced: Linux has no
// mandatory sharing, so a second opener is never refused. Security attributes, templates and
// overlapped I/O are not supported (only null is accepted).

#include "platform/win/Handle.h"
#include "platform/win/Win32Types.h"

#include <cstdint>

#pragma GCC visibility push(default)

class TakenFolder;

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;

inline constexpr DWORD FILE_SHARE_READ = 0x00000001u;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002u;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100u;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001u;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008u;

inline constexpr DWORD REPLACEFILE_IGNORE_MERGE_ERRORS = 0x00000002u;

inline constexpr DWORD FILE_TYPE_UNKNOWN = 0;
inline constexpr DWORD FILE_TYPE_DISK = 1;
inline constexpr DWORD FILE_TYPE_CHAR = 2;
inline constexpr DWORD FILE_TYPE_PIPE = 3;

inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

/// Opens or creates the file `name` with `access` (GENERIC_READ and/or GENERIC_WRITE, or 0 with
/// OPEN_EXISTING for a handle that only asks about the file: it opens no data, so a pipe or a
/// device is never started, and reading or writing through it fails with ERROR_ACCESS_DENIED) as
/// `creation` says: CREATE_NEW fails with ERROR_FILE_EXISTS on an existing file; CREATE_ALWAYS
/// truncates an existing file and OPEN_ALWAYS opens it, both then setting the last error to
/// ERROR_ALREADY_EXISTS (0 when the file was created); OPEN_EXISTING and TRUNCATE_EXISTING fail
/// with ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when the folder is missing. A folder
/// cannot be opened (ERROR_ACCESS_DENIED). Opening never waits: a pipe opens for reading at
/// once whether or not anything writes to it, for writing only while something reads from it
/// (ERROR_FILE_NOT_FOUND otherwise), and a device opens without waiting for it; GetFileType
/// tells such a handle from a file's. `flags` may be 0, FILE_ATTRIBUTE_NORMAL or
/// FILE_ATTRIBUTE_TEMPORARY. New files get the permissions 0666 less the umask, except that
/// CREATE_NEW with FILE_ATTRIBUTE_TEMPORARY makes a file for the user alone (0600). Returns the
/// handle, or INVALID_HANDLE_VALUE.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD creation, DWORD flags, HANDLE templateFile) noexcept;

/// CreateFileA with CREATE_NEW for the new file `name` (a plain name, no folder) in the held
/// folder `folder` (TakenFolder.h), made through the folder's descriptor and never through a
/// link (CreateFileIn): `access` is GENERIC_WRITE, alone or with GENERIC_READ; `flags` is 0 or
/// FILE_ATTRIBUTE_NORMAL (the permissions 0666 less the umask) or FILE_ATTRIBUTE_TEMPORARY (the
/// user's alone, 0600). Fails with ERROR_FILE_EXISTS when anything is at the name (a link, a
/// FIFO, a folder), ERROR_INVALID_NAME for a name that is no plain name, ERROR_INVALID_HANDLE
/// for a folder that holds nothing; the test double's Create refusal applies (to the folder's
/// path joined with the name). Returns the handle, or INVALID_HANDLE_VALUE.
HANDLE CreateFileInFolder(const TakenFolder& folder, LPCSTR name, DWORD access,
                          DWORD flags) noexcept;

/// Reads up to `count` bytes at the file pointer; fewer arrive only at the end of the file,
/// which is a success. `*read` receives the count (also on failure, the bytes read before it).
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read,
              LPOVERLAPPED overlapped) noexcept;

/// Writes `count` bytes at the file pointer. `*written` receives the count; a full disk fails
/// with ERROR_DISK_FULL after the bytes that fitted.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
               LPOVERLAPPED overlapped) noexcept;

/// What the handle reads and writes: FILE_TYPE_DISK for a file, FILE_TYPE_CHAR for a character
/// device (a terminal, /dev/zero), FILE_TYPE_PIPE for a pipe or a socket, FILE_TYPE_UNKNOWN for
/// anything else (a block device), with the last error ERROR_SUCCESS in every case. A value that
/// is no open file gives FILE_TYPE_UNKNOWN with ERROR_INVALID_HANDLE.
DWORD GetFileType(HANDLE file) noexcept;

/// Writes every byte written to `file` so far, and its size, to the disk before it returns.
/// ERROR_INVALID_HANDLE for a value that is no open file; a failing device gives its error.
BOOL FlushFileBuffers(HANDLE file) noexcept;

/// Moves the file pointer by `distance` (with `*distanceHigh` as the high 32 bits when given)
/// from FILE_BEGIN, FILE_CURRENT or FILE_END; returns the low 32 bits of the new position and
/// stores the high ones in `*distanceHigh`. A position before the start fails with
/// ERROR_NEGATIVE_SEEK; without `distanceHigh` a position beyond 0xFFFFFFFE fails with
/// ERROR_INVALID_PARAMETER. Failure returns INVALID_SET_FILE_POINTER.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) noexcept;

/// The file's size: returns the low 32 bits and stores the high ones in `*sizeHigh` when given.
/// Failure returns INVALID_FILE_SIZE with the last error set; a size whose low part is
/// 0xFFFFFFFF sets the last error to 0.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) noexcept;

/// Creates the folder `name` (its parent must exist: ERROR_PATH_NOT_FOUND otherwise; an
/// existing entry gives ERROR_ALREADY_EXISTS).
BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security) noexcept;

/// Renames the file `existing` to `target`, replacing a file of that name in one step: a reader
/// sees the old file or the new one, never neither. `flags` must be MOVEFILE_REPLACE_EXISTING,
/// optionally with MOVEFILE_WRITE_THROUGH (ERROR_INVALID_PARAMETER otherwise); with it the call
/// returns only after the target's folder, and so the rename, has been written to the disk (the
/// rename stands and the call succeeds even when the folder cannot be written out). A missing
/// source gives ERROR_FILE_NOT_FOUND (or ERROR_PATH_NOT_FOUND), a folder as the target
/// ERROR_ACCESS_DENIED, a target on another file system ERROR_NOT_SAME_DEVICE (nothing is copied).
/// The test double may refuse it (FakedCall::Move, FileSystem.h).
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) noexcept;

/// MoveFileExA with MOVEFILE_REPLACE_EXISTING inside the held folder `folder` (TakenFolder.h):
/// its entry `existing` takes the place of its entry `target` (plain names) in one rename through
/// the folder's descriptor, a link or anything but a folder at `target` replaced as a name, never
/// followed. ERROR_INVALID_NAME for a name that is no plain name (ERROR_FILENAME_EXCED_RANGE for
/// one too long), ERROR_INVALID_HANDLE for a folder that holds nothing; the test double may refuse
/// it (FakedCall::Move, with the folder's path joined with `existing`).
BOOL MoveFileInFolder(const TakenFolder& folder, LPCSTR existing, LPCSTR target) noexcept;

/// DeleteFileA of the entry `name` (a plain name) of the held folder `folder`, through the
/// folder's descriptor: a file, or a link as a name (never what it leads to); a folder is refused
/// (ERROR_ACCESS_DENIED) and a missing entry gives ERROR_FILE_NOT_FOUND. ERROR_INVALID_NAME for a
/// name that is no plain name, ERROR_INVALID_HANDLE for a folder that holds nothing; the test
/// double may refuse it (FakedCall::Delete, with the folder's path joined with `name`).
BOOL DeleteFileInFolder(const TakenFolder& folder, LPCSTR name) noexcept;

/// MoveFileInFolder from one held folder to another: the entry `existing` of `from` takes the
/// place of the entry `target` of `to` in one rename through the two folders' descriptors, as
/// MoveFileInFolder does in one folder (the same errors), and ERROR_NOT_SAME_DEVICE when the two
/// lie on different file systems (nothing is copied). The test double may refuse it
/// (FakedCall::Move, with `from`'s path joined with `existing`).
BOOL MoveFileToFolder(const TakenFolder& from, LPCSTR existing, const TakenFolder& to,
                      LPCSTR target) noexcept;

/// Replaces the file `replaced` by the file `replacement` in one step, as MoveFileExA does, but
/// keeping what the replaced file had: its permission bits go to the replacement first (its
/// owner cannot be kept: the caller owns the new file). A link named `replaced` is followed for
/// the permission bits but replaced itself, as MoveFileExA would; callers that mean to keep a
/// link pass its final path (GetFinalPathNameByHandleA). Fails with ERROR_FILE_NOT_FOUND (or
/// ERROR_PATH_NOT_FOUND) when `replaced` does not exist, ERROR_ACCESS_DENIED when it is a folder;
/// a backup file is not supported (ERROR_NOT_SUPPORTED), and `flags` may only be
/// REPLACEFILE_IGNORE_MERGE_ERRORS. The test double may refuse it (FakedCall::Move).
BOOL ReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags, LPVOID exclude,
                  LPVOID reserved) noexcept;

/// The path of the file a handle names, with every link resolved, as a Windows path of the root
/// folder ("\srv\data\scene.kfx"). `flags` must be 0 (FILE_NAME_NORMALIZED |
/// VOLUME_NAME_DOS). When it and its terminator fit in `size` characters, copies it to `buffer`
/// and returns its length; otherwise returns the room needed, terminator included. Returns 0 with
/// ERROR_INVALID_HANDLE for a handle that names no file, ERROR_FILE_NOT_FOUND for a file deleted
/// since it was opened, ERROR_NO_UNICODE_TRANSLATION when the path has no Windows-1252 form.
DWORD GetFinalPathNameByHandleA(HANDLE file, LPSTR buffer, DWORD size, DWORD flags) noexcept;

/// Test hook standing in for a full disk: from now on WriteFile takes `bytes` more bytes in all,
/// then fails with ERROR_DISK_FULL after the bytes that fitted. A negative value lifts the limit
/// (the start state). Returns the previous room (negative when there was no limit).
int64_t SetWriteFileRoom(int64_t bytes) noexcept;

#pragma GCC visibility pop
