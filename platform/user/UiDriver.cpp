/*
 * Turns simple calls into injected mouse, wheel, key and drop input, and runs the calling thread's
 * message loop over what results. The mouse, wheel and key functions only inject; handlers for
 * messages left in the queue run when DriverPumpUntilIdle or another loop takes them. A click and
 * a key stroke are built from the single press and release calls, so they follow the same path.
 */
#include "platform/user/UiDriver.h"

#include "platform/user/InputInternal.h"
#include "platform/user/UserHooks.h"
#include "platform/user/WindowInternal.h"
#include "platform/win/LastError.h"

#include <string>
#include <vector>

namespace {

// Any value other than the right or middle button counts as the left one.
ui::MouseButton ButtonOf(int button) {
    return button == VK_RBUTTON   ? ui::MouseButton::kRight
           : button == VK_MBUTTON ? ui::MouseButton::kMiddle
                                  : ui::MouseButton::kLeft;
}

} // namespace

void DriverMoveMouse(int x, int y) noexcept {
    ui::InjectMouseMove(POINT{x, y});
}

void DriverMouseButton(int button, bool down, int x, int y) noexcept {
    ui::InjectMouseButton(ButtonOf(button), down, POINT{x, y});
}

void DriverClick(int button, int x, int y) noexcept {
    DriverMouseButton(button, true, x, y);
    DriverMouseButton(button, false, x, y);
}

void DriverWheel(int delta, int x, int y) noexcept {
    ui::InjectWheel(delta, POINT{x, y});
}

void DriverKey(int virtualKey, bool down) noexcept {
    const auto held = [](int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; };
    // The character depends on the modifiers held at this moment, so they must be pressed before
    // the key; a release carries 0.
    const uint8_t character =
        down ? ui::UsKeyCharacter(virtualKey, held(VK_SHIFT), false, held(VK_CONTROL)) : 0;
    ui::InjectKey(virtualKey, down, character);
}

// Modifiers are released in reverse order: with control and shift the sequence is control, shift,
// key down, key up, shift, control.
void DriverKeyStroke(int virtualKey, const int* modifiers) noexcept {
    int count = 0;
    // The count is tested before the read, so a list of three needs no closing 0.
    while (modifiers != nullptr && count < 3 && modifiers[count] != 0) {
        DriverKey(modifiers[count++], true);
    }
    DriverKey(virtualKey, true);
    DriverKey(virtualKey, false);
    while (count > 0) {
        DriverKey(modifiers[--count], false);
    }
}

BOOL DriverDropFiles(HWND window, const char* const* files, int count, POINT client) noexcept {
    const HWND target = ui::DropTargetOf(window, client);
    if (target == nullptr) {
        return FALSE;
    }
    std::vector<std::string> names;
    try {
        for (int i = 0; i < count; ++i) {
            names.emplace_back(files[i]);
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return ui::PostDrop(target, names, client);
}

int DriverPumpUntilIdle(int limit) noexcept {
    MSG message{};
    int count = 0;
    MessagePass pass;
    while (pass.Next(&message) != FALSE) {
        // The quit message is neither dispatched nor counted; posting it again lets an outer loop
        // end with the same exit code.
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return count;
        }
        if (!ui::PreTranslateTree(nullptr, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (++count >= limit) {
            return -1;
        }
    }
    return count;
}
