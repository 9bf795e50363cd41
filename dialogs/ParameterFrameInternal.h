#pragma once

// The frame behaviour both parameter windows share (LAutoValueHandlerDialog and LCvtParsDialog):
// a popup that can be resized only in height, a toolbar along the top, an etched separator under
// it and the page manager filling the rest.
//
//     +--------------------------------+  client top
//     | toolbar (RepositionBars)       |  tb pixels
//     |--------------------------------|  separator: y tb, s pixels
//     |  (3 pixels)                    |
//     | page manager                   |  top + tb + s + 3 .. client bottom
//     +--------------------------------+
//
// Without a toolbar the manager fills the whole client area and the separator stays where its
// template put it. Each window calls these from its own message handlers, after (or, for
// WM_SHOWWINDOW, before) its default handling as the handler's comment says.

#include "platform/ui/Wnd.h"

class LDialogManager;

/// WM_CREATE, after the default handling: adds the sizing border and the minimize box.
void ParameterFrameAddSizingStyles(CWnd& window);

/// WM_NCHITTEST: maps the default result so that only the height can be dragged (corners to the
/// top or bottom edge, the side edges to the client area); every other result stays.
[[nodiscard]] LRESULT ParameterFrameHitTest(LRESULT hit) noexcept;

/// WM_GETMINMAXINFO, after the default handling: with a page manager, the width is fixed at the
/// manager's minimum width plus the window's left frame, and the height cannot go below 100
/// pixels. Nothing without a manager.
void ParameterFrameMinMaxInfo(const CWnd& window, const LDialogManager* manager, MINMAXINFO& info);

/// WM_SIZE, after the default handling: places the toolbar (null: none), the separator and the
/// manager as drawn above. Nothing unless the manager and its window exist.
void ParameterFrameLayout(CWnd& window, CWnd* toolbar, CWnd& separator, LDialogManager* manager);

/// WM_SHOWWINDOW, before the default handling: a window hidden while minimized is restored
/// first, so that it comes back as it was before it was minimized.
void ParameterFrameRestoreBeforeHiding(CWnd& window, BOOL show);

/// TTN_NEEDTEXTA and TTN_NEEDTEXTW: answers the request in `header` with the string of the
/// tool's control id from the resource module's string table (8-bit requests cut at 79
/// characters, wide ones converted from Windows-1252 and cut the same). False (not handled) for
/// another notification, for the id 0 of a separator and for an id without a string; `result`
/// is set to 0 when handled.
[[nodiscard]] bool ParameterFrameTooltip(NMHDR& header, LRESULT* result);
