#pragma once

// The X11 backend of the window layer, a library beneath it (vp_platform_x11): top-level client
// areas shown as X windows fed by XPutImage, and the X server's events turned into input. This
// is all the window layer (platform/user) sees of it: the calls a backend answers (`Backend`,
// with the kinds and states of native windows), and what the backend tells the layer
// (`Listener`, which the layer implements and hands to Start). Only this library's files see
// X11's headers; this header names no X11 type, so native windows travel as numbers.
//
// The library is static and linked into the window layer's shared library alone, so its state
// (the connection, the windows it made, the clipboard it serves) is one per process.

#include "platform/gdi/UiTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

enum class MouseButton { kLeft, kRight, kMiddle };

/// How SyncModifierKeys takes the server's word.
enum class KeySync {
    kHeldAndReleased, // each key held or not as the server says
    kReleasedOnly,    // only keys the server says are up are let go
};

} // namespace ui

namespace ui::backend {

/// How the window manager treats a top-level window.
enum class NativeKind {
    kManaged, // framed, placed and focused by the window manager (at the place asked for)
    kPopup,   // a menu, a list or a tip: shown as it is where asked, past the window manager
};

/// What a window manager is asked to keep of a managed window.
struct NativeState {
    bool fullScreen = false; // covers the screen, without frame
    bool above = false;      // above the windows that are not
    bool fixedSize = false;  // the user cannot change its size
    // Else the client sizes the window keeps to however the manager sizes it (maximised too);
    // 0 for no limit.
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    bool caption = false;    // a title bar with the window's menu
    bool minimize = false;   // a minimise button on the title bar
    bool maximize = false;   // a maximise button on the title bar
    bool border = false;     // a frame around it
    bool focusOnShow = true; // the window manager may give it the focus as it maps it
    bool operator==(const NativeState&) const = default;
};

/// What a window manager leaves to windows: the work area (the screen less its panels and docks,
/// screen coordinates) and the sizes of the frame it puts round a window with a title bar and a
/// sizing frame (left, top, right and bottom as a RECT's fields).
struct ScreenArea {
    RECT work{0, 0, 0, 0};
    RECT frame{0, 0, 0, 0};
};

/// How a window manager's title bar holds a window's caption: the resolution the manager's font
/// is drawn at (dots per inch) and the width of a bar that its caption's label does not get (the
/// window's icon, the bar's buttons, the gaps between them), read from the frames it put round
/// windows of ours; 0 for what is not known.
struct TitleBar {
    int dpi = 0;
    int margin = 0;
};

/// What a backend does for the window layer's calls (platform/user/BackendInternal.h, which
/// documents each; all but Start, IsX11, X11Failed and IsEventThread), one implementation per kind:
/// the headless one (platform/user/BackendHeadless.cpp), where every call does nothing, and the X11
/// one (X11Backend.cpp). The calls go to the X11 backend while it runs and
/// to the headless one otherwise (before Start, without VORPANE_UI=x11, after a lost
/// connection); the choice is made in one place (platform/user/Backend.cpp).
class Backend {
public:
    Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    virtual ~Backend() = default;

    virtual uintptr_t CreateNative(int x, int y, int width, int height) noexcept = 0;
    virtual void DescribeNative(uintptr_t native, NativeKind kind, uintptr_t owner) noexcept = 0;
    virtual void StateNative(uintptr_t native, const NativeState& state) noexcept = 0;
    virtual void IconNative(uintptr_t native, const std::vector<uint32_t>& icons) noexcept = 0;
    virtual void DestroyNative(uintptr_t native) noexcept = 0;
    virtual void PlaceNative(uintptr_t native, int x, int y, int width, int height) noexcept = 0;
    virtual void MinimiseNative(uintptr_t native) noexcept = 0;
    virtual void ShowNative(uintptr_t native, bool show) noexcept = 0;
    virtual void RaiseNative(uintptr_t native) noexcept = 0;
    virtual void RaiseOnFocusNative(uintptr_t native) noexcept = 0;
    virtual void FocusNative(uintptr_t native) noexcept = 0;
    virtual void TitleNative(uintptr_t native, const std::string& windows1252) noexcept = 0;
    virtual void Present(uintptr_t native, const uint8_t* pixels, int width, int height,
                         const RECT& area) noexcept = 0;
    virtual void WarpPointer(int x, int y) noexcept = 0;
    virtual void SetPointer(uintptr_t cursorId, bool visible) noexcept = 0;
    virtual int ConnectionFd() noexcept = 0;
    virtual bool HasQueuedEvents() noexcept = 0;
    virtual void Flush(bool wait) noexcept = 0;
    virtual bool ScreenSizeOffered(int width, int height) noexcept = 0;
    virtual bool SetScreenSize(int width, int height) noexcept = 0;
    virtual bool WorkArea(ScreenArea& area) noexcept = 0;
    virtual bool TitleBarOf(TitleBar& bar) noexcept = 0;
    virtual void ClaimClipboard() noexcept = 0;
    virtual bool ClipboardIsForeign() noexcept = 0;
    virtual bool FetchClipboard(UINT format, std::vector<uint8_t>& data) noexcept = 0;
    virtual void ProcessEvents() noexcept = 0;
};

} // namespace ui::backend

namespace ui::x11 {

/// The clipboard formats the backend serves and fetches (CF_TEXT and CF_DIB of the window layer's
/// Clipboard.h, whose values they are).
inline constexpr UINT kClipboardText = 1;
inline constexpr UINT kClipboardDib = 8;

/// What the backend tells the window layer, from the event thread (ProcessEvents, the clipboard's
/// and the drops' handling) and never with the backend's mutex held. Screen coordinates; a
/// native window is the number of an X window of CreateNative.
class Listener {
public:
    Listener() = default;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    virtual ~Listener() = default;

    /// Pointer input at (x, y) of the client area of `native` (`root` the server's screen point,
    /// for a window the layer does not know): the pointer moved, a button went down or up, the
    /// wheel turned by `delta` (WHEEL_DELTA a notch, positive away from the user).
    virtual void PointerMoved(uintptr_t native, int x, int y, POINT root) noexcept = 0;
    virtual void PointerButton(uintptr_t native, int x, int y, POINT root, MouseButton button,
                               bool down) noexcept = 0;
    virtual void PointerWheel(uintptr_t native, int x, int y, POINT root, int delta) noexcept = 0;
    /// A key went down or up; `character` is its Windows-1252 character (0: none).
    virtual void Key(int virtualKey, bool down, uint8_t character) noexcept = 0;
    /// The X window was asked to close (WM_DELETE_WINDOW).
    virtual void Close(uintptr_t native) noexcept = 0;
    /// Part of the X window lost its picture.
    virtual void Exposed(uintptr_t native) noexcept = 0;
    /// Part of a subwindow another connection draws in (the GL layer's picture over a client
    /// area) lost its picture: the rectangle, in the client area of `native`, must be drawn again.
    virtual void ExposedBelow(uintptr_t native, int x, int y, int width, int height) noexcept = 0;
    /// The window manager put the X window's client area at the screen rectangle.
    virtual void Placed(uintptr_t native, int x, int y, int width, int height) noexcept = 0;
    /// The window manager minimised (or restored) the X window.
    virtual void Minimised(uintptr_t native, bool minimised) noexcept = 0;
    /// The X window got the keyboard focus from the window manager or another program (a click
    /// on its frame): its top-level window becomes the active one.
    virtual void Activated(uintptr_t native) noexcept = 0;
    /// The modifier keys as the server has them (keys pressed or released while another program
    /// had the keyboard never reached the layer).
    virtual void Modifiers(bool shift, bool control, bool alt, KeySync sync) noexcept = 0;
    /// The window that takes files dropped at (x, y) of the client area of `native`, with the
    /// point in its client area in `client`; null when none takes files.
    virtual HWND DropTargetAt(uintptr_t native, int x, int y, POINT& client) noexcept = 0;
    /// Hands the dropped files (names of the system) to `target` at its client point; false when
    /// memory is short or the window is gone.
    virtual bool Drop(HWND target, const std::vector<std::string>& files,
                      POINT client) noexcept = 0;
    /// What the process's clipboard holds in `format` (kClipboardText, kClipboardDib); false
    /// when it holds nothing of it.
    virtual bool ClipboardContents(UINT format, std::vector<uint8_t>& data) noexcept = 0;
};

/// Opens the display (DISPLAY), gives the screen's size and sends what the server tells to
/// `listener` from then on; false (with a line on stderr, Failed true from then on) when the
/// display cannot be opened. Called once.
bool Start(int& screenWidth, int& screenHeight, Listener& listener) noexcept;

/// The backend's calls; they do nothing while it does not run.
backend::Backend& TheBackend() noexcept;

/// Whether the backend runs (a lost connection turns it off).
[[nodiscard]] bool Running() noexcept;

/// Whether the display could not be opened or was lost.
[[nodiscard]] bool Failed() noexcept;

/// Whether the calling thread reads the X connection (the thread that started the backend).
[[nodiscard]] bool IsEventThread() noexcept;

} // namespace ui::x11
