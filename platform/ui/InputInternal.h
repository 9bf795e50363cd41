#pragma once

// Input as the test driver and the X11 backend hand it to the window layer (Input.cpp turns it
// into queued messages). Screen coordinates; the calling thread owns the windows that take it.
// Called without the window layer's mutex.

#include "platform/ui/UiTypes.h"

#include <cstdint>

namespace ui {

enum class MouseButton { kLeft, kRight, kMiddle };

/// The pointer moved to `screen`: WM_MOUSEMOVE (or WM_NCMOUSEMOVE) when it changed.
void InjectMouseMove(POINT screen) noexcept;

/// A button went down or up at `screen`.
void InjectMouseButton(MouseButton button, bool down, POINT screen) noexcept;

/// The wheel turned by `delta` (120 a notch, positive away from the user) at `screen`.
void InjectWheel(int delta, POINT screen) noexcept;

/// A key went down or up; `character` is its Windows-1252 character (0: none).
void InjectKey(int virtualKey, bool down, uint8_t character) noexcept;

/// The character the US keyboard gives for a virtual key with these modifiers (Control with a
/// letter gives its control code); 0 for a key without one.
[[nodiscard]] uint8_t UsKeyCharacter(int virtualKey, bool shift, bool capsLock,
                                     bool control) noexcept;

/// The X window of a top-level window was asked to close: WM_CLOSE is posted to it.
void InjectClose(uintptr_t native) noexcept;

/// Part of an X window lost its picture: it is shown again from the surface.
void InjectExpose(uintptr_t native) noexcept;

} // namespace ui
