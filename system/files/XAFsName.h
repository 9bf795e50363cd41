#pragma once

// The system's file-system name, `XAFsName<char>`: a string with the operations that split and
// join Windows path names, and the free helpers around it.
//
// Path rules, fixed for the whole program:
// - '\' and '/' are equivalent separators everywhere. Results keep the separators of the input;
//   the only separator an operation inserts is the '\' of `Combine` (`CombineAsWritten` inserts
//   the folder's own).
// - A colon ends a drive or device part ("C:") and counts as a separator when the name part is
//   looked for.
// - A path that begins with two separators has a UNC root: the two separators, the server name,
//   a separator and the share name. The root is never split: the two separators after the
//   leading pair belong to it, and a path that ends before the second of them is a bare root
//   with no name part.
// - The name part is the text after the last separator or colon (after the UNC root); the
//   extension is the text after the last dot of the name part.
//
// Invariants: `XAFsName<char>` adds no fields to `XAString<char>`; every operation returns a new
// value and leaves the operand unchanged, and a result equal to the operand shares its block.
// No operation reports errors: when the heap gives no memory the result is the empty string.

#include "platform/win/Win32Types.h"
#include "system/base/XAString.h"

template <class T>
class XAFsName;

template <>
class XAFsName<char> : public XAString<char> {
public:
    /// The empty name.
    XAFsName() noexcept = default;

    /// A copy of a NUL-terminated text; null gives the empty name.
    XAFsName(const char* text) noexcept : XAString<char>(text) {}

    /// Shares the string's block.
    XAFsName(const XAString<char>& text) noexcept : XAString<char>(text) {}

    /// The path up to and including the last separator or colon. A bare UNC root (or less: two
    /// separators and a server name) is returned whole; a path without separator or colon gives
    /// the empty name.
    [[nodiscard]] XAFsName GetDirectory() const noexcept;

    /// The name part. A bare UNC root gives the empty name; a path without separator or colon is
    /// returned whole (shared).
    [[nodiscard]] XAFsName GetFileName() const noexcept;

    /// The extension without its dot; empty when the name part has no dot, when the dot is its
    /// last character, and for a bare UNC root.
    [[nodiscard]] XAFsName GetExtension() const noexcept;

    /// The name part up to its last dot ("scene." gives "scene", ".profile" the empty name); the
    /// whole name part when it has no dot; "." and ".." are returned whole; a bare UNC root gives
    /// the empty name.
    [[nodiscard]] XAFsName GetBaseName() const noexcept;

    /// The name + "." + `extension`, with the extension's leading dots skipped and without a
    /// second dot when the name already ends in one. A null extension, or one that is empty
    /// after its dots, returns the name unchanged (shared).
    [[nodiscard]] XAFsName AppendExtension(const char* extension) const noexcept;

    /// The root: for a path that does not begin with two separators, the text up to and
    /// including the first colon of the first component, or empty when that component has no
    /// colon. For a UNC path, the two separators, server, separator and share without a trailing
    /// separator; empty when the server or the share is missing or empty.
    [[nodiscard]] XAFsName GetRoot() const noexcept;

    /// This folder joined with `name` (null counts as empty): leading runs of separators of the
    /// name are reduced to one; an empty folder gives the name, an empty name the folder
    /// (shared); after a colon the name follows directly; one separator joins the two, a '\'
    /// being inserted when neither side has one.
    [[nodiscard]] XAFsName Combine(const char* name) const noexcept;

    /// Combine, except that the separator inserted is the one this folder is written with (its
    /// last separator; a '\' when it has none): a folder the user wrote as "out/render" gives
    /// "out/render/show.swf", so that the paths the system shows are written as the user wrote
    /// them.
    [[nodiscard]] XAFsName CombineAsWritten(const char* name) const noexcept;

    /// The absolute form of the path from the platform's full-path service: made absolute
    /// against the current folder, with "." and ".." components collapsed. The empty name when
    /// the service fails or the result is longer than 1020 characters.
    [[nodiscard]] XAFsName GetFullPath() const noexcept;

    /// The path for a message that has room for `maxLength` characters of it, in the form the
    /// user reads (the Linux path, UserPathOf in Windows-1252; the path as it is when it has no
    /// such form): the whole path when it fits, else its start and its end (where the file name
    /// is) joined by "...", so that a long path is cut and not the words after it. The empty
    /// name for a `maxLength` below 8.
    [[nodiscard]] XAFsName ShortenedForMessage(int32_t maxLength) const noexcept;

    /// True when the name contains a '*' or a '?'.
    [[nodiscard]] bool HasWildcards() const noexcept;

    /// The path without its root: the part after a drive colon and one separator that follows it
    /// ("C:\data\x" gives "data\x", "C:data" gives "data"); for a UNC path the part after the
    /// separator that ends the share name (empty when there is none); for a path that starts
    /// with one separator the part after it; a path with no root whole. A root alone gives the
    /// empty name.
    [[nodiscard]] XAFsName StripRoot() const noexcept;

private:
    // Combine with `separator` as the one it inserts.
    [[nodiscard]] XAFsName Join(const char* name, char separator) const noexcept;

    // The characters [from, to) as a name; shares the block when they are all of it.
    XAFsName Part(int32_t from, int32_t to) const noexcept { return XAFsName(SubString(from, to)); }
};

/// Whether `c` is a separator of path parts: '\' or '/'.
[[nodiscard]] constexpr bool IsPathSeparator(char c) noexcept {
    return c == '\\' || c == '/';
}

/// A copy of `path` without trailing separators, except that a root keeps one: "C:\" and
/// "C:\\\" give "C:\", "///" gives "/", "\\host\share\" keeps its separator. A path without a
/// trailing separator is returned shared.
[[nodiscard]] XAFsName<char> StripTrailingSlashes(const XAString<char>& path) noexcept;

/// The full file name of a loaded module (null: the host program), in the Windows code page;
/// the empty string on failure.
[[nodiscard]] XAString<char> GetModulePath(HMODULE module) noexcept;

/// The folder of a loaded module: `StripTrailingSlashes` of the directory of `GetModulePath`
/// ("C:\Prog\x.dll" gives "C:\Prog", "C:\x.dll" gives "C:\").
[[nodiscard]] XAFsName<char> GetModuleFolder(HMODULE module) noexcept;
