#pragma once

// Helpers for NUL-terminated texts.
//
// Rules shared by every helper here:
// - Helpers that copy take the source first and the destination last.
// - A null text counts as an empty text, except in the three-way comparisons, where null sorts
//   before every non-null text (also before an empty one) and two nulls are equal.
// - A helper that writes into a caller's buffer never writes past the room it is given and
//   always terminates what it wrote (unless it was given no room or a null buffer).
// - Case-insensitive helpers fold every byte through `UpperCaseTable` (CaseFolding.h).

#include <cstddef>
#include <cstdint>

/// Length of a text in bytes; 0 for null. Texts longer than INT32_MAX give INT32_MAX.
[[nodiscard]] int32_t SafeStrLen(const char* text) noexcept;

/// Length of a NUL-terminated 16-bit text in units; 0 for null. Texts longer than INT32_MAX
/// give INT32_MAX.
[[nodiscard]] int32_t WStrLen(const char16_t* text) noexcept;

/// Copies at most n characters of the source and terminates the destination, which must hold
/// n + 1 bytes. A negative n copies nothing; a null destination is left alone.
void StrCopyN(const char* source, int32_t n, char* destination) noexcept;

/// Copies the whole source with its NUL into a destination of `destinationSize` bytes; a source
/// that does not fit is cut and terminated. Nothing happens for a null destination or no room.
void StrCopySafe(const char* source, char* destination, size_t destinationSize) noexcept;

/// `StrCopySafe` into a character array, whose size is the room.
template <size_t N>
void StrCopySafe(const char* source, char (&destination)[N]) noexcept {
    StrCopySafe(source, destination, N);
}

/// Appends the source to the text in a destination of `destinationSize` bytes, cutting what
/// does not fit. Nothing happens when the destination is null or holds no terminator within its
/// room.
void StrAppendSafe(const char* source, char* destination, size_t destinationSize) noexcept;

/// `StrAppendSafe` into a character array, whose size is the room.
template <size_t N>
void StrAppendSafe(const char* source, char (&destination)[N]) noexcept {
    StrAppendSafe(source, destination, N);
}

/// A copy of the text in a new heap block of (length rounded down to a multiple of 4) + 4 bytes,
/// so always at least length + 1. Returns null for a null text or when the heap gives no memory.
/// The caller owns the block and returns it with `std::free`.
[[nodiscard]] char* StrDup(const char* text) noexcept;

/// True when the two texts are equal byte for byte.
[[nodiscard]] bool StrEqual(const char* a, const char* b) noexcept;

/// True when the two texts are equal after folding every byte through `UpperCaseTable`.
[[nodiscard]] bool StrEqualNoCase(const char* a, const char* b) noexcept;

/// Three-way comparison (-1, 0, 1) of the folded bytes as unsigned values.
[[nodiscard]] int32_t StrCompareNoCase(const char* a, const char* b) noexcept;

/// Three-way comparison (-1, 0, 1) of file and device names in list order: case-folded, runs of
/// digits compared as numbers (by value, then the shorter run first, so "7" before "07"). Two
/// names that both begin with "#u_", or whose remainders after an equal path separator both do,
/// are compared from there with `StrCompareNoCase`.
[[nodiscard]] int32_t StrCompareNatural(const char* a, const char* b) noexcept;

/// True when the text begins with '#', 'u' or 'U', and '_'; false for null.
[[nodiscard]] bool HasHashUPrefix(const char* text) noexcept;
