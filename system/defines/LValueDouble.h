#pragma once

// A floating-point value. Every double parameter of the system is an LValueDoubleFmt1, which
// adds its text format; this class is its base.
//
// Fields: 1 current, 2 reference, 3 minimum, 4 maximum, 5 step, 6 fine step (double, steps per
// movement unit); 7 reference marking, 8 enabled. Fields 7 and 8 have type code 1, every other
// index type code 2.
//
// Invariant: after any set of field 1 the current value lies in [minimum, maximum]; NaN counts
// as out of range and becomes the minimum. A new minimum or maximum re-clamps the current value
// only under the flags 0x10000 or 0x400 (LValue.h).

#include <cstdint>

#include "system/defines/LValue.h"

class LValueMsg;

class LValueDouble : public LValue {
public:
    /// The range of a value built without one: the 32-bit integer range, as doubles.
    static constexpr double kDefaultMinimum = -2147483648.0;
    static constexpr double kDefaultMaximum = 2147483647.0;

    /// 0 in [-2147483648, 2147483647], step 0.1 per full step, fine step 0 (a hundredth of the
    /// step), reference marking off, enabled.
    LValueDouble() noexcept;

    /// Set with these arguments.
    LValueDouble(double value, double minimum, double maximum, double step, double fineStep,
                 bool referenceMarking, bool enabled) noexcept;

    LValueDouble(const LValueDouble&) noexcept = default;
    LValueDouble& operator=(const LValueDouble&) noexcept = default;
    ~LValueDouble() override = default;

    [[nodiscard]] LValueType GetType(int32_t field) const noexcept override;

    /// Fields 1 to 6.
    bool GetDouble(double& out, int32_t field) const noexcept override;

    /// Fields 7 and 8 as 0 or 1; every other field is unreadable as an integer.
    bool GetInt(int32_t& out, int32_t field) const noexcept override;

    /// 7, 8: the flag becomes value != 0; other fields are ignored.
    void SetInt(LValueModifyMsg& message, int32_t value) noexcept override;

    /// 1: store, then ClampAndReport. 2: store. 3, 4: store, then Clamp under 0x10000 or 0x400.
    /// 5, 6: stored unchanged.
    void SetDouble(LValueModifyMsg& message, double value) noexcept override;

    /// Reference and current value := value; minimum, maximum and the flags as given; step and
    /// fine step divided by 65536, a fine step of 0 becoming the step divided by 100; then the
    /// current value is clamped silently.
    void Set(double value, double minimum, double maximum, double step, double fineStep,
             bool referenceMarking, bool enabled) noexcept;

    /// Clamps the current value and, when it changed and the message is not quiet, reports
    /// "Value ($$c1%^u$$c0) is not in range $$c1[%^u, %^u]$$c0!" with the value before
    /// clamping, the minimum and the maximum, at error position -1.
    void ClampAndReport(LValueMsg& message) noexcept;

    /// A current value below the minimum, or NaN, becomes the minimum, else one above the
    /// maximum the maximum; true when nothing changed.
    bool Clamp() noexcept;

private:
    double m_current = 0.0;
    double m_reference = 0.0;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    // Per movement unit (1/65536 of a full control step).
    double m_step = 0.0;
    double m_fineStep = 0.0;
    bool m_referenceMarking = false;
    bool m_enabled = true;
};
