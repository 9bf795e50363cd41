#pragma once

// A floating-point value with its text format: the value class of every double parameter.
//
// The format is three integers: integer digits, decimal digits and the width limit. With a
// width limit of 0 or less the text keeps intDigits + decDigits significant digits, taking
// missing integer digits from the decimals and switching to the exponent form when they do not
// suffice; a width limit above 0 selects the fixed layout, which fits the text into that many
// characters (LValue::FormatDouble).

#include "system/values/LValueDouble.h"

#include <cstdint>

class LValueDoubleFmt1 : public LValueDouble {
public:
    /// 0 in [-2147483648, 2147483647], step 0.1 per full step, fine step 0, format (1, 4, 0).
    LValueDoubleFmt1() noexcept;

    /// Set with these arguments.
    LValueDoubleFmt1(double value, double minimum, double maximum, double step, double fineStep,
                     int32_t intDigits, int32_t decDigits, int32_t widthLimit) noexcept;

    LValueDoubleFmt1(const LValueDoubleFmt1&) noexcept = default;
    LValueDoubleFmt1& operator=(const LValueDoubleFmt1&) noexcept = default;
    ~LValueDoubleFmt1() override = default;

    /// FormatDouble of the field with the value's own format. Always true (an unreadable field
    /// gives the empty text).
    bool GetText(XAString<char>& out, int32_t field) const noexcept override;

    /// LValueDouble::Set with reference marking off and enabled on, then the format.
    void Set(double value, double minimum, double maximum, double step, double fineStep,
             int32_t intDigits, int32_t decDigits, int32_t widthLimit) noexcept;

    [[nodiscard]] int32_t GetIntDigits() const noexcept { return m_intDigits; }
    [[nodiscard]] int32_t GetDecDigits() const noexcept { return m_decDigits; }
    [[nodiscard]] int32_t GetWidthLimit() const noexcept { return m_widthLimit; }

private:
    int32_t m_intDigits = 1;
    int32_t m_decDigits = 4;
    int32_t m_widthLimit = 0;
};
