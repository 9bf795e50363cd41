#pragma once

// The X11 backend's state and the helpers its files share: X11Backend.cpp (the connection, the
// windows and their input), X11FocusWorkArea.cpp (the keyboard focus and the work area),
// X11DragDrop.cpp (files dropped by other programs) and X11Clipboard.cpp (the CLIPBOARD
// selection). Only these files see X11's headers.
//
// Invariants:
// - Every Xlib call on `display` and every field but the flags is used with `mutex` held; no
//   call into the window layer is made with it held (the layer's mutex comes first: the layer
//   calls the backend with its own mutex held).
// - `helper` is an unmapped window of the backend's own, alive as long as the connection: it
//   owns the CLIPBOARD selection and receives the data of transfers the backend asks for, so
//   that both outlive every window of the program.
// - `frameProbe`, once made, is another, never shown, alive as long as the connection: the
//   window manager is asked the frame it would put round it, and answers in its property.
// - `known` holds, for each window of `windows`, the client rectangle the server has or was
//   last asked for; `asked` the rectangles asked for whose ConfigureNotify has not come back
//   yet, oldest first, and until a newer one's has come, the last one whose notice came.

// X11 comes after the layer's headers: its macros (None, Bool, Status, ...) must not reach them.
#include "platform/gdi/UiTypes.h"
#include "platform/x11/X11Backend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ui::x11 {

/// A client rectangle on the root window.
struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Geometry&) const = default;
};

/// What a managed window was asked to be: full screen, above the others, of a fixed size, with a
/// title bar, with a frame, left without the focus as it shows, with a minimise button, with a
/// maximise button (bits 0 to 7).
using NativeStateBits = unsigned;

/// What StateNative last gave a managed window: its state's bits, and the client sizes a window
/// of a size of its own keeps to (min width, min height, max width, max height; 0 for none), its
/// size hints.
struct NativeStateRecord {
    NativeStateBits bits = 0;
    std::array<int, 4> sizeLimits{};
};

/// How far the window manager has been asked for the frame it puts round a window (X11::frame).
enum class FrameAsk {
    kUnasked,  // not yet: the event thread's next WorkArea asks and waits a while for the answer
    kAsked,    // asked, not answered: the answer is taken whenever it comes, never waited for
    kAnswered, // answered: asked again (without waiting) when a frame of a window of ours changes
};

struct X11 {
    std::mutex mutex; // Guards everything below but the flags.
    Display* display = nullptr;
    int screen = 0;
    ::Window root = 0;
    ::Window helper = 0;
    Atom deleteWindow = 0;
    Atom protocols = 0;
    Atom wmState = 0;
    Atom netWmState = 0;
    Atom netWmStateFullscreen = 0;
    Atom netWmStateAbove = 0;
    Atom netWmIcon = 0;
    Atom netWmPid = 0;
    Atom netWmName = 0;
    Atom utf8String = 0;
    Atom netWmUserTime = 0;
    Atom motifWmHints = 0;
    Atom netWorkArea = 0;
    Atom netCurrentDesktop = 0;
    Atom netFrameExtents = 0;
    Atom netRequestFrameExtents = 0;
    // The window manager's frame round a window with a title bar and a sizing frame (left, top,
    // right, bottom), as the manager `frameManager` (the owner of the screen's WM_Sn selection;
    // 0 before the first) last answered on `frameProbe`; zero until it has. `frameAsk` says how
    // far that manager has been asked; another manager starts again unasked, without a frame.
    ::Window frameProbe = 0;
    ::Window frameManager = 0;
    FrameAsk frameAsk = FrameAsk::kUnasked;
    RECT frame{0, 0, 0, 0};
    // The _NET_FRAME_EXTENTS the manager last gave each window of ours (left, right, top,
    // bottom): a window's frame that changes from one it had (a new theme) asks the manager's
    // frame again.
    std::unordered_map<::Window, std::array<long, 4>> frameExtents;
    ::Cursor blank = 0;
    std::unordered_map<uintptr_t, ::Cursor> shapes;
    std::vector<::Window> windows;
    std::unordered_map<::Window, Geometry> known;
    std::unordered_map<::Window, std::vector<Geometry>> asked;
    // The windows FocusNative gave the focus whose FocusIn has not come back yet, oldest first.
    // While one is awaited (or `focusPending` is set), a FocusIn of another window happened
    // before the request and is overtaken by it (the manager handing the focus on as a window
    // of ours went); else it is the window manager's doing (or another program's).
    std::vector<::Window> focusAsked;
    // The window FocusNative asked to focus before the window manager had shown it: it takes
    // the focus as soon as it is viewable; 0 when none waits.
    ::Window focusPending = 0;
    // The window FocusNative asked to focus while it was hidden (a dialog sets its focus before
    // it shows): its focus becomes pending as ShowNative maps it; 0 when none. Until then it
    // waits for nothing, so the manager's focus changes meanwhile stay the user's.
    ::Window focusOnShow = 0;
    // The window RaiseOnFocusNative raises at its next FocusIn; 0 when none.
    ::Window raiseOnFocus = 0;
    // The windows ShowNative mapped (and has not unmapped since), and of those the ones not yet
    // viewable (under a reparenting window manager, until it has mapped their frame too).
    std::vector<::Window> mapped;
    std::vector<::Window> mapping;
    // The subwindows other connections made in windows of ours (the GL layer's pictures), with
    // the window each lies in: their exposures reach the layer as their window's.
    std::unordered_map<::Window, ::Window> subwindows;
    // The windows of ours a window manager has put into a frame of its own (ReparentNotify), as
    // the events read so far say: a ConfigureNotify the server sends for one gives its place in
    // the frame, not on the screen.
    std::unordered_set<::Window> framed;
    // The windows ShowNative mapped whose place a window manager has not given yet: its first
    // notice of one (its own, or the server's of a move that is not the echo of a request of
    // the layer's) is where it put the window as it took it on, never the user's doing. Where
    // that is not the layer's newest place, and that place lies whole on the work area, the
    // layer's place is asked again, once, and the layer hears nothing of the manager's. Left as
    // the window maps outside a frame (without a manager, or under one that does not reparent
    // and has placed it by then).
    std::unordered_set<::Window> placing;
    // The state each managed window was last given (StateNative).
    std::unordered_map<::Window, NativeStateRecord> states;
    ::Cursor shown = 0;
    // The server time of the last input event: the time a selection is taken at.
    Time lastTime = CurrentTime;
    // The screen's size when the backend started (the display mode a change goes back to).
    int startWidth = 0;
    int startHeight = 0;
    std::thread::id eventThread;
    // What the backend tells the window layer; set by Start, before `running`.
    Listener* listener = nullptr;
    std::atomic<bool> running{false};
    std::atomic<bool> failed{false};
};

/// The backend's state, made on first use and never destroyed (the layer outlives every static).
X11& Get();

/// `text` converted from the code set `from` to `to` with iconv (names as iconv knows them:
/// "UTF-8", "WINDOWS-1252", "ISO-8859-1"); a character `to` lacks, or a byte of `from` that is
/// none, becomes '?'. Empty when iconv knows either code set not.
std::string Recode(const char* to, const char* from, std::string_view text);

/// Whether the backend can be used now, with its mutex held by the caller.
bool Usable(X11& x11);

/// Whether `window` is one of the backend's top-level windows; the mutex is held.
bool IsOurs(const X11& x11, ::Window window);

/// How many requests of one kind (rectangles asked for a window, focus requests) are remembered
/// until the server's answer comes.
constexpr size_t kAskedKept = 8;

/// The keyboard's modifiers as the server has them now (ShiftMask, ControlMask, Mod1Mask, ...);
/// false when it cannot say. Takes the mutex itself.
bool ServerModifiers(X11& x11, unsigned& mask);

/// Waits for the first event that `wanted` takes, reading the connection while the events
/// before it stay queued in order, for at most `limit`. Takes and releases the mutex itself
/// (the caller must not hold it). False when the time ran out or the connection went.
bool WaitForEvent(X11& x11, const std::function<bool(const XEvent&)>& wanted, XEvent& event,
                  std::chrono::milliseconds limit);

/// The data of `property` on `window`, as a selection owner gave it (a transfer in one piece,
/// or in chunks after an INCR), deleted from the window as it is read; `type` gets its type.
/// Called after the owner's SelectionNotify named the property, without the mutex. False when
/// the owner stopped sending within `limit` of a chunk, or the data passed `maximum` bytes.
bool ReadSelectionProperty(X11& x11, ::Window window, Atom property, Atom& type,
                           std::vector<uint8_t>& data, size_t maximum,
                           std::chrono::milliseconds limit);

/// Asks the selection's owner for `target` on the helper window and reads what it gives:
/// ReadSelectionProperty after its SelectionNotify. False when the owner refuses or does not
/// answer within `limit`. Without the mutex.
bool ConvertSelection(X11& x11, Atom selection, Atom target, Time time, Atom& type,
                      std::vector<uint8_t>& data, size_t maximum, std::chrono::milliseconds limit);

// The focus and the work area (X11FocusWorkArea.cpp).

/// The window that holds the screen's WM_Sn selection: the running window manager's; 0 when none
/// runs. The mutex is held.
::Window ScreenManager(X11& x11);
/// Whether a window manager runs on the screen: it holds the screen's WM_Sn selection. The mutex
/// is held.
bool WindowManagerRuns(X11& x11);
/// The CARDINAL property of a window as numbers; empty when it has none. The mutex is held.
std::vector<long> CardinalProperty(X11& x11, ::Window window, Atom property);
/// The work area the window manager leaves on the current desktop (_NET_WORKAREA), in screen
/// coordinates; false when it names none. The mutex is held.
bool ManagersWorkArea(X11& x11, RECT& work);
/// A window got the keyboard focus. From the window manager or another program (a click on its
/// frame; not the echo of the layer's own FocusNative) its top-level window becomes the active
/// one. From another program the modifier keys released meanwhile (a drop may have taken them as
/// held from the server) are let go. Without the mutex.
void HandleFocusIn(X11& x11, const XFocusChangeEvent& focus);
/// The _NET_FRAME_EXTENTS of a window changed. On the probe it is the window manager's answer,
/// taken as the frame; on a window of ours whose frame differs from the one it had (a new theme,
/// a state without frame), the manager's frame is asked again when it had answered, and its
/// answer comes here in turn. Without the mutex.
void HandleFrameExtents(X11& x11, const XPropertyEvent& property);
/// A window of ours was mapped, or its visibility changed (`visible`: a VisibilityNotify): the
/// one waiting for the focus takes it once it is viewable (under a window manager, after the
/// manager has mapped its frame too), unless the focus has moved to another window of ours since
/// it became viewable. Without the mutex.
void HandleShown(X11& x11, ::Window window, bool visible);

// The drop target (X11DragDrop.cpp).

/// Interns the protocol's atoms; the mutex is held.
void StartDragDrop(X11& x11);
/// Marks a new top-level window as a drop target; the mutex is held.
void MakeDropTarget(X11& x11, ::Window window);
/// Takes the protocol's client messages; false for an event that is not one. Without the mutex.
bool HandleDragDrop(X11& x11, const XEvent& event);

// The clipboard (X11Clipboard.cpp).

/// Interns the selection's atoms; the mutex is held.
void StartClipboard(X11& x11);
/// Takes selection requests, the loss of the selection and the property changes of transfers
/// in chunks; false for an event that is none of these. Without the mutex.
bool HandleClipboard(X11& x11, const XEvent& event);

} // namespace ui::x11

namespace ui::backend {

/// The X11 backend's calls (X11Backend.h): X11Backend.cpp, the focus and the work area in
/// X11FocusWorkArea.cpp, and the clipboard's in X11Clipboard.cpp.
class X11Backend final : public Backend {
public:
    uintptr_t CreateNative(int x, int y, int width, int height) noexcept override;
    void DescribeNative(uintptr_t native, NativeKind kind, uintptr_t owner) noexcept override;
    void StateNative(uintptr_t native, const NativeState& state) noexcept override;
    void IconNative(uintptr_t native, const std::vector<uint32_t>& icons) noexcept override;
    void DestroyNative(uintptr_t native) noexcept override;
    void PlaceNative(uintptr_t native, int x, int y, int width, int height) noexcept override;
    void MinimiseNative(uintptr_t native) noexcept override;
    void ShowNative(uintptr_t native, bool show) noexcept override;
    void RaiseNative(uintptr_t native) noexcept override;
    void RaiseOnFocusNative(uintptr_t native) noexcept override;
    void FocusNative(uintptr_t native) noexcept override;
    void TitleNative(uintptr_t native, const std::string& windows1252) noexcept override;
    void Present(uintptr_t native, const uint8_t* pixels, int width, int height,
                 const RECT& area) noexcept override;
    void WarpPointer(int x, int y) noexcept override;
    void SetPointer(uintptr_t cursorId, bool visible) noexcept override;
    int ConnectionFd() noexcept override;
    bool HasQueuedEvents() noexcept override;
    void Flush(bool wait) noexcept override;
    bool ScreenSizeOffered(int width, int height) noexcept override;
    bool SetScreenSize(int width, int height) noexcept override;
    bool WorkArea(ScreenArea& area) noexcept override;
    bool TitleBarOf(TitleBar& bar) noexcept override;
    void ClaimClipboard() noexcept override;
    bool ClipboardIsForeign() noexcept override;
    bool FetchClipboard(UINT format, std::vector<uint8_t>& data) noexcept override;
    void ProcessEvents() noexcept override;
};

} // namespace ui::backend
