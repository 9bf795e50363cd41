/*
 * Holds a double with its range, steps, reference value and two switches, each reached by a field
 * index. Reads return false and zero the output when the field is not of the requested type, while
 * writes to such a field are ignored. A new current value is stored first and then pulled into the
 * range, with an error reported through the message unless it is quiet.
 */
#include "system/defines/LValueDouble.h"

#include "system/defines/LValueModifyMsg.h"

LValueDouble::LValueDouble() noexcept
    : LValueDouble(0.0, kDefaultMinimum, kDefaultMaximum, kValueDefaultStep, 0.0, false, true) {}

LValueDouble::LValueDouble(double value, double minimum, double maximum, double step,
                           double fineStep, bool referenceMarking, bool enabled) noexcept {
    Set(value, minimum, maximum, step, fineStep, referenceMarking, enabled);
}

LValueType LValueDouble::GetType(int32_t field) const noexcept {
    // Any index other than the two switches counts as a double, even one that GetDouble then
    // refuses.
    return field == kValueFieldReferenceMarking || field == kValueFieldEnabled ? kValueTypeInt
                                                                               : kValueTypeDouble;
}

bool LValueDouble::GetDouble(double& out, int32_t field) const noexcept {
    switch (field) {
    case kValueFieldCurrent:
        out = m_current;
        return true;
    case kValueFieldReference:
        out = m_reference;
        return true;
    case kValueFieldMinimum:
        out = m_minimum;
        return true;
    case kValueFieldMaximum:
        out = m_maximum;
        return true;
    case kValueFieldStep:
        out = m_step;
        return true;
    case kValueFieldFineStep:
        out = m_fineStep;
        return true;
    default:
        // The field is a plain index from a message; other indices are not doubles here.
        out = 0.0;
        return false;
    }
}

bool LValueDouble::GetInt(int32_t& out, int32_t field) const noexcept {
    switch (field) {
    case kValueFieldReferenceMarking:
        out = m_referenceMarking ? 1 : 0;
        return true;
    case kValueFieldEnabled:
        out = m_enabled ? 1 : 0;
        return true;
    default:
        out = 0;
        return false;
    }
}

void LValueDouble::SetInt(LValueModifyMsg& message, int32_t value) noexcept {
    switch (message.field) {
    case kValueFieldReferenceMarking:
        m_referenceMarking = value != 0;
        return;
    case kValueFieldEnabled:
        m_enabled = value != 0;
        return;
    default:
        return;
    }
}

void LValueDouble::SetDouble(LValueModifyMsg& message, double value) noexcept {
    switch (message.field) {
    case kValueFieldCurrent:
        m_current = value;
        ClampAndReport(message);
        return;
    case kValueFieldReference:
        m_reference = value;
        return;
    case kValueFieldMinimum:
    case kValueFieldMaximum:
        (message.field == kValueFieldMinimum ? m_minimum : m_maximum) = value;
        // A new bound moves the current value only when the message carries a programmatic flag,
        // and then without a report. Otherwise the value may lie outside the range until it is
        // next set.
        if ((message.GetFlags() & LValueMsg::kFlagsProgrammatic) != 0) {
            (void)Clamp();
        }
        return;
    case kValueFieldStep:
        m_step = value;
        return;
    case kValueFieldFineStep:
        m_fineStep = value;
        return;
    default:
        return;
    }
}

void LValueDouble::Set(double value, double minimum, double maximum, double step, double fineStep,
                       bool referenceMarking, bool enabled) noexcept {
    // The reference keeps the value as given, since only the current value is clamped: 12 with the
    // range 0 to 10 leaves the reference at 12 and the current value at 10.
    m_reference = value;
    m_current = m_reference;
    m_maximum = maximum;
    m_minimum = minimum;
    // The steps pass through a conversion here, whereas SetDouble stores a step exactly as it
    // receives it.
    StepsPerUnit(step, fineStep, m_step, m_fineStep);
    m_referenceMarking = referenceMarking;
    m_enabled = enabled;
    (void)Clamp();
}

void LValueDouble::ClampAndReport(LValueMsg& message) noexcept {
    // Clamp overwrites the current value, so the refused one is saved for the error text.
    const double before = m_current;
    // Clamp stands first in the condition so that it runs for quiet messages too; the flag
    // silences only the report.
    if (!Clamp() && (message.GetFlags() & LValueMsg::kFlagQuiet) == 0) {
        message.ReportErrorText(
            XAString<char>::Format("Value ($$c1%^u$$c0) is not in range $$c1[%^u, %^u]$$c0!",
                                   before, m_minimum, m_maximum)
                .CStr(),
            -1);
    }
}

// Returns false when the value had to be moved; a value equal to either bound is in range.
bool LValueDouble::Clamp() noexcept {
    // NaN passes no comparison; written this way it counts as below the minimum.
    if (!(m_current >= m_minimum)) {
        m_current = m_minimum;
        return false;
    }
    if (m_current > m_maximum) {
        m_current = m_maximum;
        return false;
    }
    return true;
}
