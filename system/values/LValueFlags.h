#pragma once

// The two flag fields every value class with data holds: 7 reference marking and 8 enabled.
//
// Invariant: both are plain truth values; a write stores value != 0, a read gives 0 or 1.

#include <cstdint>

struct LValueFlags {
    /// Fields 7 and 8 as 0 or 1; false (out 0) for any other field.
    bool Get(int32_t& out, int32_t field) const noexcept;

    /// Fields 7 and 8 := value != 0; false for any other field, which stays as it is.
    bool Set(int32_t field, int32_t value) noexcept;

    bool referenceMarking = false;
    bool enabled = true;
};
