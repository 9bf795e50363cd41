/*
 * Turns raw pointer, button, wheel and key events into queued window messages, and keeps each
 * thread's active window, focus and capture. The Inject functions record the cursor and held keys
 * in the shared State, choose a window and append an InputMessage to a ThreadQueue. That choice is
 * provisional: AimKeyAtFocus and AimPointerInput settle the window against the queue's focus and
 * capture when the thread takes the input. State and queues change under the state's mutex, while
 * window procedures are called after it is released, so code that sends a message must check
 * afterwards that its windows still stand. Dropped files travel as handles in the same State.
 */
#include "platform/user/Input.h"

#include "platform/user/BackendInternal.h"
#include "platform/user/InputInternal.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/WindowInternal.h"
#include "platform/win/LastError.h"
#include "platform/win/Thread.h"
#include "platform/win/Time.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

using ui::State;
using ui::ThreadQueue;
using ui::Window;

namespace {

constexpr auto kDropKind = static_cast<uint8_t>(ui::HandleKind::kDrop);

// The double-click time of Win32's default.
constexpr DWORD kDoubleClickTime = 500;

// Mouse activation answers (WM_MOUSEACTIVATE).
constexpr LRESULT kNoActivate = 3;
// The answers that eat the press make InjectMouseButton return before it queues the button
// message; this one also leaves the active window as it was.
constexpr LRESULT kNoActivateAndEat = 4;
constexpr LRESULT kActivateAndEat = 2;

// The files of one drop, reached through a handle from MakeDrop until DragFinish deletes it. The
// point is in client coordinates of the window that receives the drop, and nonClient makes
// DragQueryPoint answer FALSE.
struct Drop {
    std::vector<std::string> files;
    POINT point{0, 0};
    bool nonClient = false;
};

// The MK_* flags of the keys and buttons held now.
WPARAM MouseKeys(const State& state) {
    WPARAM keys = 0;
    // Bit 0x80 marks a key as held. These are the bits the Inject functions set as events arrive,
    // not the keyState of a queue, so the flags describe the moment of queuing.
    auto down = [&](int key) { return (state.asyncKeys[key] & 0x80) != 0; };
    if (down(VK_LBUTTON)) {
        keys |= MK_LBUTTON;
    }
    if (down(VK_RBUTTON)) {
        keys |= MK_RBUTTON;
    }
    if (down(VK_MBUTTON)) {
        keys |= MK_MBUTTON;
    }
    if (down(VK_SHIFT)) {
        keys |= MK_SHIFT;
    }
    if (down(VK_CONTROL)) {
        keys |= MK_CONTROL;
    }
    return keys;
}

// The casts keep the low 16 bits of each coordinate, so a negative one survives as two's
// complement: (-5, 10) packs to 0x000AFFFB, and the receiver must read each half back as a signed
// 16-bit value.
LPARAM Pack(POINT point) {
    return MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
}

// Puts an input message into a thread's queue and wakes it. The mutex is held.
void QueueOn(ThreadQueue& queue, const ui::InputMessage& input) {
    const MSG& made = input.message;
    try {
        // Moves of the mouse collapse into the latest, as Win32's queue keeps them.
        if ((made.message == WM_MOUSEMOVE || made.message == WM_NCMOUSEMOVE) &&
            !queue.input.empty() && queue.input.back().message.message == made.message &&
            queue.input.back().message.hwnd == made.hwnd) {
            // Just the newest entry is compared, so a button or key between two moves keeps both
            // moves and their order. The whole entry is replaced, which also refreshes its time,
            // held keys and the window under the point.
            queue.input.back() = input;
        } else {
            queue.input.push_back(input);
        }
    } catch (const std::bad_alloc&) {
        return; // The input is lost, as when Win32's queue overflows.
    }
    ui::Wake(queue);
}

// Queues an input message for the window's thread. The mutex is held.
void Queue(State& state, HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = ui::Find(state, target);
    if (window == nullptr || window->queue == nullptr) {
        return;
    }
    QueueOn(*window->queue,
            ui::InputMessage{MSG{target, message, wParam, lParam, timeGetTime(), state.cursor}});
}

// Client message codes of the mouse: down, up = down + 1, double click = down + 2; the
// non-client ones (and WM_NCMOUSEMOVE) lie WM_LBUTTONDOWN - WM_NCLBUTTONDOWN lower.
constexpr UINT kNonClientOffset = WM_LBUTTONDOWN - WM_NCLBUTTONDOWN;

// Aims mouse input at the window: its client message at the point in the window's client area
// for HTCLIENT, else the non-client one with the hit-test code at the screen point. The mutex is
// held.
void AimPointer(State& state, ui::InputMessage& input, HWND target, LRESULT hit) {
    MSG& message = input.message;
    message.hwnd = target;
    if (hit == HTCLIENT) {
        const Window* window = ui::Find(state, target);
        // A window that is gone gives the origin (0, 0), which leaves the screen point unconverted
        // instead of failing.
        const POINT origin = window != nullptr ? ui::ClientOrigin(state, *window) : POINT{0, 0};
        message.message = input.pointer;
        // The held keys come from the input and not from the old wParam, because a non-client
        // message has its hit-test code there. This lets AimPointer run again on the same input
        // and turn either kind into the other.
        message.wParam = input.keys;
        message.lParam = Pack(POINT{message.pt.x - origin.x, message.pt.y - origin.y});
    } else {
        // The offset is 0x0201 - 0x00A1 = 0x0160, so WM_MOUSEMOVE (0x0200) becomes WM_NCMOUSEMOVE
        // (0x00A0) and the button codes map the same way.
        message.message = input.pointer - kNonClientOffset;
        message.wParam = static_cast<WPARAM>(hit);
        message.lParam = Pack(message.pt);
    }
}

// Queues mouse input at the screen point for the target window's thread (AimPointer), with the
// window under the point kept for AimPointerInput. The mutex is held.
void QueuePointer(State& state, POINT screen, UINT pointer, HWND target, LRESULT hit, HWND under,
                  LRESULT underHit) {
    Window* window = ui::Find(state, target);
    if (window == nullptr || window->queue == nullptr) {
        return;
    }
    // Window and message code stay blank here because AimPointer fills them in; it reads the
    // screen point from pt, which therefore has to be set first.
    ui::InputMessage input{MSG{nullptr, 0, 0, 0, timeGetTime(), screen}};
    input.pointer = pointer;
    input.keys = MouseKeys(state);
    input.under = under;
    input.hit = underHit;
    AimPointer(state, input, target, hit);
    QueueOn(*window->queue, input);
}

// The calling thread's queue under the mutex, or null.
ThreadQueue* Own(State& state) {
    return ui::CurrentQueue(state);
}

// The window a mouse message goes to: the capture window, else the one under the point, with
// the hit-test code. Mutex not held.
HWND MouseTarget(POINT screen, LRESULT& hit) {
    HWND capture = GetCapture();
    if (capture != nullptr) {
        // Captured input counts as client input wherever the point lies, so the window receives
        // client messages with coordinates that may be negative or beyond its size.
        hit = HTCLIENT;
        return capture;
    }
    return ui::HitTest(screen, hit);
}

// Moves the pointer and queues the move for the window under it; `always` also when it stays.
void MoveMouse(POINT screen, bool always);

} // namespace

namespace ui {

// Makes the top-level window of `handle` active for the calling thread, or none for null, and
// returns the window that was active before. Null also comes back when the window is not the
// thread's own, is held behind a full-screen one, or the thread has no queue. The state changes
// first under the mutex; the messages follow without it, the loser's before the winner's.
// `askServer` governs the native focus request but not the raise.
HWND Activate(HWND handle, bool askServer) noexcept {
    HWND old = nullptr;
    HWND focusLost = nullptr;
    uintptr_t raised = 0;
    {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        if (handle != nullptr) {
            Window* window = ui::FindOwn(state, handle);
            if (window == nullptr) {
                return nullptr;
            }
            Window& top = ui::TopLevelOf(state, *window);
            // A window behind the full-screen one stays inactive while it shows; one let past it
            // comes above it.
            if (ui::BehindFullScreen(state, top)) {
                return nullptr;
            }
            raised = ui::ComesOverFullScreen(state, top) ? top.native : 0;
            // From here on `handle` is the top-level window, so activating a child compares,
            // records and announces its top-level window.
            handle = top.handle;
        }
        ThreadQueue* queue = Own(state);
        if (queue == nullptr) {
            return nullptr;
        }
        old = queue->active;
        // Activating the active window again ends here, with no message, no native focus request
        // and no raise.
        if (old == handle) {
            return old;
        }
        queue->active = handle;
        if (handle != nullptr) {
            constexpr size_t kActivationHistory = 64;
            // Erasing the window before appending it keeps the history free of duplicates and
            // ordered from oldest to newest. At 64 entries the oldest makes room.
            std::erase(queue->activated, handle);
            if (queue->activated.size() >= kActivationHistory) {
                queue->activated.erase(queue->activated.begin());
            }
            try {
                queue->activated.push_back(handle);
            } catch (const std::bad_alloc&) {
                // The history is a preference only.
            }
        }
        // Focus is dropped here just when no window becomes active. On a change to another window
        // the queue's focus stays as it is until SetFocus moves it.
        if (handle == nullptr && queue->focus != nullptr) {
            focusLost = queue->focus;
            queue->focus = nullptr;
        }
        const Window* window = handle != nullptr && askServer ? ui::Find(state, handle) : nullptr;
        if (window != nullptr && window->native != 0) {
            ui::backend::FocusNative(window->native);
        }
        if (raised != 0) {
            ui::backend::RaiseOnFocusNative(raised);
        }
    }
    // The handler of an earlier message may destroy a window, hence the IsWindow test before each
    // group of messages.
    if (old != nullptr && IsWindow(old)) {
        ui::Send(old, WM_NCACTIVATE, FALSE, 0);
        ui::Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0),
                 reinterpret_cast<LPARAM>(handle));
    }
    if (focusLost != nullptr && IsWindow(focusLost)) {
        ui::Send(focusLost, WM_KILLFOCUS, 0, 0);
    }
    // A handler of the deactivation messages may have activated yet another window. In that case
    // this one is no longer active and must not be told that it is.
    if (handle != nullptr && GetActiveWindow() == handle) {
        ui::Send(handle, WM_NCACTIVATE, TRUE, 0);
        ui::Send(handle, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(handle) ? 1 : 0),
                 reinterpret_cast<LPARAM>(old));
    }
    return old;
}

} // namespace ui

HWND SetActiveWindow(HWND handle) noexcept {
    return ui::Activate(handle, true);
}

// Activates the window, then raises its root without moving or resizing it. SWP_NOACTIVATE keeps
// the raise from activating a second time. The result is TRUE for any existing window, even when
// Activate declined it.
BOOL SetForegroundWindow(HWND handle) noexcept {
    if (!IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    SetActiveWindow(handle);
    SetWindowPos(GetAncestor(handle, GA_ROOT), HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

HWND GetActiveWindow() noexcept {
    return ui::WithQueue(HWND{}, [](ThreadQueue& queue) { return queue.active; });
}

// Moves the calling thread's focus and returns the window that had it. The window's top-level
// window is activated first, so activation messages precede WM_KILLFOCUS and WM_SETFOCUS. Null
// skips the checks and just takes the focus away.
HWND SetFocus(HWND handle) noexcept {
    if (handle != nullptr) {
        HWND top = nullptr;
        {
            State& state = ui::GetState();
            std::lock_guard lock(state.mutex);
            Window* window = ui::FindOwn(state, handle);
            if (window == nullptr) {
                return nullptr;
            }
            // A window in a minimised or disabled chain does not take the focus.
            for (const Window* w = window; w != nullptr;
                 w = w->parent != nullptr ? ui::Find(state, w->parent) : nullptr) {
                // The walk starts at the window itself and follows the parents, so one disabled or
                // minimised ancestor is enough to refuse the focus.
                if ((w->style & (WS_MINIMIZE | WS_DISABLED)) != 0) {
                    return nullptr;
                }
            }
            Window& topLevel = ui::TopLevelOf(state, *window);
            // Nor one behind the full-screen window while it shows.
            if (ui::BehindFullScreen(state, topLevel)) {
                return nullptr;
            }
            // The handle is kept, not the Window reference, because the mutex is released before
            // the activation and its handlers may destroy the window.
            top = topLevel.handle;
        }
        if (GetActiveWindow() != top) {
            SetActiveWindow(top);
        }
    }
    HWND old = nullptr;
    {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        ThreadQueue* queue = Own(state);
        if (queue == nullptr) {
            return nullptr;
        }
        old = queue->focus;
        // A WM_ACTIVATE handler may already have set this focus during the activation above;
        // returning here avoids announcing it twice.
        if (old == handle) {
            return old;
        }
        queue->focus = handle;
        if (Window* window = handle != nullptr ? ui::Find(state, handle) : nullptr) {
            // Each top-level window remembers the last of its windows to take the focus. Clearing
            // the focus leaves that memory alone.
            ui::TopLevelOf(state, *window).lastFocus = handle;
        }
    }
    if (old != nullptr && IsWindow(old)) {
        ui::Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
    }
    // The WM_KILLFOCUS handler may have moved the focus again, so the gain is announced only if it
    // still holds.
    if (handle != nullptr && GetFocus() == handle) {
        ui::Send(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND GetFocus() noexcept {
    return ui::WithQueue(HWND{}, [](ThreadQueue& queue) { return queue.focus; });
}

// Gives the calling thread's mouse capture to one of its own windows, or ends it for null, and
// returns the previous holder. Null therefore means either that there was no holder or that the
// call was refused. Setting the same window again sends no WM_CAPTURECHANGED.
HWND SetCapture(HWND handle) noexcept {
    HWND old = nullptr;
    {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        if (handle != nullptr && ui::FindOwn(state, handle) == nullptr) {
            return nullptr;
        }
        ThreadQueue* queue = Own(state);
        if (queue == nullptr) {
            return nullptr;
        }
        old = queue->capture;
        queue->capture = handle;
    }
    // The window that loses the capture hears it (ReleaseCapture is SetCapture with null).
    if (old != nullptr && old != handle && IsWindow(old)) {
        ui::Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(handle));
    }
    return old;
}

BOOL ReleaseCapture() noexcept {
    SetCapture(nullptr);
    return TRUE;
}

HWND GetCapture() noexcept {
    return ui::WithQueue(HWND{}, [](ThreadQueue& queue) { return queue.capture; });
}

// Reads the calling thread's queue, unlike GetAsyncKeyState, which reads the state shared by all
// threads. Bit 0x80 moves to the sign bit and bit 0 stays the toggle: a stored 0x81 gives 0x8001,
// which is negative as a SHORT.
SHORT GetKeyState(int key) noexcept {
    const BYTE value =
        ui::WithQueue(BYTE{}, [key](ThreadQueue& queue) { return queue.keyState[key & 0xFF]; });
    return static_cast<SHORT>(((value & 0x80) != 0 ? 0x8000 : 0) | (value & 0x01));
}

SHORT GetAsyncKeyState(int key) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    return static_cast<SHORT>((state.asyncKeys[key & 0xFF] & 0x80) != 0 ? 0x8000 : 0);
}

UINT GetDoubleClickTime() noexcept {
    return kDoubleClickTime;
}

BOOL GetCursorPos(LPPOINT point) noexcept {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    *point = state.cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) noexcept {
    // The last valid coordinate is the size less one: on a screen 1920 wide, x = 5000 becomes 1919
    // and x = -3 becomes 0.
    POINT point{std::clamp(x, 0, GetSystemMetrics(SM_CXSCREEN) - 1),
                std::clamp(y, 0, GetSystemMetrics(SM_CYSCREEN) - 1)};
    {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        ui::backend::WarpPointer(point.x, point.y);
    }
    // Unchanged, the move is still announced: the layer queues WM_MOUSEMOVE either way.
    MoveMouse(point, true);
    return TRUE;
}

// Showing and hiding are counted, and the pointer is visible while the count is 0 or more. From 0,
// two hides give -2, and it takes two shows to bring the pointer back.
int ShowCursor(BOOL show) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    state.cursorCount += show != FALSE ? 1 : -1;
    const HCURSOR shape = state.cursorShape;
    const int count = state.cursorCount;
    ui::backend::SetPointer(reinterpret_cast<uintptr_t>(shape), count >= 0);
    return count;
}

int CursorDisplayCount() noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    return state.cursorCount;
}

HCURSOR SetCursor(HCURSOR cursor) noexcept {
    const uintptr_t id = ui::SystemCursorId(cursor);
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    const HCURSOR previous = state.cursorShape;
    state.cursorShape = cursor;
    // The backend is called only when the shape changes. A null cursor hides the pointer whatever
    // the display count says.
    if (previous != cursor) {
        ui::backend::SetPointer(cursor != nullptr ? id : 0,
                                cursor != nullptr && state.cursorCount >= 0);
    }
    return previous;
}

HCURSOR GetCursor() noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    return state.cursorShape;
}

// Sets or clears the style bit that DropTargetOf looks for when it seeks a window to take dropped
// files.
void DragAcceptFiles(HWND handle, BOOL accept) noexcept {
    ui::WithWindow(handle, false, [&](State&, Window& window) {
        if (accept != FALSE) {
            window.exStyle |= WS_EX_ACCEPTFILES;
        } else {
            window.exStyle &= ~WS_EX_ACCEPTFILES;
        }
        return true;
    });
}

namespace ui {

// Copies the file names into a Drop and returns its handle, or null when memory or the handle
// table refuses. The unique_ptr owns the Drop until the table has accepted it, so a failed insert
// frees it.
HDROP MakeDrop(const std::vector<std::string>& files, POINT client, bool nonClient) noexcept {
    try {
        auto drop = std::make_unique<Drop>();
        drop->files = files;
        drop->point = client;
        drop->nonClient = nonClient;
        State& state = GetState();
        std::lock_guard lock(state.mutex);
        auto* handle = static_cast<HDROP>(state.handles.Insert(drop.get(), kDropKind));
        if (handle != nullptr) {
            static_cast<void>(drop.release()); // The table owns it until DragFinish.
        }
        return handle;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace ui

// Answers three questions by its arguments: the number of files, the length of a name, or the name
// itself. The mutex stays held during the copy, so a DragFinish on another thread cannot delete
// the names meanwhile.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    const auto* found = static_cast<const Drop*>(state.handles.Find(drop, kDropKind));
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (index == 0xFFFFFFFFu) {
        return static_cast<UINT>(found->files.size());
    }
    if (index >= found->files.size()) {
        return 0;
    }
    const std::string& name = found->files[index];
    // The length leaves out the NUL, so a caller needs a buffer one byte larger than this result.
    if (file == nullptr) {
        return static_cast<UINT>(name.size());
    }
    if (size == 0) {
        return 0;
    }
    // One byte is kept for the NUL, and a longer name is cut: "a.txt" with a size of 4 yields
    // "a.t" and returns 3.
    const size_t length = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(file, name.data(), length);
    file[length] = '\0';
    return static_cast<UINT>(length);
}

// FALSE has two meanings. For an unknown handle or a null pointer nothing is written; for a drop
// outside the client area the point is still filled in.
BOOL DragQueryPoint(HDROP drop, LPPOINT point) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    const auto* found = static_cast<const Drop*>(state.handles.Find(drop, kDropKind));
    if (found == nullptr || point == nullptr) {
        return FALSE;
    }
    *point = found->point;
    return found->nonClient ? FALSE : TRUE;
}

void DragFinish(HDROP drop) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    delete static_cast<Drop*>(state.handles.Remove(drop, kDropKind));
}

namespace ui {

// Translates a virtual key to the character it types on a US keyboard, with 0 for none. Letters
// are tested before Control in general, because Control turns them into codes 1 to 26.
uint8_t UsKeyCharacter(int key, bool shift, bool capsLock, bool control) noexcept {
    if (key >= 'A' && key <= 'Z') {
        if (control) {
            return static_cast<uint8_t>(key - 'A' + 1);
        }
        // Shift and Caps Lock cancel each other, so the letter is upper case when exactly one of
        // them is on. Adding 32 makes it lower case: 'A' (65) becomes 'a' (97).
        return static_cast<uint8_t>(shift != capsLock ? key : key + 32);
    }
    if (control) {
        // With Control, keys other than letters give a character just for Return, Backspace and
        // Escape; Control with a digit, for instance, types nothing.
        return key == VK_RETURN ? '\n' : key == VK_BACK ? 0x7F : key == VK_ESCAPE ? 0x1B : 0;
    }
    if (key >= '0' && key <= '9') {
        // Indexed by the digit's value, which is why the string starts with the character above 0:
        // Shift+2 picks index 2, '@'.
        static constexpr char kShifted[] = ")!@#$%^&*(";
        return static_cast<uint8_t>(shift ? kShifted[key - '0'] : key);
    }
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) {
        return static_cast<uint8_t>('0' + key - VK_NUMPAD0);
    }
    struct Pair {
        int key;
        char plain;
        char shifted;
    };
    static constexpr Pair kKeys[] = {
        {VK_SPACE, ' ', ' '},     {VK_RETURN, '\r', '\r'},
        {VK_BACK, 8, 8},          {VK_TAB, 9, 9},
        {VK_ESCAPE, 0x1B, 0x1B},  {VK_OEM_1, ';', ':'},
        {VK_OEM_PLUS, '=', '+'},  {VK_OEM_COMMA, ',', '<'},
        {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'},
        {VK_OEM_2, '/', '?'},     {VK_OEM_3, '`', '~'},
        {VK_OEM_4, '[', '{'},     {VK_OEM_5, '\\', '|'},
        {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},
        {VK_MULTIPLY, '*', '*'},  {VK_ADD, '+', '+'},
        {VK_SUBTRACT, '-', '-'},  {VK_DECIMAL, '.', '.'},
        {VK_DIVIDE, '/', '/'},
    };
    for (const Pair& pair : kKeys) {
        if (pair.key == key) {
            return static_cast<uint8_t>(shift ? pair.shifted : pair.plain);
        }
    }
    return 0;
}

void InjectMouseMove(POINT screen) noexcept {
    MoveMouse(screen, false);
}

} // namespace ui

namespace {

// Records the position, lets the window under the pointer set the cursor shape, then queues the
// move. It takes the mutex itself and sends a message, so callers must not hold the mutex.
void MoveMouse(POINT screen, bool always) {
    using namespace ui;
    {
        State& state = GetState();
        std::lock_guard lock(state.mutex);
        if (!always && state.cursor.x == screen.x && state.cursor.y == screen.y) {
            return; // No move (the X server repeats the position a warp set).
        }
        // Stored before the hit test and WM_SETCURSOR, so a handler that calls GetCursorPos sees
        // the new position. It is kept even when no window lies under the point.
        state.cursor = screen;
    }
    LRESULT hit = HTNOWHERE;
    HWND target = MouseTarget(screen, hit);
    if (target == nullptr) {
        return;
    }
    const bool captured = GetCapture() != nullptr;
    if (!captured && ui::IsOwnWindow(target)) {
        ui::Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                 MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
    }
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    // A captured move is queued with no window under it. If the capture has ended when the thread
    // takes the move, AimPointerInput then leaves it with the window that had the capture.
    QueuePointer(state, screen, WM_MOUSEMOVE, target, hit, captured ? nullptr : target, hit);
}

} // namespace

namespace ui {

// Handles a press or release in a fixed order: move the pointer, record the button, offer
// activation and the cursor shape on an uncaptured press, then queue the message. Both tables are
// indexed by the MouseButton value, so its order must stay left, right, middle.
void InjectMouseButton(MouseButton button, bool down, POINT screen) noexcept {
    static constexpr UINT kClientDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr UINT kVirtualKey[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    const auto index = static_cast<size_t>(button);
    InjectMouseMove(screen);
    {
        State& state = GetState();
        std::lock_guard lock(state.mutex);
        // Recorded before any message is sent or queued, so MouseKeys includes the button in its
        // own press and leaves it out of its release.
        BYTE& key = state.asyncKeys[kVirtualKey[index]];
        key = static_cast<BYTE>(down ? (key | 0x80) : (key & ~0x80));
    }
    LRESULT hit = HTNOWHERE;
    HWND target = MouseTarget(screen, hit);
    if (target == nullptr) {
        return;
    }
    const UINT downMessage = kClientDown[index];
    // Where the press or release goes should the capture be gone as the thread takes it.
    LRESULT underHit = hit;
    const HWND under = GetCapture() != nullptr ? ui::HitTest(screen, underHit) : target;
    if (down && GetCapture() == nullptr && ui::IsOwnWindow(target)) {
        HWND top = GetAncestor(target, GA_ROOT);
        if (top != GetActiveWindow()) {
            const LRESULT answer =
                ui::Send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                         MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(downMessage)));
            // An answer of 3 queues the press without activating, 4 does neither, and 2 activates
            // but drops the press. Other answers activate and go on to queue it.
            if (answer != kNoActivate && answer != kNoActivateAndEat) {
                SetActiveWindow(top);
            }
            if (answer == kActivateAndEat || answer == kNoActivateAndEat) {
                return;
            }
        }
        ui::Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                 MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(downMessage)));
    }
    // The handlers of WM_MOUSEACTIVATE, the activation and WM_SETCURSOR may have destroyed the
    // target.
    if (!IsWindow(target)) {
        return;
    }
    UINT classStyle = 0;
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    Window* window = Find(state, target);
    if (window == nullptr || window->queue == nullptr) {
        return;
    }
    if (window->windowClass != nullptr) {
        classStyle = window->windowClass->registration.style;
    }
    ThreadQueue& queue = *window->queue;
    UINT message = down ? downMessage : downMessage + 1;
    const DWORD now = timeGetTime();
    if (down) {
        // A second press counts as a repeat when button, window, time and distance all match. The
        // unsigned subtraction survives the wrap of timeGetTime: from 0xFFFFFFF0 to 0x00000010 is
        // 32 ms.
        const bool again =
            queue.clickMessage == downMessage && queue.clickWindow == target &&
            now - queue.clickTime < kDoubleClickTime &&
            std::abs(screen.x - queue.clickPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
            std::abs(screen.y - queue.clickPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK);
        // Client double clicks need CS_DBLCLKS on the window class; non-client ones do not.
        if (again && (hit != HTCLIENT || (classStyle & CS_DBLCLKS) != 0)) {
            message = downMessage + 2;
            // Forgetting the click makes a quick third press a plain one that can start a new
            // pair, instead of a second double click.
            queue.clickMessage = 0;
        } else {
            queue.clickMessage = downMessage;
            queue.clickWindow = target;
            queue.clickTime = now;
            queue.clickPoint = screen;
        }
    }
    QueuePointer(state, screen, message, target, hit, under, underHit);
}

void InjectWheel(int delta, POINT screen) noexcept {
    InjectMouseMove(screen);
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    ThreadQueue* queue = Own(state);
    if (queue == nullptr) {
        return;
    }
    // The wheel follows the keyboard focus, or the active window without one, and not the window
    // under the pointer.
    HWND target = queue->focus != nullptr ? queue->focus : queue->active;
    if (target == nullptr) {
        return;
    }
    // The signed delta fills the high word: -120 with Control held gives a wParam of 0xFF880008.
    // The point stays in screen coordinates.
    Queue(state, target, WM_MOUSEWHEEL,
          MAKEWPARAM(static_cast<WORD>(MouseKeys(state)), static_cast<WORD>(delta)), Pack(screen));
}

void InjectKey(int virtualKey, bool down, uint8_t character) noexcept {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    BYTE& key = state.asyncKeys[virtualKey & 0xFF];
    // Read before the new state is stored; a press that finds the key already down is a repeat.
    const bool wasDown = (key & 0x80) != 0;
    key = static_cast<BYTE>(down ? (key | 0x80) : (key & ~0x80));
    ThreadQueue* queue = Own(state);
    if (queue == nullptr) {
        return;
    }
    // Taken after the update above, so the press of Alt sees Alt down and its release sees it up,
    // which makes that release a plain key.
    const bool alt = (state.asyncKeys[VK_MENU] & 0x80) != 0;
    const bool control = (state.asyncKeys[VK_CONTROL] & 0x80) != 0;
    // Alt (without Control), F10 and the press of Alt are system keys; the release of Alt is a
    // plain key. The window it goes to is the one with the focus when the thread takes it.
    const bool system =
        (alt && !control) || virtualKey == VK_F10 || (virtualKey == VK_MENU && down);
    // The low bits hold a repeat count of 1, bit 29 is Alt, bit 30 the earlier state and bit 31 a
    // release. A plain release gives 0xC0000001, a first press with Alt 0x20000001.
    LPARAM lParam = 1;
    if (alt) {
        lParam |= LPARAM{1} << 29;
    }
    if (wasDown) {
        lParam |= LPARAM{1} << 30;
    }
    if (!down) {
        lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    }
    const UINT message =
        down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // The window stays null until AimKeyAtFocus fills it in. A release carries no character, so
    // one keystroke types at most once.
    QueueOn(*queue, InputMessage{MSG{nullptr, message, static_cast<WPARAM>(virtualKey), lParam,
                                     timeGetTime(), state.cursor},
                                 down ? character : uint8_t{0}, true});
}

// Gives a queued key its window when the thread takes it, so a focus change made by earlier input
// counts. Returns false, with the message untouched, when the queue has neither a focus nor an
// active window.
bool AimKeyAtFocus(const ThreadQueue& queue, MSG& message) noexcept {
    HWND target = queue.focus;
    bool system = message.message == WM_SYSKEYDOWN || message.message == WM_SYSKEYUP;
    if (target == nullptr) {
        // Keys with no focus window go to the active window as system keys.
        target = queue.active;
        system = true;
    }
    if (target == nullptr) {
        return false;
    }
    const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    message.hwnd = target;
    message.message =
        down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    return true;
}

// Aims queued mouse input again when the thread takes it, because earlier messages may have set or
// released the capture since. The current capture wins as client input; without one, the window
// found under the point at queuing time gets it.
void AimPointerInput(State& state, const ThreadQueue& queue, InputMessage& input) noexcept {
    if (input.pointer == 0) {
        return;
    }
    HWND target = input.under;
    LRESULT hit = input.hit;
    if (queue.capture != nullptr) {
        target = queue.capture;
        hit = HTCLIENT;
    }
    const bool client = input.message.message == input.pointer;
    // Nothing to do when the window and the kind of message, client or non-client, are already
    // right.
    if (target == nullptr || (target == input.message.hwnd && (hit == HTCLIENT) == client)) {
        return;
    }
    // Only a window of the queue's own thread (one gone since keeps the window queued for).
    const Window* window = Find(state, target);
    if (window == nullptr || window->queue.get() != &queue) {
        return;
    }
    if (target != input.message.hwnd &&
        (input.pointer == WM_LBUTTONDBLCLK || input.pointer == WM_RBUTTONDBLCLK ||
         input.pointer == WM_MBUTTONDBLCLK)) {
        // Another window did not see the first click, so it gets a plain press: WM_LBUTTONDBLCLK
        // (0x0203) less 2 is WM_LBUTTONDOWN (0x0201).
        input.pointer -= 2;
    }
    AimPointer(state, input, target, hit);
}

void InjectClose(uintptr_t native) noexcept {
    HWND target = nullptr;
    {
        State& state = GetState();
        std::lock_guard lock(state.mutex);
        const Window* window = FindNative(state, native);
        target = window != nullptr ? window->handle : nullptr;
    }
    // WM_CLOSE is posted after the mutex is released, using the copied handle, and the window
    // decides what to do with it.
    if (target != nullptr) {
        PostMessageA(target, WM_CLOSE, 0, 0);
    }
}

void InjectExpose(uintptr_t native) noexcept {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    gdi::Table& table = gdi::GetTable();
    // Both mutexes are held here, the state's first and then the table's; code that needs both
    // must keep that order to avoid a deadlock.
    std::lock_guard gdiLock(table.mutex);
    Window* window = FindNative(state, native);
    if (window != nullptr && window->surface != nullptr) {
        // Marks the whole surface dirty without invalidating the window, unlike InjectExposeBelow,
        // which invalidates an area and the children in it.
        window->surface->dirty = RECT{0, 0, window->surface->width, window->surface->height};
    }
}

void InjectExposeBelow(uintptr_t native, const RECT& area) noexcept {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    Window* window = FindNative(state, native);
    if (window != nullptr) {
        InvalidateLocked(state, *window, &area, RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
}

// Brings the recorded modifiers into line with those given, in the shared state and in the calling
// thread's queue, without queuing key messages. With kReleasedOnly a held modifier is skipped, so
// keys can be cleared but not set. Bits other than 0x80, such as the toggle, are kept.
void SyncModifierKeys(bool shift, bool control, bool alt, KeySync sync) noexcept {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    ThreadQueue* queue = Own(state);
    const std::pair<int, bool> keys[] = {{VK_SHIFT, shift}, {VK_CONTROL, control}, {VK_MENU, alt}};
    for (const auto& [key, down] : keys) {
        if (down && sync == KeySync::kReleasedOnly) {
            continue;
        }
        BYTE& async = state.asyncKeys[key];
        async = static_cast<BYTE>(down ? (async | 0x80) : (async & ~0x80));
        if (queue != nullptr) {
            BYTE& own = queue->keyState[key];
            own = static_cast<BYTE>(down ? (own | 0x80) : (own & ~0x80));
        }
    }
}

// One slot per thread, returned by reference so that PointerArrival can set and restore it.
HWND& ArrivalWindow() noexcept {
    thread_local HWND arrival = nullptr;
    return arrival;
}

PointerArrival::PointerArrival(uintptr_t native, int x, int y, POINT root) noexcept
    : point(root), m_previous(ArrivalWindow()) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    const Window* window = FindNative(state, native);
    if (window != nullptr && (window->style & WS_MINIMIZE) == 0) {
        const POINT origin = ClientOrigin(state, *window);
        // The point is rebuilt from the layer's own client origin: an origin of (100, 50) and an
        // arrival at (5, 7) give (105, 57). For an unknown or minimised window the root point
        // given by the caller stands.
        point = POINT{origin.x + x, origin.y + y};
        ArrivalWindow() = window->handle;
    }
}

// Puts back the value saved on construction, so nested arrivals on one thread unwind correctly as
// long as they end in reverse order.
PointerArrival::~PointerArrival() {
    ArrivalWindow() = m_previous;
}

// Climbs from the window to the nearest one that accepts files, or returns null. The point is
// converted at each step to the parent's client coordinates, so it may have changed even when null
// is returned.
HWND DropTargetOf(HWND window, POINT& client) noexcept {
    HWND target = window;
    while (target != nullptr && (GetWindowLongPtrA(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) == 0) {
        if (!IsWindow(target)) {
            return nullptr;
        }
        // Only a child continues to its parent. In Win32 GetParent can name the owner of a
        // top-level window, and a drop must not pass to that.
        const HWND parent =
            (GetWindowLongPtrA(target, GWL_STYLE) & WS_CHILD) != 0 ? GetParent(target) : nullptr;
        if (parent != nullptr) {
            MapWindowPoints(target, parent, &client, 1);
        }
        target = parent;
    }
    return target;
}

HWND DropTargetAt(uintptr_t native, int x, int y, POINT& client) noexcept {
    // Lives until the function returns, so the arrival window is set while HitTest runs.
    const PointerArrival arrival(native, x, y, POINT{x, y});
    if (ArrivalWindow() == nullptr) {
        return nullptr; // Not a window of the layer's.
    }
    LRESULT hit = HTNOWHERE;
    const HWND under = HitTest(arrival.point, hit);
    if (under == nullptr) {
        return nullptr;
    }
    client = arrival.point;
    ScreenToClient(under, &client);
    return DropTargetOf(under, client);
}

// Posts the files to the target as WM_DROPFILES. Once posted, the handle belongs to the receiver,
// who ends it with DragFinish; if posting fails it is released here, since nobody else would learn
// of it.
BOOL PostDrop(HWND target, const std::vector<std::string>& files, POINT client) noexcept {
    HDROP drop = MakeDrop(files, client, false);
    if (drop == nullptr) {
        return FALSE;
    }
    if (!PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
        DragFinish(drop);
        return FALSE;
    }
    return TRUE;
}

} // namespace ui
