#pragma once

// Where the product's PDF manual lies. The installer records the product's folder in the
// registry, below HKEY_LOCAL_MACHINE, as the value "Path" of the key
// "\Software\Ostravel\vorPane max ZDV"; the manual lies in its "Docs" folder. A plug-in copied
// by hand may carry the manual beside itself instead.

#include "system/base/XAString.h"

/// The registry key (from the root of HKEY_LOCAL_MACHINE) and value that name the product's
/// folder, and the manual's names.
inline constexpr const char* kManualKeyBase = "\\Software\\Ostravel";
inline constexpr const char* kManualKeyName = "vorPane max ZDV";
inline constexpr const char* kManualPathValue = "Path";
inline constexpr const char* kManualFolder = "Docs";
inline constexpr const char* kManualFile = "vorPane max ZDV Manual.pdf";
inline constexpr const char* kManualPattern = "vorPane max*.pdf";

/// Searches the manual afresh, in this order, and returns the full path of the first file that
/// the first successful step finds (in the order the file system lists them), or the empty
/// string:
/// 1. when the registry value can be read, in its folder's "Docs": the file "vorPane max ZDV
///    Manual.pdf"; else any file "vorPane max*.pdf"; else any such file in its sub-folders,
///    however deep;
/// 2. otherwise, or when step 1 found nothing, any file "vorPane max*.pdf" in `moduleFolder`
///    (the folder of the plug-in's module) and its sub-folders; nothing when it is empty.
/// A missing key, value or folder only moves the search on. Folders are walked without following
/// links.
[[nodiscard]] XAString<char> SearchManualPath(const XAString<char>& moduleFolder);
