/*
 * Each access offers the field index to the range, step and flag helpers in turn until one claims
 * it. A double meant for any field but the steps is cut to int32 and joins the integer path, so
 * clamping and range reports happen in one place.
 */
#include "system/values/LValueInt.h"

#include "system/base/SaturatingCast.h"
#include "system/values/LValueModifyMsg.h"

LValueInt::LValueInt() noexcept
    : LValueInt(0, INT32_MIN, INT32_MAX, kValueDefaultStep, 0.0, false, true) {}

LValueInt::LValueInt(int32_t value, int32_t minimum, int32_t maximum, double step, double fineStep,
                     bool referenceMarking, bool enabled) noexcept {
    Set(value, minimum, maximum, step, fineStep, referenceMarking, enabled);
}

LValueType LValueInt::GetType(int32_t field) const noexcept {
    return field == kValueFieldStep || field == kValueFieldFineStep ? kValueTypeDouble
                                                                    : kValueTypeInt;
}

bool LValueInt::GetDouble(double& out, int32_t field) const noexcept {
    return GetStepField(out, field);
}

bool LValueInt::GetInt(int32_t& out, int32_t field) const noexcept {
    double step = 0.0;
    if (GetStepField(step, field)) {
        // Stored steps are tiny: one set as 0.1 is kept as 0.1 / 65536 and reads as 0 here.
        out = SaturateToInt32(step);
        return true;
    }
    return GetRangeField(out, field) || m_flags.Get(out, field);
}

void LValueInt::SetInt(LValueModifyMsg& message, int32_t value) noexcept {
    static_cast<void>(SetRangeField(message, value) || SetStepField(message.field, value) ||
                      m_flags.Set(message.field, value));
}

void LValueInt::SetDouble(LValueModifyMsg& message, double value) noexcept {
    // Step fields must be tried first, since the integer path would cut a step of 0.25 to 0.
    if (!SetStepField(message.field, value)) {
        SetInt(message, SaturateToInt32(value));
    }
}

void LValueInt::Set(int32_t value, int32_t minimum, int32_t maximum, double step, double fineStep,
                    bool referenceMarking, bool enabled) noexcept {
    SetNumber(value, minimum, maximum, step, fineStep, referenceMarking, enabled);
}
