#pragma once

// The renderer's page in the host's Render Setup window, as data: the normal form (template
// 171), the read-only form shown while rendering (template 176), the page's icon 128 and the ids
// of the page's controls, which the page's procedure (QXRendererParamDlg) and the templates
// share.

#include "platform/gdi/UiTypes.h"

namespace render_setup {

/// The templates and the icon.
inline constexpr UINT kNormalTemplate = 171;
inline constexpr UINT kProgressTemplate = 176;
inline constexpr UINT kPageIcon = 128;

/// The controls: per output a check box, its "File ..." button and the text showing its path;
/// then the flags, the three pacing radio buttons and the two spinners with their edits.
enum ControlId : int {
    kControllerCheck = 1112,
    kControllerButton = 1113,
    kControllerText = 1114,
    kIldaCheck = 1010,
    kIldaButton = 1001,
    kIldaText = 1003,
    kLdsCheck = 1011,
    kLdsButton = 1004,
    kLdsText = 1005,
    kSwfCheck = 1008,
    kSwfButton = 1018,
    kSwfText = 1019,
    kLpvCheck = 1012,
    kLpvButton = 1020,
    kLpvText = 1021,
    kLoadIntoMemoryCheck = 1089,
    kDisplayWhileRenderingCheck = 1079,
    kProtectCheck = 1118,
    kQuickRenderingCheck = 1081,
    kHostRateRadio = 1086,
    kCustomRateRadio = 1087,
    kDynamicRadio = 1088,
    kMaxFpsCheck = 1090,
    kCustomRateEdit = 1071,
    kCustomRateSpinner = 1080,
    kMaxFpsEdit = 1072,
    kMaxFpsSpinner = 1082,
    /// The control that shows the page's icon.
    kPageIconControl = 1201,
};

} // namespace render_setup

/// Template 171 or 176 (RT_DIALOG, a DialogResource) or icon 128 (RT_ICON, an ImageResource) of
/// the page, with its size in `size`; null for any other resource. The plug-in's resource
/// look-up asks here first.
const void* FindRenderSetupResource(UINT type, UINT id, DWORD& size) noexcept;
