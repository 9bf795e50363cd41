#pragma once

// What the layers above the window layer hand to it, and the drawing and modal-loop helpers its
// own windows (menus, scroll bars) share with the controls. The window layer never calls the
// controls or the class library by name: each registers its hook here as its library loads, and
// the window layer asks the hook (or does without when none is set).
//
// - The window classes of the controls ("BUTTON", "EDIT", the dialog class, ...): registered by
//   the controls' hook on the first CreateWindowExA or GetClassInfoA of the process.
// - The class library's objects: each window keeps two opaque slots, the object attached to it
//   and a temporary one made for it on request, which the window layer never looks into; the
//   temporary one is handed to the release hook as the window's record goes.
// - The class library's pre-translation of a message by the objects of a window tree
//   (PreTranslateTree), asked by the modal loops and the test driver before a message is
//   translated and dispatched.
// - The modal idle hook (SetModalIdleHook): what the modal loops (dialogs, tracked menus, a
//   scroll bar's drag) do when the queue runs dry.

#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"

#include <string>
#include <type_traits>

#pragma GCC visibility push(default)

/// What the modal loops (DialogBoxParamA, tracked menus) do when the queue runs dry: the hook
/// gets the loop's window and returns true when it put input or messages into the queue (the
/// loop goes on) or false when it has nothing (the loop then behaves as with no hook).
using ModalIdleHook = bool (*)(HWND window, void* data);

/// Makes `hook` (with `data`) the calling thread's modal idle hook; null removes it.
void SetModalIdleHook(ModalIdleHook hook, void* data) noexcept;

namespace ui {

/// Registers the window classes of the controls; called once, before the process's first window
/// or class lookup.
using SystemClassesHook = void (*)() noexcept;
/// Sets the hook that registers the controls' classes (the controls' library, as it loads).
void SetSystemClassesHook(SystemClassesHook hook) noexcept;
/// Runs the controls' registration once per process; nothing while no hook is set.
void EnsureSystemClasses() noexcept;

/// Offers the message to the class library's objects of the tree from the message's window up to
/// `stop` (null: to the top); TRUE when one of them took it.
using PreTranslateHook = BOOL (*)(HWND stop, MSG* message) noexcept;
void SetPreTranslateHook(PreTranslateHook hook) noexcept;
/// Asks the pre-translation hook; FALSE (not taken) when none is set.
BOOL PreTranslateTree(HWND stop, MSG* message) noexcept;

/// Called by the calling thread's next CreateWindowExA with the new window's handle before its
/// first message (the class library attaches its object there); used once. Mutex not held.
using CreationHook = void (*)(HWND window, void* data);
void SetCreationHook(CreationHook hook, void* data) noexcept;

/// The object attached to the window (null: none, or no such window). Mutex not held.
void* GetAttachedObject(HWND window) noexcept;
/// Attaches `object` to the window (null detaches); nothing when the handle names no window.
void SetAttachedObject(HWND window, void* object) noexcept;
/// The temporary object kept for the window, made by `make` on first request; null for a handle
/// that names no window. It goes to the release hook when the window's record goes.
void* GetTemporaryObject(HWND window, void* (*make)(HWND)) noexcept;
using ReleaseObjectHook = void (*)(void* object) noexcept;
/// Sets what deletes a window's temporary object (the class library, as it loads).
void SetReleaseObjectHook(ReleaseObjectHook hook) noexcept;
/// Hands a leaving window's temporary object (null: nothing) to the release hook.
void ReleaseTemporaryObject(void* object) noexcept;

/// The scroll bars of windows (WS_HSCROLL, WS_VSCROLL), drawn and driven by the controls' scroll
/// bar code: `paint` draws them into the window context (WM_NCPAINT), `client` and `inner` being
/// the client rectangle and the frame's inside in window coordinates; `track` runs the gesture
/// of a press on one (`hit` HTVSCROLL or HTHSCROLL) at the screen point. Mutex not held.
struct ScrollBarHooks {
    void (*paint)(HWND window, HDC dc, const RECT& client, const RECT& inner) noexcept = nullptr;
    void (*track)(HWND window, LRESULT hit, POINT screen) noexcept = nullptr;
};
/// One scroll bar as a window's record keeps it: a window's frame bars (SB_HORZ, SB_VERT) or a
/// scroll bar control's own, kept in the slot of its axis (platform/controls/ScrollBar.h keeps
/// them).
struct ScrollBarState {
    int minimum = 0;
    int maximum = 100;
    int page = 0;
    int position = 0;
    int track = 0;
    bool disableNoScroll = false;
};
/// Runs `visit(context, bars, style, classProcedure)` on the window's two scroll bars (indexed by
/// SB_HORZ and SB_VERT), its style bits and the procedure its class was registered with, under
/// the window layer's mutex: `visit` reads and changes the bars and calls nothing of the layer.
/// False for a handle that names no window.
bool VisitScrollBars(HWND window,
                     void (*visit)(void* context, ScrollBarState (&bars)[2], DWORD style,
                                   WNDPROC classProcedure) noexcept,
                     void* context) noexcept;
/// VisitScrollBars with a callable `fn(bars, style, classProcedure)`.
template <class Fn>
bool WithScrollBars(HWND window, Fn&& fn) noexcept {
    using Callable = std::remove_reference_t<Fn>;
    return VisitScrollBars(
        window,
        [](void* context, ScrollBarState(&bars)[2], DWORD style, WNDPROC procedure) noexcept {
            (*static_cast<Callable*>(context))(bars, style, procedure);
        },
        const_cast<void*>(static_cast<const void*>(&fn)));
}
/// Sets the scroll bars' hooks (the controls' library, as it loads).
void SetScrollBarHooks(const ScrollBarHooks& hooks) noexcept;
/// Asks the hooks; nothing while none is set.
void PaintScrollBars(HWND window, HDC dc, const RECT& client, const RECT& inner) noexcept;
void TrackScrollBar(HWND window, LRESULT hit, POINT screen) noexcept;

/// Runs the calling thread's modal idle hook for the loop of `window`: true when it put input
/// or messages into the queue; false without a hook or when it had nothing.
bool RunModalIdle(HWND window) noexcept;
/// Whether the calling thread has a modal idle hook.
bool HasModalIdleHook() noexcept;

/// The procedure the window's class was registered with (not the window's own, which a subclass
/// may have replaced); null for a handle that names no window.
WNDPROC ClassProcedureOf(HWND window) noexcept;

/// The window's style bits (GWL_STYLE).
inline DWORD StyleOf(HWND window) noexcept {
    return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
}

/// Answers WM_PAINT: `draw(dc)` between BeginPaint and EndPaint (nothing when there is no
/// context to draw in).
template <class Draw>
LRESULT PaintControl(HWND window, Draw&& draw) noexcept {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    if (dc != nullptr) {
        draw(dc);
        EndPaint(window, &paint);
    }
    return 0;
}

/// The mnemonic of a text: the lower-case character after a single "&", 0 when there is none.
char MnemonicOf(const std::string& text) noexcept;
/// Draws a one-pixel frame inside the rectangle.
void FrameBox(HDC dc, const RECT& rect, HBRUSH brush) noexcept;
/// Draws a sunken (or raised) two-pixel 3-D border inside the rectangle, as client edges are.
void DrawSunkenBorder(HDC dc, const RECT& rect, bool raised) noexcept;

} // namespace ui

#pragma GCC visibility pop
