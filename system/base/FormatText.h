#pragma once

// The program's own formatter: a printf-like engine with its own conversion letters that
// appends to a caller buffer and never lets the buffer's text grow beyond kFormatMaxText (255)
// characters. Every text meant for people, file names built from numbers and the diagnostic
// output are formatted with it.
//
// Format syntax. Every character other than '%' is copied. A '%' is followed by any number of
// the flags '.', '0' and '^' in any order, then one conversion letter in either case. Widths,
// counts and precisions are never written into the format: they are further int arguments
// after the value, in the order of this table.
//
//   letter  arguments                        output
//   S       text                             the text as it is
//   N       text                             the text without leading and trailing blanks
//   L       text, width                      left-aligned field: leading blanks dropped, the text
//                                            cut at the width, blanks after it
//   R       text, width                      right-aligned field of the text without leading and
//                                            trailing blanks; a longer text keeps its start
//   C       text, width                      centred field: (width - length) / 2 blanks in front
//   M       text, width                      at most width characters of the text, no padding
//   D       int                              signed decimal
//   I       int, width                       decimal right-aligned in width characters; with
//                                            '0' the blanks become '0' ("00-42"); a number wider
//                                            than the field keeps its last width characters
//   K       int                              decimal with ',' between groups of three digits
//   H       int                              exactly eight upper-case hexadecimal digits
//   P       int, count                       the lowest count hexadecimal digits (1 to 8)
//   X       int                              one character: the value's low byte
//   F       number, width, decimals [, max]  fixed point (FormatFloatFixed)
//   E       number [, digits]                exponent form (FormatFloatExp), 5 or 14 digits
//   U       number [, max]                   automatic form (FormatFloatAuto); with '.' and a
//                                            max above 0, below 1e11 the fixed form with width
//                                            10, decimals 10 and that max length
//
// Flags: '.' puts the truncation mark (kTruncationMark) in the last position of a text that L,
// R, C or M cut, and takes the bracketed extra argument of F, E and U. '0' pads I with zeros.
// '^' formats F, E and U in double precision; without it the number is narrowed to float and
// formatted in single precision. The numeric letters D, H, P, K, F, E and U never start with a
// blank. Any other character after '%' and its flags is copied and takes no argument ("%%"
// gives "%", "%5d" gives "5d"); a format that ends right after '%' or its flags ends there.
// Text arguments that are null count as empty; only the blank (0x20) counts as a blank.
//
// Safety rule: the format is always text written in the program (a literal or a constant
// table entry). Outside text (controller texts, file names, user input) is never a format; it
// is passed as the argument of "%s". A field width or count, however large, never produces
// more than the room the buffer has left.
//
// Two ways to pass arguments:
// - The checked front end, `FormatText(buffer, format, args...)` and `FormatAppend`, takes
//   ordinary C++ values (texts, integers of up to 32 bits, float and double) and checks each
//   against its letter while formatting: a missing argument, or one of the wrong kind, formats
//   as the empty text or as 0. An integer is accepted where a number is expected. 64-bit
//   integers, bool and pointers other than texts do not compile: convert them explicitly.
// - The `...V` forms take a `va_list` (for functions that receive one) or a list of
//   `FormatArg`. Through a va_list nothing can be checked: texts must be `const char*`, integers
//   `int` and numbers `double`, exactly as the letters name them.
//
// The buffer holds at least kFormatBufferSize (256) bytes and a NUL-terminated text. The
// functions keep no state and may run on any thread.

#include "system/base/FormatNumber.h"

#include <concepts>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <span>

/// Integer types whose values a 32-bit argument holds (unsigned ones as their bit pattern).
template <class T>
concept FormatInt = std::integral<T> && !std::same_as<T, bool> && sizeof(T) <= sizeof(int32_t);

/// Integer types that a 32-bit argument would cut.
template <class T>
concept FormatWideInt = std::integral<T> && sizeof(T) > sizeof(int32_t);

/// One argument of the checked front end: a text, a 32-bit integer or a double, or none.
///
/// Invariant: the member named by the kind is the one that was set; a text may be null.
class FormatArg {
public:
    enum class Kind : uint8_t { None, Text, Int, Number };

    /// No argument: formats as the empty text or as 0.
    constexpr FormatArg() noexcept : m_kind(Kind::None), m_int(0) {}

    constexpr FormatArg(const char* text) noexcept : m_kind(Kind::Text), m_text(text) {}
    constexpr FormatArg(char* text) noexcept : m_kind(Kind::Text), m_text(text) {}
    constexpr FormatArg(std::nullptr_t) noexcept : m_kind(Kind::Text), m_text(nullptr) {}

    /// A string object of the system (anything with `CStr()`) formats as its text; the object
    /// outlives the call that formats it.
    template <class S>
    requires requires(const S& s) {
        { s.CStr() } -> std::convertible_to<const char*>;
    }
    FormatArg(const S& text) noexcept : m_kind(Kind::Text), m_text(text.CStr()) {}

    template <FormatInt T>
    constexpr FormatArg(T value) noexcept : m_kind(Kind::Int), m_int(static_cast<int32_t>(value)) {}

    constexpr FormatArg(float value) noexcept
        : m_kind(Kind::Number), m_number(static_cast<double>(value)) {}
    constexpr FormatArg(double value) noexcept : m_kind(Kind::Number), m_number(value) {}

    /// A 64-bit integer would be cut silently: convert it explicitly.
    template <FormatWideInt T>
    FormatArg(T) = delete;
    FormatArg(bool) = delete;
    FormatArg(long double) = delete;
    /// Only `char` texts are texts; any other pointer is a mistake.
    template <class T>
    FormatArg(T*) = delete;

    /// The text, or null when this is no text.
    [[nodiscard]] constexpr const char* GetText() const noexcept {
        return m_kind == Kind::Text ? m_text : nullptr;
    }
    /// The integer, or 0 when this is no integer.
    [[nodiscard]] constexpr int32_t GetInt() const noexcept {
        return m_kind == Kind::Int ? m_int : 0;
    }
    /// The number (an integer converted), or 0 when this is neither.
    [[nodiscard]] constexpr double GetNumber() const noexcept {
        return m_kind == Kind::Number ? m_number
               : m_kind == Kind::Int  ? static_cast<double>(m_int)
                                      : 0.0;
    }

private:
    Kind m_kind;
    union {
        const char* m_text;
        int32_t m_int;
        double m_number;
    };
};

/// Appends the formatted text to the text in `buffer`, so that the whole stays within
/// kFormatMaxText characters and its NUL; what does not fit is cut. A null buffer is left
/// alone; a null format adds nothing. The arguments come from a va_list, unchecked (see above).
void FormatAppendV(const char* format, char* buffer, va_list args) noexcept;

/// The same with a checked argument list: missing and mismatched arguments format as the
/// empty text or 0.
void FormatAppendV(const char* format, char* buffer, std::span<const FormatArg> args) noexcept;

/// Empties the buffer (a null buffer is ignored), then FormatAppendV.
void FormatTextV(char* buffer, const char* format, va_list args) noexcept;
void FormatTextV(char* buffer, const char* format, std::span<const FormatArg> args) noexcept;

/// FormatAppendV with ordinary C++ arguments, checked against the letters.
template <class... Args>
void FormatAppend(const char* format, char* buffer, const Args&... args) noexcept {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    FormatAppendV(format, buffer, std::span<const FormatArg>(list, sizeof...(Args)));
}

/// The program's sprintf: FormatTextV with ordinary C++ arguments, checked against the
/// letters, e.g. FormatText(buffer, "Value ($$c1%d$$c0) is not in range $$c1[%d, %d]$$c0!", v,
/// low, high). A null format leaves an empty buffer.
template <class... Args>
void FormatText(char* buffer, const char* format, const Args&... args) noexcept {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    FormatTextV(buffer, format, std::span<const FormatArg>(list, sizeof...(Args)));
}
