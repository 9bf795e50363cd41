#pragma once

// The message queue of each thread, and timers.
//
// Every thread that makes a window or asks for a message has a queue. A thread's messages come
// in Win32's order: messages sent by the thread to itself run at once (a send to another
// thread's window fails with ERROR_ACCESS_DENIED: the layer has no cross-thread sends, threads
// hand work over by posting); then posted messages in the order posted, WM_QUIT once the posts
// are done, input (mouse and keys, Input.h), WM_PAINT for a window with an update region, and
// last WM_TIMER for a due timer.
//
// Time is timeGetTime (platform/win/Time.h): its one test hook, SetMillisecondCounter, moves the
// message times, the timers and the system's tick clock together. A timer that is due gives one
// WM_TIMER however many periods passed, and is next due a period after that message was taken;
// of several timers due, the one due longest comes first.
//
// A queue holds at most 10,000 posted messages; a post beyond fails with
// ERROR_NOT_ENOUGH_QUOTA. A thread waiting in GetMessageA wakes for a post from any thread.

#include "platform/user/Window.h"

#include <utility>
#include <vector>

#pragma GCC visibility push(default)

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

/// A timer's procedure (SetTimer): called by DispatchMessageA in place of the window's.
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

// PeekMessageA.
inline constexpr UINT PM_NOREMOVE = 0x0000u;
inline constexpr UINT PM_REMOVE = 0x0001u;
inline constexpr UINT PM_NOYIELD = 0x0002u;

/// The most posted messages a queue holds.
inline constexpr int kMaxPostedMessages = 10000;

/// Queues the message for the window's thread (any thread may post) and returns at once. A null
/// window posts to the calling thread (as PostThreadMessageA). FALSE with
/// ERROR_INVALID_WINDOW_HANDLE for a handle that names no window, ERROR_NOT_ENOUGH_QUOTA when
/// the queue is full.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

/// Calls the window's procedure with the message and returns its answer. 0 with
/// ERROR_INVALID_WINDOW_HANDLE for a handle that names no window, ERROR_ACCESS_DENIED for
/// another thread's window.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

/// Takes the next message for the calling thread (window null: for any of its windows or the
/// thread; else that window and its children) within [first, last] (both 0: all) into `message`
/// and returns TRUE, or FALSE at once when there is none. PM_REMOVE removes it (WM_PAINT and
/// WM_TIMER are made afresh each time and stay until validated or due again). Before it answers
/// FALSE, what the thread drew is shown (Paint.h) and the X server's events are read.
BOOL PeekMessageA(LPMSG message, HWND window, UINT first, UINT last, UINT remove) noexcept;

/// As PeekMessageA with PM_REMOVE, waiting until a message comes. Returns FALSE for WM_QUIT,
/// TRUE for any other message, -1 with ERROR_INVALID_PARAMETER for a null `message` or
/// ERROR_INVALID_WINDOW_HANDLE for a filter window that names no window. Once the message loops
/// end (MessageLoopsEnded) it waits no more: with nothing to take it answers -1 at once, with
/// ERROR_NOT_READY and a WM_NULL in `message`, every time it is called.
BOOL GetMessageA(LPMSG message, HWND window, UINT first, UINT last) noexcept;

/// Asks every message loop of the process to end, for good: the loop of each thread that waits
/// in GetMessageA wakes, GetMessageA waits no more, and the modal loops (message boxes, dialogs,
/// tracked menus) end with the answer Esc gives. A lost connection to the X server does the same
/// on its own. Sets an atomic flag and writes to a descriptor, nothing else: a signal handler may
/// call it.
void EndMessageLoops() noexcept;

/// Whether the message loops end: EndMessageLoops was called, or the connection to the X server
/// was lost. Every loop that waits for input looks at it on each turn.
[[nodiscard]] bool MessageLoopsEnded() noexcept;

/// Posts WM_CHAR (WM_SYSCHAR for a system key) for a key-down that has a character: the
/// Windows-1252 character the X server gave for it, or the US keyboard's for the driver's keys.
/// TRUE when the message was a key message.
BOOL TranslateMessage(const MSG* message) noexcept;

/// Calls the procedure of the message's window (WM_TIMER with a timer procedure: that procedure)
/// and returns its answer; 0 for a message without a window or a window that is gone.
LRESULT DispatchMessageA(const MSG* message) noexcept;

/// Asks the calling thread's loop to end: WM_QUIT with `exitCode` comes once the posted messages
/// are taken.
void PostQuitMessage(int exitCode) noexcept;

/// The time (timeGetTime) of the message taken last by the calling thread.
LONG GetMessageTime() noexcept;

/// Starts (or restarts with a new period) the timer `id` of the window, due every `elapse`
/// milliseconds (at least 10, as Win32) from now, and returns `id`. With a null window, makes a
/// thread timer with a new id. With `procedure` its WM_TIMER calls it. 0 with
/// ERROR_INVALID_WINDOW_HANDLE for a handle that names no window, ERROR_ACCESS_DENIED for
/// another thread's window.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) noexcept;

/// Stops the timer. FALSE with ERROR_INVALID_PARAMETER when the window has no such timer.
BOOL KillTimer(HWND window, UINT_PTR id) noexcept;

/// One pass of a loop that takes what waits in the calling thread's queue and returns: the host's
/// pump between the steps of a render or a playback, a modal loop before it runs its idle work
/// or waits, the test driver's pump.
///
/// A loop of PeekMessageA until it answers FALSE need not end: WM_PAINT and WM_TIMER are made
/// afresh whenever they are due, so a timer whose handler takes longer than its period (a redraw
/// on a slow machine) is due again as soon as its message is dispatched, and a window that
/// invalidates itself as it paints needs painting again. A pass delivers each window's WM_PAINT
/// and each timer's WM_TIMER at most once; what falls due again while the pass runs waits for the
/// next pass (a timer that fell due several times gives one message, as always). Posted messages
/// and input are taken as they come, those a handler posts during the pass included (the WM_CHAR
/// of TranslateMessage), so a pass ends unless its handlers post without end. A redraw slower than
/// its period thus drops frames; it never holds the loop.
///
/// A pass belongs to the thread that made it and lasts one loop; it keeps only what it delivered.
class MessagePass {
public:
    /// Takes the next message of the pass for the calling thread into `message` as PeekMessageA
    /// with PM_REMOVE does (`window` null: any of the thread's; else that window's and its
    /// children's), and returns TRUE; FALSE once nothing waits but a WM_PAINT or a WM_TIMER this
    /// pass delivered already (what the thread drew is shown then, as by PeekMessageA), and FALSE
    /// with ERROR_INVALID_PARAMETER for a null `message`. WM_QUIT comes as any message: the
    /// caller ends its loop on it and posts it again for the loop outside.
    BOOL Next(MSG* message, HWND window = nullptr) noexcept;

private:
    // The windows painted and the timers (window, id) delivered in this pass.
    std::vector<HWND> m_painted;
    std::vector<std::pair<HWND, UINT_PTR>> m_timers;
    // Set when there was no room to remember a message: the pass is over.
    bool m_ended = false;
};

#pragma GCC visibility pop
