/*
 * Keeps function pointers that other code installs and forwards calls to them, doing nothing or
 * giving a neutral answer while none is set. The modal idle hook belongs to the thread that set
 * it; the other hooks are shared by the whole process. A second group of functions reaches a
 * window's own fields through its handle, such as the attached and temporary objects and the
 * scroll bars. The last ones find a label's mnemonic and draw one-pixel frames and two-pixel
 * edges.
 */
#include "platform/user/UserHooks.h"

#include "platform/user/BackendInternal.h"
#include "platform/user/WindowInternal.h"

#include <atomic>
#include <cctype>

namespace {

// Atomic, so that a thread can read a hook while another sets it, without the window layer's
// mutex.
std::atomic<ui::SystemClassesHook> g_systemClassesHook{nullptr};
std::atomic<ui::PreTranslateHook> g_preTranslateHook{nullptr};
std::atomic<ui::ReleaseObjectHook> g_releaseObjectHook{nullptr};
std::atomic<decltype(ui::ScrollBarHooks::paint)> g_paintScrollBars{nullptr};
std::atomic<decltype(ui::ScrollBarHooks::track)> g_trackScrollBar{nullptr};

// One pair for each thread: a hook set on one thread is not seen by modal loops on another.
thread_local ModalIdleHook t_idleHook = nullptr;
thread_local void* t_idleData = nullptr;

} // namespace

void SetModalIdleHook(ModalIdleHook hook, void* data) noexcept {
    t_idleHook = hook;
    t_idleData = data;
}

namespace ui {

void SetSystemClassesHook(SystemClassesHook hook) noexcept {
    g_systemClassesHook = hook;
}

void EnsureSystemClasses() noexcept {
    // Loaded once into a local, so the pointer tested is the pointer called even if the hook is
    // replaced in between. The other forwarding functions do the same.
    const SystemClassesHook hook = g_systemClassesHook;
    if (hook != nullptr) {
        hook();
    }
}

void SetPreTranslateHook(PreTranslateHook hook) noexcept {
    g_preTranslateHook = hook;
}

// FALSE without a hook means the message was not consumed, so a loop such as DriverPumpUntilIdle
// goes on to translate and dispatch it.
BOOL PreTranslateTree(HWND stop, MSG* message) noexcept {
    const PreTranslateHook hook = g_preTranslateHook;
    return hook != nullptr ? hook(stop, message) : FALSE;
}

void* GetAttachedObject(HWND handle) noexcept {
    // A lookup that leaves the thread's last error alone: asked on every message of a window.
    State& state = GetState();
    // Held for the look-up and for reading the field, so both see the same state of the window.
    std::lock_guard lock(state.mutex);
    auto* window =
        static_cast<Window*>(state.handles.Find(handle, static_cast<uint8_t>(HandleKind::kWindow)));
    return window != nullptr ? window->attached : nullptr;
}

void SetAttachedObject(HWND handle, void* object) noexcept {
    WithWindow(handle, false, [&](State&, Window& window) {
        window.attached = object;
        return true;
    });
}

// Made on first use and then kept in the window: later calls return the same pointer while the
// field stays set. If `make` returns null, the next call tries again.
void* GetTemporaryObject(HWND handle, void* (*make)(HWND)) noexcept {
    return WithWindow(handle, static_cast<void*>(nullptr), [&](State&, Window& window) {
        if (window.temporary == nullptr) {
            window.temporary = make(handle);
        }
        return window.temporary;
    });
}

void SetReleaseObjectHook(ReleaseObjectHook hook) noexcept {
    g_releaseObjectHook = hook;
}

void ReleaseTemporaryObject(void* object) noexcept {
    const ReleaseObjectHook hook = g_releaseObjectHook;
    if (object != nullptr && hook != nullptr) {
        hook(object);
    }
}

WNDPROC ClassProcedureOf(HWND handle) noexcept {
    return WithWindow(handle, static_cast<WNDPROC>(nullptr), [](State&, const Window& window) {
        return window.windowClass != nullptr ? window.windowClass->registration.lpfnWndProc
                                             : nullptr;
    });
}

// The visitor gets the window's own two bars by reference, so its changes take effect in place. It
// is called from inside the WithWindow callback, and gets a null class procedure when the window
// has no class.
bool VisitScrollBars(HWND handle,
                     void (*visit)(void* context, ScrollBarState (&bars)[2], DWORD style,
                                   WNDPROC classProcedure) noexcept,
                     void* context) noexcept {
    return WithWindow(handle, false, [&](State&, Window& window) {
        visit(context, window.scroll, window.style,
              window.windowClass != nullptr ? window.windowClass->registration.lpfnWndProc
                                            : nullptr);
        return true;
    });
}

// A null member switches that one forwarding off.
void SetScrollBarHooks(const ScrollBarHooks& hooks) noexcept {
    g_paintScrollBars = hooks.paint;
    g_trackScrollBar = hooks.track;
}

void PaintScrollBars(HWND window, HDC dc, const RECT& client, const RECT& inner) noexcept {
    const auto paint = g_paintScrollBars.load();
    if (paint != nullptr) {
        paint(window, dc, client, inner);
    }
}

void TrackScrollBar(HWND window, LRESULT hit, POINT screen) noexcept {
    const auto track = g_trackScrollBar.load();
    if (track != nullptr) {
        track(window, hit, screen);
    }
}

bool RunModalIdle(HWND window) noexcept {
    if (t_idleHook == nullptr) {
        return false;
    }
    // The hook plays input from outside, as a user would: the X server has done every request
    // of the windows before it, so that a click finds a menu mapped where it is drawn.
    backend::Flush(true);
    return t_idleHook(window, t_idleData);
}

bool HasModalIdleHook() noexcept {
    return t_idleHook != nullptr;
}

// Returns the first marked character in lower case, or 0 when there is none. A doubled ampersand
// is skipped as a pair: "R&&D" gives 0, while "A && &B" gives 'b'. The loop ends before the last
// character, so a trailing single ampersand marks nothing.
char MnemonicOf(const std::string& text) noexcept {
    for (size_t at = 0; at + 1 < text.size(); ++at) {
        if (text[at] == '&') {
            if (text[at + 1] != '&') {
                return static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 1])));
            }
            ++at;
        }
    }
    return 0;
}

// The strips lie inside the rectangle, whose right and bottom are exclusive: for 0, 0, 10, 5 the
// bottom strip is row 4 and the right one column 9.
void FrameBox(HDC dc, const RECT& rect, HBRUSH brush) noexcept {
    const RECT sides[] = {{rect.left, rect.top, rect.right, rect.top + 1},
                          {rect.left, rect.bottom - 1, rect.right, rect.bottom},
                          {rect.left, rect.top, rect.left + 1, rect.bottom},
                          {rect.right - 1, rect.top, rect.right, rect.bottom}};
    for (const RECT& side : sides) {
        FillRect(dc, &side, brush);
    }
}

// Paints two nested rings, each one pixel wide; `raised` swaps the colour pairs so that the light
// seems to fall on the top left.
void DrawSunkenBorder(HDC dc, const RECT& rect, bool raised) noexcept {
    struct Side {
        int outer;
        int inner;
    };
    // Top and left edges first, then bottom and right.
    const Side topLeft =
        raised ? Side{COLOR_3DLIGHT, COLOR_BTNHIGHLIGHT} : Side{COLOR_BTNSHADOW, COLOR_3DDKSHADOW};
    const Side bottomRight =
        raised ? Side{COLOR_3DDKSHADOW, COLOR_BTNSHADOW} : Side{COLOR_BTNHIGHLIGHT, COLOR_3DLIGHT};
    RECT edge = rect;
    for (int ring = 0; ring < 2; ++ring) {
        const int light = ring == 0 ? topLeft.outer : topLeft.inner;
        const int dark = ring == 0 ? bottomRight.outer : bottomRight.inner;
        // The top and left strips stop one pixel short, leaving the top right and bottom left
        // corners to the darker pair's strips. In a ring from 0 to 10 the top covers columns 0 to
        // 8 and the right strip all of column 9.
        const RECT top{edge.left, edge.top, edge.right - 1, edge.top + 1};
        const RECT left{edge.left, edge.top, edge.left + 1, edge.bottom - 1};
        const RECT bottom{edge.left, edge.bottom - 1, edge.right, edge.bottom};
        const RECT right{edge.right - 1, edge.top, edge.right, edge.bottom};
        FillRect(dc, &top, GetSysColorBrush(light));
        FillRect(dc, &left, GetSysColorBrush(light));
        FillRect(dc, &bottom, GetSysColorBrush(dark));
        FillRect(dc, &right, GetSysColorBrush(dark));
        // The second ring lies directly inside the first: 0, 0, 10, 10 becomes 1, 1, 9, 9.
        edge = RECT{edge.left + 1, edge.top + 1, edge.right - 1, edge.bottom - 1};
    }
}

} // namespace ui
