#include "platform/win/Path.h"

#include "platform/win/LastError.h"
#include "platform/win/PathInternal.h"
#include "platform/win/PosixOwners.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <new>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using win32_path::IsSeparator;

bool IsDriveLetter(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The components of `path` (either separator) as Win32 resolves them: empty and "." components
// are dropped, and ".." takes the component before it away but never climbs above the first.
std::vector<std::string_view> ResolveDots(std::string_view path) {
    std::vector<std::string_view> components;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = pos;
        while (end < path.size() && !IsSeparator(path[end])) {
            ++end;
        }
        const std::string_view component = path.substr(pos, end - pos);
        if (component == "..") {
            if (!components.empty()) {
                components.pop_back();
            }
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        pos = end + 1;
    }
    return components;
}

// Appends `components` joined by `separator`, and one more separator after them when `trailing`
// is set and there is a component.
void AppendComponents(const std::vector<std::string_view>& components, char separator,
                      bool trailing, std::string& out) {
    for (size_t i = 0; i < components.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += components[i];
    }
    if (!components.empty() && trailing) {
        out += separator;
    }
}

} // namespace

namespace win32_path {

namespace {

// The characters of Windows-1252 codes 0x80 to 0x9F. The five unassigned codes stand for the
// control characters of the same value, so every byte has a character and a name round-trips.
constexpr char32_t kHighCodes[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t AnsiToChar(unsigned char code) noexcept {
    return code >= 0x80 && code < 0xA0 ? kHighCodes[code - 0x80] : code;
}

// The Windows-1252 code of a character, or -1 when the code page has none.
int CharToAnsi(char32_t c) noexcept {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<int>(c);
    }
    for (int i = 0; i < 32; ++i) {
        if (kHighCodes[i] == c) {
            return 0x80 + i;
        }
    }
    return -1;
}

// The upper-case partner of a Windows-1252 code: the ASCII letters, the accented letters
// 0xE0-0xFE (without the division sign 0xF7), and š, œ, ž and ÿ.
unsigned char FoldAnsi(unsigned char code) noexcept {
    if (code >= 'a' && code <= 'z') {
        return static_cast<unsigned char>(code - 0x20);
    }
    if (code >= 0xE0 && code <= 0xFE && code != 0xF7) {
        return static_cast<unsigned char>(code - 0x20);
    }
    switch (code) {
    case 0x9A:
        return 0x8A;
    case 0x9C:
        return 0x8C;
    case 0x9E:
        return 0x8E;
    case 0xFF:
        return 0x9F;
    }
    return code;
}

bool Exists(const std::string& path) noexcept {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The entry of `folder` whose name equals the Windows-1252 `wanted` without regard to case, the
// first in byte order when there are several; false when there is none or the folder cannot be
// read.
bool FindNoCase(const std::string& folder, std::string_view wanted, std::string& found) {
    const win32_posix::UniqueDir dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (dir == nullptr) {
        return false;
    }
    bool any = false;
    std::string ansi;
    while (const dirent* entry = ::readdir(dir.get())) {
        ansi.clear();
        if (!Utf8ToAnsi(entry->d_name, ansi) || CompareAnsiNoCase(ansi, wanted) != 0) {
            continue;
        }
        if (!any || std::strcmp(entry->d_name, found.c_str()) < 0) {
            found = entry->d_name;
            any = true;
        }
    }
    return any;
}

// Replaces each component of `path` from `start` on that has no entry by the entry of its folder
// that matches it without regard to case, until a component matches nothing.
void ResolveCase(std::string& path, size_t start) {
    if (Exists(path)) {
        return;
    }
    size_t pos = start;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string_view component(path.data() + pos, end - pos);
        if (component.empty() || component == "." || component == "..") {
            pos = end + 1;
            continue;
        }
        if (!Exists(path.substr(0, end))) {
            if (errno != ENOENT) {
                return;
            }
            std::string wanted;
            std::string found;
            if (!Utf8ToAnsi(component, wanted) || !FindNoCase(path.substr(0, pos), wanted, found)) {
                return;
            }
            path.replace(pos, end - pos, found);
            end = pos + found.size();
        }
        pos = end + 1;
    }
}

} // namespace

void AnsiToUtf8(std::string_view text, std::string& out) {
    for (const char byte : text) {
        const char32_t c = AnsiToChar(static_cast<unsigned char>(byte));
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

bool Utf8ToAnsi(std::string_view name, std::string& out) {
    std::string result;
    result.reserve(name.size());
    size_t i = 0;
    while (i < name.size()) {
        char32_t c = 0;
        if (!NextUtf8Character(name, i, c)) {
            return false;
        }
        const int code = CharToAnsi(c);
        if (code < 0) {
            return false;
        }
        result += static_cast<char>(code);
    }
    out += result;
    return true;
}

bool NextUtf8Character(std::string_view text, size_t& at, char32_t& c) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t count;
    if (lead < 0x80) {
        c = lead;
        count = 1;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        c = lead & 0x1F;
        count = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        c = lead & 0x0F;
        count = 3;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        c = lead & 0x07;
        count = 4;
    } else {
        return false;
    }
    if (at + count > text.size()) {
        return false;
    }
    for (size_t k = 1; k < count; ++k) {
        const auto trail = static_cast<unsigned char>(text[at + k]);
        if ((trail & 0xC0) != 0x80) {
            return false;
        }
        c = (c << 6) | (trail & 0x3F);
    }
    // Over-long forms, surrogates and what lies beyond the last character are invalid.
    if ((count == 3 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) ||
        (count == 4 && (c < 0x10000 || c > 0x10FFFF))) {
        return false;
    }
    at += count;
    return true;
}

bool LinuxToWindowsPath(std::string_view path, std::string& out) {
    const size_t start = out.size();
    if (path.find('\\') != std::string_view::npos || !Utf8ToAnsi(path, out)) {
        return false;
    }
    for (size_t i = start; i < out.size(); ++i) {
        if (out[i] == '/') {
            out[i] = '\\';
        }
    }
    return true;
}

int CompareAnsiNoCase(std::string_view a, std::string_view b) noexcept {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) {
            continue; // equal bytes fold alike
        }
        const unsigned char x = FoldAnsi(static_cast<unsigned char>(a[i]));
        const unsigned char y = FoldAnsi(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

namespace {

// Iterative match of '*' and '?' with one backtracking point (the last '*').
bool MatchPlain(std::string_view pattern, std::string_view name) noexcept {
    size_t p = 0;
    size_t n = 0;
    size_t star = std::string_view::npos;
    size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || FoldAnsi(static_cast<unsigned char>(pattern[p])) ==
                                             FoldAnsi(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

bool MatchAnsiWildcard(std::string_view pattern, std::string_view name) noexcept {
    if (MatchPlain(pattern, name)) {
        return true;
    }
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           name.find('.') == std::string_view::npos &&
           MatchPlain(pattern.substr(0, pattern.size() - 2), name);
}

// This layer lies below the failure reports and the debug log: it reports on stderr.
void ReportUntranslatableName(const std::string& folder, const char* name) noexcept {
    // The name is shown with every byte outside printable ASCII escaped.
    std::string shown;
    try {
        for (const char* p = name; *p != '\0'; ++p) {
            const auto byte = static_cast<unsigned char>(*p);
            if (byte >= 0x20 && byte < 0x7F) {
                shown += *p;
            } else {
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\x%02X", byte);
                shown += escape;
            }
        }
    } catch (const std::bad_alloc&) {
        shown.assign(1, '?');
    }
    std::fprintf(stderr, "platform/win: skipped \"%s\" in \"%s\": %s\n", shown.c_str(),
                 folder.c_str(),
                 std::strchr(name, '\\') != nullptr
                     ? "the name holds a '\\', which the system's names take for a separator"
                     : "the name has no Windows-1252 form");
}

DWORD Win32ErrorForPath(int error, const std::string& linuxPath) noexcept {
    if (error == ENOENT) {
        try {
            std::string folder;
            std::string name;
            SplitLinuxPath(linuxPath, folder, name);
            struct stat info;
            if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
                return ERROR_PATH_NOT_FOUND;
            }
        } catch (const std::bad_alloc&) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    return Win32ErrorFromErrno(error);
}

void SplitLinuxPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.assign(1, '.');
        name = path;
        return;
    }
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
}

bool TranslateName(const char* name, std::string& path) noexcept {
    return TranslatePath(name, path);
}

} // namespace win32_path

namespace {

// The Linux form of the system's `path` in UTF-8 (TranslatePath's steps 1 to 4, the file system
// not asked) into `result`; `start` gets where the components the user named begin (after the
// drive's folder or the leading separators). May throw bad_alloc.
void BuildLinuxPath(const char* path, std::string& result, size_t& start) {
    result.clear();
    start = 0;
    if (IsDriveLetter(path[0]) && path[1] == ':') {
        char name[] = "VORPANE_DRIVE_X";
        name[sizeof(name) - 2] = static_cast<char>(path[0] & ~0x20); // upper case
        const char* folder = std::getenv(name);
        result = folder != nullptr ? folder : "";
        // The drive's folder and the rest meet in exactly one separator.
        while (!result.empty() && result.back() == '/') {
            result.pop_back();
        }
        result += '/';
        // The drive's folder is taken as it stands; the components after it are the user's.
        start = result.size();
        std::string tail;
        win32_path::AnsiToUtf8(path + 2, tail);
        // "." and ".." resolved as Win32 does, never above the drive's folder.
        AppendComponents(ResolveDots(tail), '/', !tail.empty() && IsSeparator(tail.back()), result);
        return;
    }
    win32_path::AnsiToUtf8(path, result);
    for (char& c : result) {
        if (c == '\\') {
            c = '/';
        }
    }
    while (start < result.size() && result[start] == '/') {
        ++start;
    }
}

} // namespace

bool TranslatePath(const char* path, std::string& out) noexcept {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (IsSeparator(path[0]) && IsSeparator(path[1])) {
        // "\\server\share\...": no network share stands behind such a name on Linux.
        SetLastError(ERROR_BAD_NETPATH);
        return false;
    }
    try {
        std::string result;
        size_t start = 0;
        BuildLinuxPath(path, result, start);
        win32_path::ResolveCase(result, start);
        out = std::move(result);
        return true;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

std::string WindowTextOf(std::string_view utf8) {
    std::string shown;
    shown.reserve(utf8.size());
    size_t at = 0;
    while (at < utf8.size()) {
        char32_t c = 0;
        if (!win32_path::NextUtf8Character(utf8, at, c)) {
            shown += '?';
            ++at;
            continue;
        }
        const int code = win32_path::CharToAnsi(c);
        shown += code >= 0 ? static_cast<char>(code) : '?';
    }
    return shown;
}

std::string Utf8TextOf(std::string_view windows1252) {
    std::string text;
    win32_path::AnsiToUtf8(windows1252, text);
    return text;
}

bool UserPathOf(const char* path, PathText text, std::string& out) noexcept {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    try {
        std::string linuxForm;
        size_t start = 0;
        BuildLinuxPath(path, linuxForm, start);
        switch (text) {
        case PathText::kUtf8:
            out = std::move(linuxForm);
            return true;
        case PathText::kWindows1252: {
            // Only a drive's folder can hold characters the code page lacks.
            std::string shown;
            if (!win32_path::Utf8ToAnsi(linuxForm, shown)) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return false;
            }
            out = std::move(shown);
            return true;
        }
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

bool SystemPathOf(const char* path, PathText text, std::string& out) noexcept {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (std::strchr(path, '\\') != nullptr) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    try {
        std::string name;
        switch (text) {
        case PathText::kUtf8:
            if (!win32_path::LinuxToWindowsPath(path, name)) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return false;
            }
            break;
        case PathText::kWindows1252:
            name = path;
            std::replace(name.begin(), name.end(), '/', '\\');
            break;
        }
        out = std::move(name);
        return true;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

namespace {

// The current folder as a Windows path ("\work\data"), appended to `out`; false when it has no
// Windows-1252 form.
bool CurrentFolder(std::string& out) {
    std::vector<char> buffer(256);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
    if (!win32_path::LinuxToWindowsPath(buffer.data(), out)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    return true;
}

// The full path of `name` by the rules of GetFullPathNameA; false with the last error set.
bool BuildFullPath(const char* name, std::string& full) {
    const size_t length = std::strlen(name);
    std::string root;
    std::string rest;
    const bool unc = IsSeparator(name[0]) && IsSeparator(name[1]);
    if (unc) {
        // "\\server\share": the root keeps both names; the components follow the share.
        size_t end = 2;
        while (end < length && !IsSeparator(name[end])) {
            ++end;
        }
        root = "\\\\";
        root.append(name + 2, end - 2);
        if (end < length) {
            const size_t share = end + 1;
            end = share;
            while (end < length && !IsSeparator(name[end])) {
                ++end;
            }
            root += '\\';
            root.append(name + share, end - share);
        }
        rest.assign(name + end);
    } else if (IsDriveLetter(name[0]) && name[1] == ':') {
        root += name[0];
        root += ':';
        rest.assign(name + 2);
    } else if (IsSeparator(name[0])) {
        rest.assign(name);
    } else {
        if (!CurrentFolder(rest)) {
            return false;
        }
        rest += '\\';
        rest += name;
    }
    const std::vector<std::string_view> components = ResolveDots(rest);
    const bool trailing = IsSeparator(name[length - 1]);
    full = root;
    if (!unc || !components.empty() || trailing) {
        full += '\\';
    }
    AppendComponents(components, '\\', trailing, full);
    return true;
}

} // namespace

bool WindowsPathOf(const char* linuxPath, std::string& out) noexcept {
    return SystemPathOf(linuxPath, PathText::kUtf8, out);
}

char UnmappedDriveOf(const char* path) noexcept {
    if (path == nullptr || !IsDriveLetter(path[0]) || path[1] != ':') {
        return 0;
    }
    const char letter = static_cast<char>(path[0] & ~0x20); // upper case
    char name[] = "VORPANE_DRIVE_X";
    name[sizeof(name) - 2] = letter;
    const char* folder = std::getenv(name);
    return folder == nullptr || folder[0] == '\0' ? letter : 0;
}

DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) noexcept {
    if (name == nullptr || name[0] == '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    try {
        std::string full;
        if (!BuildFullPath(name, full)) {
            return 0;
        }
        if (buffer == nullptr || full.size() + 1 > size) {
            return static_cast<DWORD>(full.size() + 1);
        }
        std::memcpy(buffer, full.c_str(), full.size() + 1);
        if (filePart != nullptr) {
            const size_t last = full.find_last_of('\\');
            *filePart = last + 1 < full.size() ? buffer + last + 1 : nullptr;
        }
        return static_cast<DWORD>(full.size());
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) noexcept {
    try {
        std::string folder;
        const char* const candidates[] = {std::getenv("TMP"), std::getenv("TMPDIR"), P_tmpdir};
        for (const char* candidate : candidates) {
            if (candidate != nullptr && candidate[0] != '\0' &&
                win32_path::LinuxToWindowsPath(candidate, folder)) {
                break;
            }
            folder.clear();
        }
        if (folder.empty() || folder.back() != '\\') {
            folder += '\\';
        }
        if (buffer == nullptr || folder.size() + 1 > size) {
            return static_cast<DWORD>(folder.size() + 1);
        }
        std::memcpy(buffer, folder.c_str(), folder.size() + 1);
        return static_cast<DWORD>(folder.size());
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}
