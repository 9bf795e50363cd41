#pragma once

// The storage and range rules the integer and the floating-point value share: current,
// reference, minimum and maximum of type N (int32_t or double), the step and fine step per
// movement unit, and the two flags.
//
// Invariants:
// - After any set of field 1 the current value lies in [minimum, maximum]; NaN counts as below
//   the minimum. The reference is never clamped. A new minimum or maximum re-clamps the current
//   value only when the message's flags hold 0x10000 or 0x400.
// - Steps are stored per movement unit (see LValue.h).

#include "system/values/LValue.h"
#include "system/values/LValueFlags.h"

#include <cstdint>

class LValueMsg;

template <class N>
class LValueNumber : public LValue {
public:
    /// A current value below the minimum, or NaN, becomes the minimum, else one above the
    /// maximum the maximum; true when nothing changed.
    bool Clamp() noexcept;

    /// Clamps the current value and, when it changed and the message is not quiet (0x10000),
    /// reports "Value ($$c1%d$$c0) is not in range $$c1[%d, %d]$$c0!" (integers) or its "%^u"
    /// twin (doubles) with the value before clamping, the minimum and the maximum, at error
    /// position -1.
    void ClampAndReport(LValueMsg& message) noexcept;

protected:
    /// Reference and current value := value; minimum, maximum and the flags as given; steps per
    /// full control step converted to steps per movement unit (StepsPerUnit); then the current
    /// value is clamped silently.
    void SetNumber(N value, N minimum, N maximum, double step, double fineStep,
                   bool referenceMarking, bool enabled) noexcept;

    /// Fields 1 to 4: 1 stored and ClampAndReport, 2 stored, 3 and 4 stored and Clamp under
    /// 0x10000 or 0x400. False for any other field, which stays as it is.
    bool SetRangeField(LValueModifyMsg& message, N value) noexcept;

    /// Fields 1 to 4; false (out 0) for any other field.
    bool GetRangeField(N& out, int32_t field) const noexcept;

    /// Fields 5 and 6, stored unchanged; false for any other field.
    bool SetStepField(int32_t field, double value) noexcept;

    /// Fields 5 and 6; false (out 0) for any other field.
    bool GetStepField(double& out, int32_t field) const noexcept;

    N m_current{};
    N m_reference{};
    N m_minimum{};
    N m_maximum{};
    // Per movement unit (1/65536 of a full control step).
    double m_step = 0.0;
    double m_fineStep = 0.0;
    LValueFlags m_flags;
};

extern template class LValueNumber<int32_t>;
extern template class LValueNumber<double>;
