#include "system/files/FsLayer.h"

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "system/base/XArray.h"
#include "system/files/CDirItor.h"
#include "system/files/FsError.h"
#include "system/files/LSmbFsSearchHandle.h"
#include "system/files/XAFsName.h"

namespace {

// Long codes of the name-format rules.
constexpr int32_t kBadUncRoot = -102;
constexpr int32_t kBaseTooLong = -132;
constexpr int32_t kExtensionTooLong = -133;
constexpr int32_t kBadCharacter = -135;
constexpr int32_t kEmptyComponent = -136;

// The longest base name and extension of a component.
constexpr int32_t kMaxBaseLength = 14;
constexpr int32_t kMaxExtensionLength = 4;

// The room of a volume label, terminator included.
constexpr DWORD kLabelRoom = 256;

// Walk flags of the deletion: files and folders matching the name; with the tree flag also
// everything inside a matching folder, reported before the folder itself.
constexpr int32_t kDeleteWalk = DirKind::File | DirKind::Folder;
constexpr int32_t kDeleteTreeWalk = kDeleteWalk | DirWalk::Recurse | DirWalk::FoldersAfter;

bool IsAllowedNameCharacter(unsigned char c) noexcept {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80) {
        return true;
    }
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '+':
    case ',':
    case '-':
    case ';':
    case '=':
    case '[':
    case ']':
    case '^':
    case '_':
    case '{':
    case '}':
    case '~':
    case '@':
    case '`':
    case '?':
    case '*':
        return true;
    }
    return false;
}

// Checks one component [from, to) of `text`; 0 or the long code of the first rule it breaks.
int32_t CheckComponent(const char* text, int32_t from, int32_t to) noexcept {
    const int32_t length = to - from;
    if ((length == 1 && text[from] == '.') ||
        (length == 2 && text[from] == '.' && text[from + 1] == '.')) {
        return 0;
    }
    int32_t baseLength = 0;
    int32_t extensionLength = 0;
    bool inExtension = false;
    for (int32_t i = from; i < to; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '.') {
            if (inExtension) {
                return kBadCharacter;
            }
            if (baseLength > kMaxBaseLength) {
                return kBaseTooLong;
            }
            inExtension = true;
            continue;
        }
        if (!IsAllowedNameCharacter(c)) {
            return kBadCharacter;
        }
        ++(inExtension ? extensionLength : baseLength);
    }
    if (!inExtension && baseLength > kMaxBaseLength) {
        return kBaseTooLong;
    }
    if (inExtension && extensionLength > kMaxExtensionLength) {
        return kExtensionTooLong;
    }
    return 0;
}

// Index of the first separator at or after `from`; `length` when there is none.
int32_t FindSeparator(const char* text, int32_t from, int32_t length) noexcept {
    while (from < length && !IsPathSeparator(text[from])) {
        ++from;
    }
    return from;
}

} // namespace

int32_t XAString<char>::FsCheckNameFormat() const noexcept {
    const char* text = CStr();
    const int32_t length = GetLength();
    if (length == 0) {
        return 0;
    }
    int32_t start = 0;
    if (length >= 2 && IsPathSeparator(text[0]) && IsPathSeparator(text[1])) {
        // "\\server\share": both names at least one character; the components follow the share.
        const int32_t serverEnd = FindSeparator(text, 2, length);
        if (serverEnd == 2 || serverEnd >= length) {
            return kBadUncRoot;
        }
        const int32_t shareEnd = FindSeparator(text, serverEnd + 1, length);
        if (shareEnd == serverEnd + 1) {
            return kBadUncRoot;
        }
        start = shareEnd;
    } else {
        const int32_t firstSeparator = FindSeparator(text, 0, length);
        for (int32_t i = 0; i < firstSeparator; ++i) {
            if (text[i] == ':') {
                start = i + 1;
                break;
            }
        }
    }
    // Components separated by separators; the first may be empty, a later one only at the end.
    bool first = true;
    int32_t from = start;
    for (;;) {
        const int32_t to = FindSeparator(text, from, length);
        if (to == from) {
            if (!first && to < length) {
                return kEmptyComponent;
            }
        } else {
            const int32_t result = CheckComponent(text, from, to);
            if (result != 0) {
                return result;
            }
        }
        if (to >= length) {
            return 0;
        }
        first = false;
        from = to + 1;
    }
}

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
        return (info.attributes & FsAttribute::Folder) != 0 ? FsError::Ok : FsError::AccessDenied;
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
            return FsError::InvalidName;
        }
        if (!missing.Append(stripped)) {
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
