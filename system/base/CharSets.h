#pragma once

// The two 8-bit character sets of the system and the conversions between them and UTF-16.
//
// The user interface, file names handed to the platform and everything the user types use the
// Windows code page (Windows-1252). Texts exchanged with the laser controller, the names kept by
// the file-system layer and the controller's error texts use the base character set: code page
// 850 with slots 0xB0, 0xB1, 0xF2 and 0xFA to 0xFE reused for Windows punctuation and the euro
// sign.
//
// Raw runs: in the 8-bit converters the byte pair 0x01 0x01 starts a raw run and 0x01 0x02 ends
// it. The pairs and the bytes between them are copied unchanged, so a converted text always has
// the length of its source. A run that is never closed lasts to the end of the text.
//
// Invariants:
// - All tables are constant data, complete before any code of the program runs, and never
//   change; every thread reads them without a lock.
// - No two base codes share a Windows code, so `AnsiToBaseTable` is the exact inverse of
//   `BaseToAnsiTable` on the codes that have a counterpart; every other entry is 0.
//
// Converters write one output unit per input unit and then a terminator, within the
// destination's room (`destinationSize` units, terminator included): with too little room the
// output is cut and still terminated; with no room or a null destination nothing is written. A
// null source counts as an empty text.

#include <array>
#include <cstddef>
#include <cstdint>

/// For each base-set code, the Windows-1252 code of the same character, or 0 where Windows-1252
/// has none.
extern const std::array<uint8_t, 256> BaseToAnsiTable;

/// For each Windows-1252 code, the base-set code of the same character, or 0 where the base set
/// has none (44 non-zero codes have none).
extern const std::array<uint8_t, 256> AnsiToBaseTable;

/// For each Windows-1252 code, its UTF-16 unit: the unit of the same value, except 0x80 (euro
/// sign U+20AC), 0x91 (U+2018) and 0x92 (U+2019). The other codes 0x81 to 0x9F stay U+0081 to
/// U+009F.
extern const std::array<char16_t, 256> AnsiToUnicodeTable;

/// The character-set tables are constant data, built before any code runs; callers that make
/// sure of the tables before use may call this, and it has nothing left to do.
inline void InitCharsetTables() noexcept {}

/// Converts a Windows-1252 text to the base character set. Raw runs are copied unchanged; every
/// other byte maps through `AnsiToBaseTable`, and a byte without a counterpart becomes a blank.
void AnsiToBaseText(const char* source, char* destination, size_t destinationSize) noexcept;

/// Converts a base-set text to Windows-1252. Raw runs are copied unchanged; every other byte maps
/// through `BaseToAnsiTable`, and a byte without a counterpart becomes a blank.
void BaseToAnsiText(const char* source, char* destination, size_t destinationSize) noexcept;

/// Converts a Windows-1252 text to UTF-16 through `AnsiToUnicodeTable`, without raw runs. Every
/// non-NUL byte has a unit, so `defaultUnit` is never written in practice.
void AnsiToUnicodeText(const char* source, char16_t* destination, size_t destinationSize,
                       char16_t defaultUnit) noexcept;

/// The base-set code of a UTF-16 unit: U+0000 to U+00FF through `AnsiToBaseTable` (so U+0080
/// and U+0091 reach the euro and quotation slots), U+2018 gives 0xB0, U+2019 0xB1, U+20AC 0xFE;
/// every other unit gives 0.
[[nodiscard]] uint8_t UnicodeToBaseChar(char16_t unit) noexcept;

/// Converts a UTF-16 text to Windows-1252, each unit through `UnicodeToBaseChar` and then
/// `BaseToAnsiTable`, without raw runs; a unit without a counterpart becomes `defaultChar`.
void UnicodeToAnsiText(const char16_t* source, char* destination, size_t destinationSize,
                       char defaultChar) noexcept;
