#pragma once

// The frame every generated parameter page template shares: a hidden child dialog that is a
// control parent, 8 point "MS Sans Serif", no caption, its size in dialog units.

#include "platform/controls/Dialog.h"
#include "platform/gdi/UiTypes.h"

/// The resource type of dialog templates (RT_DIALOG).
inline constexpr UINT kParameterPageResourceType = 5;

/// The template of a page `cx` x `cy` dialog units over the `count` items at `items`.
constexpr DialogResource MakeParameterPageTemplate(short cx, short cy,
                                                   const DialogItemResource* items, int count) {
    return {WS_CHILD | DS_CONTROL | DS_SETFONT,
            0,
            0,
            0,
            cx,
            cy,
            "",
            nullptr,
            8,
            "MS Sans Serif",
            items,
            count};
}
