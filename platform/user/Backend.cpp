/*
 * Connects the window layer with its backend in both directions. Outgoing calls go through
 * Current, which picks the X11 or the headless backend anew each time, and are forwarded with
 * their arguments unchanged. Incoming X11 events arrive at X11Listener, which hands them to the
 * layer's input, drop and clipboard functions. Start must run with X11 chosen before that backend
 * can report anything, since it supplies the listener. Questions about the state of X11 itself
 * bypass Current.
 */
#include "platform/user/BackendInternal.h"
#include "platform/user/Clipboard.h"
#include "platform/user/ClipboardInternal.h"
#include "platform/user/InputInternal.h"

#include <cstdlib>
#include <cstring>

// The one place the backend is chosen: X11 when VORPANE_UI asks for it and the display opens,
// headless otherwise; a lost connection turns X11 off (IsX11) and the calls go headless again.
// What the X11 backend tells the layer reaches the layer's input functions here.

namespace ui::backend {

namespace {

// Format numbers cross between the backend and the layer without conversion, so the X11 side's own
// constants must equal the Win32 ones.
static_assert(x11::kClipboardText == CF_TEXT && x11::kClipboardDib == CF_DIB);

// The X11 backend's events as the window layer's input (InputInternal.h).
class X11Listener final : public x11::Listener {
public:
    void PointerMoved(uintptr_t native, int x, int y, POINT root) noexcept override {
        // `arrival` turns the event's position into the point to inject, and it lives until the
        // injection has returned. The button and wheel events follow the same pattern.
        const PointerArrival arrival(native, x, y, root);
        InjectMouseMove(arrival.point);
    }
    void PointerButton(uintptr_t native, int x, int y, POINT root, MouseButton button,
                       bool down) noexcept override {
        const PointerArrival arrival(native, x, y, root);
        InjectMouseButton(button, down, arrival.point);
    }
    void PointerWheel(uintptr_t native, int x, int y, POINT root, int delta) noexcept override {
        const PointerArrival arrival(native, x, y, root);
        InjectWheel(delta, arrival.point);
    }
    void Key(int virtualKey, bool down, uint8_t character) noexcept override {
        InjectKey(virtualKey, down, character);
    }
    void Close(uintptr_t native) noexcept override { InjectClose(native); }
    void Exposed(uintptr_t native) noexcept override { InjectExpose(native); }
    void ExposedBelow(uintptr_t native, int x, int y, int width, int height) noexcept override {
        // The event gives a position and a size, while RECT holds edges: 10, 20 with size 30 by 40
        // becomes {10, 20, 40, 60}.
        InjectExposeBelow(native, RECT{x, y, x + width, y + height});
    }
    void Placed(uintptr_t native, int x, int y, int width, int height) noexcept override {
        InjectPlaced(native, x, y, width, height);
    }
    void Minimised(uintptr_t native, bool minimised) noexcept override {
        InjectMinimised(native, minimised);
    }
    void Activated(uintptr_t native) noexcept override { InjectActivated(native); }
    void Modifiers(bool shift, bool control, bool alt, KeySync sync) noexcept override {
        SyncModifierKeys(shift, control, alt, sync);
    }
    HWND DropTargetAt(uintptr_t native, int x, int y, POINT& client) noexcept override {
        // The `ui::` is needed: the unqualified name would find this member first and call itself
        // without end. ClipboardContents below needs it for the same reason.
        return ui::DropTargetAt(native, x, y, client);
    }
    bool Drop(HWND target, const std::vector<std::string>& files, POINT client) noexcept override {
        return PostDrop(target, files, client) != FALSE;
    }
    bool ClipboardContents(UINT format, std::vector<uint8_t>& data) noexcept override {
        return ui::ClipboardContents(format, data);
    }
};

// The choice is made per call and the reference should not be kept: once X11 stops running, the
// next call reaches the headless backend without any caller having to switch.
Backend& Current() noexcept {
    return IsX11() ? x11::TheBackend() : HeadlessBackend();
}

} // namespace

void Start(int& screenWidth, int& screenHeight) noexcept {
    const char* chosen = std::getenv("VORPANE_UI");
    // The comparison is exact, so "X11" in capitals stays headless. On that path the two sizes are
    // left as the caller set them.
    if (chosen != nullptr && std::strcmp(chosen, "x11") == 0) {
        // Never destroyed: the backend tells it events as long as the process runs.
        static auto* const listener = new X11Listener;
        // The result can be dropped because IsX11 and X11Failed report the outcome afterwards.
        static_cast<void>(x11::Start(screenWidth, screenHeight, *listener));
    }
}

bool IsX11() noexcept {
    return x11::Running();
}

bool X11Failed() noexcept {
    // Asked of X11 directly: after a failure Current gives the headless backend, which is not the
    // one that failed.
    return x11::Failed();
}

bool IsEventThread() noexcept {
    return x11::IsEventThread();
}

uintptr_t CreateNative(int x, int y, int width, int height) noexcept {
    // The number returned here is what the other native calls take to name the window, and it also
    // identifies the window in the listener's events.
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

void RaiseOnFocusNative(uintptr_t native) noexcept {
    Current().RaiseOnFocusNative(native);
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
    // The backend is picked again here, so if X11 stops after ScreenSizeOffered has answered, this
    // call goes to the headless backend instead.
    return Current().SetScreenSize(width, height);
}

bool WorkArea(ScreenArea& area) noexcept {
    // `area` is filled by the backend alone; no default is set here, so the caller has to go by
    // the returned bool. TitleBarOf works the same way.
    return Current().WorkArea(area);
}

bool TitleBarOf(TitleBar& bar) noexcept {
    return Current().TitleBarOf(bar);
}

void ClaimClipboard() noexcept {
    Current().ClaimClipboard();
}

bool ClipboardIsForeign() noexcept {
    return Current().ClipboardIsForeign();
}

bool FetchClipboard(UINT format, std::vector<uint8_t>& data) noexcept {
    // This is the inward direction, bringing clipboard data from the backend into the layer;
    // X11Listener::ClipboardContents serves the opposite one.
    return Current().FetchClipboard(format, data);
}

void ProcessEvents() noexcept {
    // Under X11 this call leads back into X11Listener, and from there into the layer's input
    // functions, before it returns. The backend is picked once at the start, so a connection lost
    // meanwhile affects only later calls.
    Current().ProcessEvents();
}

} // namespace ui::backend
