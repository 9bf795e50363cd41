#pragma once

// File-name helpers shared by the file-system calls of the layer (Path.cpp, File.cpp, Find.cpp,
// FileSystem.cpp, Module.cpp) and its registry (RegistryTree.cpp: names compare as file names
// do). Not for use outside platform/win.
//
// Names on the Linux side are UTF-8; the system's names are Windows-1252, in which every byte is
// a character (the five codes Windows-1252 leaves unassigned stand for the control characters of
// the same value, as Win32's own conversion does), so a system name always has a UTF-8 form. A
// Linux name has a Windows-1252 form only when it is valid UTF-8 made of characters of the code
// page.

#include "platform/win/FileSystem.h"
#include "platform/win/Win32Types.h"

#include <string>
#include <string_view>

/// True, with the last error set, when the test double (FileSystemFakes) makes `call` on the Linux
/// `path` fail.
[[nodiscard]] bool FakeRefuses(FakedCall call, const std::string& path) noexcept;

namespace win32_path {

/// Whether `c` separates path parts: '\\' or '/'.
[[nodiscard]] constexpr bool IsSeparator(char c) noexcept {
    return c == '\\' || c == '/';
}

/// TranslatePath of the call's argument `name` into `path`; false with the last error set as
/// TranslatePath sets it (a null name, a UNC name, memory short).
[[nodiscard]] bool TranslateName(const char* name, std::string& path) noexcept;

/// Appends the UTF-8 form of the Windows-1252 text to `out`.
void AnsiToUtf8(std::string_view text, std::string& out);

/// Appends the Windows-1252 form of the UTF-8 name to `out`; false, leaving `out` as it was,
/// when the name has none.
[[nodiscard]] bool Utf8ToAnsi(std::string_view name, std::string& out);

/// Reads the UTF-8 character at `at` of `text` (at < text.size()) into `c` and moves `at` past it;
/// false, leaving `at` as it was, for a byte that starts no valid character there (a trail byte,
/// an over-long form, a surrogate, a sequence cut short).
[[nodiscard]] bool NextUtf8Character(std::string_view text, size_t& at, char32_t& c) noexcept;

/// Appends the Windows form of the Linux path (Windows-1252, '\\' for '/') to `out`; false,
/// leaving `out` as it was, when it has none: characters beyond the code page, or a '\\', which
/// is a character of a Linux name and a separator of the system's.
[[nodiscard]] bool LinuxToWindowsPath(std::string_view path, std::string& out);

/// Three-way comparison (-1, 0, 1) of two Windows-1252 names with the letters of the code page
/// folded to upper case: how Win32 file systems compare names.
[[nodiscard]] int CompareAnsiNoCase(std::string_view a, std::string_view b) noexcept;

/// True when the Windows-1252 `name` matches `pattern` without regard to case: '*' matches any
/// run of characters, '?' one character; a pattern ending in ".*" also matches names that lack
/// that dot ("*.*" matches everything).
[[nodiscard]] bool MatchAnsiWildcard(std::string_view pattern, std::string_view name) noexcept;

/// Tells on stderr that the Linux entry `name` in `folder` was left out because its name has no
/// form of the system's: a character beyond Windows-1252, or a '\\'.
void ReportUntranslatableName(const std::string& folder, const char* name) noexcept;

/// The Win32 error for `error` from a call on `linuxPath`: as the errno table says, except that
/// a missing entry whose folder is missing too is ERROR_PATH_NOT_FOUND.
[[nodiscard]] DWORD Win32ErrorForPath(int error, const std::string& linuxPath) noexcept;

/// Splits a Linux path into its folder ("." for a bare name, "/" at the top) and its last
/// component (empty when the path ends with '/').
void SplitLinuxPath(const std::string& path, std::string& folder, std::string& name);

} // namespace win32_path
