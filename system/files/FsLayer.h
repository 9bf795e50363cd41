#pragma once

// The file-system functions of the base library: folder checks and creation, deletion of files
// and folder trees, one entry's information and a volume's label.
//
// Names handed to these functions are in the base character set; they are converted to the
// Windows code page before every platform call, and names returned are converted back. Every
// function returns 0 or a negative short code (FsError.h), records no text and keeps no state
// between calls; any task may call them. Each search, folder creation, deletion and volume query
// first switches on the critical-error mode (SEM_FAILCRITICALERRORS), which stays on.
//
// Symbolic links: a link is an entry of its own. A walk never descends into a link to a folder,
// and deleting a tree removes such a link itself, never what it names.

#include "system/base/XAString.h"
#include "system/files/FsFileInfo.h"

#include <cstdint>

/// Fills `info` for the entry `name` (trailing separators removed, except that a root keeps one;
/// a bare root is asked as its "." entry). Returns 0, −10 for a name with a wildcard, or the
/// short code of the failure (−40 when the entry is missing).
[[nodiscard]] int32_t FsGetFileInfo(const char* name, FsFileInfo& info) noexcept;

/// 0 when `name` is an existing folder (or a link to one); −21 when it is something else (the
/// last error then says ENOTDIR's reason, "Not a directory", as a call through it would); a
/// root (drive, share) whose own entry cannot be read counts as a folder when its volume can be
/// queried. Otherwise the short code of the failure (−40 when missing).
[[nodiscard]] int32_t FsCheckFolder(const char* name) noexcept;

/// Creates the folder `name`; its parent must exist. 0, −41 when the entry exists, or the short
/// code of the failure.
[[nodiscard]] int32_t FsCreateFolder(const char* name) noexcept;

/// Makes sure the folder `name` exists, creating it and every missing folder above it. 0 when it
/// exists afterwards (also when it existed: nothing is created then); −21 when an entry on the
/// way is not a folder; −12 for a missing bare root. On a failure the last error says why.
[[nodiscard]] int32_t FsMakeFolderTree(const char* name) noexcept;

/// Deletes what `name` names and counts the files and folders deleted. A name without wildcard
/// deletes exactly that file or, with `tree` set, that folder with everything below it (a
/// folder without `tree` only when empty), and fails on the first problem: −22 for a read-only
/// entry, the short code of a failed deletion. A last component with wildcards deletes every
/// matching entry it can, passing over read-only, hidden, system and busy (−21) entries;
/// nothing matching is success. A walk that fails on the way (a folder that cannot be read)
/// returns its short code. A name that ends with a separator gives −12.
[[nodiscard]] int32_t FsDeleteTree(const char* name, bool tree, int32_t& files,
                                   int32_t& folders) noexcept;

/// `FsDeleteTree` without the counts.
[[nodiscard]] int32_t FsDelete(const char* name, bool tree) noexcept;

/// The label of the volume that holds `name` (its root, or the current one for a relative name),
/// in the base character set. 0, or the short code of the failure; `label` is unchanged then.
[[nodiscard]] int32_t FsGetVolumeInfo(const char* name, XAString<char>& label) noexcept;
