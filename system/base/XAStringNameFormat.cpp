// The file-system layer's name rules for a path in the base character set, as a member of the
// string (`XAString<char>::FsCheckNameFormat`): pure text rules, no file is looked at.

#include "system/base/XAString.h"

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

// A separator of path parts, '\' or '/', as the file-system layer reads them.
constexpr bool IsPathSeparator(char c) noexcept {
    return c == '\\' || c == '/';
}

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
