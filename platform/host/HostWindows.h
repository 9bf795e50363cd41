#pragma once

// The host's windows: its main window (Interface::GetMAXHWnd) and one child window per viewport
// (ViewExp::GetHWnd), laid out as the viewport layout shows them (four in a 2 x 2 grid of
// 640 x 480, or the active one alone). A viewport window paints its graphics-window record: the
// clears, the polylines in their colours and the texts, under the view's name, the active one
// framed in yellow. Every redraw of the views paints them again.
//
// The host program makes them on its user-interface thread before the plug-in starts; until
// then (and in programs that never make them) the host has no windows and both calls answer
// null.

#include "platform/ui/UiTypes.h"

/// Makes the windows on the calling thread (once; later calls keep them) with `title` as the
/// main window's text; false when the window layer refuses (the reason on stderr).
bool CreateHostWindows(const char* title);

/// Destroys the windows (nothing when there are none).
void DestroyHostWindows();

/// The main window; null while there is none.
HWND HostMainWindow();

/// The window of viewport `index` (0-3); null while there is none or for another index.
HWND HostViewportWindow(int index);

/// Places the viewport windows as the layout shows them and asks them to paint again.
void UpdateHostViewports();

/// Shows the main window and paints what is pending.
void ShowHostWindows();

/// Runs the windows' messages until none is left.
void PumpHostWindows();

/// Runs the windows' messages until the main window is closed (its WM_CLOSE ends the loop).
void RunHostWindowsUntilClosed();
