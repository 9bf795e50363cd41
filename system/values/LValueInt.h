#pragma once

// An integer value: also the value of every truth-value parameter (range 0 to 1).
//
// Fields: 1 current, 2 reference, 3 minimum, 4 maximum (int32); 5 step, 6 fine step (double,
// per movement unit); 7 reference marking, 8 enabled. Fields 5 and 6 have type code 2, every
// other index type code 1. Clamping and re-clamping follow LValueNumber.

#include "system/values/LValueNumber.h"

#include <cstdint>

class LValueInt : public LValueNumber<int32_t> {
public:
    /// 0 in the whole 32-bit range, step 0.1 per full step, fine step 0 (a hundredth of the
    /// step), reference marking off, enabled.
    LValueInt() noexcept;

    /// Set with these arguments.
    LValueInt(int32_t value, int32_t minimum, int32_t maximum, double step, double fineStep,
              bool referenceMarking, bool enabled) noexcept;

    LValueInt(const LValueInt&) noexcept = default;
    LValueInt& operator=(const LValueInt&) noexcept = default;
    ~LValueInt() override = default;

    [[nodiscard]] LValueType GetType(int32_t field) const noexcept override;

    /// Fields 5 and 6; every other field is unreadable as a double.
    bool GetDouble(double& out, int32_t field) const noexcept override;

    /// Fields 1 to 4 as stored, 5 and 6 truncated toward zero (saturated), 7 and 8 as 0 or 1.
    bool GetInt(int32_t& out, int32_t field) const noexcept override;

    /// 1: store, then ClampAndReport. 2: store. 3, 4: store, then Clamp under 0x10000 or 0x400.
    /// 5, 6: stored as a double. 7, 8: the flag becomes value != 0.
    void SetInt(LValueModifyMsg& message, int32_t value) noexcept override;

    /// 5, 6: stored unchanged. Any other field: the double truncated toward zero and saturated
    /// (NaN as 0), then SetInt.
    void SetDouble(LValueModifyMsg& message, double value) noexcept override;

    /// Reference and current value := value; minimum, maximum and the flags as given; step and
    /// fine step divided by 65536, a fine step of 0 becoming the step divided by 100; then the
    /// current value is clamped silently.
    void Set(int32_t value, int32_t minimum, int32_t maximum, double step, double fineStep,
             bool referenceMarking, bool enabled) noexcept;
};
