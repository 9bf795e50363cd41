#pragma once

// The Win32 file calls the system makes: open or create a file, read, write, move the file
// pointer, ask the size, create a folder, replace a file by another. Names are
// translated by TranslatePath (Path.h) before each call; failures set the calling thread's last
// error (LastError.h) from errno.
//
// Every transfer is synchronous. Sharing modes are accepted and not enforced: Linux has no
// mandatory sharing, so a second opener is never refused. Security attributes, templates and
// overlapped I/O are not supported (only null is accepted).

#include "platform/win/Handle.h"
#include "platform/win/Win32Types.h"

#include <cstdint>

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

inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

/// Opens or creates the file `name` with `access` (GENERIC_READ and/or GENERIC_WRITE) as
/// `creation` says: CREATE_NEW fails with ERROR_FILE_EXISTS on an existing file; CREATE_ALWAYS
/// truncates an existing file and OPEN_ALWAYS opens it, both then setting the last error to
/// ERROR_ALREADY_EXISTS (0 when the file was created); OPEN_EXISTING and TRUNCATE_EXISTING fail
/// with ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when the folder is missing. A folder
/// cannot be opened (ERROR_ACCESS_DENIED). `flags` may be 0, FILE_ATTRIBUTE_NORMAL or
/// FILE_ATTRIBUTE_TEMPORARY. New files get the permissions 0666 less the umask, except that
/// CREATE_NEW with FILE_ATTRIBUTE_TEMPORARY makes a file for the user alone (0600). Returns the
/// handle, or INVALID_HANDLE_VALUE.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD creation, DWORD flags, HANDLE templateFile) noexcept;

/// Reads up to `count` bytes at the file pointer; fewer arrive only at the end of the file,
/// which is a success. `*read` receives the count (also on failure, the bytes read before it).
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read,
              LPOVERLAPPED overlapped) noexcept;

/// Writes `count` bytes at the file pointer. `*written` receives the count; a full disk fails
/// with ERROR_DISK_FULL after the bytes that fitted.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
               LPOVERLAPPED overlapped) noexcept;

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

/// Writes the file's data from the system's cache to the disk (fsync) and returns when it is
/// there.
BOOL FlushFileBuffers(HANDLE file) noexcept;

/// Creates the folder `name` (its parent must exist: ERROR_PATH_NOT_FOUND otherwise; an
/// existing entry gives ERROR_ALREADY_EXISTS).
BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security) noexcept;

/// Renames the file `existing` to `target`, replacing a file of that name in one step: a reader
/// sees the old file or the new one, never neither. `flags` must be MOVEFILE_REPLACE_EXISTING
/// (ERROR_INVALID_PARAMETER otherwise). A missing source gives ERROR_FILE_NOT_FOUND (or
/// ERROR_PATH_NOT_FOUND), a folder as the target ERROR_ACCESS_DENIED, a target on another file
/// system ERROR_NOT_SAME_DEVICE (nothing is copied).
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) noexcept;

/// Test hook standing in for a full disk: from now on WriteFile takes `bytes` more bytes in all,
/// then fails with ERROR_DISK_FULL after the bytes that fitted. A negative value lifts the limit
/// (the start state). Returns the previous room (negative when there was no limit).
int64_t SetWriteFileRoom(int64_t bytes) noexcept;
