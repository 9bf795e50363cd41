#pragma once

// A reader of numbers in one zero-terminated 8-bit text, left to right, that remembers the first
// syntax or range error as a readable message with its line and column.
//
// It knows no tokens other than numbers, blanks and the end of the text: callers skip blanks,
// read one number and then demand the end, and ask HasError and GetError once at the end:
//
//     LSimpleParser parser(text);
//     parser.SetCommaAsDecimalPoint(true);
//     parser.SkipSpaces();
//     parser.ReadDouble(value);
//     parser.SkipSpaces();
//     parser.ExpectEnd();
//
// Invariants:
// - The parser has an error exactly when the error text is not empty. The first error of a
//   parse wins: once one is recorded, later ones are dropped, but reading goes on (readers still
//   move the cursor and set their outputs).
// - The cursor never passes the terminating zero: every step tests the current character before
//   it moves on. The parser never writes to the text and does not own it; the caller keeps the
//   text alive while the parser is in use.
// - Nothing advances the line number or the line start, so errors report line 0 and the column
//   is the cursor's offset from the start of the text.
// - Syntax errors leave the cursor at the start of the number (before its sign), range errors
//   behind the digits that were consumed, so the column of the message points there.
// - Numbers are accumulated digit by digit (value x 10 + digit, fractions as digit x 0.1,
//   0.01, ...; exponents by powers of 1e100, 1e10 and 10), so a text reads to the same double
//   wherever the system reads it, in values and in files alike.
//
// Derived readers (file parsers) use the cursor accessors and SetError for their own tokens.

#include "system/archive/CError.h"
#include "system/base/XAString.h"

#include <cstdint>

class LSimpleParser {
public:
    /// A parser on the empty text (as a null text).
    LSimpleParser() noexcept;

    /// A parser at the start of `text`; null counts as the empty text.
    explicit LSimpleParser(const char* text) noexcept;

    LSimpleParser(const LSimpleParser&) = delete;
    LSimpleParser& operator=(const LSimpleParser&) = delete;
    virtual ~LSimpleParser() = default;

    /// Starts again on `text` (null counts as the empty text): no error, the comma switch off,
    /// cursor and line start at the text, line 0.
    void SetText(const char* text) noexcept;

    /// Records the error "At line %d, col %d: <message>" with the line number and the cursor's
    /// column, unless an error is recorded already (the first error of a parse wins). Always
    /// returns false, so that a reader can return its result directly.
    bool SetError(const char* message) noexcept;

    /// True once an error is recorded.
    [[nodiscard]] bool HasError() const noexcept { return !m_errorText.IsEmpty(); }

    /// The recorded error as a record in the error state with code 0; an empty record when
    /// there is none.
    [[nodiscard]] CError GetError() const noexcept;

    /// Moves the cursor over blanks and tabs (not line breaks); true when it moved.
    bool SkipSpaces() noexcept;

    /// True when the cursor stands on the terminating zero; otherwise records "Nothing else
    /// expected!" and returns false. The cursor does not move.
    bool ExpectEnd() noexcept;

    /// Reads an unsigned decimal number with an optional '+'. A '-' followed by digits is read
    /// over and gives 0 with the range message (a negative number is never in an unsigned
    /// range); a number above `max` gives `max`, one below `min` gives `min`, each with the
    /// range message "Value not in range [%s, %s]!". No digit: "Integer value expected!" with
    /// cursor and output unchanged. Returns success.
    bool ReadUnsignedMinMax(uint32_t& out, uint32_t min, uint32_t max) noexcept;

    /// Reads a signed decimal number with an optional sign; outside [min, max] the output is the
    /// violated bound and "Value not in range [%d, %d]!" is recorded. A magnitude beyond 32 bits
    /// records the unsigned range message for [0, 4294967295] first. No digit after the sign:
    /// "Integer value expected!" with cursor and output unchanged. Returns success.
    bool ReadIntMinMax(int32_t& out, int32_t min, int32_t max) noexcept;

    /// Reads a floating-point number: an optional sign, digits with an optional decimal point and
    /// more digits (or a point and at least one digit), then optionally 'e' or 'E', an optional
    /// sign and one to three digits. The point is '.', and also ',' with the comma switch on.
    /// Syntax errors ("Decimal digit expected!", "Exponent syntax error!", "Exponent
    /// overflow!") give 0 and leave the cursor at the start of the number. A value outside
    /// [min, max] (NaN included) gives the violated bound (min for NaN) and records "Value not in
    /// range [%^u, %^u]!". Returns success.
    bool ReadDoubleMinMax(double& out, double min, double max) noexcept;

    /// ReadIntMinMax over the whole 32-bit range.
    bool ReadInt(int32_t& out) noexcept;

    /// ReadDoubleMinMax over -1e308 to 1e308.
    bool ReadDouble(double& out) noexcept;

    /// Record the range message of the readers for the bounds and return false.
    bool ErrorNotInRange(int32_t min, int32_t max) noexcept;
    bool ErrorNotInRangeU(uint32_t min, uint32_t max) noexcept;
    bool ErrorNotInRangeD(double min, double max) noexcept;

    /// Switches ',' as a second decimal point of ReadDoubleMinMax on or off.
    void SetCommaAsDecimalPoint(bool on) noexcept { m_commaAsDecimalPoint = on; }

    /// The next unread character (the terminating zero at the end).
    [[nodiscard]] const char* GetCursor() const noexcept { return m_cursor; }

protected:
    /// Moves the cursor; `cursor` must point into the text, at or before its terminating zero.
    void SetCursor(const char* cursor) noexcept { m_cursor = cursor; }

private:
    // True for the decimal point of ReadDoubleMinMax.
    [[nodiscard]] bool IsDecimalPoint(char c) const noexcept {
        return c == '.' || (c == ',' && m_commaAsDecimalPoint);
    }

    // The first error's whole text; empty while there is none.
    XAString<char> m_errorText;
    // Next unread character; never past the terminating zero.
    const char* m_cursor;
    // First character of the current line; the column of an error is cursor minus line start.
    const char* m_lineStart;
    int32_t m_lineNumber = 0;
    bool m_commaAsDecimalPoint = false;
};
