#pragma once

// The Super Preview playback bar's resources, as data: its dialog template 2202 (the position
// slider 2261 and the buttons Play 2264, Stop 2265, Prev 2266, Next 2267, Back 2268 and
// Forward 2269) and the icon 2199 of its caption.

#include "platform/gdi/UiTypes.h"

/// The data of resource `id` of type `type` (RT_DIALOG: a DialogResource, RT_ICON: an
/// ImageResource) and its size in `size`; null for any other.
const void* FindPlaybackBarResource(UINT type, UINT id, DWORD& size) noexcept;
