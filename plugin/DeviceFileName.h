#pragma once

// Device-compatible file names: the form of a path that the laser controller's file system
// accepts. Its names are short (a base of at most 14 characters and an extension of at most 4)
// and allow fewer characters than Windows; every name of a file the controller must read (the
// default output names, the file chooser's name check, the files of a render) goes through
// MakeDeviceCompatibleName.
//
// A path is copied part by part, the separators ("/", "\" and ":") kept:
//
//     C:\Shows\My very long scene name.final.ani  ->  C:\Shows\My-very-long-s.ani
//              |----- base: 14 kept ----||drop||ext|
//
// - Within a name part the first 14 characters of the base are kept, the rest dropped.
// - A character outside the allowed set becomes "-", except "?" and "*", which stay. The allowed
//   set: ASCII letters and digits, @ ! # $ % & ' ( ) + , - ; = [ ] ^ _ ` { } ~, and every byte
//   from 0x80 to 0xFF. So control characters, the blank, ", <, >, | and 0x7F become "-".
// - The first "." of a name part ends its base; only the text after the part's last "." is kept,
//   as the extension: a "." and at most 4 characters, checked like the base's. Text between the
//   first and the last dot is dropped; an empty extension writes no dot ("a.b.c" gives "a.c",
//   "name." gives "name").
// The checks apply to the text in the controller's DOS code page: the path is converted to it
// first and back to the Windows code page at the end.

#include "system/base/XAString.h"

/// The device-compatible form of `path` (see above); the empty path gives the empty path.
[[nodiscard]] XAString<char> MakeDeviceFileName(const XAString<char>& path) noexcept;

/// MakeDeviceFileName of `name` with a leading "#" replaced by "_" (the controller reads a name
/// starting with "#" as a command).
[[nodiscard]] XAString<char> MakeDeviceCompatibleName(const XAString<char>& name) noexcept;
