#pragma once

// The one place where a name the system uses (Windows path rules, Windows code page) becomes a
// Linux path, and the full-path service. Every file-system call of the layer translates its
// names here.

#include "platform/win/Win32Types.h"

#include <string>
#include <string_view>

#pragma GCC visibility push(default)

/// Translates a Windows path in the Windows code page (Windows-1252) for the file system:
/// 1. the text becomes UTF-8;
/// 2. every '\' becomes '/';
/// 3. a drive prefix "X:" (either case) is replaced by the folder named in the environment
///    variable VORPANE_DRIVE_X (X in upper case) when it is set, otherwise by "/", so "C:\tmp\a"
///    is "/tmp/a" or "$VORPANE_DRIVE_C/tmp/a", and a drive-relative "C:a" is taken from the
///    drive's folder; other paths keep their form ("x\y" is the relative "x/y");
/// 4. after a drive, "." components are dropped and ".." takes the component before it away, as
///    Win32 resolves them, and never climbs out of the drive's folder: "C:..\..\etc" is
///    "$VORPANE_DRIVE_C/etc";
/// 5. each component after the drive's folder is taken as it stands when an entry of that name
///    exists; otherwise an entry of its folder whose name equals it without regard to case
///    (Win32 rules: the letters of the code page fold) is taken, the first in byte order when
///    there are several; once a component has no entry, it and the rest stay as typed.
/// Returns false, leaving `out` unchanged and setting the last error, for a null path
/// (ERROR_INVALID_PARAMETER), a UNC name "\\server\share..." (ERROR_BAD_NETPATH: no network
/// share stands behind it on Linux) or when memory is short (ERROR_NOT_ENOUGH_MEMORY).
[[nodiscard]] bool TranslatePath(const char* path, std::string& out) noexcept;

/// How a path is written where a user reads or types it: the windows' texts are Windows-1252;
/// the console and the host program's own names are UTF-8.
enum class PathText {
    kWindows1252,
    kUtf8,
};

/// The Windows-1252 text a window shows for `utf8`, a text of the console's or the host
/// program's (a line it says, a Linux path): each character the code page has becomes its byte,
/// so that "/home/you/café" reads as the console shows it; a character beyond the code page
/// ("日本") and a byte that starts no UTF-8 character (a name in another encoding) become '?',
/// the default character of the system's own conversions. Throws std::bad_alloc when memory is
/// short.
[[nodiscard]] std::string WindowTextOf(std::string_view utf8);

/// The UTF-8 text of `windows1252`, a text a window shows or a user typed there, for the console
/// and the host program's own texts: each byte its character. Throws std::bad_alloc when memory
/// is short.
[[nodiscard]] std::string Utf8TextOf(std::string_view windows1252);

/// The pair of conversions at the edge where paths meet the user (the windows, the console):
/// a user reads and types Linux paths ("/home/you/show.lpv"), the system keeps its own form
/// ("\home\you\show.lpv", "C:\shows\a.lpv").
///
/// UserPathOf gives the Linux form of the system's `path`, written as `text` says: TranslatePath's
/// steps 1 to 4 ('\' becomes '/', a drive "X:" its folder VORPANE_DRIVE_X or "/", "." and ".."
/// after a drive resolved), the file system not asked, so a name shows as the system holds it
/// and a name that does not exist yet shows too. A trailing separator stays; a network name
/// "\\server\share" reads "//server/share". Returns false, leaving `out` unchanged and setting
/// the last error, for null (ERROR_INVALID_PARAMETER), for Windows-1252 asked of a drive folder
/// that has characters the code page lacks (ERROR_NO_UNICODE_TRANSLATION), or when memory is
/// short (ERROR_NOT_ENOUGH_MEMORY). A caller that shows a path falls back to the system's form.
[[nodiscard]] bool UserPathOf(const char* path, PathText text, std::string& out) noexcept;

/// SystemPathOf gives the system's form of `path` as a user wrote it (`text` says how): '/'
/// becomes '\' and UTF-8 becomes Windows-1252, so that TranslatePath names the file the user
/// meant ("/home/you/a.lpv" is "\home\you\a.lpv"; a relative name stays relative). A folder
/// of a drive is not turned back into its letter: "\mnt\c\a" names the file "C:\a" names
/// when VORPANE_DRIVE_C is "/mnt/c". Returns false, leaving `out` unchanged and setting the last
/// error, for null (ERROR_INVALID_PARAMETER), a path holding a '\' (ERROR_INVALID_NAME: on Linux
/// it is a character of a name, which the system's form would take for a separator, so that
/// "/home/you/we\ird" would name "/home/you/we/ird"), UTF-8 that is invalid or has characters
/// beyond the code page (ERROR_NO_UNICODE_TRANSLATION), or memory short
/// (ERROR_NOT_ENOUGH_MEMORY).
[[nodiscard]] bool SystemPathOf(const char* path, PathText text, std::string& out) noexcept;

/// The name of the system for the Linux path (UTF-8): Windows-1252, '\' for '/', so that
/// TranslatePath gives the path back ("/home/a/b" is "\home\a\b"). Returns false, leaving
/// `out` unchanged, with ERROR_INVALID_NAME for a path holding a '\',
/// ERROR_NO_UNICODE_TRANSLATION for a path that is not UTF-8 of the code page's characters,
/// ERROR_INVALID_PARAMETER for null, ERROR_NOT_ENOUGH_MEMORY. The same as SystemPathOf with
/// PathText::kUtf8.
[[nodiscard]] bool WindowsPathOf(const char* linuxPath, std::string& out) noexcept;

/// The drive letter (upper case) of a name "X:..." of the system whose drive stands for no
/// folder here: VORPANE_DRIVE_X is unset or empty, so that TranslatePath would take the drive
/// from the top of the file system ("D:\out\a.swf" would be "/out/a.swf"). 0 for a name
/// whose drive has its folder, a name without a drive, and null. Whoever writes where a name
/// of the user's says refuses such a name, naming the variable to set, rather than write at
/// the top of the file system.
[[nodiscard]] char UnmappedDriveOf(const char* path) noexcept;

/// The absolute form of `name`: a drive path "X:..." stays on its drive (a drive-relative name
/// starts at the drive's root), a UNC path keeps its server and share, a path that begins with
/// one separator starts at the top, and any other name is taken relative to the current folder
/// (the Linux working folder, written with '\'). "." components are dropped and ".." removes the
/// component before it (never the root); '/' becomes '\'; a trailing separator stays.
/// When the result and its terminator fit in `size` characters, copies it to `buffer`, points
/// `*filePart` (when not null) at its last component (null when it ends with a separator) and
/// returns its length; otherwise returns the room needed, terminator included, and copies
/// nothing. Returns 0 with ERROR_INVALID_NAME for a null or empty name, and with
/// ERROR_NO_UNICODE_TRANSLATION when the current folder has no name of the system's (a
/// character beyond Windows-1252, a '\').
DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) noexcept;

/// The folder for temporary files, as a Windows path ending in '\': the Linux folder named by
/// the environment variable TMP, else by TMPDIR, else the C library's P_tmpdir ("/tmp"), so
/// "/var/tmp" is "\var\tmp\". A variable that is empty or has no form of the system's (a
/// character beyond Windows-1252, a '\') is passed over. The folder is not checked for existence
/// (as Win32 does not). When the path and its terminator fit in `size` characters, copies it to
/// `buffer` and returns its length; otherwise returns the room needed, terminator included, and
/// copies nothing. Returns 0 with ERROR_NOT_ENOUGH_MEMORY when memory is short.
DWORD GetTempPathA(DWORD size, LPSTR buffer) noexcept;

#pragma GCC visibility pop
