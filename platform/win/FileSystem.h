#pragma once

// Deleting files and folders, volumes, the error mode and the file attributes, on POSIX. Names are
// translated by TranslatePath (Path.h) before each call; failures set the calling thread's last
// error (LastError.h).
//
// What Linux file systems do not have (8.3 short names, the hidden and system attributes,
// sharing violations) is never produced by these calls; the test double `FileSystemFakes` lets
// tests inject it, so that code which reacts to it can be tested.

#include "platform/win/Win32Types.h"

#include <cstdint>

#pragma GCC visibility push(default)

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001u;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002u;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004u;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010u;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020u;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400u;

/// The reparse tag of a symbolic link (in the find data's dwReserved0).
inline constexpr DWORD IO_REPARSE_TAG_SYMLINK = 0xA000000Cu;

/// Error-mode bit: no system message box for a missing medium.
inline constexpr UINT SEM_FAILCRITICALERRORS = 0x0001u;

/// Volume flag: the file system keeps the case of names (it compares without regard to case
/// through TranslatePath).
inline constexpr DWORD FILE_CASE_PRESERVED_NAMES = 0x00000002u;

/// Sets the process's error mode and returns the previous one. Linux never shows a system
/// message box for a missing medium, so the mode is only kept.
UINT SetErrorMode(UINT mode) noexcept;

/// Deletes the file `name`; a symbolic link is deleted itself, never its target. Fails with
/// ERROR_ACCESS_DENIED for a folder and for a read-only file (no write permission for its
/// owner), ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when it or its folder is missing.
BOOL DeleteFileA(LPCSTR name) noexcept;

/// Removes the empty folder `name`. A symbolic link to a folder is removed itself, never its
/// target. Fails with ERROR_DIRECTORY for anything else that is not a folder,
/// ERROR_DIR_NOT_EMPTY for a folder with entries, ERROR_ACCESS_DENIED for a read-only folder.
BOOL RemoveDirectoryA(LPCSTR name) noexcept;

/// Describes the volume of the root folder `root` ("X:\", "\" or "\\server\share\"; null means
/// "\"): the label (Linux folders have none, so it is empty), a serial number from the file
/// system's id, the longest component name and FILE_CASE_PRESERVED_NAMES. Every output may be
/// null. Fails with ERROR_INVALID_NAME for a root without its trailing separator,
/// ERROR_DIR_NOT_ROOT for a path below a root, the error of the file system for a missing root,
/// and ERROR_NOT_SUPPORTED when the file system's name is asked for (the layer has none to give).
BOOL GetVolumeInformationA(LPCSTR root, LPSTR label, DWORD labelSize, LPDWORD serialNumber,
                           LPDWORD maxComponentLength, LPDWORD flags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize) noexcept;

struct WIN32_FIND_DATAA;

/// The calls the test double can make fail.
enum class FakedCall : uint8_t {
    Search,       ///< FindFirstFileA, before it opens the folder.
    Delete,       ///< DeleteFileA and DeleteFileInFolder, before they remove the file.
    RemoveFolder, ///< RemoveDirectoryA, before it removes the folder.
    Create,       ///< CreateFileA with CREATE_NEW and CreateFileInFolder, before they make it.
    Move,         ///< MoveFileExA, ReplaceFileA, MoveFileInFolder and MoveFileToFolder, before
                  ///< they rename.
};

/// Test double for what Linux file systems lack. Each member may be null.
struct FileSystemFakes {
    /// Called for every entry a search returns, with the entry's Linux path; may set the short
    /// name (cAlternateFileName) and add FILE_ATTRIBUTE_HIDDEN or FILE_ATTRIBUTE_SYSTEM.
    void (*findData)(const char* linuxPath, WIN32_FIND_DATAA& data) = nullptr;
    /// Called before the call's work, with the Linux path of the folder searched, the entry to
    /// remove or make, or the file to move (the source of MoveFileExA, the replacement of
    /// ReplaceFileA); a non-zero Win32 error fails the call with that error and changes nothing
    /// (ERROR_SHARING_VIOLATION: another program has the file open; ERROR_ACCESS_DENIED: a
    /// folder the user may not read or write, which root always may on Linux; ERROR_DISK_FULL:
    /// no room for another file; ERROR_NOT_SAME_DEVICE: the move crosses file systems).
    DWORD (*refuse)(FakedCall call, const char* linuxPath) = nullptr;
};

/// Installs the test double (all members null: none) and returns the previous one. Not for use
/// while another thread is inside a file-system call.
FileSystemFakes SetFileSystemFakes(const FileSystemFakes& fakes) noexcept;

/// The test double in place.
[[nodiscard]] const FileSystemFakes& GetFileSystemFakes() noexcept;

#pragma GCC visibility pop
