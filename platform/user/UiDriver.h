#pragma once

// The test driver: input of every kind, played into the window layer on the calling thread (the
// thread whose windows take it) exactly as the X server's input is, and a pump that runs the
// thread's messages until nothing is left. The clock is moved with the millisecond counter's
// hook (SetMillisecondCounter, platform/win/Time.h), which moves message times and timers.

#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"

#pragma GCC visibility push(default)

/// Moves the pointer to the screen point (WM_MOUSEMOVE when it moves).
void DriverMoveMouse(int x, int y) noexcept;

/// Presses (`down`) or releases a button (VK_LBUTTON, VK_RBUTTON or VK_MBUTTON) at the screen
/// point; the pointer moves there first.
void DriverMouseButton(int button, bool down, int x, int y) noexcept;

/// A press and a release of the button at the screen point.
void DriverClick(int button, int x, int y) noexcept;

/// Turns the wheel by `delta` (WHEEL_DELTA a notch, positive away from the user) at the screen
/// point.
void DriverWheel(int delta, int x, int y) noexcept;

/// Presses or releases a key; its character is the US keyboard's for the modifiers held.
void DriverKey(int virtualKey, bool down) noexcept;

/// A press and a release of the key, with `modifiers` (VK_SHIFT, VK_CONTROL, VK_MENU; up to 3,
/// ended by 0) held around it.
void DriverKeyStroke(int virtualKey, const int* modifiers = nullptr) noexcept;

/// Drops the files on the window at its client point: WM_DROPFILES is posted to it, or to its
/// nearest ancestor with WS_EX_ACCEPTFILES. FALSE when no such window takes them, or with
/// ERROR_INVALID_WINDOW_HANDLE.
BOOL DriverDropFiles(HWND window, const char* const* files, int count, POINT client) noexcept;

/// Takes and dispatches (pre-translated by the windows' class-library objects, then
/// TranslateMessage) the calling thread's messages until none is left for one pass
/// (MessagePass: a window's WM_PAINT and a timer's WM_TIMER come once in it), a WM_QUIT ending it
/// (it is posted again), and returns how many ran; -1 when `limit` messages ran and more keep
/// coming.
int DriverPumpUntilIdle(int limit = 100000) noexcept;

#pragma GCC visibility pop
