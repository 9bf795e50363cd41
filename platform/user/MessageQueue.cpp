#include "platform/user/MessageQueue.h"

#include "platform/user/BackendInternal.h"
#include "platform/user/InputInternal.h"
#include "platform/user/WindowInternal.h"
#include "platform/win/LastError.h"
#include "platform/win/Thread.h"
#include "platform/win/Time.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

using ui::State;
using ui::ThreadQueue;
using ui::Window;

namespace {

// The shortest period of a timer, as Win32's USER_TIMER_MINIMUM.
constexpr UINT kMinTimerPeriod = 10;

// Whether EndMessageLoops was called.
std::atomic<bool> g_loopsEnded{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");

// The descriptor every GetMessageA waits on besides its own queue's: EndMessageLoops makes it
// readable, for good. Made by the first GetMessageA that waits (-1 until then: no loop waits
// yet, and a loop that comes later sees the flag before it waits).
std::atomic<int> g_endFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads it");

// The descriptor of the loops' end, made at the first call. -1 when none can be made: a loop
// then hears of the end at its next message or timer only.
int EndFd() {
    static std::once_flag made;
    std::call_once(made, [] { g_endFd.store(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)); });
    return g_endFd.load();
}

// Whether `message` passes the filter of PeekMessageA. The mutex is held.
bool Passes(State& state, const MSG& message, HWND window, UINT first, UINT last) {
    if (first != 0 || last != 0) {
        if (message.message < first || message.message > last) {
            return false;
        }
    }
    if (window == nullptr || message.hwnd == window) {
        return true;
    }
    const Window* target = message.hwnd != nullptr ? ui::Find(state, message.hwnd) : nullptr;
    return target != nullptr && ui::IsSelfOrAncestor(state, *target, window);
}

// What a pass (MessagePass) delivered already, which is not made again within it: the windows
// it painted and the timers (window, id) it gave. Null where a plain peek takes a message.
struct PassSkips {
    const std::vector<HWND>& painted;
    const std::vector<std::pair<HWND, UINT_PTR>>& timers;

    bool Painted(HWND window) const {
        return std::find(painted.begin(), painted.end(), window) != painted.end();
    }
    bool Delivered(HWND window, UINT_PTR id) const {
        return std::find(timers.begin(), timers.end(), std::pair{window, id}) != timers.end();
    }
};

// Whether the window (or one of its children, depth first, parents before children) needs
// WM_PAINT; the first such window of the calling thread that passes the filter and that the pass
// (when there is one) did not paint yet. The mutex is held.
HWND FindPainting(State& state, const Window& window, HWND filter, const PassSkips* pass) {
    if ((window.style & WS_VISIBLE) == 0) {
        return nullptr;
    }
    if ((!window.update.empty() || window.internalPaint || window.frameDirty) &&
        (filter == nullptr || ui::IsSelfOrAncestor(state, window, filter)) &&
        (pass == nullptr || !pass->Painted(window.handle))) {
        return window.handle;
    }
    for (HWND child : window.children) {
        const Window* next = ui::Find(state, child);
        if (next != nullptr) {
            HWND found = FindPainting(state, *next, filter, pass);
            if (found != nullptr) {
                return found;
            }
        }
    }
    return nullptr;
}

// Keeps the key state of the thread in step with the input message it takes.
void TrackKeys(ThreadQueue& queue, const ui::InputMessage& input) {
    const MSG& message = input.message;
    auto press = [&](int key, bool down) {
        BYTE& state = queue.keyState[key & 0xFF];
        if (down && (state & 0x80) == 0) {
            state ^= 0x01;
        }
        state = static_cast<BYTE>(down ? (state | 0x80) : (state & ~0x80));
    };
    switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
        press(static_cast<int>(message.wParam), down);
        if (down) {
            queue.lastKey = message;
            queue.lastKeyCharacter = input.character;
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDBLCLK:
        press(VK_LBUTTON, true);
        break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        press(VK_LBUTTON, false);
        break;
    case WM_RBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
        press(VK_RBUTTON, true);
        break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
        press(VK_RBUTTON, false);
        break;
    case WM_MBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCMBUTTONDBLCLK:
        press(VK_MBUTTON, true);
        break;
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP:
        press(VK_MBUTTON, false);
        break;
    default:
        break;
    }
}

// Takes the next message for the calling thread by Win32's order, leaving out the WM_PAINT and
// WM_TIMER a pass delivered already. The mutex is held.
bool Take(State& state, ThreadQueue& queue, MSG& out, HWND filter, UINT first, UINT last,
          bool remove, const PassSkips* pass) {
    const DWORD now = timeGetTime();
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (Passes(state, *it, filter, first, last)) {
            out = *it;
            if (remove) {
                queue.posted.erase(it);
            }
            return true;
        }
    }
    if (queue.quit && filter == nullptr &&
        ((first == 0 && last == 0) || (WM_QUIT >= first && WM_QUIT <= last))) {
        out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, now, state.cursor};
        if (remove) {
            queue.quit = false;
        }
        return true;
    }
    for (auto it = queue.input.begin(); it != queue.input.end();) {
        ui::InputMessage input = *it;
        if (input.toFocus && !ui::AimKeyAtFocus(queue, input.message)) {
            // No window of the thread takes keys: the key is lost.
            it = remove ? queue.input.erase(it) : std::next(it);
            continue;
        }
        ui::AimPointerInput(state, queue, input);
        if (Passes(state, input.message, filter, first, last)) {
            out = input.message;
            if (remove) {
                TrackKeys(queue, input);
                queue.input.erase(it);
            }
            return true;
        }
        ++it;
    }
    if ((first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last)) {
        for (HWND top : state.topLevels) {
            Window* window = ui::Find(state, top);
            if (window == nullptr || window->queue.get() != &queue) {
                continue;
            }
            HWND painting = FindPainting(state, *window, filter, pass);
            if (painting != nullptr) {
                out = MSG{painting, WM_PAINT, 0, 0, now, state.cursor};
                Window* target = ui::Find(state, painting);
                if (remove && target != nullptr && target->update.empty()) {
                    target->internalPaint = false;
                }
                return true;
            }
        }
    }
    if ((first == 0 && last == 0) || (WM_TIMER >= first && WM_TIMER <= last)) {
        // Of the timers due, the one due longest: a timer due again as soon as its handler
        // returns never keeps another waiting.
        ui::Timer* chosen = nullptr;
        for (ui::Timer& timer : queue.timers) {
            const bool due = static_cast<int32_t>(now - timer.due) >= 0;
            const MSG made{timer.window, WM_TIMER,
                           timer.id,     reinterpret_cast<LPARAM>(timer.procedure),
                           now,          state.cursor};
            if (due && Passes(state, made, filter, first, last) &&
                (pass == nullptr || !pass->Delivered(timer.window, timer.id)) &&
                (chosen == nullptr || static_cast<int32_t>(timer.due - chosen->due) < 0)) {
                chosen = &timer;
            }
        }
        if (chosen != nullptr) {
            out = MSG{chosen->window,
                      WM_TIMER,
                      chosen->id,
                      reinterpret_cast<LPARAM>(chosen->procedure),
                      now,
                      state.cursor};
            if (remove) {
                chosen->due = now + chosen->elapse;
            }
            return true;
        }
    }
    return false;
}

// The milliseconds until the calling thread's next timer is due, -1 for none. The mutex is held.
int NextTimerWait(const ThreadQueue& queue) {
    const DWORD now = timeGetTime();
    int wait = -1;
    for (const ui::Timer& timer : queue.timers) {
        const int32_t left = static_cast<int32_t>(timer.due - now);
        const int ms = std::max(0, left);
        wait = wait < 0 ? ms : std::min(wait, ms);
    }
    return wait;
}

// Takes a message as PeekMessageA does, reading the X server's events first. False when there is
// none or the filter window names none (-1 in `failed`).
bool Peek(MSG& message, HWND filter, UINT first, UINT last, bool remove, int& failed,
          const PassSkips* pass = nullptr) {
    failed = 0;
    if (ui::backend::IsEventThread()) {
        ui::backend::ProcessEvents();
    }
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    ThreadQueue* queue = ui::CurrentQueue(state);
    if (queue == nullptr) {
        failed = -1;
        return false;
    }
    if (filter != nullptr && ui::Find(state, filter) == nullptr) {
        failed = -1;
        return false;
    }
    if (!Take(state, *queue, message, filter, first, last, remove, pass)) {
        return false;
    }
    if (remove) {
        queue->lastTime = message.time;
    }
    return true;
}

} // namespace

BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    std::shared_ptr<ThreadQueue> queue;
    if (handle == nullptr) {
        ThreadQueue* own = ui::CurrentQueue(state);
        if (own == nullptr) {
            return FALSE;
        }
        queue = state.queues.at(own->threadId);
    } else {
        Window* window = ui::Find(state, handle);
        if (window == nullptr) {
            return FALSE;
        }
        queue = window->queue;
    }
    if (queue == nullptr || !queue->alive) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (queue->posted.size() >= static_cast<size_t>(kMaxPostedMessages)) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    try {
        queue->posted.push_back(MSG{handle, message, wParam, lParam, timeGetTime(), state.cursor});
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    ui::Wake(*queue);
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    return ui::Send(window, message, wParam, lParam);
}

BOOL PeekMessageA(LPMSG message, HWND window, UINT first, UINT last, UINT remove) noexcept {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int failed = 0;
    if (Peek(*message, window, first, last, (remove & PM_REMOVE) != 0, failed)) {
        return TRUE;
    }
    FlushWindowSurfaces();
    return FALSE;
}

BOOL GetMessageA(LPMSG message, HWND window, UINT first, UINT last) noexcept {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    while (true) {
        int failed = 0;
        if (Peek(*message, window, first, last, true, failed)) {
            return message->message == WM_QUIT ? FALSE : TRUE;
        }
        if (failed != 0) {
            return -1;
        }
        FlushWindowSurfaces();
        // Made before the flag is read: an end asked for after the look wakes the wait below.
        const int endFd = EndFd();
        if (MessageLoopsEnded()) {
            // The loops end (the connection to the X server lost, or the program ends): no wait,
            // which nothing might end, for any loop, however often it asks.
            *message = MSG{nullptr, WM_NULL, 0, 0, timeGetTime(), POINT{}};
            SetLastError(ERROR_NOT_READY);
            return -1;
        }
        int wakeFd = -1;
        int wait = -1;
        {
            State& state = ui::GetState();
            std::lock_guard lock(state.mutex);
            ThreadQueue* queue = ui::CurrentQueue(state);
            if (queue == nullptr) {
                return -1;
            }
            wakeFd = queue->wakeFd;
            wait = NextTimerWait(*queue);
        }
        pollfd waits[3] = {{wakeFd, POLLIN, 0}, {endFd, POLLIN, 0}, {-1, POLLIN, 0}};
        nfds_t count = 2;
        if (ui::backend::IsEventThread()) {
            // Events a round trip of the surfaces' flush read are no longer on the descriptor.
            if (ui::backend::HasQueuedEvents()) {
                continue;
            }
            waits[2].fd = ui::backend::ConnectionFd();
            count = waits[2].fd >= 0 ? 3 : 2;
        }
        if (poll(waits, count, wait) > 0 && (waits[0].revents & POLLIN) != 0) {
            uint64_t drained = 0;
            static_cast<void>(read(wakeFd, &drained, sizeof(drained)));
        }
    }
}

void EndMessageLoops() noexcept {
    g_loopsEnded.store(true);
    const int endFd = g_endFd.load();
    if (endFd >= 0) {
        const uint64_t one = 1;
        static_cast<void>(write(endFd, &one, sizeof(one)));
    }
}

bool MessageLoopsEnded() noexcept {
    return g_loopsEnded.load() || ui::backend::X11Failed();
}

BOOL MessagePass::Next(MSG* message, HWND window) noexcept {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int failed = 0;
    const PassSkips skips{m_painted, m_timers};
    if (m_ended || !Peek(*message, window, 0, 0, true, failed, &skips)) {
        FlushWindowSurfaces();
        return FALSE;
    }
    try {
        if (message->message == WM_PAINT) {
            m_painted.push_back(message->hwnd);
        } else if (message->message == WM_TIMER) {
            m_timers.emplace_back(message->hwnd, message->wParam);
        }
    } catch (const std::bad_alloc&) {
        // Without room to remember the message the pass could make it again: it ends after it.
        m_ended = true;
    }
    return TRUE;
}

BOOL TranslateMessage(const MSG* message) noexcept {
    if (message == nullptr) {
        return FALSE;
    }
    const UINT kind = message->message;
    if (kind != WM_KEYDOWN && kind != WM_SYSKEYDOWN && kind != WM_KEYUP && kind != WM_SYSKEYUP) {
        return FALSE;
    }
    if (kind == WM_KEYUP || kind == WM_SYSKEYUP) {
        return TRUE;
    }
    uint8_t character = 0;
    {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        ThreadQueue* queue = ui::CurrentQueue(state);
        if (queue == nullptr) {
            return FALSE;
        }
        const MSG& last = queue->lastKey;
        if (last.hwnd == message->hwnd && last.message == kind && last.wParam == message->wParam &&
            last.lParam == message->lParam && last.time == message->time) {
            character = queue->lastKeyCharacter;
        } else {
            const BYTE* keys = queue->keyState;
            character =
                ui::UsKeyCharacter(static_cast<int>(message->wParam), (keys[VK_SHIFT] & 0x80) != 0,
                                   (keys[VK_CAPITAL] & 0x01) != 0, (keys[VK_CONTROL] & 0x80) != 0);
        }
    }
    if (character != 0) {
        PostMessageA(message->hwnd, kind == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, character,
                     message->lParam);
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message) noexcept {
    if (message == nullptr || message->hwnd == nullptr) {
        if (message != nullptr && message->message == WM_TIMER && message->lParam != 0) {
            // A thread timer's procedure, when the thread set it.
            TIMERPROC procedure = nullptr;
            {
                State& state = ui::GetState();
                std::lock_guard lock(state.mutex);
                ThreadQueue* queue = ui::CurrentQueue(state);
                for (const ui::Timer& timer :
                     queue != nullptr ? queue->timers : std::vector<ui::Timer>{}) {
                    if (timer.window == nullptr && timer.id == message->wParam &&
                        reinterpret_cast<LPARAM>(timer.procedure) == message->lParam) {
                        procedure = timer.procedure;
                    }
                }
            }
            if (procedure != nullptr) {
                procedure(nullptr, WM_TIMER, message->wParam, timeGetTime());
            }
        }
        return 0;
    }
    if (message->message == WM_TIMER && message->lParam != 0) {
        TIMERPROC procedure = nullptr;
        if (!ui::WithOwnWindow(message->hwnd, false, [&](State&, const Window& window) {
                for (const ui::Timer& timer : window.queue->timers) {
                    if (timer.window == message->hwnd && timer.id == message->wParam &&
                        reinterpret_cast<LPARAM>(timer.procedure) == message->lParam) {
                        procedure = timer.procedure;
                    }
                }
                return true;
            })) {
            return 0;
        }
        if (procedure != nullptr) {
            procedure(message->hwnd, WM_TIMER, message->wParam, timeGetTime());
        }
        return 0;
    }
    return ui::Send(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    ThreadQueue* queue = ui::CurrentQueue(state);
    if (queue != nullptr) {
        queue->quit = true;
        queue->quitCode = exitCode;
        ui::Wake(*queue);
    }
}

LONG GetMessageTime() noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    ThreadQueue* queue = ui::CurrentQueue(state);
    return queue != nullptr ? static_cast<LONG>(queue->lastTime) : 0;
}

namespace ui {

UINT_PTR SetTimerDueNow(TIMERPROC procedure, UINT_PTR id) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    ThreadQueue* queue = ui::CurrentQueue(state);
    if (queue == nullptr) {
        return 0;
    }
    id = id != 0 ? id : ++queue->nextThreadTimer;
    for (ui::Timer& timer : queue->timers) {
        if (timer.window == nullptr && timer.id == id) {
            timer = ui::Timer{nullptr, id, 0, procedure, timeGetTime()};
            return id;
        }
    }
    try {
        queue->timers.push_back(ui::Timer{nullptr, id, 0, procedure, timeGetTime()});
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return id;
}

} // namespace ui

UINT_PTR SetTimer(HWND handle, UINT_PTR id, UINT elapse, TIMERPROC procedure) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    ThreadQueue* queue = nullptr;
    if (handle != nullptr) {
        Window* window = ui::FindOwn(state, handle);
        if (window == nullptr) {
            return 0;
        }
        queue = window->queue.get();
    } else {
        queue = ui::CurrentQueue(state);
        if (queue == nullptr) {
            return 0;
        }
    }
    const UINT period = std::max(elapse, kMinTimerPeriod);
    const DWORD due = timeGetTime() + period;
    for (ui::Timer& timer : queue->timers) {
        if (timer.window == handle && timer.id == id && (handle != nullptr || id != 0)) {
            timer.elapse = period;
            timer.procedure = procedure;
            timer.due = due;
            return id;
        }
    }
    if (handle == nullptr) {
        id = ++queue->nextThreadTimer;
    }
    try {
        queue->timers.push_back(ui::Timer{handle, id, period, procedure, due});
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // Win32 answers 1 for a window timer of id 0.
    return handle != nullptr && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND handle, UINT_PTR id) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    ThreadQueue* queue = ui::CurrentQueue(state);
    if (queue == nullptr) {
        return FALSE;
    }
    auto& timers = queue->timers;
    const auto it = std::find_if(timers.begin(), timers.end(), [&](const ui::Timer& timer) {
        return timer.window == handle && timer.id == id;
    });
    if (it == timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    timers.erase(it);
    return TRUE;
}
