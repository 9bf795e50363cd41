#include "system/files/XAFsName.h"

#include "platform/win/LastError.h"
#include "platform/win/Module.h"
#include "platform/win/Path.h"

namespace {

// The room of the full-path service's result, terminator included.
constexpr DWORD kFullPathRoom = 1021;

// The room of the module-name buffer, terminator included.
constexpr DWORD kModulePathRoom = 8192;

// Where the name part of a path starts. `lastSeparator` is the index of the last separator or
// colon (-1 for none); `bareRoot` is set for a path that ends inside its UNC root.
struct NamePart {
    int32_t lastSeparator = -1;
    bool bareRoot = false;

    int32_t Start() const noexcept { return lastSeparator + 1; }
};

NamePart FindNamePart(const char* text, int32_t length) noexcept {
    NamePart part;
    int32_t i = 0;
    if (length >= 2 && IsPathSeparator(text[0]) && IsPathSeparator(text[1])) {
        // The separators after the server and after the share belong to the root.
        i = 2;
        int seen = 0;
        while (seen < 2) {
            if (i >= length) {
                part.bareRoot = true;
                return part;
            }
            if (IsPathSeparator(text[i])) {
                part.lastSeparator = i;
                ++seen;
            }
            ++i;
        }
    }
    for (; i < length; ++i) {
        if (IsPathSeparator(text[i]) || text[i] == ':') {
            part.lastSeparator = i;
        }
    }
    return part;
}

// Index of the last dot at or after `from`, or -1.
int32_t LastDot(const char* text, int32_t from, int32_t length) noexcept {
    for (int32_t i = length - 1; i >= from; --i) {
        if (text[i] == '.') {
            return i;
        }
    }
    return -1;
}

// Index of the first separator at or after `from`; the length when there is none.
int32_t SkipName(const char* text, int32_t from, int32_t length) noexcept {
    int32_t i = from;
    while (i < length && !IsPathSeparator(text[i])) {
        ++i;
    }
    return i;
}

bool StartsUnc(const char* text, int32_t length) noexcept {
    return length >= 2 && IsPathSeparator(text[0]) && IsPathSeparator(text[1]);
}

// Index after the first colon of the first component, or 0 when that component has none.
int32_t DriveRootLength(const char* text, int32_t length) noexcept {
    for (int32_t i = 0; i < length && !IsPathSeparator(text[i]); ++i) {
        if (text[i] == ':') {
            return i + 1;
        }
    }
    return 0;
}

} // namespace

XAFsName<char> XAFsName<char>::GetDirectory() const noexcept {
    const NamePart part = FindNamePart(CStr(), GetLength());
    if (part.bareRoot) {
        return *this;
    }
    return Part(0, part.Start());
}

XAFsName<char> XAFsName<char>::GetFileName() const noexcept {
    const NamePart part = FindNamePart(CStr(), GetLength());
    if (part.bareRoot) {
        return XAFsName();
    }
    return Part(part.Start(), GetLength());
}

XAFsName<char> XAFsName<char>::GetExtension() const noexcept {
    const NamePart part = FindNamePart(CStr(), GetLength());
    if (part.bareRoot) {
        return XAFsName();
    }
    const int32_t dot = LastDot(CStr(), part.Start(), GetLength());
    if (dot < 0) {
        return XAFsName();
    }
    return Part(dot + 1, GetLength());
}

XAFsName<char> XAFsName<char>::GetBaseName() const noexcept {
    const NamePart part = FindNamePart(CStr(), GetLength());
    if (part.bareRoot) {
        return XAFsName();
    }
    const int32_t start = part.Start();
    const int32_t dot = LastDot(CStr(), start, GetLength());
    if (dot < 0) {
        return Part(start, GetLength());
    }
    if (dot == GetLength() - 1) {
        const int32_t nameLength = GetLength() - start;
        const bool dots = (nameLength == 1) || (nameLength == 2 && CStr()[start] == '.');
        if (dots) {
            return Part(start, GetLength());
        }
    }
    return Part(start, dot);
}

XAFsName<char> XAFsName<char>::AppendExtension(const char* extension) const noexcept {
    if (extension == nullptr) {
        return *this;
    }
    while (*extension == '.') {
        ++extension;
    }
    if (*extension == '\0') {
        return *this;
    }
    if (GetLength() > 0 && CStr()[GetLength() - 1] == '.') {
        return XAFsName(*this + extension);
    }
    return XAFsName(*this + "." + extension);
}

XAFsName<char> XAFsName<char>::GetRoot() const noexcept {
    const char* text = CStr();
    const int32_t length = GetLength();
    if (!StartsUnc(text, length)) {
        return Part(0, DriveRootLength(text, length));
    }
    const int32_t serverEnd = SkipName(text, 2, length);
    if (serverEnd == 2 || serverEnd >= length) {
        return XAFsName();
    }
    const int32_t shareEnd = SkipName(text, serverEnd + 1, length);
    if (shareEnd == serverEnd + 1) {
        return XAFsName();
    }
    return Part(0, shareEnd);
}

XAFsName<char> XAFsName<char>::Combine(const char* name) const noexcept {
    return Join(name, '\\');
}

XAFsName<char> XAFsName<char>::CombineAsWritten(const char* name) const noexcept {
    for (int32_t i = GetLength(); i-- > 0;) {
        if (IsPathSeparator(CStr()[i])) {
            return Join(name, CStr()[i]);
        }
    }
    return Join(name, '\\');
}

XAFsName<char> XAFsName<char>::Join(const char* name, char separator) const noexcept {
    if (name == nullptr) {
        name = "";
    }
    while (IsPathSeparator(name[0]) && IsPathSeparator(name[1])) {
        ++name;
    }
    if (IsEmpty()) {
        return XAFsName(name);
    }
    if (name[0] == '\0') {
        return *this;
    }
    const char last = CStr()[GetLength() - 1];
    if (last == ':') {
        return XAFsName(*this + name);
    }
    if (IsPathSeparator(name[0])) {
        return XAFsName(*this + (IsPathSeparator(last) ? name + 1 : name));
    }
    if (IsPathSeparator(last)) {
        return XAFsName(*this + name);
    }
    const char between[2] = {separator, '\0'};
    return XAFsName(*this + between + name);
}

XAFsName<char> XAFsName<char>::ShortenedForMessage(int32_t maxLength) const noexcept {
    constexpr int32_t kShortest = 8;
    constexpr const char* kGap = "...";
    constexpr int32_t kGapLength = 3;
    if (maxLength < kShortest) {
        return XAFsName();
    }
    // A message is read by the user, who knows files by their Linux paths; a name without a
    // Linux form in the code page shows as the system holds it. The conversion leaves the last
    // error as the caller had it, as a message is often made between a failure and its report.
    const DWORD lastError = GetLastError();
    std::string user;
    const XAFsName shown = UserPathOf(CStr(), PathText::kWindows1252, user)
                               ? XAFsName(XAString<char>(user.c_str()))
                               : *this;
    SetLastError(lastError);
    if (shown.GetLength() <= maxLength) {
        return shown;
    }
    // Two thirds of the room for the end, which names the file.
    const int32_t tail = (maxLength - kGapLength) * 2 / 3;
    const int32_t head = maxLength - kGapLength - tail;
    return XAFsName(XAString<char>(shown.CStr(), head) + kGap +
                    (shown.CStr() + shown.GetLength() - tail));
}

XAFsName<char> XAFsName<char>::GetFullPath() const noexcept {
    char buffer[kFullPathRoom];
    const DWORD length = GetFullPathNameA(CStr(), kFullPathRoom, buffer, nullptr);
    if (length == 0 || length >= kFullPathRoom) {
        return XAFsName();
    }
    return XAFsName(XAString<char>(buffer, static_cast<int32_t>(length)));
}

bool XAFsName<char>::HasWildcards() const noexcept {
    for (int32_t i = 0; i < GetLength(); ++i) {
        if (CStr()[i] == '*' || CStr()[i] == '?') {
            return true;
        }
    }
    return false;
}

XAFsName<char> XAFsName<char>::StripRoot() const noexcept {
    const char* text = CStr();
    const int32_t length = GetLength();
    if (StartsUnc(text, length)) {
        const int32_t serverEnd = SkipName(text, 2, length);
        if (serverEnd >= length) {
            return XAFsName();
        }
        const int32_t shareEnd = SkipName(text, serverEnd + 1, length);
        return Part(shareEnd + 1, length);
    }
    int32_t start = DriveRootLength(text, length);
    if (start < length && IsPathSeparator(text[start])) {
        ++start;
    }
    return Part(start, length);
}

XAFsName<char> StripTrailingSlashes(const XAString<char>& path) noexcept {
    const char* text = path.CStr();
    const int32_t length = path.GetLength();
    int32_t n = length;
    while (n > 0 && IsPathSeparator(text[n - 1])) {
        --n;
    }
    if (n == 0) {
        return XAFsName<char>(path.SubString(0, 1));
    }
    if (n == length) {
        return XAFsName<char>(path);
    }
    int32_t root;
    if (StartsUnc(text, length)) {
        // The index after the second separator that follows the leading pair.
        int32_t i = 2;
        int seen = 0;
        while (i < length && seen < 2) {
            if (IsPathSeparator(text[i])) {
                ++seen;
            }
            ++i;
        }
        if (seen < 2) {
            return XAFsName<char>(path.SubString(0, n + 1));
        }
        root = i;
    } else {
        root = DriveRootLength(text, length);
    }
    return XAFsName<char>(path.SubString(0, root < n ? n : n + 1));
}

XAString<char> GetModulePath(HMODULE module) noexcept {
    char buffer[kModulePathRoom];
    const DWORD length = GetModuleFileNameA(module, buffer, kModulePathRoom);
    if (length == 0 || length >= kModulePathRoom) {
        return XAString<char>();
    }
    return XAString<char>(buffer, static_cast<int32_t>(length));
}

XAFsName<char> GetModuleFolder(HMODULE module) noexcept {
    return StripTrailingSlashes(XAFsName<char>(GetModulePath(module)).GetDirectory());
}
