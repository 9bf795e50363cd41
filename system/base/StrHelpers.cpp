#include "system/base/StrHelpers.h"

#include "system/base/CaseFolding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

uint8_t FoldByte(const char* p) {
    return UpperCaseTable[static_cast<uint8_t>(*p)];
}

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

bool IsPathSeparator(uint8_t c) {
    return c == '\\' || c == '/';
}

// The ordering of a null text against another text; only meaningful when one is null.
int32_t CompareNulls(const char* a, const char* b) {
    if (a == nullptr) {
        return b == nullptr ? 0 : -1;
    }
    return 1;
}

// Reads a run of digits that begins with the folded character `c`: accumulates its value
// (wrapping at 32 bits) and its digit count, and leaves in `c` the folded character that ended
// the run, with `p` just past it.
void ReadDigitRun(uint8_t& c, const char*& p, uint32_t& value, int32_t& digits) {
    value = 0;
    digits = 0;
    while (IsDigit(c)) {
        value = value * 10u + static_cast<uint32_t>(c - '0');
        ++digits;
        c = FoldByte(p++);
    }
}

// True when one of the eight bytes of `word` is '#'.
bool WordHasHash(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    const uint64_t x = word ^ (kOnes * static_cast<uint8_t>('#'));
    return ((x - kOnes) & ~x & (kOnes << 7)) != 0;
}

// The count of leading bytes `a` and `b` share, stopping at the end of either text and at the
// first '#'. Compared eight bytes at a time within the shorter text, as names in one folder
// share a long path.
size_t SharedLeadingBytes(const char* a, const char* b) {
    const size_t limit = std::min(std::strlen(a), std::strlen(b));
    size_t same = 0;
    for (; same + sizeof(uint64_t) <= limit; same += sizeof(uint64_t)) {
        uint64_t wordA;
        uint64_t wordB;
        std::memcpy(&wordA, a + same, sizeof wordA);
        std::memcpy(&wordB, b + same, sizeof wordB);
        if (wordA != wordB || WordHasHash(wordA)) {
            break;
        }
    }
    while (same < limit && a[same] == b[same] && a[same] != '#') {
        ++same;
    }
    return same;
}

} // namespace

int32_t SafeStrLen(const char* text) noexcept {
    if (text == nullptr) {
        return 0;
    }
    const size_t length = std::strlen(text);
    return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

int32_t WStrLen(const char16_t* text) noexcept {
    if (text == nullptr) {
        return 0;
    }
    int32_t length = 0;
    while (text[length] != 0 && length < INT32_MAX) {
        ++length;
    }
    return length;
}

void StrCopyN(const char* source, int32_t n, char* destination) noexcept {
    if (destination == nullptr) {
        return;
    }
    int32_t i = 0;
    if (source != nullptr) {
        for (; i < n && source[i] != '\0'; ++i) {
            destination[i] = source[i];
        }
    }
    destination[i] = '\0';
}

void StrCopySafe(const char* source, char* destination, size_t destinationSize) noexcept {
    if (destination == nullptr || destinationSize == 0) {
        return;
    }
    destination[0] = '\0';
    StrAppendSafe(source, destination, destinationSize);
}

void StrAppendSafe(const char* source, char* destination, size_t destinationSize) noexcept {
    if (destination == nullptr || destinationSize == 0) {
        return;
    }
    const void* end = std::memchr(destination, '\0', destinationSize);
    if (end == nullptr) {
        return;
    }
    size_t at = static_cast<size_t>(static_cast<const char*>(end) - destination);
    if (source != nullptr) {
        for (; *source != '\0' && at + 1 < destinationSize; ++source) {
            destination[at++] = *source;
        }
    }
    destination[at] = '\0';
}

char* StrDup(const char* text) noexcept {
    if (text == nullptr) {
        return nullptr;
    }
    const size_t length = std::strlen(text);
    if (length > SIZE_MAX - 4) {
        return nullptr;
    }
    auto* copy = static_cast<char*>(std::malloc((length & ~size_t{3}) + 4));
    if (copy != nullptr) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

bool StrEqual(const char* a, const char* b) noexcept {
    return std::strcmp(OrEmpty(a), OrEmpty(b)) == 0;
}

bool StrEqualNoCase(const char* a, const char* b) noexcept {
    return StrCompareNoCase(OrEmpty(a), OrEmpty(b)) == 0;
}

int32_t StrCompareNoCase(const char* a, const char* b) noexcept {
    if (a == nullptr || b == nullptr) {
        return CompareNulls(a, b);
    }
    for (;; ++a, ++b) {
        const uint8_t ca = FoldByte(a);
        const uint8_t cb = FoldByte(b);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        if (ca == 0) {
            return 0;
        }
    }
}

int32_t StrCompareNatural(const char* a, const char* b) noexcept {
    if (a == nullptr || b == nullptr) {
        return CompareNulls(a, b);
    }
    // The first bytes tell cheaply whether both can begin with "#u_".
    if (a[0] == '#' && b[0] == '#' && HasHashUPrefix(a) && HasHashUPrefix(b)) {
        return StrCompareNoCase(a, b);
    }
    // Identical leading bytes compare equal under every rule below (names in one folder share
    // their folder's path): the comparison starts where the texts first differ, moved back to
    // the start of the digit run there, and before a '#' to the character ahead of it, where a
    // "#u_" part may begin.
    size_t same = SharedLeadingBytes(a, b);
    if (a[same] == '#' && b[same] == '#' && same > 0) {
        --same;
    }
    while (same > 0 && IsDigit(static_cast<uint8_t>(a[same - 1]))) {
        --same;
    }
    a += same;
    b += same;
    for (;;) {
        uint8_t ca = FoldByte(a++);
        uint8_t cb = FoldByte(b++);
        if (IsDigit(ca) && IsDigit(cb)) {
            uint32_t valueA;
            uint32_t valueB;
            int32_t digitsA;
            int32_t digitsB;
            ReadDigitRun(ca, a, valueA, digitsA);
            ReadDigitRun(cb, b, valueB, digitsB);
            if (valueA != valueB) {
                return valueA < valueB ? -1 : 1;
            }
            if (digitsA != digitsB) {
                return digitsA < digitsB ? -1 : 1;
            }
        }
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        // `a` and `b` now point just past the equal characters.
        if (IsPathSeparator(ca) && HasHashUPrefix(a) && HasHashUPrefix(b)) {
            return StrCompareNoCase(a, b);
        }
        if (ca == 0) {
            return 0;
        }
    }
}

bool HasHashUPrefix(const char* text) noexcept {
    return text != nullptr && text[0] == '#' && (text[1] == 'u' || text[1] == 'U') &&
           text[2] == '_';
}
