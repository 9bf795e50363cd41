#pragma once

// A floating-point value. Every double parameter of the system is an LValueDoubleFmt1, which
// adds its text format; this class is its base.
//
// Fields: 1 current, 2 reference, 3 minimum, 4 maximum, 5 step, 6 fine step (double, steps per
// movement unit); 7 reference marking, 8 enabled. Fields 7 and 8 have type code 1, every other
// index type code 2. Clamping and re-clamping follow LValueNumber; NaN counts as out of range
// and becomes the minimum.

#include "system/values/LValueNumber.h"

#include <cstdint>

class LValueDouble : public LValueNumber<double> {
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
};
