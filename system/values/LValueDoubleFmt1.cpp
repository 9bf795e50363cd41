/*
 * Adds a text format to the double value: numbers are handled by the base class, while three
 * stored integers steer FormatDouble whenever a field is read as text.
 */
#include "system/values/LValueDoubleFmt1.h"

namespace {

// The default format keeps five significant digits.
constexpr int32_t kDefaultIntDigits = 1;
constexpr int32_t kDefaultDecDigits = 4;

} // namespace

LValueDoubleFmt1::LValueDoubleFmt1() noexcept
    : LValueDoubleFmt1(0.0, kDefaultMinimum, kDefaultMaximum, kValueDefaultStep, 0.0,
                       kDefaultIntDigits, kDefaultDecDigits, 0) {}

LValueDoubleFmt1::LValueDoubleFmt1(double value, double minimum, double maximum, double step,
                                   double fineStep, int32_t intDigits, int32_t decDigits,
                                   int32_t widthLimit) noexcept {
    // The base's default constructor has already run and filled in default numbers; this call
    // replaces them.
    Set(value, minimum, maximum, step, fineStep, intDigits, decDigits, widthLimit);
}

bool LValueDoubleFmt1::GetText(XAString<char>& out, int32_t field) const noexcept {
    static_cast<void>(FormatDouble(out, m_intDigits, m_decDigits, m_widthLimit, field));
    return true;
}

void LValueDoubleFmt1::Set(double value, double minimum, double maximum, double step,
                           double fineStep, int32_t intDigits, int32_t decDigits,
                           int32_t widthLimit) noexcept {
    // Qualified because this class's own Set hides the base one. The fixed false and true also
    // reset the flags, so a value disabled through field 8 is enabled again after Set.
    LValueDouble::Set(value, minimum, maximum, step, fineStep, false, true);
    m_intDigits = intDigits;
    m_decDigits = decDigits;
    m_widthLimit = widthLimit;
}
