#include "system/values/LSimpleParser.h"

namespace {

// The text a null text stands for.
constexpr char kEmptyText[] = "";

// The largest unsigned 32-bit value divided by 10, and the last digit it may still take.
constexpr uint32_t kUnsignedTenth = 429496729u;
constexpr uint32_t kUnsignedLastDigit = 5u;

// The most exponent digits a number may have.
constexpr int32_t kMaxExponentDigits = 3;

// The bounds of ReadDouble.
constexpr double kDoubleReadLimit = 1e308;

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

uint32_t DigitOf(char c) noexcept {
    return static_cast<uint32_t>(c - '0');
}

// Writes the decimal digits of `value` and a NUL into `buffer` (at least 11 bytes).
void WriteUnsigned(uint32_t value, char* buffer) noexcept {
    char digits[10];
    int32_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10u);
        value /= 10u;
    } while (value != 0u);
    while (count > 0) {
        *buffer++ = digits[--count];
    }
    *buffer = '\0';
}

} // namespace

LSimpleParser::LSimpleParser() noexcept : LSimpleParser(nullptr) {}

LSimpleParser::LSimpleParser(const char* text) noexcept
    : m_cursor(kEmptyText), m_lineStart(kEmptyText) {
    SetText(text);
}

void LSimpleParser::SetText(const char* text) noexcept {
    if (text == nullptr) {
        text = kEmptyText;
    }
    m_errorText = XAString<char>();
    m_commaAsDecimalPoint = false;
    m_cursor = text;
    m_lineStart = text;
    m_lineNumber = 0;
}

bool LSimpleParser::SetError(const char* message) noexcept {
    if (HasError()) {
        return false;
    }
    const auto column = static_cast<int32_t>(m_cursor - m_lineStart);
    m_errorText = XAString<char>::Format("At line %d, col %d: %s", m_lineNumber, column, message);
    return false;
}

CError LSimpleParser::GetError() const noexcept {
    CError error;
    if (HasError()) {
        error.SetError(m_errorText.CStr(), 0);
    }
    return error;
}

bool LSimpleParser::SkipSpaces() noexcept {
    const char* start = m_cursor;
    while (*m_cursor == ' ' || *m_cursor == '\t') {
        ++m_cursor;
    }
    return m_cursor != start;
}

bool LSimpleParser::ExpectEnd() noexcept {
    return *m_cursor == '\0' || SetError("Nothing else expected!");
}

bool LSimpleParser::ReadUnsignedMinMax(uint32_t& out, uint32_t min, uint32_t max) noexcept {
    const char* p = m_cursor;
    if (*p == '+') {
        ++p;
    } else if (*p == '-') {
        ++p;
        if (!IsDigit(*p)) {
            return SetError("Integer value expected!");
        }
        // Minus zero included: a negative number is never in an unsigned range.
        while (IsDigit(*p)) {
            ++p;
        }
        out = 0;
        m_cursor = p;
        return ErrorNotInRangeU(min, max);
    }
    if (!IsDigit(*p)) {
        return SetError("Integer value expected!");
    }
    uint32_t value = 0;
    while (IsDigit(*p)) {
        const uint32_t digit = DigitOf(*p);
        if (value > kUnsignedTenth || (value == kUnsignedTenth && digit > kUnsignedLastDigit)) {
            // The digit that would overflow is read; further digits stay unread.
            out = max;
            m_cursor = p + 1;
            return ErrorNotInRangeU(min, max);
        }
        value = value * 10u + digit;
        ++p;
        if (value > max) {
            out = max;
            m_cursor = p;
            return ErrorNotInRangeU(min, max);
        }
    }
    m_cursor = p;
    if (value < min) {
        out = min;
        return ErrorNotInRangeU(min, max);
    }
    out = value;
    return true;
}

bool LSimpleParser::ReadIntMinMax(int32_t& out, int32_t min, int32_t max) noexcept {
    const char* p = m_cursor;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!IsDigit(*p)) {
        return SetError("Integer value expected!");
    }
    m_cursor = p;
    // A magnitude beyond 32 bits records the unsigned range message, which then stays the one
    // kept, and comes back as 4294967295, which is above every signed bound.
    uint32_t magnitude = 0;
    static_cast<void>(ReadUnsignedMinMax(magnitude, 0u, UINT32_MAX));
    // Every magnitude and its negation fit in 64 bits, so the comparison needs no special cases.
    const int64_t value = negative ? -static_cast<int64_t>(magnitude) : magnitude;
    if (value > max) {
        out = max;
        return ErrorNotInRange(min, max);
    }
    if (value < min) {
        out = min;
        return ErrorNotInRange(min, max);
    }
    out = static_cast<int32_t>(value);
    return true;
}

bool LSimpleParser::ReadDoubleMinMax(double& out, double min, double max) noexcept {
    const char* p = m_cursor;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    out = 0.0;
    double value = 0.0;
    if (IsDecimalPoint(*p)) {
        if (!IsDigit(p[1])) {
            return SetError("Decimal digit expected!");
        }
    } else {
        if (!IsDigit(*p)) {
            return SetError("Decimal digit expected!");
        }
        while (IsDigit(*p)) {
            value = value * 10.0 + DigitOf(*p);
            ++p;
        }
    }
    if (IsDecimalPoint(*p)) {
        ++p;
        double factor = 0.1;
        while (IsDigit(*p)) {
            value += DigitOf(*p) * factor;
            factor /= 10.0;
            ++p;
        }
    }
    if (negative) {
        value = -value;
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negativeExponent = false;
        if (*p == '+' || *p == '-') {
            negativeExponent = *p == '-';
            ++p;
        }
        if (!IsDigit(*p)) {
            return SetError("Exponent syntax error!");
        }
        int32_t exponent = 0;
        for (int32_t count = 0; IsDigit(*p); ++count, ++p) {
            if (count == kMaxExponentDigits) {
                return SetError("Exponent overflow!");
            }
            exponent = exponent * 10 + static_cast<int32_t>(DigitOf(*p));
        }
        // No overflow check: an infinite result fails the range test below; an underflow
        // gives 0.
        const auto scale = [&](double power) {
            value = negativeExponent ? value / power : value * power;
        };
        for (; exponent >= 100; exponent -= 100) {
            scale(1e100);
        }
        for (; exponent >= 10; exponent -= 10) {
            scale(1e10);
        }
        for (; exponent > 0; --exponent) {
            scale(10.0);
        }
    }
    m_cursor = p;
    // Written so that NaN, which no text yields today, would fail too.
    if (!(value >= min)) {
        out = min;
        return ErrorNotInRangeD(min, max);
    }
    if (value > max) {
        out = max;
        return ErrorNotInRangeD(min, max);
    }
    out = value;
    return true;
}

bool LSimpleParser::ReadInt(int32_t& out) noexcept {
    return ReadIntMinMax(out, INT32_MIN, INT32_MAX);
}

bool LSimpleParser::ReadDouble(double& out) noexcept {
    return ReadDoubleMinMax(out, -kDoubleReadLimit, kDoubleReadLimit);
}

bool LSimpleParser::ErrorNotInRange(int32_t min, int32_t max) noexcept {
    return SetError(XAString<char>::Format("Value not in range [%d, %d]!", min, max).CStr());
}

bool LSimpleParser::ErrorNotInRangeU(uint32_t min, uint32_t max) noexcept {
    char low[11];
    char high[11];
    WriteUnsigned(min, low);
    WriteUnsigned(max, high);
    return SetError(XAString<char>::Format("Value not in range [%s, %s]!", low, high).CStr());
}

bool LSimpleParser::ErrorNotInRangeD(double min, double max) noexcept {
    return SetError(XAString<char>::Format("Value not in range [%^u, %^u]!", min, max).CStr());
}
