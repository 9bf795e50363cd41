#pragma once

// Helpers shared by the formatter's engine and its number formatters (FormatText.cpp,
// FormatNumber.cpp). Their texts are short: a call of memcpy or memset costs more than the copy.

#include <bit>
#include <cstdint>
#include <cstring>

/// Whether a number form keeps its field's leading blanks (the public formatters) or leaves
/// them out, as the engine's conversions do.
enum class NumberField : uint8_t { kPadded, kTrimmed };

/// The fixed, exponent and automatic forms of FormatNumber.h (FormatFloatFixed and the others,
/// chosen by the value's type) with the field as `form` says; same texts otherwise.
int32_t FormatFixedNumber(char* buffer, float value, int32_t width, int32_t decimals,
                          int32_t maxLength, NumberField form) noexcept;
int32_t FormatFixedNumber(char* buffer, double value, int32_t width, int32_t decimals,
                          int32_t maxLength, NumberField form) noexcept;
int32_t FormatExpNumber(char* buffer, float value, int32_t digits, NumberField form) noexcept;
int32_t FormatExpNumber(char* buffer, double value, int32_t digits, NumberField form) noexcept;
int32_t FormatAutoNumber(char* buffer, float value, NumberField form) noexcept;
int32_t FormatAutoNumber(char* buffer, double value, NumberField form) noexcept;

/// Copies `count` bytes from `from` to `to` (which do not overlap), in at most two word moves up
/// to 16 bytes.
inline void CopyShortText(char* to, const char* from, size_t count) noexcept {
    if (count > 16) {
        std::memcpy(to, from, count);
    } else if (count >= 8) {
        uint64_t head;
        uint64_t tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + count - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + count - 8, &tail, 8);
    } else if (count >= 4) {
        uint32_t head;
        uint32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    } else {
        for (size_t i = 0; i < count; ++i) {
            to[i] = from[i];
        }
    }
}

/// Stores `count` copies of `c` at `to`.
inline void FillShortText(char* to, char c, size_t count) noexcept {
    if (count > 16) {
        std::memset(to, c, count);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        to[i] = c;
    }
}

/// The two digits of each number from 0 to 99.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233"
    "34353637383940414243444546474849505152535455565758596061626364656667"
    "6869707172737475767778798081828384858687888990919293949596979899";

/// 10^0 to 10^19, every power of ten an unsigned 64-bit integer holds.
inline constexpr uint64_t kPow10Unsigned[] = {1u,
                                              10u,
                                              100u,
                                              1000u,
                                              10000u,
                                              100000u,
                                              1000000u,
                                              10000000u,
                                              100000000u,
                                              1000000000u,
                                              10000000000u,
                                              100000000000u,
                                              1000000000000u,
                                              10000000000000u,
                                              100000000000000u,
                                              1000000000000000u,
                                              10000000000000000u,
                                              100000000000000000u,
                                              1000000000000000000u,
                                              10000000000000000000u};

/// The number of decimal digits of `value` (1 for 0).
[[nodiscard]] inline int32_t DecimalDigitCount(uint64_t value) noexcept {
    // The bit width times log10(2) is the count or one less. (0 counts as 1, which has the same
    // count; no power of ten above 1 is odd, so the 1 changes no comparison.)
    const uint64_t counted = value | 1;
    const int32_t estimate = (static_cast<int32_t>(std::bit_width(counted)) * 1233) >> 12;
    return estimate + (counted >= kPow10Unsigned[estimate] ? 1 : 0);
}

/// Writes the `count` decimal digits of `value` (its DecimalDigitCount) at `out`, most
/// significant first, two at a time, without a NUL.
inline void FormatCountedDigits(char* out, uint64_t value, int32_t count) noexcept {
    char* end = out + count;
    while (value >= 100000000) {
        const uint64_t pair = value % 100;
        value /= 100;
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * pair, 2);
    }
    // Up to eight digits in 32 bits, the last four found beside the others.
    auto small = static_cast<uint32_t>(value);
    if (small >= 10000) {
        const uint32_t low = small % 10000;
        small /= 10000;
        std::memcpy(end - 4, kDigitPairs + 2 * (low / 100), 2);
        std::memcpy(end - 2, kDigitPairs + 2 * (low % 100), 2);
        end -= 4;
    }
    if (small >= 100) {
        std::memcpy(end - 2, kDigitPairs + 2 * (small % 100), 2);
        small /= 100;
        end -= 2;
    }
    if (small >= 10) {
        std::memcpy(end - 2, kDigitPairs + 2 * small, 2);
    } else {
        end[-1] = static_cast<char>('0' + small);
    }
}

/// Writes the decimal digits of `value` at `out`, most significant first (0 gives "0"), without
/// a NUL; returns their count (at most 20).
inline int32_t FormatUnsignedDigits(char* out, uint64_t value) noexcept {
    const int32_t count = DecimalDigitCount(value);
    FormatCountedDigits(out, value, count);
    return count;
}
