#pragma once

// Folder searches: FindFirstFileA, FindNextFileA, FindClose and the find data. Names are
// translated by TranslatePath (Path.h); entries are read with fstatat without following links.
//
// A search lists its folder once, when it starts, sorted as Win32 file systems list: "." and
// ".." first, then by name without regard to case (byte order between names that differ only in
// case), so that every walk of the same tree takes the same order. A Linux name without a
// Windows-1252 form, or holding a '\' (which the system's names take for a separator, so that
// "we\ird" would name "ird" in "we"), is left out with a diagnostic on stderr, never mangled.

#include "platform/win/FileSystem.h"
#include "platform/win/Time.h"
#include "platform/win/Win32Types.h"

#pragma GCC visibility push(default)

inline constexpr DWORD MAX_PATH = 260;

/// One entry of a search. Attributes: FILE_ATTRIBUTE_DIRECTORY for a folder, ARCHIVE for any
/// other entry, READONLY when the owner has no write permission. A symbolic link has
/// FILE_ATTRIBUTE_REPARSE_POINT (tag IO_REPARSE_TAG_SYMLINK in dwReserved0), DIRECTORY as well
/// when its target is a folder, and size 0. The creation time is the last-write time (Linux keeps
/// no creation time); cAlternateFileName is empty (no short names).
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

/// Starts a search for `name`: a last component with '*' or '?' lists the entries of its folder
/// that match it ('*' any run, '?' one character, without regard to case; a pattern ending in
/// ".*" also matches names without that dot, so "*.*" matches every entry, "." and ".."
/// included); any other last component finds that one entry ("." and ".." the folder's own
/// entries). Fills `data` with the first entry and returns the search handle. Fails with
/// INVALID_HANDLE_VALUE and ERROR_FILE_NOT_FOUND when nothing matches (also for a name that ends
/// with a separator), ERROR_PATH_NOT_FOUND when the folder is missing, ERROR_INVALID_PARAMETER
/// for null arguments.
HANDLE FindFirstFileA(LPCSTR name, WIN32_FIND_DATAA* data) noexcept;

/// This layer's own search for a walk that needs only names and kinds: as FindFirstFileA, but
/// its entries (the first, and the next ones FindNextFileA reports) carry only the name, the
/// short name and attributes a test double gives, and the kind: FILE_ATTRIBUTE_DIRECTORY or
/// ARCHIVE as the folder's listing types the entry, without reading each entry. A link, or an
/// entry the file system does not type, is read and reported in full. Times, size and READONLY
/// stay zero until FindEntryDetailsA; an entry removed after the search started is still
/// reported (FindEntryDetailsA then fails).
HANDLE FindFirstFileKindsA(LPCSTR name, WIN32_FIND_DATAA* data) noexcept;

/// Fills `data` in full, as FindFirstFileA would have, for the entry the search reported last,
/// read now. Fails with ERROR_FILE_NOT_FOUND when that entry no longer exists,
/// ERROR_INVALID_HANDLE for a handle that names no open search.
BOOL FindEntryDetailsA(HANDLE search, WIN32_FIND_DATAA* data) noexcept;

/// Fills `data` with the search's next entry. Fails with ERROR_NO_MORE_FILES after the last one,
/// ERROR_INVALID_HANDLE for a handle that names no open search. An entry removed since the
/// search started is passed over (except by a search of FindFirstFileKindsA).
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data) noexcept;

/// Ends a search; ERROR_INVALID_HANDLE for a handle that names no open search (also one closed
/// already).
BOOL FindClose(HANDLE search) noexcept;

/// Whether `name` (one component, Windows-1252) matches the last component `pattern` of a search
/// as FindFirstFileA matches it; false for null arguments.
[[nodiscard]] bool FindNameMatchesA(LPCSTR pattern, LPCSTR name) noexcept;

#pragma GCC visibility pop
