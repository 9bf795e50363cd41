#pragma once

// What the manager's three source files share: the flags it publishes with and its index test.

#include "conversion/binding/LCvtParManager.h"
#include "system/values/LValueMsg.h"

#include <cstdint>

namespace cvt_par_manager {

/// The flags of every value the manager publishes: quiet, final step.
inline constexpr uint32_t kProgrammatic = LValueMsg::kFlagsProgrammatic;

/// True for the index of a parameter set, 0 or 1.
[[nodiscard]] inline bool IsSetIndex(int32_t index) noexcept {
    return index >= 0 && index < LCvtParManager::kSetCount;
}

} // namespace cvt_par_manager
