#pragma once

// The one place where a name the system uses (Windows path rules) becomes a Linux path.

#include <string>

/// Translates a Windows path for the file system: every '\' becomes '/', and a drive prefix
/// "X:" (either case) is replaced by the folder named in the environment variable
/// VORPANE_DRIVE_X (X in upper case) when it is set, otherwise by "/". So "C:\tmp\a.kfx" is
/// "/tmp/a.kfx", or "$VORPANE_DRIVE_C/tmp/a.kfx"; a drive-relative "C:a" is taken from the
/// drive's folder. Other paths keep their form ("x\y" is the relative "x/y"). Returns false,
/// leaving `out` unchanged, for a null path or when memory is short.
// FIXME: names stay in the Windows code page here; the conversion to UTF-8 and the look-up of a
// missing name without regard to case belong in this function.
[[nodiscard]] bool TranslatePath(const char* path, std::string& out) noexcept;
