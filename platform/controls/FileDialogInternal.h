#pragma once

// The names and checks the file dialog's responders share (FileDialog.cpp, FileDialogWindow.cpp):
// names of the system, full ones without a trailing separator but a root's. What the user reads
// and types is the Linux form of a name (UserPathOf, SystemPathOf): the window in Windows-1252,
// the console in UTF-8.

#include "platform/controls/FileDialog.h"
#include "platform/win/Path.h"

#include <string>

namespace ui::file_dialog {

/// The full form of `name` (GetFullPathNameA, relative to the current folder); empty when it has
/// none. May throw bad_alloc.
std::string FullName(const std::string& name);

/// The folder part of a full name: "\a\b" of "\a\b\c", "\" of "\c", "C:\" of "C:\c"; empty for a
/// root or a bare name.
std::string FolderOf(const std::string& full);

/// The folder joined with a name: one separator between them.
std::string Join(const std::string& folder, const std::string& name);

/// `typed` taken relative to `folder`, unless it starts at a root; its full form.
std::string Resolve(const std::string& folder, const std::string& typed);

[[nodiscard]] bool IsFolder(const std::string& name) noexcept;
[[nodiscard]] bool Exists(const std::string& name) noexcept;
[[nodiscard]] bool HasExtension(const std::string& name) noexcept;

/// The name with the dialog's default extension added when it has none.
std::string WithDefaultExtension(const OPENFILENAMEA& dialog, const std::string& name);

/// The system's `name` as the user reads it in `text` (UserPathOf): "/home/you/a.lpv"; the
/// system's form itself when it has none. May throw bad_alloc.
std::string ShownName(const std::string& name, PathText text);

/// The system's form of a name the user typed in `text` (SystemPathOf); empty when it has none
/// (UTF-8 beyond the code page). May throw bad_alloc.
std::string SystemName(const std::string& typed, PathText text);

/// Why the flags refuse the chosen name (`typed` as the user gave it, `full` its full form), in
/// `text`: "<folder>\nPath does not exist.\nCheck the path and try again." (OFN_PATHMUSTEXIST,
/// OFN_FILEMUSTEXIST), the system's reason in place of "Path does not exist." for a folder that
/// is there but is none or cannot be reached ("Not a directory." for a path through a file,
/// "Permission denied."), or "<typed>\nFile not found.\nCheck the file name and try again."
/// (OFN_FILEMUSTEXIST); empty when they take it. The folder is shown as the user reads it.
std::string Refusal(const OPENFILENAMEA& dialog, const std::string& typed, const std::string& full,
                    PathText text);

/// The question before a file is replaced, for a window: "<full> already exists.\nDo you want
/// to replace it?" (the name as the user reads it) when the dialog saves with
/// OFN_OVERWRITEPROMPT and the file exists; empty otherwise.
std::string ReplaceQuestion(const OPENFILENAMEA& dialog, bool save, const std::string& full);

/// The dialog's caption: lpstrTitle, else "Open" or "Save As".
const char* CaptionOf(const OPENFILENAMEA& dialog, bool save) noexcept;

/// Whether the calling thread's windows show on the X server (the dialog window shows there).
[[nodiscard]] bool ShowsOnServer() noexcept;

/// The folder of the file chosen last in this process in a dialog of the dialog's kind (the same
/// filter and default extension, "Open" and "Save As" alike), while it is a folder, else the
/// start folder (SetFileDialogStartFolder) while it is one; empty for none. The folder a dialog
/// that names none of its own shows. May throw bad_alloc.
std::string RememberedFolder(const OPENFILENAMEA& dialog);

/// The start folder of SetFileDialogStartLinuxFolder while it is one (a folder still); empty for
/// none.
std::string StartLinuxFolder();

/// Remembers the folder of `file`, a name of the system chosen in the dialog, for its kind. May
/// throw bad_alloc.
void RememberFolder(const OPENFILENAMEA& dialog, const std::string& file);

} // namespace ui::file_dialog
