#pragma once

// Short names of the flags of value messages, for the tests' rows of flags.

#include "system/values/LValueMsg.h"

#include <cstdint>

inline constexpr uint32_t kUser = LValueMsg::kFlagByUser;
inline constexpr uint32_t kQuiet = LValueMsg::kFlagQuiet;
inline constexpr uint32_t kFinal = LValueMsg::kFlagPhaseFinal;
inline constexpr uint32_t kProgrammatic = LValueMsg::kFlagsProgrammatic;
