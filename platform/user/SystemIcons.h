#pragma once

// The system's icons of the null module (IDI_ERROR, IDI_QUESTION, IDI_WARNING, IDI_INFORMATION),
// drawn here in pixels of their own: the window library's, for Resources.cpp.

#include "platform/gdi/UiTypes.h"

#include <cstdint>
#include <vector>

namespace ui {

/// The side of every system icon, in pixels.
inline constexpr int kSystemIconSize = 32;

/// Whether `id` names one of the system's icons.
[[nodiscard]] bool IsSystemIcon(UINT id) noexcept;

/// The pixels (0xAARRGGBB, top row first, kSystemIconSize square) of the system icon `id`;
/// empty for another number. Throws std::bad_alloc when memory is short.
std::vector<uint32_t> SystemIconPixels(UINT id);

} // namespace ui
