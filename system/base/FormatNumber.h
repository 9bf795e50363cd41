#pragma once

// Fixed-width number formatters: the number forms of the program's formatter (FormatText.h),
// also called directly by code that builds number texts into its own buffers.
//
// Every formatter writes a NUL-terminated text into a caller buffer and never more than
// kFormatMaxText characters plus the NUL: wider fields are narrowed to that limit, and returns
// the length of the text (without the NUL). A null buffer is left alone (length 0). The Float forms
// compute in single precision (the double argument of the engine is narrowed first), the Double
// forms in double precision.
//
// Non-finite values have one fixed text in every number form: "NaN", "Inf" or "-Inf" (at most
// four characters and the NUL), whatever the field width. Integer parts of any finite size are
// written exactly; nothing converts an out-of-range floating value to an integer type.

#include <cstdint>

/// The most characters any formatted text holds (the NUL not counted).
inline constexpr int32_t kFormatMaxText = 255;

/// The size of a buffer that holds any formatted text with its NUL.
inline constexpr int32_t kFormatBufferSize = kFormatMaxText + 1;

/// A buffer of this size holds any output of the exponent and automatic forms.
inline constexpr int32_t kFormatNumberSize = 32;

/// The byte that marks a text cut by a field (the ellipsis of the base character set).
inline constexpr char kTruncationMark = '\xFA';

/// The largest decimals count of the fixed forms (10^0 to 10^19 scale the fraction).
inline constexpr int32_t kFormatMaxDecimals = 19;

/// Writes exactly `width` characters and a NUL: the decimal digits of `value` right-aligned,
/// the sign ('-', or a blank for a non-negative value) directly in front of them when there is
/// room, blanks in front of that. When the digits do not fit, only the last `width` digits are
/// written and the sign is left out. A width of 0 or less writes only the NUL; a width above
/// kFormatMaxText counts as kFormatMaxText. INT32_MIN is written as "-2147483648".
int32_t FormatIntRight(char* buffer, int32_t value, int32_t width) noexcept;

/// A buffer of this size holds the text of FormatInt64 or FormatUInt64 with its NUL.
inline constexpr int32_t kFormatInt64Size = 21;

/// Writes the decimal digits of `value`, '-' in front of a negative one, and a NUL: no field, no
/// blanks. For texts whose numbers can pass 32 bits, which %d does not take: the caller passes
/// the buffer to "%s". The buffer holds kFormatInt64Size bytes.
void FormatInt64(char* buffer, int64_t value) noexcept;
void FormatUInt64(char* buffer, uint64_t value) noexcept;

/// Writes exactly `count` upper-case hexadecimal digits, the lowest digits of `value` taken as a
/// 32-bit pattern (so digits beyond the eighth are '0'), and a NUL. A count of 0 or less writes
/// only the NUL; a count above kFormatMaxText counts as kFormatMaxText.
int32_t FormatHex(char* buffer, int32_t value, int32_t count) noexcept;

/// Fixed-point form: the integer part right-aligned in a field of `width` + 1 characters (the
/// extra one for the sign; a width below 1 counts as 1), then, for `decimals` above 0, '.' and
/// that many digits (decimals are limited to 0..kFormatMaxDecimals). The value is rounded half
/// away from zero first. An integer part wider than its field keeps its last width + 1 digits,
/// so 12345.6 with width 3 and 1 decimal gives "2345.6". With `maxLength` above 0 the width
/// becomes the value's own integer digit count and the decimals are cut so that the text fits
/// maxLength where it can ("123.46" for 123.456 and maxLength 6). A negative value whose integer
/// part is 0 keeps its '-' ("-0.3" for -0.25 with 1 decimal). The integer field is narrowed so
/// the text stays within kFormatMaxText; the buffer holds the field, the decimals and 3 more.
int32_t FormatFloatFixed(char* buffer, float value, int32_t width, int32_t decimals,
                         int32_t maxLength) noexcept;
int32_t FormatDoubleFixed(char* buffer, double value, int32_t width, int32_t decimals,
                          int32_t maxLength) noexcept;

/// Exponent form: '-' or a blank, one digit, '.', `digits` mantissa digits (cut, not rounded,
/// after a bias of 5 in the sixth digit), 'E', the exponent's sign and two digits
/// (" 1.23457E+04"). `digits` of 0 or less or above 5 counts as 5. The buffer holds
/// kFormatNumberSize bytes.
int32_t FormatFloatExp(char* buffer, float value, int32_t digits) noexcept;

/// The double-precision exponent form: up to 14 mantissa digits (0 or less, or above 14, counts
/// as 14) and three exponent digits (" 1.23456780000000E+004").
int32_t FormatDoubleExp(char* buffer, double value, int32_t digits) noexcept;

/// Automatic form: the exponent form with 5 digits for a non-zero magnitude of at most
/// 0.000999999 or at least 1000000, otherwise the fixed form with six significant digits,
/// without leading blanks and trailing zeros but with at least one decimal ("0.5", "100.0",
/// "0.0"). The exponent form keeps its leading blank for a non-negative value. The buffer holds
/// kFormatNumberSize bytes.
int32_t FormatFloatAuto(char* buffer, float value) noexcept;

/// The double-precision automatic form: exponent form with 14 digits below 0.000999999999999999
/// or from 1000000000 on, otherwise fifteen significant digits.
int32_t FormatDoubleAuto(char* buffer, double value) noexcept;

/// Returns the value plus 0.5 / 10^decimals, or minus that for a negative value (rounding half
/// away from zero before truncation). Decimals are limited to 0..kFormatMaxDecimals; a
/// non-finite value comes back unchanged. The float form computes in single precision.
[[nodiscard]] float RoundForDecimals(float value, int32_t decimals) noexcept;
[[nodiscard]] double RoundForDecimals(double value, int32_t decimals) noexcept;

/// Gives the number of integer digits of the value (of its integer part truncated toward zero;
/// 0 has one digit) and the decimals that still fit into `maxLength`: maxLength - digits - 1
/// (the point), one less for a negative value, at least 0. A non-finite value counts as three
/// digits, the length of "NaN" and "Inf".
void CountIntDigits(float value, int32_t maxLength, int32_t& digits, int32_t& decimals) noexcept;
void CountIntDigitsD(double value, int32_t maxLength, int32_t& digits, int32_t& decimals) noexcept;
