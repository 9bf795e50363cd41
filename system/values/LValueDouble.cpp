/*
 * Reads and writes a floating-point value by field index. Each accessor hands the index to the
 * part that holds it: range, step or flags. Both constructors end in Set, so a new value is scaled
 * and clamped exactly like one that is set again later.
 */
#include "system/values/LValueDouble.h"

#include "system/values/LValueModifyMsg.h"

LValueDouble::LValueDouble() noexcept
    : LValueDouble(0.0, kDefaultMinimum, kDefaultMaximum, kValueDefaultStep, 0.0, false, true) {}

LValueDouble::LValueDouble(double value, double minimum, double maximum, double step,
                           double fineStep, bool referenceMarking, bool enabled) noexcept {
    Set(value, minimum, maximum, step, fineStep, referenceMarking, enabled);
}

LValueType LValueDouble::GetType(int32_t field) const noexcept {
    return field == kValueFieldReferenceMarking || field == kValueFieldEnabled ? kValueTypeInt
                                                                               : kValueTypeDouble;
}

bool LValueDouble::GetDouble(double& out, int32_t field) const noexcept {
    return GetRangeField(out, field) || GetStepField(out, field);
}

bool LValueDouble::GetInt(int32_t& out, int32_t field) const noexcept {
    return m_flags.Get(out, field);
}

void LValueDouble::SetInt(LValueModifyMsg& message, int32_t value) noexcept {
    static_cast<void>(m_flags.Set(message.field, value));
}

void LValueDouble::SetDouble(LValueModifyMsg& message, double value) noexcept {
    // The || stops at the first helper that takes the field, so the step fields are tried only
    // when the range part declines. The range part gets the whole message because clamping the
    // current value may report into it.
    static_cast<void>(SetRangeField(message, value) || SetStepField(message.field, value));
}

void LValueDouble::Set(double value, double minimum, double maximum, double step, double fineStep,
                       bool referenceMarking, bool enabled) noexcept {
    SetNumber(value, minimum, maximum, step, fineStep, referenceMarking, enabled);
}
