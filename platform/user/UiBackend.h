#pragma once

// The window layer's backend: where top-level windows are shown and where input comes from.
// Headless (the default, BackendHeadless.cpp) shows nothing: surfaces stay in the process and
// input comes from the test driver. The X11 backend (VORPANE_UI=x11, BackendX11.cpp) makes each
// top-level client area an X window fed with XPutImage and turns the X server's events into
// input. Backend.cpp chooses between them.
//
// This header names no X11 type, so the window layer never sees X11's names (Window, Bool,
// None, ...); native windows travel as numbers. Every call comes from the window layer with its
// mutex held, except ProcessEvents, which injects input and so must run without it, and the
// clipboard's calls, which come from the clipboard (Clipboard.cpp) without it.

#include "platform/gdi/UiTypes.h"

#include <cstdint>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

namespace ui::backend {

/// Starts the backend chosen by VORPANE_UI on the first call ("x11"; unset or anything else:
/// headless) and gives the screen's size. Under X11 a display that cannot be opened leaves the
/// layer headless with a line on stderr, and X11Failed answers true from then on.
void Start(int& screenWidth, int& screenHeight) noexcept;

/// Whether the X11 backend runs (a lost connection turns it off).
[[nodiscard]] bool IsX11() noexcept;

/// Whether VORPANE_UI asked for X11 and the display could not be opened or was lost.
[[nodiscard]] bool X11Failed() noexcept;

/// Whether the calling thread reads the X connection (the first thread that made a top-level
/// window under X11); other threads' windows stay in the process.
[[nodiscard]] bool IsEventThread() noexcept;

/// An X window at the screen rectangle (width and height at least 1) for a top-level client
/// area; 0 when there is no backend or the server refuses.
uintptr_t CreateNative(int x, int y, int width, int height) noexcept;

/// How the window manager treats a top-level window.
enum class NativeKind {
    kManaged, // framed, placed and focused by the window manager (at the place asked for)
    kPopup,   // a menu, a list or a tip: shown as it is where asked, past the window manager
};

/// Tells the server (before the window is first shown) how to treat it, and its owner's X window
/// (0 for none), which a managed window stays above.
void DescribeNative(uintptr_t native, NativeKind kind, uintptr_t owner) noexcept;

/// What a window manager is asked to keep of a managed window.
struct NativeState {
    bool fullScreen = false; // covers the screen, without frame
    bool above = false;      // above the windows that are not
    bool fixedSize = false;  // the user cannot change its size
    bool caption = false;    // a title bar with the window's menu
    bool border = false;     // a frame around it
    bool operator==(const NativeState&) const = default;
};

/// Asks for the state; nothing when it is the one asked for last.
void StateNative(uintptr_t native, const NativeState& state) noexcept;

/// The window's icons: for each, its width, its height and its pixels (0xAARRGGBB, top row
/// first), one after the other; empty: none.
void IconNative(uintptr_t native, const std::vector<uint32_t>& icons) noexcept;

void DestroyNative(uintptr_t native) noexcept;
/// Moves the X window's client area to the screen rectangle; nothing when it is there already
/// or was last asked to go there.
void PlaceNative(uintptr_t native, int x, int y, int width, int height) noexcept;
/// Minimises the window: the window manager iconifies it; without one it is unmapped.
void MinimiseNative(uintptr_t native) noexcept;
void ShowNative(uintptr_t native, bool show) noexcept;
void RaiseNative(uintptr_t native) noexcept;
void FocusNative(uintptr_t native) noexcept;
void TitleNative(uintptr_t native, const std::string& windows1252) noexcept;

/// Puts `area` of the surface (32-bit rows, top first, `width` x `height`) to the X window.
void Present(uintptr_t native, const uint8_t* pixels, int width, int height,
             const RECT& area) noexcept;

/// Moves the X pointer to the screen point.
void WarpPointer(int x, int y) noexcept;

/// Shows the pointer in the shape of a system cursor id (IDC_*; 0 for a resource cursor, drawn
/// as the arrow) or hides it.
void SetPointer(uintptr_t cursorId, bool visible) noexcept;

/// The X connection's descriptor for the event thread's waits; -1 when there is none.
[[nodiscard]] int ConnectionFd() noexcept;

/// Whether events already read from the connection wait in the client's queue: a wait on the
/// connection's descriptor would not see them (a round trip reads what arrives with it).
[[nodiscard]] bool HasQueuedEvents() noexcept;

/// Sends what is buffered to the server; `wait` also waits until the server has done it.
void Flush(bool wait = false) noexcept;

/// Whether the server shows a screen of `width` x `height`, which SetScreenSize can choose.
[[nodiscard]] bool ScreenSizeOffered(int width, int height) noexcept;

/// Gives the screen the size (one ScreenSizeOffered answers true for), or back the size it had
/// when the backend started (0 x 0). False when the server refuses.
bool SetScreenSize(int width, int height) noexcept;

/// The process's clipboard changed: the backend takes the server's CLIPBOARD selection and
/// serves what the clipboard holds (ClipboardContents) to other programs that ask.
void ClaimClipboard() noexcept;

/// Whether another program holds the server's CLIPBOARD selection (the process's own clipboard
/// then is not the current one).
[[nodiscard]] bool ClipboardIsForeign() noexcept;

/// What another program holds on the CLIPBOARD selection in the clipboard format (CF_DIB: a
/// picture of PNG, BMP or JPEG as a packed 32-bit bitmap; CF_TEXT: text in the Windows code page
/// with its terminator). Event thread only, without the window layer's mutex; false when nobody
/// holds the selection, it has no such data, or the owner does not answer within a few seconds.
bool FetchClipboard(UINT format, std::vector<uint8_t>& data) noexcept;

/// Reads the X events that are waiting and turns them into input. Event thread only, without
/// the window layer's mutex.
void ProcessEvents() noexcept;

/// What a backend does for the calls above (all but Start, IsX11, X11Failed and IsEventThread),
/// one implementation per kind: the headless one (BackendHeadless.cpp), where every call does
/// nothing, and the X11 one (BackendX11.cpp). The calls go to the X11 backend while it runs and
/// to the headless one otherwise (before Start, without VORPANE_UI=x11, after a lost
/// connection); the choice is made in one place (Backend.cpp).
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
    virtual void ClaimClipboard() noexcept = 0;
    virtual bool ClipboardIsForeign() noexcept = 0;
    virtual bool FetchClipboard(UINT format, std::vector<uint8_t>& data) noexcept = 0;
    virtual void ProcessEvents() noexcept = 0;
};

/// The headless backend (BackendHeadless.cpp).
Backend& HeadlessBackend() noexcept;

/// The X11 backend (BackendX11.cpp); `StartX11` opens the display and gives the screen's size,
/// false (with a line on stderr, X11Failed true from then on) when it cannot be opened.
Backend& XBackend() noexcept;
bool StartX11(int& screenWidth, int& screenHeight) noexcept;

} // namespace ui::backend

#pragma GCC visibility pop
