#include "system/files/FsLayer.h"

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "system/base/XArray.h"
#include "system/files/CDirItor.h"
#include "system/files/FsError.h"
#include "system/files/LSmbFsSearchHandle.h"
#include "system/files/XAFsName.h"

#include <cerrno>

namespace {

// The room of a volume label, terminator included.
constexpr DWORD kLabelRoom = 256;

// Walk flags of the deletion: files and folders matching the name; with the tree flag also
// everything inside a matching folder, reported before the folder itself.
constexpr int32_t kDeleteWalk = DirKind::File | DirKind::Folder;
constexpr int32_t kDeleteTreeWalk = kDeleteWalk | DirWalk::Recurse | DirWalk::FoldersAfter;

} // namespace

int32_t FsGetFileInfo(const char* name, FsFileInfo& info) noexcept {
    XAFsName<char> path = StripTrailingSlashes(XAString<char>(name));
    if (path.GetFileName().IsEmpty()) {
        // A bare root is asked as its own "." entry.
        path = path.Combine(".");
    }
    if (path.HasWildcards()) {
        return FsError::InvalidArgument;
    }
    LSmbFsSearchHandle search;
    const int32_t result = search.FindFirst(path.CStr(), info);
    if (result != FsError::Ok) {
        return result;
    }
    static_cast<void>(search.Close());
    return FsError::Ok;
}

int32_t FsCheckFolder(const char* name) noexcept {
    FsFileInfo info;
    const int32_t result = FsGetFileInfo(name, info);
    if (result == FsError::Ok) {
        if ((info.attributes & FsAttribute::Folder) != 0) {
            return FsError::Ok;
        }
        // What a call through it as a folder would be told.
        SetLastErrorFromErrno(ENOTDIR);
        return FsError::AccessDenied;
    }
    // A drive or share whose root entry cannot be listed is still a folder.
    const XAFsName<char> path(name);
    XAString<char> label;
    if (!path.GetRoot().IsEmpty() && path.StripRoot().IsEmpty() &&
        FsGetVolumeInfo(name, label) == FsError::Ok) {
        return FsError::Ok;
    }
    return result;
}

int32_t FsCreateFolder(const char* name) noexcept {
    const XAString<char> ansi = XAString<char>(name).OemToAnsi();
    SetErrorMode(SEM_FAILCRITICALERRORS);
    return CreateDirectoryA(ansi.CStr(), nullptr) ? FsError::Ok : GetLastFsError();
}

int32_t FsMakeFolderTree(const char* name) noexcept {
    // Up the path to the first folder that exists, noting the missing ones; then create them
    // from the top down. A loop, not a recursion, so that a long path cannot exhaust the stack.
    XArray<XAFsName<char>> missing;
    XAFsName<char> current(name);
    for (;;) {
        const int32_t result = FsCheckFolder(current.CStr());
        if (result == FsError::Ok) {
            break;
        }
        if (result != FsError::NotFound) {
            return result;
        }
        const XAFsName<char> stripped = StripTrailingSlashes(current);
        if (stripped.GetFileName().IsEmpty()) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FsError::InvalidName;
        }
        if (!missing.Append(stripped)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FsError::OutOfResources;
        }
        current = stripped.GetDirectory();
    }
    for (int32_t i = missing.GetCount() - 1; i >= 0; --i) {
        const int32_t result = FsCreateFolder(missing[i].CStr());
        if (result != FsError::Ok) {
            return result;
        }
    }
    return FsError::Ok;
}

int32_t FsDeleteTree(const char* name, bool tree, int32_t& files, int32_t& folders) noexcept {
    files = 0;
    folders = 0;
    const XAFsName<char> ansi(XAString<char>(name).OemToAnsi());
    const XAFsName<char> last = ansi.GetFileName();
    if (last.IsEmpty()) {
        return FsError::InvalidName;
    }
    SetErrorMode(SEM_FAILCRITICALERRORS);
    const bool wildcard = last.HasWildcards();
    CDirItor walk(ansi.CStr(), tree ? kDeleteTreeWalk : kDeleteWalk);
    if (!walk.IsCurrent()) {
        if (wildcard && walk.GetState() == SysError::NotFound) {
            return FsError::Ok;
        }
        return SysErrorToFsError(walk.GetState());
    }
    for (; walk.IsCurrent(); walk.Skip()) {
        if ((walk.GetAccess() & DirAccess::Delete) == 0) {
            if (wildcard) {
                continue;
            }
            return FsError::WriteProtected;
        }
        if (wildcard && (walk.GetAccess() & DirAccess::HiddenOrSystem) != 0) {
            continue;
        }
        const XAFsName<char> path = walk.GetFullPath();
        const bool file = walk.GetKind() == DirKind::File;
        if (file ? DeleteFileA(path.CStr()) : RemoveDirectoryA(path.CStr())) {
            ++(file ? files : folders);
            continue;
        }
        const int32_t error = GetLastFsError();
        if (wildcard && error == FsError::AccessDenied) {
            continue;
        }
        return error;
    }
    // A walk that stopped on a failure (a folder it could not list) did not delete everything.
    if (walk.GetState() != SysError::Ok && walk.GetState() != SysError::NotFound) {
        return SysErrorToFsError(walk.GetState());
    }
    return FsError::Ok;
}

int32_t FsDelete(const char* name, bool tree) noexcept {
    int32_t files;
    int32_t folders;
    return FsDeleteTree(name, tree, files, folders);
}

int32_t FsGetVolumeInfo(const char* name, XAString<char>& label) noexcept {
    const XAFsName<char> ansi(XAString<char>(name).OemToAnsi());
    const XAString<char> root = ansi.GetRoot() + "\\";
    SetErrorMode(SEM_FAILCRITICALERRORS);
    char buffer[kLabelRoom] = {};
    if (!GetVolumeInformationA(root.CStr(), buffer, kLabelRoom, nullptr, nullptr, nullptr, nullptr,
                               0)) {
        return GetLastFsError();
    }
    label = XAString<char>(buffer, static_cast<int32_t>(kLabelRoom)).AnsiToOem();
    return FsError::Ok;
}
