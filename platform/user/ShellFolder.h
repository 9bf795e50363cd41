#pragma once

// The shell's special folders.

#include "platform/gdi/UiTypes.h"
#include "platform/win/Find.h"

#pragma GCC visibility push(default)

using HRESULT = int32_t;

inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

/// Copies the folder `folder` (CSIDL_LOCAL_APPDATA, with CSIDL_FLAG_CREATE to make it when
/// missing) as a Windows path without a trailing separator into `path` (MAX_PATH characters):
/// the Linux folder named by VORPANE_LOCAL_APPDATA, else $XDG_DATA_HOME, else ~/.local/share,
/// so "/home/a/.local/share" is "\home\a\.local\share". E_INVALIDARG for another folder or a
/// null path; E_FAIL when no folder is known, its name is not plain ASCII or longer than
/// MAX_PATH - 1, or it is missing (and not to be made or cannot be made).
HRESULT SHGetFolderPathA(HWND window, int folder, HANDLE token, DWORD flags, LPSTR path) noexcept;

#pragma GCC visibility pop
