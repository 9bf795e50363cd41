#pragma once

// The host's windows: its main window (Interface::GetMAXHWnd) with the menu bar across its top
// (HostMenuBar.h) and one child window per viewport (ViewExp::GetHWnd) below it, laid out as
// the viewport layout shows them (four in a 2 x 2 grid, or the active one alone over the whole
// area). The main window starts with a 2 x 2 grid of 640 x 480 viewports and may be resized.
//
// A viewport window paints, over the viewport's background colour, the wireframe of the scene's
// meshes as the viewport's view shows it at the host's time (ViewportScene.h), then its
// graphics-window record of the last redraw (the clears, the polylines in their colours and the
// texts, as a plug-in drew them over the scene), and the view's name (a camera or spot view:
// its node's name) in its bottom left corner; the active one is framed in yellow. Every redraw
// of the views paints them again. A viewport's graphics window takes its window's size whenever
// that size changes; a change of the main window's size then redraws the views. A press of a
// mouse button in a viewport makes it the active one (and redraws the views) and gives it the
// focus.
//
// The host's message loop (DispatchHostMessage) runs the shortcuts and the menu bar's keys
// (TranslateHostKeys), then the class-library objects' pre-translation, then translates and
// dispatches.
//
// The host program makes them on its user-interface thread before the plug-in starts; until
// then (and in programs that never make them) the host has no windows and both calls answer
// null. While it exists, the main window is the class library's main window (AfxGetMainWnd): the
// plug-in's boxes and dialogs made without an owner belong to it.

#include "platform/user/MessageQueue.h"

#include <functional>

#pragma GCC visibility push(default)

/// Makes the windows on the calling thread (once; later calls keep them) with `title` as the
/// main window's text; false when the window layer refuses (the reason on stderr).
bool CreateHostWindows(const char* title);

/// Destroys the windows (nothing when there are none).
void DestroyHostWindows();

/// The main window; null while there is none.
HWND HostMainWindow();

/// The window of viewport `index` (0-3); null while there is none or for another index.
HWND HostViewportWindow(int index);

/// Places the viewport windows as the layout shows them, gives each shown view's graphics window
/// its window's size (views made anew by a scene reset too) and asks them to paint again.
void UpdateHostViewports();

/// Asks the viewport windows to paint again (after a redraw of the views).
void RepaintHostViewports();

/// Runs one message the host's way (see above).
void DispatchHostMessage(MSG& message);

/// Shows the main window and paints what is pending.
void ShowHostWindows();

/// Runs the windows' messages until none is left for one pass (MessagePass: each window paints
/// and each timer fires at most once in it), so it returns however slow a redraw is.
void PumpHostWindows();

/// Holds the main window's close (WM_CLOSE, as the window manager's close button asks it) while
/// `held`: a close asked meanwhile waits, and is asked again as the hold ends. A box that must be
/// answered before the host ends holds it while it is up.
void HoldHostClose(bool held);

/// Runs the windows' messages until the main window is closed (its WM_CLOSE ends the loop), the
/// thread is asked to quit, or the message loops end (MessageLoopsEnded: the connection to the X
/// server lost, or the program ends).
void RunHostWindowsUntilClosed();

/// Runs the windows' messages, waiting for each, while `keepGoing` answers true (asked before
/// each message), no WM_QUIT came (it ends the loop) and the message loops do not end.
void RunHostWindowsWhile(const std::function<bool()>& keepGoing);

#pragma GCC visibility pop
