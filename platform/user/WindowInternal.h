#pragma once

// The window table, the thread queues and the helpers shared by the window layer's files
// (Window.cpp, WindowPos.cpp, WindowState.cpp, MessageQueue.cpp, Paint.cpp, Input.cpp,
// UiDriver.cpp, Resources.cpp, Wnd.cpp).
//
// Invariants:
// - Every window, class, queue and the input state are reached only while State::mutex is held.
//   A window procedure is never called with it held: a caller looks the window up, copies what
//   it needs, lets go of the mutex, calls, and looks the window up again by its handle afterwards
//   (the procedure may have destroyed it). So no `Window*` is kept across a call out.
// - The GDI's mutex may be taken while State::mutex is held, never the other way round.
// - A window lives in the handle table from its creation until after its WM_NCDESTROY; its
//   record is deleted when its handle is removed. `children` lists its live children, topmost
//   first; `topLevels` the live top-level windows, WS_EX_TOPMOST ones first.
// - A top-level window owns the surface its tree draws into, of its client size; every context
//   of a window of the tree (`dcs`) draws into it, with origin and clip kept by RefreshContexts.
// - Update regions are disjoint rectangles in the window's client coordinates, inside its client
//   area.
// - A queue belongs to its thread; other threads only add posts and invalidations and wake it.

#include "platform/gdi/GdiTable.h"
#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/UserHooks.h"
#include "platform/win/HandleTable.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

/// What a slot of the window table holds.
enum class HandleKind : uint8_t {
    kWindow = 1,
    kIcon = 2,
    kDrop = 3,
    kMonitor = 4,
    kMenu = 5,
    kHook = 6,
};

struct WindowClass {
    std::string name;
    std::string menuName;
    WNDCLASSA registration{};
    ATOM atom = 0;
};

struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC procedure = nullptr;
    DWORD due = 0;
};

/// A queued input message, with the character its key gives (0: none). A key is queued for the
/// thread, not for a window (`toFocus`, its `hwnd` null): it goes to the window that has the
/// focus when the thread takes it (AimKeyAtFocus), so keys typed after one that moves the focus
/// reach the window it moved to. Mouse input is aimed again as the thread takes it
/// (AimPointerInput): at the window that has the capture then, else at `under`, so the release of
/// a press read with it reaches the window the press gave the capture.
struct InputMessage {
    MSG message{};
    uint8_t character = 0;
    bool toFocus = false;
    // Mouse input only (0 for other input): its client message (WM_MOUSEMOVE, or a button's
    // press, release or double click) and the MK_ flags held as it came.
    UINT pointer = 0;
    WPARAM keys = 0;
    // The window under the pointer as it came, with its hit-test code, whatever had the capture
    // then; null when not looked up (a move while a window had the capture), and for other input.
    HWND under = nullptr;
    LRESULT hit = HTNOWHERE;
};

/// The queue and input state of one thread.
struct ThreadQueue {
    explicit ThreadQueue(DWORD id);
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    DWORD threadId;
    int wakeFd = -1; // An eventfd that a post, an invalidation or a timer change writes.
    bool alive = true;
    std::deque<MSG> posted;
    std::deque<InputMessage> input;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimer = 0x7FFF0000;
    bool quit = false;
    int quitCode = 0;

    // The thread's input state.
    HWND focus = nullptr;
    HWND active = nullptr;
    // The top-level windows activated, the latest last, each once (at most kActivationHistory):
    // the window active before one that goes takes the activation back. Stale handles are
    // checked at use.
    std::vector<HWND> activated;
    HWND capture = nullptr;
    BYTE keyState[256] = {};
    DWORD lastTime = 0;
    // The last key-down taken, with its character, for TranslateMessage.
    MSG lastKey{};
    uint8_t lastKeyCharacter = 0;
    // The last press, for double clicks.
    UINT clickMessage = 0;
    HWND clickWindow = nullptr;
    DWORD clickTime = 0;
    POINT clickPoint{0, 0};
};

enum class DcKind { kClient, kWindow, kPaint, kOwn };

struct DcRecord {
    HDC dc = nullptr;
    DcKind kind = DcKind::kClient;
    std::vector<RECT> paint; // A painting context's update region (client coordinates).
};

struct Window {
    HWND handle = nullptr;
    const WindowClass* windowClass = nullptr;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr; // The parent of a child; null for a top-level window.
    HWND owner = nullptr;
    // Of a top-level window: the window (itself or a descendant) that last had the keyboard
    // focus in it, which takes it again when the window is activated; null for none. A stale
    // handle is harmless: it is looked up and checked before use.
    HWND lastFocus = nullptr;
    // Of a disabled top-level window: the window that holds its input without a modal run (a
    // progress window), while which takes input the user may still activate this one
    // (SetActivatedWhileHeldBy); null for none.
    HWND heldBy = nullptr;
    std::vector<HWND> children;
    UINT_PTR id = 0;
    LONG_PTR userData = 0;
    std::vector<uint8_t> extra;
    std::string text;
    RECT rect{0, 0, 0, 0};    // Parent's client coordinates for a child, else the screen's.
    RECT restore{0, 0, 0, 0}; // The rectangle before minimising or maximising.
    // The tracking sizes (frame included) the window last answered to WM_GETMINMAXINFO, which a
    // window manager is asked to keep to; 0 x 0 while it never answered.
    POINT minTrack{0, 0};
    POINT maxTrack{0, 0};
    std::shared_ptr<ThreadQueue> queue;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;

    std::vector<RECT> update;
    bool erase = false;
    bool internalPaint = false;
    bool frameDirty = false; // The frame (of a child, on the surface) needs WM_NCPAINT.

    std::unique_ptr<gdi::Bitmap> surface; // Top-level windows only; owned here.
    std::vector<DcRecord> dcs;

    void* attached = nullptr;  // The class library's object attached (UserHooks.h).
    void* temporary = nullptr; // One made for the window on request, released with it.
    bool destroying = false;
    uintptr_t native = 0;     // The backend's window for a top-level window; 0 for none.
    ScrollBarState scroll[2]; // SB_HORZ and SB_VERT.
};

struct State {
    State();

    std::mutex mutex;
    HandleTable handles{HandleSpace::Window}; // Guarded by mutex.
    std::vector<std::unique_ptr<WindowClass>> classes;
    std::vector<HWND> topLevels;
    HWND desktop = nullptr;
    HMONITOR monitor = nullptr;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    POINT cursor{0, 0};
    int cursorCount = 0;
    HCURSOR cursorShape = nullptr;
    BYTE asyncKeys[256] = {};
    HWND locked = nullptr;
    // The screen's size, read without the mutex (GetSystemMetrics).
    std::atomic<int> screenWidth{1280};
    std::atomic<int> screenHeight{1024};
    int nativeWidth = 1280;
    int nativeHeight = 1024;
    int displayChanges = 0;
    bool displayModeSet = false;
    DEVMODEA displayMode{};
    DWORD displayFlags = 0;
};

/// The layer's state, made on first use and never destroyed.
State& GetState() noexcept;

/// The window `handle` names, or null with ERROR_INVALID_WINDOW_HANDLE. The mutex is held.
Window* Find(State& state, HWND handle) noexcept;

/// Gives a key queued `toFocus` its window as the thread takes it: the focus window, else the
/// active one as a system key (WM_SYSKEYDOWN, WM_SYSKEYUP). False when the thread has neither:
/// the key is lost. The mutex is held.
bool AimKeyAtFocus(const ThreadQueue& queue, MSG& message) noexcept;

/// Gives mouse input (`pointer` set) its window as the thread takes it: the window of the thread
/// that has the capture, as a client message, else the window that was under the pointer as it
/// came (a press queued for a capture since released goes where it was pressed). A double click
/// reckoned for another window becomes a press. Other input, and mouse input with neither window
/// left, keeps the window it was queued for. The mutex is held.
void AimPointerInput(State& state, const ThreadQueue& queue, InputMessage& input) noexcept;

/// As Find, and null with ERROR_ACCESS_DENIED for a window of another thread.
Window* FindOwn(State& state, HWND handle) noexcept;

/// The calling thread's queue, made on first use; null when memory is short. The mutex is held.
ThreadQueue* CurrentQueue(State& state) noexcept;

/// Runs `fn(state, window)` under the mutex on the window `handle` names (of any thread), or
/// answers `failed` with ERROR_INVALID_WINDOW_HANDLE when it names none.
template <class Result, class Fn>
Result WithWindow(HWND handle, Result failed, Fn&& fn);

/// As WithWindow, for a window of the calling thread only: `failed` with ERROR_ACCESS_DENIED for
/// a window of another thread (FindOwn).
template <class Result, class Fn>
Result WithOwnWindow(HWND handle, Result failed, Fn&& fn);

/// Whether `handle` names a window of the calling thread; false also for a handle that names none.
/// Takes the mutex.
bool IsOwnWindow(HWND handle);

/// Runs `fn(queue)` under the mutex on the calling thread's queue, or answers `failed`.
template <class Result, class Fn>
Result WithQueue(Result failed, Fn&& fn);

/// Wakes the queue's thread from a wait. The mutex may be held.
void Wake(ThreadQueue& queue) noexcept;

/// Calls the window's procedure on the calling thread (mutex not held) as SendMessageA does.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

/// The frame's thickness on each side for these styles (the frame model of Window.h), and the
/// client rectangle inside a window rectangle of `width` x `height` (window coordinates).
RECT FrameInsets(DWORD style, DWORD exStyle) noexcept;
RECT ClientInWindow(const Window& window) noexcept;
[[nodiscard]] inline int Width(const RECT& r) noexcept {
    return r.right - r.left;
}
[[nodiscard]] inline int Height(const RECT& r) noexcept {
    return r.bottom - r.top;
}

/// The top-level window the backend shows in the X window `native`; null for none. The mutex is
/// held.
Window* FindNative(State& state, uintptr_t native) noexcept;

/// The top-level window whose X window the pointer input being injected on the calling thread
/// arrived in (PointerArrival, InputInternal.h); null for none. Hit tests look into its tree
/// before the others.
HWND& ArrivalWindow() noexcept;

/// The top-level window of the window's tree (itself for a top-level window).
Window& TopLevelOf(State& state, Window& window) noexcept;

/// The screen position of the window's client origin and of its window origin.
POINT ClientOrigin(State& state, const Window& window) noexcept;
POINT WindowOrigin(State& state, const Window& window) noexcept;

/// The position of the window's client origin on its top-level window's surface.
POINT SurfaceOrigin(State& state, const Window& window) noexcept;

/// Whether the window and every parent have WS_VISIBLE.
bool IsVisibleChain(State& state, const Window& window) noexcept;

/// The part of the surface the window's client area (or whole window) may draw on, as disjoint
/// rectangles in surface coordinates (the rules of Paint.h); `withChildren` keeps the children
/// of a WS_CLIPCHILDREN window in it (scrolling moves their pixels too).
std::vector<RECT> VisibleRegion(State& state, const Window& window, bool wholeWindow,
                                bool withChildren = false);

/// Brings the origin and clip of every context of the windows of `top`'s tree up to date, and
/// resizes its surface to the client size. False (the surface keeps its size) when the client
/// is too large for a surface.
bool RefreshContexts(State& state, Window& top) noexcept;

/// Takes the contexts of a window out of use: their clip is emptied, so stale handles draw
/// nothing, and they are deleted. The mutex is held.
void DropContexts(Window& window) noexcept;

/// Region helpers: `region` holds disjoint rectangles.
void AddToRegion(std::vector<RECT>& region, const RECT& rect);
void SubtractFromRegion(std::vector<RECT>& region, const RECT& rect);
void IntersectRegion(std::vector<RECT>& region, const RECT& rect);
[[nodiscard]] RECT RegionBounds(const std::vector<RECT>& region) noexcept;

/// Invalidates (or validates) `rect` (client coordinates; null: all) of the window and, as the
/// flags ask, of its children. The mutex is held; wakes the window's thread.
void InvalidateLocked(State& state, Window& window, const RECT* rect, UINT flags);

/// The top-level window of the calling thread that is activated when the active window `leaving`
/// is hidden or destroyed: of the others, the one last active before it, else its owner, else
/// the topmost, that is shown, enabled and handled by the window manager (not a menu, list or
/// tip); null for none.
/// Mutex not held.
HWND NextActiveWindow(HWND leaving) noexcept;

/// The window that takes the keyboard focus when the top-level window `top` is activated: the
/// one that last had it in `top` while it is still there, shown and enabled, else `top`. Mutex
/// not held.
HWND FocusOnActivation(HWND top) noexcept;

/// Whether the calling thread's active window shows full screen on the server and `window`, a
/// top-level window of the server, is not one it owns (its boxes and dialogs) nor one that holds
/// the input of another window of the program (a modal box or dialog over its disabled owner, a
/// holder of SetActivatedWhileHeldBy: a render's progress window): the window manager keeps such
/// a window behind the full-screen one, and it takes no activation. The mutex is held.
bool BehindFullScreen(State& state, const Window& window);

/// Whether `window` is one of those BehindFullScreen lets past the full-screen window: activated,
/// it is raised above it (a manager may keep the full-screen window above the others of its
/// program). The mutex is held.
bool ComesOverFullScreen(State& state, const Window& window);

/// Whether `ancestor` is `window` or one of its WS_CHILD ancestors.
bool IsSelfOrAncestor(State& state, const Window& window, HWND ancestor) noexcept;

/// The deepest visible, enabled window under the screen point, asking WM_NCHITTEST of the
/// calling thread's windows; also gives the hit-test code. Mutex not held.
HWND HitTest(POINT screen, LRESULT& hit) noexcept;

/// A timer of the calling thread's, without a window, due at once and again whenever it was
/// taken: its WM_TIMER comes as soon as a loop of the thread has nothing else waiting (timers
/// come after posted messages, input and paints). `id` 0 makes a new one; else it is an id this
/// call gave before, of a timer killed since, set again under it: a loop's pass (MessagePass)
/// that gave the timer once then leaves it to its next pass, as it does a timer that stays set.
/// Its id; 0 when the thread has no queue.
UINT_PTR SetTimerDueNow(TIMERPROC procedure, UINT_PTR id = 0) noexcept;

/// The system cursor a cursor handle shows (IDC_* as a number), 0 for a cursor of a module's
/// resources or a handle that names none. Mutex not held.
uintptr_t SystemCursorId(HCURSOR cursor) noexcept;

/// A dropped-files object for WM_DROPFILES (Input.cpp); null when memory is short. Mutex not held.
HDROP MakeDrop(const std::vector<std::string>& files, POINT client, bool nonClient) noexcept;

/// Appends the icon's width, height and pixels (0xAARRGGBB, top row first) to `out`; nothing for
/// a handle that names no icon or a system cursor. The mutex is held; may throw bad_alloc.
void AppendIconPixels(State& state, HICON icon, std::vector<uint32_t>& out);

template <class Result, class Fn>
Result WithWindow(HWND handle, Result failed, Fn&& fn) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    Window* window = Find(state, handle);
    return window != nullptr ? fn(state, *window) : failed;
}

template <class Result, class Fn>
Result WithOwnWindow(HWND handle, Result failed, Fn&& fn) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    Window* window = FindOwn(state, handle);
    return window != nullptr ? fn(state, *window) : failed;
}

template <class Result, class Fn>
Result WithQueue(Result failed, Fn&& fn) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    ThreadQueue* queue = CurrentQueue(state);
    return queue != nullptr ? fn(*queue) : failed;
}

} // namespace ui
