/*
 * Supplies the type-independent half of a value whose fields are read and written by index:
 * conversions between numbers and texts, the modify operations, and mappings between ranges.
 * Receive passes a message to the decoder base, which calls the On... methods; these read through
 * the virtual getters, compute in the type GetType reports and finish in a virtual setter. The
 * class declares no data itself, so a concrete class must answer GetType and override the getters
 * and setters for what it holds. The default getters build on one another: GetFloat asks
 * GetDouble, while GetDouble and GetBool ask GetInt, which by default reads nothing.
 */
#include "system/values/LValue.h"

#include "system/base/DoublesEqual.h"
#include "system/base/SaturatingCast.h"
#include "system/values/LSimpleParser.h"
#include "system/values/LValueModifyMsg.h"

#include <cmath>

namespace {

// Magnitudes above this are written in the exponent form by FormatDouble.
constexpr double kFixedFormLimit = 2147483647.0;

// A fine step given as 0 is this fraction of the step.
constexpr double kFineStepShare = 100.0;

// FormatDouble counts one more integer digit while the magnitude is at least this: a value that
// rounds to 10 in the fifth significant digit already needs the second digit.
constexpr double kNextIntDigit = 9.9999999;

// 16-bit texts equal unit for unit.
bool SameUnits(const XAString<char16_t>& a, const XAString<char16_t>& b) noexcept {
    // Equal lengths are a precondition of the loop below, which bounds its index by the length of
    // `a` alone.
    if (a.GetLength() != b.GetLength()) {
        return false;
    }
    const char16_t* x = a.CStr();
    const char16_t* y = b.CStr();
    for (int32_t i = 0; i < a.GetLength(); ++i) {
        if (x[i] != y[i]) {
            return false;
        }
    }
    return true;
}

XAString<char16_t> Widen(const XAString<char>& text) noexcept {
    return XAString<char16_t>::FromAnsi(text, static_cast<char16_t>(kValueUnmappedChar));
}

// The value limited to [low, high]; NaN becomes `low`.
double LimitTo(double value, double low, double high) noexcept {
    // The test is negated on purpose: NaN fails every comparison, so it lands here, whereas `value
    // < low` would let it pass through both tests unchanged.
    if (!(value >= low)) {
        return low;
    }
    return value > high ? high : value;
}

// Reads the message's 8-bit text as one number with `read`, which reads from the parser into
// `out`. The error position is where the number starts, or where the trailing characters start
// when the number itself was read without an error.
template <class Read>
bool ParseMsgText(LValueModifyMsg& message, Read read) noexcept {
    // The parser keeps a bare pointer into this text, and the offsets below are measured from its
    // start, so the text must not change until the last parser call.
    const XAString<char>& text = message.GetText();
    LSimpleParser parser(text.CStr());
    parser.SetCommaAsDecimalPoint(true);
    static_cast<void>(parser.SkipSpaces());
    // Measured after the blanks: for "  x" the reported position is 2. A range error keeps this
    // position too, although the parser's own cursor then stands behind the digits.
    auto position = static_cast<int32_t>(parser.GetCursor() - text.CStr());
    const bool readOk = read(parser);
    static_cast<void>(parser.SkipSpaces());
    // After a good read the position moves on to whatever follows the number and its blanks, so
    // "12 ab" is reported at 3.
    if (!parser.HasError()) {
        position = static_cast<int32_t>(parser.GetCursor() - text.CStr());
    }
    // Safe to call after a failed read as well, since the parser drops later errors and keeps the
    // first one.
    static_cast<void>(parser.ExpectEnd());
    if (!parser.HasError()) {
        return true;
    }
    if ((message.GetFlags() & LValueMsg::kFlagQuiet) == 0) {
        message.ReportError(parser.GetError(), position);
        return false;
    }
    // Quiet: the number counts when it was read; what follows it is ignored.
    return readOk;
}

} // namespace

// The base must be named here: an unqualified Receive would be this override again and recurse
// without end.
bool LValue::Receive(LMsg& message) {
    return LValueModifyMsgDecoder::Receive(message);
}

bool LValue::FormatDoubleW(XAString<char16_t>& out, int32_t intDigits, int32_t decDigits,
                           int32_t widthLimit, int32_t field) const noexcept {
    XAString<char> text;
    // On failure FormatDouble leaves the empty text, so the output becomes empty as well and no
    // separate branch is needed.
    const bool ok = FormatDouble(text, intDigits, decDigits, widthLimit, field);
    out = Widen(text);
    return ok;
}

bool LValue::FormatDouble(XAString<char>& out, int32_t intDigits, int32_t decDigits,
                          int32_t widthLimit, int32_t field) const noexcept {
    double value = 0.0;
    if (!GetDouble(value, field)) {
        out = XAString<char>();
        return false;
    }
    double magnitude = std::fabs(value);
    // Infinity takes the exponent form here, which also keeps it out of the digit loop, where
    // dividing by 10 would never bring it below the limit. NaN compares false and stays with the
    // fixed form as a one-digit number.
    bool exponentForm = magnitude > kFixedFormLimit;
    if (!exponentForm && widthLimit <= 0) {
        int32_t digits = 1;
        // Ends after at most nine divisions, because larger magnitudes have already chosen the
        // exponent form.
        for (; magnitude >= kNextIntDigit; magnitude /= 10.0) {
            ++digits;
        }
        if (digits > intDigits) {
            // The missing integer digits are taken from the decimals while there are enough.
            const int32_t missing = digits - intDigits;
            // With (1, 4, 0), 12345.6 has five integer digits, so four are missing and all four
            // decimals are given up: five integer digits and no decimals. One more integer digit
            // would need a fifth decimal and switches to the exponent form.
            if (decDigits >= missing) {
                intDigits = digits;
                decDigits -= missing;
            } else {
                exponentForm = true;
            }
        }
    }
    // The magnitude test comes before the width limit, so a value above kFixedFormLimit is written
    // in the exponent form even when a limit is given, and that form does not receive the limit.
    out = exponentForm ? XAString<char>::Format("%.^e", value, decDigits)
                       : XAString<char>::Format("%.^f", value, intDigits, decDigits, widthLimit);
    return true;
}

bool LValue::GetWText(XAString<char16_t>& out, int32_t field) const noexcept {
    // Cleared before anything can fail, so each early return leaves the empty text.
    out = XAString<char16_t>();
    // A class that holds 16-bit texts answers them itself; GetText would come back here.
    if (GetType(field) == kValueTypeWText) {
        return false;
    }
    XAString<char> text;
    if (!GetText(text, field)) {
        return false;
    }
    out = Widen(text);
    return true;
}

// Works together with GetWText: each converts from the other and refuses the type it would have to
// hold itself, which keeps the pair from calling each other forever. A class holding one kind of
// text overrides that getter and gets the other kind by conversion.
bool LValue::GetText(XAString<char>& out, int32_t field) const noexcept {
    out = XAString<char>();
    switch (GetType(field)) {
    case kValueTypeInt: {
        int32_t value = 0;
        if (!GetInt(value, field)) {
            return false;
        }
        out = XAString<char>::Format("%d", value);
        return true;
    }
    case kValueTypeDouble: {
        double value = 0.0;
        if (!GetDouble(value, field)) {
            return false;
        }
        out = XAString<char>::Format("%^u", value);
        return true;
    }
    case kValueTypeWText: {
        XAString<char16_t> text;
        if (!GetWText(text, field)) {
            return false;
        }
        out = XAString<char>::FromWide(text, kValueUnmappedChar);
        return true;
    }
    case kValueTypeText:
        // A class that holds 8-bit texts answers them itself.
        return false;
    }
    return false;
}

// A 32-bit integer converts to double exactly, so nothing is lost here. A class with fractional
// fields has to override this, or its doubles are read through GetInt.
bool LValue::GetDouble(double& out, int32_t field) const noexcept {
    int32_t value = 0;
    const bool ok = GetInt(value, field);
    out = value;
    return ok;
}

bool LValue::GetFloat(float& out, int32_t field) const noexcept {
    double value = 0.0;
    const bool ok = GetDouble(value, field);
    // Written on failure too: GetDouble then leaves 0, so the output is 0.
    out = NarrowToFloat(value);
    return ok;
}

bool LValue::GetInt(int32_t& out, int32_t /*field*/) const noexcept {
    out = 0;
    return false;
}

bool LValue::GetBool(bool& out, int32_t field) const noexcept {
    int32_t value = 0;
    const bool ok = GetInt(value, field);
    out = value != 0;
    return ok;
}

bool LValue::HasReferenceMarking() const noexcept {
    bool marking = false;
    return GetBool(marking, kValueFieldReferenceMarking) && marking;
}

bool LValue::IsAtReference(int32_t field) const noexcept {
    if (!HasReferenceMarking()) {
        return false;
    }
    // `field` only selects how to compare; the two sides are the reference and current fields
    // whichever field is passed.
    switch (GetType(field)) {
    case kValueTypeInt: {
        int32_t reference = 0;
        int32_t current = 0;
        return GetInt(reference, kValueFieldReference) && GetInt(current, kValueFieldCurrent) &&
               reference == current;
    }
    case kValueTypeDouble: {
        double reference = 0.0;
        double current = 0.0;
        return GetDouble(reference, kValueFieldReference) &&
               GetDouble(current, kValueFieldCurrent) && DoublesEqual(reference, current);
    }
    case kValueTypeText: {
        XAString<char> reference;
        XAString<char> current;
        return GetText(reference, kValueFieldReference) && GetText(current, kValueFieldCurrent) &&
               reference == current;
    }
    case kValueTypeWText: {
        XAString<char16_t> reference;
        XAString<char16_t> current;
        return GetWText(reference, kValueFieldReference) && GetWText(current, kValueFieldCurrent) &&
               SameUnits(reference, current);
    }
    }
    return false;
}

bool LValue::IsEnabled() const noexcept {
    bool enabled = true;
    // The return value has to be tested first: a failed GetBool writes false over the initial
    // true, so `enabled` alone would report an unreadable flag as disabled.
    return !GetBool(enabled, kValueFieldEnabled) || enabled;
}

void LValue::SetInt(LValueModifyMsg& /*message*/, int32_t /*value*/) noexcept {}

void LValue::SetDouble(LValueModifyMsg& /*message*/, double /*value*/) noexcept {}

void LValue::SetText(LValueModifyMsg& /*message*/, const XAString<char>& /*text*/) noexcept {}

void LValue::SetWText(LValueModifyMsg& /*message*/, const XAString<char16_t>& /*text*/) noexcept {}

void LValue::OnSetBool(LValueModifyMsg& message) {
    // The truth value travels in intValue and is not reduced to 0 or 1 on the way, so an integer
    // field receives the number as sent. An override of OnSetInt covers this operation too.
    OnSetInt(message);
}

void LValue::OnSetInt(LValueModifyMsg& message) {
    switch (GetType(message.field)) {
    case kValueTypeInt:
        SetInt(message, message.intValue);
        return;
    case kValueTypeDouble:
        SetDouble(message, message.intValue);
        return;
    case kValueTypeText:
        SetText(message, XAString<char>::Format("%d", message.intValue));
        return;
    case kValueTypeWText:
        SetWText(message, Widen(XAString<char>::Format("%d", message.intValue)));
        return;
    }
}

void LValue::OnSetDouble(LValueModifyMsg& message) {
    switch (GetType(message.field)) {
    case kValueTypeInt:
        // A plain cast of a double outside the 32-bit range is undefined; saturating turns 1e12
        // into 2147483647 and 3.9 into 3.
        SetInt(message, SaturateToInt32(message.doubleValue));
        return;
    case kValueTypeDouble:
        SetDouble(message, message.doubleValue);
        return;
    case kValueTypeText:
        SetText(message, XAString<char>::Format("%^u", message.doubleValue));
        return;
    case kValueTypeWText:
        SetWText(message, Widen(XAString<char>::Format("%^u", message.doubleValue)));
        return;
    }
}

void LValue::OnSetText(LValueModifyMsg& message) {
    switch (GetType(message.field)) {
    case kValueTypeInt: {
        int32_t value = 0;
        // The setter runs only after a successful parse, so a rejected text leaves the value as it
        // was. Under the quiet flag "12ab" still sets 12, while a number out of the 32-bit range
        // sets nothing.
        if (ParseIntMsgText(message, value)) {
            SetInt(message, value);
        }
        return;
    }
    case kValueTypeDouble: {
        double value = 0.0;
        if (ParseDoubleMsgText(message, value)) {
            SetDouble(message, value);
        }
        return;
    }
    case kValueTypeText:
        SetText(message, message.GetText());
        return;
    case kValueTypeWText:
        SetWText(message, message.GetWText());
        return;
    }
}

void LValue::OnSetRangePos(LValueModifyMsg& message) {
    switch (GetType(message.field)) {
    case kValueTypeInt: {
        int32_t minimum = 0;
        int32_t maximum = 0;
        if (GetInt(minimum, kValueFieldMinimum) && GetInt(maximum, kValueFieldMaximum)) {
            // Here the message's track is the source and the value's range the target: position 50
            // of 0 to 100 on a value of 0 to 10 gives 50 x 11 / 101, truncated to 5.
            SetInt(message, MapToRange(message.intValue, message.rangeLow, message.rangeHigh,
                                       minimum, maximum));
        }
        return;
    }
    case kValueTypeDouble: {
        double minimum = 0.0;
        double maximum = 0.0;
        if (GetDouble(minimum, kValueFieldMinimum) && GetDouble(maximum, kValueFieldMaximum)) {
            SetDouble(message, MapPositionToDouble(message.intValue, message.rangeLow,
                                                   message.rangeHigh, minimum, maximum));
        }
        return;
    }
    case kValueTypeText:
    case kValueTypeWText:
        return;
    }
}

// The movement m (1/65536 of a full control step) times the step s is consumed as far as it
// changes the value; what is left stays in the message for the sender to carry over. An
// integer moves by whole units only, so small movements accumulate at the sender until they
// make one. At the minimum or maximum the value stops and the movement is cleared.
void LValue::OnStep(LValueModifyMsg& message) {
    const bool fine = (message.GetFlags() & LValueMsg::kFlagFineStep) != 0;
    double step = 0.0;
    double fineStep = 0.0;
    switch (GetType(message.field)) {
    case kValueTypeInt: {
        int32_t value = 0;
        int32_t minimum = 0;
        int32_t maximum = 0;
        // Everything is read before anything changes, so one unreadable field ends the step with
        // value and movement intact. The ends and steps come from fixed fields even when the
        // message addresses another field than the current value.
        if (!GetInt(value, message.field) || !GetInt(minimum, kValueFieldMinimum) ||
            !GetInt(maximum, kValueFieldMaximum) || !GetDouble(step, kValueFieldStep) ||
            !GetDouble(fineStep, kValueFieldFineStep)) {
            return;
        }
        const double s = fine ? fineStep : step;
        // Truncates toward zero, so a movement worth less than one unit gives 0 in both directions
        // and stays in the message. With a step of 1 per full control step, s is 1/65536 and a
        // movement of 98304 gives n = 1.
        const int32_t n = SaturateToInt32(message.stepMovement * s);
        // The distances to the ends are unsigned, as the controls expect; a value outside its
        // range (after a bound changed without re-clamping) is moved and clamped by SetInt.
        const auto below = static_cast<uint32_t>(value) - static_cast<uint32_t>(minimum);
        // Unsigned distances hold the full span: from -2000000000 to 2000000000 is 4000000000,
        // which a signed subtraction would overflow. A value of 15 above a maximum of 10 wraps to
        // 4294967291, so n = 3 does not count as reaching the end and 18 goes to SetInt.
        const auto above = static_cast<uint32_t>(maximum) - static_cast<uint32_t>(value);
        // n can be -2147483648 after saturation, and its negation fits only in 64 bits. Landing
        // exactly on the end counts as reaching it, so the leftover movement is dropped there too.
        if (n < 0 && static_cast<uint32_t>(-static_cast<int64_t>(n)) >= below) {
            value = minimum;
            message.stepMovement = 0;
        } else if (n > 0 && static_cast<uint32_t>(n) >= above) {
            value = maximum;
            message.stepMovement = 0;
        } else if (n != 0) {
            // Added as doubles because a value outside its range can make the 32-bit sum overflow.
            value = SaturateToInt32(static_cast<double>(value) + n);
            // Gives back the movement the whole units did not use: for 98304 and n = 1, 1 / s is
            // 65536 and 32768 stays, so another half step completes the next unit. A non-zero n
            // implies a non-zero s, so the division is defined.
            message.stepMovement = SaturateToInt32(message.stepMovement - std::trunc(n / s));
        }
        SetInt(message, value);
        return;
    }
    case kValueTypeDouble: {
        double value = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
        if (!GetDouble(value, message.field) || !GetDouble(minimum, kValueFieldMinimum) ||
            !GetDouble(maximum, kValueFieldMaximum) || !GetDouble(step, kValueFieldStep) ||
            !GetDouble(fineStep, kValueFieldFineStep)) {
            return;
        }
        const double s = fine ? fineStep : step;
        const double g = message.stepMovement * s;
        // With a step of 0 the quotient g / s below would be NaN, which saturates to 0 and would
        // wipe the movement; skipping keeps it.
        if (g != 0.0) {
            value += g;
            // Only the end in the direction of movement is checked. A value already beyond the
            // other end moves normally and is left to SetDouble to clamp.
            if (g < 0.0 && value < minimum) {
                value = minimum;
                message.stepMovement = 0;
            } else if (g > 0.0 && value > maximum) {
                value = maximum;
                message.stepMovement = 0;
            } else {
                // g / s is the movement again, so normally nothing remains; where rounding puts
                // the quotient just below a whole number, truncation leaves one unit over.
                message.stepMovement = SaturateToInt32(message.stepMovement - std::trunc(g / s));
            }
        }
        SetDouble(message, value);
        return;
    }
    case kValueTypeText:
    case kValueTypeWText:
        return;
    }
}

// An integer reaches its maximum and wraps after it (0, 1, 0 for the range 0 to 1); a double
// wraps as soon as value + 1 would reach the maximum (0, 1, 2, 0 for the range 0 to 3).
void LValue::OnCycle(LValueModifyMsg& message) {
    switch (GetType(message.field)) {
    case kValueTypeInt: {
        int32_t value = 0;
        int32_t minimum = 0;
        int32_t maximum = 0;
        if (GetInt(value, message.field) && GetInt(minimum, kValueFieldMinimum) &&
            GetInt(maximum, kValueFieldMaximum)) {
            // Comparing before adding also keeps value + 1 from overflowing when the maximum is
            // 2147483647.
            SetInt(message, value < maximum ? value + 1 : minimum);
        }
        return;
    }
    case kValueTypeDouble: {
        double value = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
        if (GetDouble(value, message.field) && GetDouble(minimum, kValueFieldMinimum) &&
            GetDouble(maximum, kValueFieldMaximum)) {
            const double next = value + 1.0;
            // A NaN value fails this comparison and therefore restarts at the minimum.
            SetDouble(message, next < maximum ? next : minimum);
        }
        return;
    }
    case kValueTypeText:
    case kValueTypeWText:
        return;
    }
}

// Reads the reference in the type of the message's field and writes it through the normal setter.
// Since the reference itself is not clamped, one of 20 with a maximum of 10 resets the current
// value to 10, and IsAtReference then stays false.
void LValue::OnReset(LValueModifyMsg& message) {
    switch (GetType(message.field)) {
    case kValueTypeInt: {
        int32_t reference = 0;
        if (GetInt(reference, kValueFieldReference)) {
            SetInt(message, reference);
        }
        return;
    }
    case kValueTypeDouble: {
        double reference = 0.0;
        if (GetDouble(reference, kValueFieldReference)) {
            SetDouble(message, reference);
        }
        return;
    }
    case kValueTypeText: {
        XAString<char> reference;
        if (GetText(reference, kValueFieldReference)) {
            SetText(message, reference);
        }
        return;
    }
    case kValueTypeWText: {
        XAString<char16_t> reference;
        if (GetWText(reference, kValueFieldReference)) {
            SetWText(message, reference);
        }
        return;
    }
    }
}

bool LValue::IsNumeric(int32_t field) const noexcept {
    const LValueType type = GetType(field);
    return type == kValueTypeInt || type == kValueTypeDouble;
}

// The success flag is dropped here and in the next four getters, so an unreadable field looks like
// a real false, 0 or empty text. Callers that must tell them apart need the getters with an output
// parameter.
bool LValue::GetBoolValue(int32_t field) const noexcept {
    bool value = false;
    static_cast<void>(GetBool(value, field));
    return value;
}

int32_t LValue::GetIntValue(int32_t field) const noexcept {
    int32_t value = 0;
    static_cast<void>(GetInt(value, field));
    return value;
}

double LValue::GetDoubleValue(int32_t field) const noexcept {
    double value = 0.0;
    static_cast<void>(GetDouble(value, field));
    return value;
}

XAString<char> LValue::GetTextValue(int32_t field) const noexcept {
    XAString<char> text;
    static_cast<void>(GetText(text, field));
    return text;
}

XAString<char> LValue::FormatDoubleValue(int32_t intDigits, int32_t decDigits, int32_t widthLimit,
                                         int32_t field) const noexcept {
    XAString<char> text;
    static_cast<void>(FormatDouble(text, intDigits, decDigits, widthLimit, field));
    return text;
}

// The counterpart of OnSetRangePos, with source and target exchanged. For a value of 0 to 10 on a
// track of 0 to 100, 5 gives position 50, and setting position 50 gives 5 again.
bool LValue::GetRangePos(int32_t& out, int32_t low, int32_t high, int32_t field) const noexcept {
    switch (GetType(field)) {
    case kValueTypeInt: {
        int32_t value = 0;
        int32_t minimum = 0;
        int32_t maximum = 0;
        if (!GetInt(value, field) || !GetInt(minimum, kValueFieldMinimum) ||
            !GetInt(maximum, kValueFieldMaximum)) {
            out = low;
            return false;
        }
        out = MapToRange(value, minimum, maximum, low, high);
        return true;
    }
    case kValueTypeDouble: {
        double value = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
        if (!GetDouble(value, field) || !GetDouble(minimum, kValueFieldMinimum) ||
            !GetDouble(maximum, kValueFieldMaximum)) {
            out = low;
            return false;
        }
        out = MapDoubleToPosition(value, minimum, maximum, low, high);
        return true;
    }
    case kValueTypeText:
    case kValueTypeWText:
        return false;
    }
    return false;
}

int32_t LValue::MapToRange(int32_t v, int32_t a0, int32_t a1, int32_t b0, int32_t b1) noexcept {
    // Also guards the division below, since it leaves both spans at least 1.
    if (b1 <= b0 || a1 <= a0) {
        return b0;
    }
    if (v < a0) {
        v = a0;
    } else if (v > a1) {
        v = a1;
    }
    // Differences as unsigned 32-bit numbers; their products fit in 64 bits.
    const uint64_t offset = static_cast<uint32_t>(v) - static_cast<uint32_t>(a0);
    const uint64_t sourceSpan = static_cast<uint32_t>(a1) - static_cast<uint32_t>(a0);
    const uint64_t targetSpan = static_cast<uint32_t>(b1) - static_cast<uint32_t>(b0);
    // The +1 counts values instead of distances: 0 to 99 onto 0 to 9 computes offset x 10 / 100,
    // ten source values for each target. For a smaller source that formula would miss the top: 1
    // of 0 to 1 onto 0 to 100 would give 50, while the second one gives 100. The spans are 64-bit,
    // so adding 1 to a full 32-bit span does not wrap.
    const uint64_t shift = sourceSpan >= targetSpan ? offset * (targetSpan + 1) / (sourceSpan + 1)
                                                    : offset * targetSpan / sourceSpan;
    // The unsigned sum wraps to the right result for a negative b0: -100 plus a shift of 50 gives
    // -50. The shift never exceeds the target span, so the result stays within [b0, b1].
    return static_cast<int32_t>(static_cast<uint32_t>(b0) + static_cast<uint32_t>(shift));
}

int32_t LValue::MapDoubleToPosition(double v, double a0, double a1, int32_t b0,
                                    int32_t b1) noexcept {
    // Written as !(a0 < a1) so that a NaN end also counts as an empty range.
    if (b1 <= b0 || !(a0 < a1)) {
        return b0;
    }
    // b1 becomes a double before the subtraction, so a wide track cannot overflow. 0.5 of 0 to 1
    // onto 0 to 255 gives 127.5, truncated to 127. With a0 at minus infinity the quotient is
    // infinity by infinity, a NaN that LimitTo turns into 0, hence b0.
    double shift =
        std::trunc((LimitTo(v, a0, a1) - a0) * (static_cast<double>(b1) - b0) / (a1 - a0));
    // An infinite range end makes the shift NaN or infinite; the position stays on the track.
    shift = LimitTo(shift, 0.0, static_cast<double>(b1) - b0);
    return SaturateToInt32(b0 + shift);
}

double LValue::MapPositionToDouble(int32_t p, int32_t b0, int32_t b1, double a0,
                                   double a1) noexcept {
    if (!(a0 < a1) || b1 <= b0) {
        return a0;
    }
    // Position 25 of 0 to 100 within -1 to 1 gives -1 + 25 x 2 / 100 = -0.5. Unlike MapToRange
    // this does not limit p: 150 of 0 to 100 within 0 to 1 gives 1.5, and clamping is left to the
    // setter that OnSetRangePos calls.
    return a0 + (static_cast<double>(p) - b0) * (a1 - a0) / (static_cast<double>(b1) - b0);
}

void LValue::StepsPerUnit(double step, double fineStep, double& outStep,
                          double& outFineStep) noexcept {
    outStep = step / kValueUnitsPerStep;
    outFineStep = fineStep / kValueUnitsPerStep;
    // A step of 1 with fine step 0 moves the value by 1 per 65536 units, or by 0.01 with the fine
    // step. When both are 0 both results stay 0, and OnStep then moves nothing.
    if (outFineStep == 0.0) {
        outFineStep = outStep / kFineStepShare;
    }
}

bool LValue::ParseIntMsgText(LValueModifyMsg& message, int32_t& out) noexcept {
    // Preset because the parser leaves its output unchanged when it finds no digit.
    out = 0;
    // ReadInt stops at a decimal point or comma, so "3,7" is an error at position 1, or 3 under
    // the quiet flag.
    return ParseMsgText(message, [&out](LSimpleParser& parser) { return parser.ReadInt(out); });
}

bool LValue::ParseDoubleMsgText(LValueModifyMsg& message, double& out) noexcept {
    out = 0.0;
    // The comma switch set in ParseMsgText takes effect here: "3,7" and "3.7" both read as 3.7.
    return ParseMsgText(message, [&out](LSimpleParser& parser) { return parser.ReadDouble(out); });
}
