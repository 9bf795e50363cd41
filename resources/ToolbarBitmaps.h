#pragma once

// The images of the parameter windows' toolbars, as data: bitmap 2151 for toolbar 2151 of the
// "Conversion Parameters" window (reset, open, save and an empty image for the place of the set
// selector) and bitmap 2154 for toolbar 2154 of the "Super Preview Parameters" window (reset,
// reset ignoring the stream's parameters, load, save). Each is a strip of 16 x 15 images, one
// per button in the toolbar's order, drawn for this program; the toolbar's light grey
// (kToolbarMaskColour) lets the button face show through.

#include "platform/gdi/UiTypes.h"

/// The data of bitmap resource `id` (RT_BITMAP: an ImageResource) and its size in `size`; null
/// for any other type or id.
const void* FindToolbarBitmapResource(UINT type, UINT id, DWORD& size) noexcept;
