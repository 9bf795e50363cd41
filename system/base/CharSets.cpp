#include "system/base/CharSets.h"

#include "system/base/CharSetsInternal.h"

// Code page 850 translated to Windows-1252, with the base set's reused slots: 0xB0 and 0xB1 the
// single quotation marks, 0xF2 the low double quotation mark, 0xFA the ellipsis (the formatter's
// truncation mark), 0xFB to 0xFD the Windows codes 0x81 to 0x83 and 0xFE the euro sign.
// clang-format off
constexpr std::array<uint8_t, 256> BaseToAnsiTable = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0x00, 0x00,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0x00, 0x00, 0xBF, 0xAE, 0x00, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x91, 0x92, 0x00, 0x00, 0x00, 0xC1, 0xC2, 0xC0, 0xA9, 0x00, 0x00, 0x00, 0x00, 0xA2, 0xA5, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE3, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xCA, 0xCB, 0xC8, 0x00, 0xCD, 0xCE, 0xCF, 0x00, 0x00, 0x00, 0x00, 0xA6, 0xCC, 0x00,
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0x00, 0x00, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,
    0x00, 0x00, 0x84, 0x00, 0xB6, 0xA7, 0x00, 0x00, 0xB0, 0x00, 0x85, 0x81, 0x82, 0x83, 0x80, 0x00,
};
// clang-format on

constexpr std::array<uint8_t, 256> AnsiToBaseTable = [] {
    std::array<uint8_t, 256> table{};
    for (int32_t base = 0; base < 256; ++base) {
        const uint8_t ansi = BaseToAnsiTable[static_cast<size_t>(base)];
        if (ansi != 0) {
            table[ansi] = static_cast<uint8_t>(base);
        }
    }
    return table;
}();

constexpr std::array<char16_t, 256> AnsiToUnicodeTable = [] {
    std::array<char16_t, 256> table{};
    for (int32_t code = 0; code < 256; ++code) {
        table[static_cast<size_t>(code)] = static_cast<char16_t>(code);
    }
    table[0x80] = u'\u20AC';
    table[0x91] = u'\u2018';
    table[0x92] = u'\u2019';
    return table;
}();

namespace {

constexpr uint8_t kEscape = 0x01;
constexpr uint8_t kRawOn = 0x01;
constexpr uint8_t kRawOff = 0x02;
constexpr uint8_t kUnmappedByte = 0x20;

// Walks a NUL-terminated text by the raw-run rule: `copy` receives each byte that passes
// unchanged (the escape pairs and the bytes of raw runs), `convert` each byte outside raw runs.
// Either returns false to end the walk.
template <class Copy, class Convert>
void WalkRawRuns(const char* text, Copy copy, Convert convert) {
    if (text == nullptr) {
        return;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    bool raw = false;
    while (*p != 0) {
        if (p[0] == kEscape && (p[1] == kRawOn || p[1] == kRawOff)) {
            raw = p[1] == kRawOn;
            if (!copy(p[0]) || !copy(p[1])) {
                return;
            }
            p += 2;
        } else if (raw) {
            // At least one byte, up to the next 0 or 0x01 (which may open an escape pair).
            do {
                if (!copy(*p)) {
                    return;
                }
                ++p;
            } while (*p > kEscape);
        } else {
            if (!convert(*p)) {
                return;
            }
            ++p;
        }
    }
}

} // namespace

bool TextChangesThrough(const std::array<uint8_t, 256>& table, const char* text) noexcept {
    bool changed = false;
    WalkRawRuns(
        text, [](uint8_t) { return true; },
        [&](uint8_t byte) {
            changed = table[byte] != byte;
            return !changed;
        });
    return changed;
}

void ConvertThrough(const std::array<uint8_t, 256>& table, const char* source, char* destination,
                    size_t destinationSize) noexcept {
    if (destination == nullptr || destinationSize == 0) {
        return;
    }
    size_t written = 0;
    auto put = [&](uint8_t byte) {
        if (written + 1 >= destinationSize) {
            return false;
        }
        destination[written++] = static_cast<char>(byte);
        return true;
    };
    WalkRawRuns(source, put, [&](uint8_t byte) {
        const uint8_t mapped = table[byte];
        return put(mapped != 0 ? mapped : kUnmappedByte);
    });
    destination[written] = '\0';
}

void AnsiToBaseText(const char* source, char* destination, size_t destinationSize) noexcept {
    ConvertThrough(AnsiToBaseTable, source, destination, destinationSize);
}

void BaseToAnsiText(const char* source, char* destination, size_t destinationSize) noexcept {
    ConvertThrough(BaseToAnsiTable, source, destination, destinationSize);
}

namespace {

// Writes `map` of each unit of the NUL-terminated source, within the destination's room, and
// terminates the output.
template <class In, class Out, class Map>
void MapUnits(const In* source, Out* destination, size_t destinationSize, Map map) {
    if (destination == nullptr || destinationSize == 0) {
        return;
    }
    size_t written = 0;
    if (source != nullptr) {
        for (const In* p = source; *p != 0 && written + 1 < destinationSize; ++p) {
            destination[written++] = map(*p);
        }
    }
    destination[written] = 0;
}

} // namespace

void AnsiToUnicodeText(const char* source, char16_t* destination, size_t destinationSize,
                       char16_t defaultUnit) noexcept {
    MapUnits(source, destination, destinationSize, [defaultUnit](char byte) {
        const char16_t unit = AnsiToUnicodeTable[static_cast<uint8_t>(byte)];
        return unit != 0 ? unit : defaultUnit;
    });
}

uint8_t UnicodeToBaseChar(char16_t unit) noexcept {
    if (unit <= 0xFF) {
        return AnsiToBaseTable[unit];
    }
    switch (unit) {
    case u'\u2018':
        return 0xB0;
    case u'\u2019':
        return 0xB1;
    case u'\u20AC':
        return 0xFE;
    default:
        return 0;
    }
}

void UnicodeToAnsiText(const char16_t* source, char* destination, size_t destinationSize,
                       char defaultChar) noexcept {
    MapUnits(source, destination, destinationSize, [defaultChar](char16_t unit) {
        const uint8_t ansi = BaseToAnsiTable[UnicodeToBaseChar(unit)];
        return ansi != 0 ? static_cast<char>(ansi) : defaultChar;
    });
}
