#pragma once

// The ids of the modifier's parameters and of its block, as ModifierParamsTable.def gives them:
// ModParam::Layer is 34, ModParam::EnSilhouette 0, and so on.

#include "platform/host/ParamBlock.h"

/// The modifier's parameter block: block 0, held as the modifier's reference 0.
inline constexpr BlockID kModifierBlockID = 0;
inline constexpr int kModifierBlockRef = 0;
inline constexpr int kModifierParamCount = 50;
/// The string of the modifier's class name in the plug-in's string table.
inline constexpr uint32_t kModifierClassNameString = 1041;

struct ModParam {
    enum : ParamID {
#define MOD_ROLLOUT(...)
#define MOD_PARAM(id, name, ...) name = id,
#include "plugin/ModifierParamsTable.def"
    };
};
