#pragma once

// The value of the dummy handler: holds nothing. Every field has type code 1, every read fails
// (so IsEnabled is true and HasReferenceMarking false) and every write is ignored.

#include "system/values/LValue.h"

#include <cstdint>

class LValueDummy : public LValue {
public:
    LValueDummy() noexcept = default;
    LValueDummy(const LValueDummy&) noexcept = default;
    LValueDummy& operator=(const LValueDummy&) noexcept = default;
    ~LValueDummy() override = default;

    /// 1 for every index.
    [[nodiscard]] LValueType GetType(int32_t /*field*/) const noexcept override {
        return kValueTypeInt;
    }
};
