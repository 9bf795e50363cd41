#pragma once

// Case folding of the system's texts.
//
// Every case-insensitive comparison of the system folds character by character: an 8-bit
// character of the base character set (code page 850 with a few reused slots, see CharSets.h)
// through `UpperCaseTable`, a 16-bit unit through `WCharToUpper`.
//
// Invariants:
// - Both tables are constant data, complete before any code of the program runs; they never
//   change, so every thread reads them without a lock.
// - `WideUpperCaseTable` is sorted by the lower unit, strictly ascending (no unit appears twice),
//   and no pair maps a unit to itself.

#include <array>
#include <cstdint>

/// One pair of `WideUpperCaseTable`: a lower-case unit and its capital.
struct WideCasePair {
    char16_t lower;
    char16_t upper;
};

/// Number of pairs in `WideUpperCaseTable`.
inline constexpr int32_t kWideUpperCaseCount = 688;

/// The 256-entry upper-case table of the base character set: every code maps to itself, except
/// 'a' to 'z', which map to 'A' to 'Z', and the 28 accented lower-case letters of code page 850,
/// which map to their capitals. Accented Windows-1252 letters are not folded; ð/Ð and þ/Þ are
/// not paired.
extern const std::array<uint8_t, 256> UpperCaseTable;

/// Simple upper-case pairs of the Basic Latin, Latin-1, Latin Extended-A and -B, IPA, Greek
/// (U+03AC to U+03EF), Cyrillic, Armenian, Latin Extended Additional and Greek Extended blocks,
/// the small Roman numerals, the circled letters and the fullwidth letters. Only pairs that map
/// both ways are listed, so characters whose capital folds back to another letter (U+00B5,
/// U+0131, U+017F, the final sigma) stay unmapped. The Greek Extended letters with
/// ypogegrammeni map to their title-case forms (U+1F80 to U+1F88).
extern const std::array<WideCasePair, kWideUpperCaseCount> WideUpperCaseTable;

/// Folds one 8-bit character of the base character set through `UpperCaseTable`.
[[nodiscard]] inline char FoldCase(char c) noexcept {
    return static_cast<char>(UpperCaseTable[static_cast<uint8_t>(c)]);
}

/// The capital of a 16-bit unit, looked up in `WideUpperCaseTable` by binary search; the unit
/// itself when the table has no pair for it.
[[nodiscard]] char16_t WCharToUpper(char16_t unit) noexcept;
