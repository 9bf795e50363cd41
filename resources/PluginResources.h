#pragma once

// The plug-in's dialog templates, menus and images, as data: the page container's template 2006,
// the modeless message box's templates 2146, 2138, 2142 and 2200 (three, two, one and no button),
// the device selection dialog 2191, the About box 100 with its bitmaps 126 and 109, the open-hand
// cursor 2194 of drag scrolling, the parameter windows' frame 2149, the "Conversion Parameters"
// window's toolbar 2151, its reset menu 2154 and its ten pages (CvtParsPages.h), the "Super
// Preview Parameters" window's toolbar 2154, the Super Preview window's context menu 2195, and
// the Render Setup page's templates 171 and 176 and icon 128 (RenderSetupResources.h). The
// plug-in hands FindPluginResource to the ui layer as its module's resources
// (SetModuleResources), so CDialog::Create, LoadMenuA and LoadCursorA find them.

#include "platform/gdi/UiTypes.h"

/// The data of resource `id` of type `type` (RT_DIALOG: a DialogResource, RT_CURSOR and
/// RT_BITMAP: an ImageResource, RT_MENU: a MenuResource, RT_TOOLBAR: a ToolbarResource) and its
/// size in `size`; null when the plug-in has no such resource.
const void* FindPluginResource(UINT type, UINT id, DWORD& size) noexcept;
