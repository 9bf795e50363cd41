// Moving, sizing, ordering, showing and hiding windows.

#include "platform/user/BackendInternal.h"
#include "platform/user/Input.h"
#include "platform/user/InputInternal.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternal.h"
#include "platform/win/LastError.h"
#include "platform/win/Thread.h"

#include <algorithm>

using ui::State;
using ui::Window;

namespace {

// WINDOWPOS flags of Win32's own that tell whether the client area moved or changed size.
constexpr UINT kNoClientSize = 0x0800;
constexpr UINT kNoClientMove = 0x1000;

// Where a minimised top-level window goes, and its size there.
constexpr POINT kMinimisedAt{-32000, -32000};
constexpr SIZE kMinimisedSize{160, 28};

// Moves the window within its list of siblings as `after` asks. The mutex is held.
void Reorder(State& state, Window& window, HWND after) {
    std::vector<HWND>* list = &state.topLevels;
    if (window.parent != nullptr) {
        Window* parent = ui::Find(state, window.parent);
        if (parent == nullptr) {
            return;
        }
        list = &parent->children;
    }
    const bool topLevel = window.parent == nullptr;
    if (topLevel && after == HWND_TOPMOST) {
        window.exStyle |= WS_EX_TOPMOST;
        after = HWND_TOP;
    } else if (topLevel && after == HWND_NOTOPMOST) {
        window.exStyle &= ~WS_EX_TOPMOST;
        after = HWND_TOP;
    } else if (!topLevel && (after == HWND_TOPMOST || after == HWND_NOTOPMOST)) {
        after = HWND_TOP;
    }
    list->erase(std::remove(list->begin(), list->end(), window.handle), list->end());
    auto isTopmost = [&](HWND handle) {
        const Window* other = ui::Find(state, handle);
        return other != nullptr && (other->exStyle & WS_EX_TOPMOST) != 0;
    };
    auto at = list->end();
    if (after == HWND_TOP) {
        at = list->begin();
        if (topLevel && (window.exStyle & WS_EX_TOPMOST) == 0) {
            while (at != list->end() && isTopmost(*at)) {
                ++at;
            }
        }
    } else if (after != HWND_BOTTOM) {
        at = std::find(list->begin(), list->end(), after);
        at = at == list->end() ? list->begin() : at + 1;
    }
    // A window below the topmost ones never moves above them, nor a topmost one below them.
    if (topLevel) {
        auto firstPlain =
            std::find_if(list->begin(), list->end(), [&](HWND h) { return !isTopmost(h); });
        if ((window.exStyle & WS_EX_TOPMOST) == 0 && at < firstPlain) {
            at = firstPlain;
        } else if ((window.exStyle & WS_EX_TOPMOST) != 0 && at > firstPlain) {
            at = firstPlain;
        }
    }
    list->insert(at, window.handle);
}

// What a window manager is asked to keep of the top-level window: full screen for a window
// without caption or sizing frame that covers the screen (as the system's shell takes such a
// window), above the others for WS_EX_TOPMOST, its size without a sizing frame, the minimise and
// maximise buttons of its WS_MINIMIZEBOX and WS_MAXIMIZEBOX; the focus as it shows only when it
// is shown active.
ui::backend::NativeState NativeStateOf(const State& state, const Window& window,
                                       bool activate = true) {
    const bool caption = (window.style & WS_CAPTION) == WS_CAPTION;
    const bool sizing = (window.style & WS_THICKFRAME) != 0;
    ui::backend::NativeState native;
    native.fullScreen = !caption && !sizing && window.rect.left <= 0 && window.rect.top <= 0 &&
                        window.rect.right >= state.screenWidth.load() &&
                        window.rect.bottom >= state.screenHeight.load();
    native.above = (window.exStyle & WS_EX_TOPMOST) != 0;
    native.fixedSize = !sizing;
    if (sizing && window.maxTrack.x > 0 && window.maxTrack.y > 0) {
        // The tracking sizes as client sizes: the manager's frame replaces the classic one.
        const RECT insets = ui::FrameInsets(window.style, window.exStyle);
        const int frameWidth = insets.left + insets.right;
        const int frameHeight = insets.top + insets.bottom;
        native.minWidth = std::max(1, static_cast<int>(window.minTrack.x) - frameWidth);
        native.minHeight = std::max(1, static_cast<int>(window.minTrack.y) - frameHeight);
        native.maxWidth =
            std::max(native.minWidth, static_cast<int>(window.maxTrack.x) - frameWidth);
        native.maxHeight =
            std::max(native.minHeight, static_cast<int>(window.maxTrack.y) - frameHeight);
    }
    native.caption = caption;
    native.minimize = (window.style & WS_MINIMIZEBOX) != 0;
    native.maximize = (window.style & WS_MAXIMIZEBOX) != 0;
    native.border = sizing || (window.style & (WS_BORDER | WS_DLGFRAME)) != 0;
    native.focusOnShow = activate;
    return native;
}

// Shows the top-level window's new place and state on the backend.
void PlaceOnBackend(State& state, const Window& window, bool raise, bool activate) {
    if (window.native == 0) {
        return;
    }
    const RECT client = ui::ClientInWindow(window);
    const bool minimised = (window.style & WS_MINIMIZE) != 0;
    const bool visible = (window.style & WS_VISIBLE) != 0;
    // A minimised window keeps its X window where it was: the window manager shows its icon.
    if (!minimised) {
        const POINT origin = ui::ClientOrigin(state, window);
        ui::backend::PlaceNative(window.native, origin.x, origin.y, std::max(1, ui::Width(client)),
                                 std::max(1, ui::Height(client)));
        ui::backend::StateNative(window.native, NativeStateOf(state, window, activate));
    }
    const bool shown = visible && !minimised && ui::Width(client) > 0 && ui::Height(client) > 0;
    if (visible && minimised) {
        ui::backend::MinimiseNative(window.native);
    } else {
        ui::backend::ShowNative(window.native, shown);
    }
    if (raise && shown) {
        ui::backend::RaiseNative(window.native);
    }
}

// Calls made for the window manager's changes: the top-level window of `native` on the calling
// thread, or null.
HWND OwnTopLevelOf(uintptr_t native) {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    const Window* window = ui::FindNative(state, native);
    return window != nullptr && window->queue != nullptr &&
                   window->queue->threadId == GetCurrentThreadId()
               ? window->handle
               : nullptr;
}

} // namespace

namespace {

// Whether the calling thread's active window shows full screen on the server and `window`, a
// top-level window of the server other than it, is not one it owns (its boxes and dialogs). The
// mutex is held.
bool UnderFullScreen(State& state, const Window& window) {
    const ui::ThreadQueue* queue = ui::CurrentQueue(state);
    if (window.native == 0 || window.parent != nullptr || queue == nullptr ||
        queue->active == nullptr || queue->active == window.handle) {
        return false;
    }
    const Window* active = ui::Find(state, queue->active);
    if (active == nullptr || active->native == 0 ||
        (active->style & (WS_VISIBLE | WS_MINIMIZE)) != WS_VISIBLE ||
        !NativeStateOf(state, *active).fullScreen) {
        return false;
    }
    for (const Window* w = &window; w != nullptr && w->owner != nullptr;
         w = ui::Find(state, w->owner)) {
        if (w->owner == active->handle) {
            return false;
        }
    }
    return true;
}

// Whether `window` holds the input of another window of the program: a modal window over its
// disabled owner (a box, a dialog), or a holder of SetActivatedWhileHeldBy (a render's progress
// window). Such a window stays within the user's reach. The mutex is held.
bool HoldsInput(State& state, const Window& window) {
    const Window* owner = window.owner != nullptr ? ui::Find(state, window.owner) : nullptr;
    if (owner != nullptr && (owner->style & WS_DISABLED) != 0) {
        return true;
    }
    for (HWND top : state.topLevels) {
        const Window* held = ui::Find(state, top);
        if (held != nullptr && held->heldBy == window.handle) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ui::BehindFullScreen(State& state, const Window& window) {
    return UnderFullScreen(state, window) && !HoldsInput(state, window);
}

bool ui::ComesOverFullScreen(State& state, const Window& window) {
    return UnderFullScreen(state, window) && HoldsInput(state, window);
}

BOOL SetWindowPos(HWND handle, HWND after, int x, int y, int width, int height,
                  UINT flags) noexcept {
    WINDOWPOS position{handle, after, x, y, width, height, flags};
    bool child = false;
    if (!ui::WithOwnWindow(handle, false, [&](State&, Window& window) {
            child = window.parent != nullptr;
            if ((flags & SWP_NOMOVE) != 0) {
                position.x = window.rect.left;
                position.y = window.rect.top;
            }
            if ((flags & SWP_NOSIZE) != 0) {
                position.cx = ui::Width(window.rect);
                position.cy = ui::Height(window.rect);
            }
            return true;
        })) {
        return FALSE;
    }
    if ((flags & SWP_NOSENDCHANGING) == 0) {
        ui::Send(handle, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
    }
    bool activate = false;
    bool deactivated = false;
    bool hidFocus = false;
    {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        Window* window = ui::FindOwn(state, handle);
        if (window == nullptr) {
            return FALSE;
        }
        const UINT asked = position.flags;
        const RECT oldRect = window->rect;
        const RECT oldClient = ui::ClientInWindow(*window);
        const POINT oldClientOrigin{oldRect.left + oldClient.left, oldRect.top + oldClient.top};
        const bool wasVisible = (window->style & WS_VISIBLE) != 0;
        RECT newRect = oldRect;
        if ((asked & SWP_NOMOVE) == 0) {
            newRect = RECT{position.x, position.y, position.x + ui::Width(newRect),
                           position.y + ui::Height(newRect)};
        }
        if ((asked & SWP_NOSIZE) == 0) {
            newRect.right = newRect.left + std::max(position.cx, 0);
            newRect.bottom = newRect.top + std::max(position.cy, 0);
        }
        window->rect = newRect;
        Window& top = ui::TopLevelOf(state, *window);
        if (!ui::RefreshContexts(state, top)) {
            window->rect = oldRect;
            ui::RefreshContexts(state, top);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        if ((asked & SWP_NOZORDER) == 0) {
            Reorder(state, *window, position.hwndInsertAfter);
        }
        if ((asked & SWP_SHOWWINDOW) != 0) {
            window->style |= WS_VISIBLE;
        } else if ((asked & SWP_HIDEWINDOW) != 0) {
            window->style &= ~WS_VISIBLE;
        }
        const bool nowVisible = (window->style & WS_VISIBLE) != 0;
        const RECT newClient = ui::ClientInWindow(*window);
        const POINT newClientOrigin{newRect.left + newClient.left, newRect.top + newClient.top};
        const bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
        const bool sized =
            ui::Width(newRect) != ui::Width(oldRect) || ui::Height(newRect) != ui::Height(oldRect);
        if (newClientOrigin.x == oldClientOrigin.x && newClientOrigin.y == oldClientOrigin.y) {
            position.flags |= kNoClientMove;
        }
        if (ui::Width(newClient) == ui::Width(oldClient) &&
            ui::Height(newClient) == ui::Height(oldClient)) {
            position.flags |= kNoClientSize;
        }
        position.x = newRect.left;
        position.y = newRect.top;
        position.cx = ui::Width(newRect);
        position.cy = ui::Height(newRect);
        const bool changed = moved || sized || wasVisible != nowVisible ||
                             (asked & (SWP_FRAMECHANGED | SWP_SHOWWINDOW)) != 0 ||
                             (asked & SWP_NOZORDER) == 0;
        ui::RefreshContexts(state, top);
        if (changed && (asked & SWP_NOREDRAW) == 0) {
            // What the window covered and now covers is painted again in its parent; the window
            // itself is painted again when it shows, changes size or frame, or (on its parent's
            // surface) moves.
            if (window->parent != nullptr) {
                Window* parent = ui::Find(state, window->parent);
                if (parent != nullptr) {
                    if (wasVisible && (moved || sized || !nowVisible)) {
                        ui::InvalidateLocked(state, *parent, &oldRect, RDW_INVALIDATE | RDW_ERASE);
                    }
                    if (nowVisible && (moved || sized || !wasVisible)) {
                        ui::InvalidateLocked(state, *parent, &newRect, RDW_INVALIDATE | RDW_ERASE);
                    }
                }
            }
            const bool repaint = !wasVisible || sized || (asked & SWP_FRAMECHANGED) != 0 ||
                                 (moved && window->parent != nullptr) ||
                                 (asked & SWP_NOZORDER) == 0;
            if (nowVisible && repaint) {
                ui::InvalidateLocked(state, *window, nullptr,
                                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
            }
        }
        if (window->parent == nullptr) {
            PlaceOnBackend(state, *window, (asked & SWP_NOZORDER) == 0,
                           (asked & SWP_NOACTIVATE) == 0);
        }
        if (!nowVisible && wasVisible) {
            ui::ThreadQueue* queue = ui::CurrentQueue(state);
            if (queue != nullptr) {
                const Window* focus =
                    queue->focus != nullptr ? ui::Find(state, queue->focus) : nullptr;
                hidFocus = focus != nullptr && ui::IsSelfOrAncestor(state, *focus, handle);
                deactivated = queue->active == handle;
            }
        }
        activate = !child && nowVisible && (asked & SWP_NOACTIVATE) == 0 &&
                   (asked & (SWP_SHOWWINDOW | SWP_NOZORDER)) != SWP_NOZORDER &&
                   !ui::BehindFullScreen(state, *window);
        if ((asked & (SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER)) ==
                (SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER) &&
            (asked & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)) == 0) {
            position.flags |= SWP_NOSENDCHANGING; // Nothing changed: no WM_WINDOWPOSCHANGED.
            position.hwnd = nullptr;
        }
    }
    if (hidFocus) {
        SetFocus(child ? GetParent(handle) : nullptr);
    }
    if (deactivated) {
        SetActiveWindow(ui::NextActiveWindow(handle));
    }
    if (activate) {
        SetActiveWindow(handle);
    }
    if (position.hwnd != nullptr) {
        ui::Send(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
    }
    return TRUE;
}

BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) noexcept {
    return SetWindowPos(handle, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint != FALSE ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND handle, int command) noexcept {
    bool wasVisible = false;
    bool child = false;
    RECT target{};
    UINT flags = 0;
    {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        Window* window = ui::FindOwn(state, handle);
        if (window == nullptr) {
            return FALSE;
        }
        wasVisible = (window->style & WS_VISIBLE) != 0;
        child = window->parent != nullptr;
        target = window->rect;
        const bool restored = (window->style & (WS_MINIMIZE | WS_MAXIMIZE)) == 0;
        switch (command) {
        case SW_HIDE:
            if (!wasVisible) {
                return FALSE;
            }
            flags = SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER;
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            if (restored) {
                window->restore = window->rect;
            }
            window->style = (window->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
            target = RECT{kMinimisedAt.x, kMinimisedAt.y, kMinimisedAt.x + kMinimisedSize.cx,
                          kMinimisedAt.y + kMinimisedSize.cy};
            flags = SWP_SHOWWINDOW | SWP_FRAMECHANGED |
                    (command == SW_SHOWMINIMIZED ? 0 : SWP_NOACTIVATE);
            break;
        case SW_MAXIMIZE: {
            if (restored) {
                window->restore = window->rect;
            }
            window->style = (window->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
            const RECT insets = ui::FrameInsets(window->style, window->exStyle);
            target = RECT{-insets.left, -insets.left, state.screenWidth.load() + insets.left,
                          state.screenHeight.load() + insets.left};
            flags = SWP_SHOWWINDOW | SWP_FRAMECHANGED;
            break;
        }
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            if (!restored) {
                window->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
                target = window->restore;
                flags = SWP_SHOWWINDOW | SWP_FRAMECHANGED;
            } else {
                flags = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE;
            }
            break;
        case SW_SHOWNOACTIVATE:
            // As SW_SHOWNORMAL, without activating the window.
            if (!restored) {
                window->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
                target = window->restore;
                flags = SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE;
            } else {
                flags = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE;
            }
            break;
        case SW_SHOWNA:
            flags = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER;
            break;
        case SW_SHOW:
        case SW_SHOWDEFAULT:
            flags = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    if (child) {
        flags |= SWP_NOACTIVATE | SWP_NOZORDER;
    }
    const bool show = command != SW_HIDE;
    if (show != wasVisible) {
        ui::Send(handle, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (!IsWindow(handle)) {
            return wasVisible ? TRUE : FALSE;
        }
    }
    SetWindowPos(handle, HWND_TOP, target.left, target.top, ui::Width(target), ui::Height(target),
                 flags);
    return wasVisible ? TRUE : FALSE;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD exStyle) noexcept {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT insets = ui::FrameInsets(style, exStyle);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return TRUE;
}

namespace ui {

void InjectPlaced(uintptr_t native, int x, int y, int width, int height) noexcept {
    const HWND handle = OwnTopLevelOf(native);
    if (handle == nullptr) {
        return;
    }
    RECT target{x, y, x + width, y + height};
    {
        State& state = GetState();
        std::lock_guard lock(state.mutex);
        const Window* window = Find(state, handle);
        if (window == nullptr || (window->style & WS_MINIMIZE) != 0) {
            return;
        }
        // The server places the client area; the window's rectangle holds its frame as well.
        const RECT insets = FrameInsets(window->style, window->exStyle);
        target.left -= insets.left;
        target.top -= insets.top;
        target.right += insets.right;
        target.bottom += insets.bottom;
        if (target.left == window->rect.left && target.top == window->rect.top &&
            target.right == window->rect.right && target.bottom == window->rect.bottom) {
            return;
        }
    }
    SetWindowPos(handle, nullptr, target.left, target.top, Width(target), Height(target),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void InjectMinimised(uintptr_t native, bool minimised) noexcept {
    const HWND handle = OwnTopLevelOf(native);
    if (handle == nullptr || (IsIconic(handle) != FALSE) == minimised) {
        return;
    }
    // The manager restores a window with the others of its group: which of them takes the focus
    // is the manager's or the program's to say, not the last one restored.
    ShowWindow(handle, minimised ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
}

void InjectActivated(uintptr_t native) noexcept {
    const HWND handle = OwnTopLevelOf(native);
    // A hidden window is not activated.
    if (handle == nullptr || GetActiveWindow() == handle || IsWindowVisible(handle) == FALSE) {
        return;
    }
    // Nor, as in Win32, a disabled one (the owner of a modal box), nor one behind the full-screen
    // window: the server's focus goes back to the active window (the box, the full-screen one).
    // A disabled window whose holder takes input (SetActivatedWhileHeldBy) is activated without
    // the keyboard focus.
    bool refused = false;
    bool unfocused = false;
    uintptr_t keeper = 0;
    HWND handedOn = nullptr;
    {
        State& state = GetState();
        std::lock_guard lock(state.mutex);
        const Window* window = Find(state, handle);
        const bool disabled = window != nullptr && (window->style & WS_DISABLED) != 0;
        const Window* holder =
            disabled && window->heldBy != nullptr ? Find(state, window->heldBy) : nullptr;
        unfocused = holder != nullptr && (holder->style & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE;
        refused = window == nullptr || (disabled && !unfocused) || BehindFullScreen(state, *window);
        // Held and behind the full-screen window, it hands its activation to its holder, as a
        // disabled owner does to its modal window: the user who switched to it reaches the window
        // that takes its input, not the full-screen one again.
        if (refused && unfocused && BehindFullScreen(state, *window) &&
            !BehindFullScreen(state, *holder)) {
            handedOn = holder->handle;
        }
        const ThreadQueue* queue = CurrentQueue(state);
        const Window* active = refused && queue != nullptr && queue->active != nullptr
                                   ? Find(state, queue->active)
                                   : nullptr;
        keeper = active != nullptr ? active->native : 0;
    }
    if (handedOn != nullptr) {
        SetForegroundWindow(handedOn);
        return;
    }
    if (keeper != 0) {
        backend::FocusNative(keeper);
    }
    if (!refused) {
        Activate(handle, false);
        if (unfocused && GetActiveWindow() == handle) {
            SetFocus(nullptr);
        }
    }
}

} // namespace ui
