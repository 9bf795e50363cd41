#pragma once

// The ids of the modifier's parameters and of its block, as ModifierParamsTable.def gives them:
// ModParam::Layer is 34, ModParam::EnSilhouette 0, and so on.

#include "platform/host/ParamBlock.h"

/// The modifier's parameter block: block 0, held as the modifier's reference 0.
inline constexpr BlockID kModifierBlockID = 0;
inline constexpr int kModifierBlockRef = 0;
inline constexpr int kModifierParamCount = 50;

struct ModParam {
    enum : ParamID {
#define MOD_ROLLOUT(...)
#define MOD_PARAM(id, name, ...) name = id,
#include "plugin/ModifierParamsTable.def"
    };
};
