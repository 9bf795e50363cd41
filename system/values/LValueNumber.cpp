/*
 * Numeric core shared by the int32 and double values. Clamping touches the current value only; the
 * reference is stored as given. The field helpers return whether the index was theirs, which lets
 * a derived class chain them. The template bodies live in this source file, so a further number
 * type needs its own instantiation at the end.
 */
#include "system/values/LValueNumber.h"

#include "system/values/LValueModifyMsg.h"

#include <type_traits>

// Returns true when the value was already in range. The minimum wins if the bounds cross: with
// minimum 10 and maximum 3, a value of 5 becomes 10.
template <class N>
bool LValueNumber<N>::Clamp() noexcept {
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

template <class N>
void LValueNumber<N>::ClampAndReport(LValueMsg& message) noexcept {
    // Saved because Clamp overwrites the number the text must quote: 12 in a range of 0 to 10 is
    // stored as 10 and reported as 12.
    const N before = m_current;
    // Clamp stands first in the condition so that a quiet message still has its value corrected.
    if (Clamp() || (message.GetFlags() & LValueMsg::kFlagQuiet) != 0) {
        return;
    }
    const char* format = std::is_same_v<N, double>
                             ? "Value ($$c1%^u$$c0) is not in range $$c1[%^u, %^u]$$c0!"
                             : "Value ($$c1%d$$c0) is not in range $$c1[%d, %d]$$c0!";
    message.ReportErrorText(XAString<char>::Format(format, before, m_minimum, m_maximum).CStr(),
                            -1);
}

template <class N>
void LValueNumber<N>::SetNumber(N value, N minimum, N maximum, double step, double fineStep,
                                bool referenceMarking, bool enabled) noexcept {
    m_reference = value;
    m_current = m_reference;
    m_maximum = maximum;
    m_minimum = minimum;
    StepsPerUnit(step, fineStep, m_step, m_fineStep);
    m_flags.referenceMarking = referenceMarking;
    m_flags.enabled = enabled;
    // Runs last because it needs the new bounds. A value of 20 in 0 to 10 leaves the reference at
    // 20 and the current value at 10.
    static_cast<void>(Clamp());
}

template <class N>
bool LValueNumber<N>::SetRangeField(LValueModifyMsg& message, N value) noexcept {
    switch (message.field) {
    case kValueFieldCurrent:
        m_current = value;
        ClampAndReport(message);
        return true;
    case kValueFieldReference:
        m_reference = value;
        return true;
    case kValueFieldMinimum:
    case kValueFieldMaximum:
        (message.field == kValueFieldMinimum ? m_minimum : m_maximum) = value;
        // Either bit of the mask is enough. During the first or an intermediate step without the
        // quiet bit, lowering the maximum to 5 leaves a current value of 8 alone.
        if ((message.GetFlags() & LValueMsg::kFlagsProgrammatic) != 0) {
            static_cast<void>(Clamp());
        }
        return true;
    default:
        // The field is a plain index from a message; other indices are no range fields.
        return false;
    }
}

template <class N>
bool LValueNumber<N>::GetRangeField(N& out, int32_t field) const noexcept {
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
    default:
        out = N{};
        return false;
    }
}

template <class N>
bool LValueNumber<N>::SetStepField(int32_t field, double value) noexcept {
    switch (field) {
    case kValueFieldStep:
        m_step = value;
        return true;
    case kValueFieldFineStep:
        m_fineStep = value;
        return true;
    default:
        return false;
    }
}

template <class N>
bool LValueNumber<N>::GetStepField(double& out, int32_t field) const noexcept {
    switch (field) {
    case kValueFieldStep:
        out = m_step;
        return true;
    case kValueFieldFineStep:
        out = m_fineStep;
        return true;
    default:
        out = 0.0;
        return false;
    }
}

template class LValueNumber<int32_t>;
template class LValueNumber<double>;
