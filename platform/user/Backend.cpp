#include "platform/user/UiBackend.h"

#include <cstdlib>
#include <cstring>

// The one place the backend is chosen: X11 when VORPANE_UI asks for it and the display opens,
// headless otherwise; a lost connection turns X11 off (IsX11) and the calls go headless again.

namespace ui::backend {

namespace {

Backend& Current() noexcept {
    return IsX11() ? XBackend() : HeadlessBackend();
}

} // namespace

void Start(int& screenWidth, int& screenHeight) noexcept {
    const char* chosen = std::getenv("VORPANE_UI");
    if (chosen != nullptr && std::strcmp(chosen, "x11") == 0) {
        StartX11(screenWidth, screenHeight);
    }
}

uintptr_t CreateNative(int x, int y, int width, int height) noexcept {
    return Current().CreateNative(x, y, width, height);
}

void DescribeNative(uintptr_t native, NativeKind kind, uintptr_t owner) noexcept {
    Current().DescribeNative(native, kind, owner);
}

void StateNative(uintptr_t native, const NativeState& state) noexcept {
    Current().StateNative(native, state);
}

void IconNative(uintptr_t native, const std::vector<uint32_t>& icons) noexcept {
    Current().IconNative(native, icons);
}

void DestroyNative(uintptr_t native) noexcept {
    Current().DestroyNative(native);
}

void PlaceNative(uintptr_t native, int x, int y, int width, int height) noexcept {
    Current().PlaceNative(native, x, y, width, height);
}

void MinimiseNative(uintptr_t native) noexcept {
    Current().MinimiseNative(native);
}

void ShowNative(uintptr_t native, bool show) noexcept {
    Current().ShowNative(native, show);
}

void RaiseNative(uintptr_t native) noexcept {
    Current().RaiseNative(native);
}

void FocusNative(uintptr_t native) noexcept {
    Current().FocusNative(native);
}

void TitleNative(uintptr_t native, const std::string& windows1252) noexcept {
    Current().TitleNative(native, windows1252);
}

void Present(uintptr_t native, const uint8_t* pixels, int width, int height,
             const RECT& area) noexcept {
    Current().Present(native, pixels, width, height, area);
}

void WarpPointer(int x, int y) noexcept {
    Current().WarpPointer(x, y);
}

void SetPointer(uintptr_t cursorId, bool visible) noexcept {
    Current().SetPointer(cursorId, visible);
}

int ConnectionFd() noexcept {
    return Current().ConnectionFd();
}

bool HasQueuedEvents() noexcept {
    return Current().HasQueuedEvents();
}

void Flush(bool wait) noexcept {
    Current().Flush(wait);
}

bool ScreenSizeOffered(int width, int height) noexcept {
    return Current().ScreenSizeOffered(width, height);
}

bool SetScreenSize(int width, int height) noexcept {
    return Current().SetScreenSize(width, height);
}

void ClaimClipboard() noexcept {
    Current().ClaimClipboard();
}

bool ClipboardIsForeign() noexcept {
    return Current().ClipboardIsForeign();
}

bool FetchClipboard(UINT format, std::vector<uint8_t>& data) noexcept {
    return Current().FetchClipboard(format, data);
}

void ProcessEvents() noexcept {
    Current().ProcessEvents();
}

} // namespace ui::backend
