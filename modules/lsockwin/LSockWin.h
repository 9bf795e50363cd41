#pragma once

// The process-wide state of the socket layer: the live table of TCP implementations, the two
// poll tasks that finish deferred flushes and shut-downs, and the Winsock start-up.
//
// Invariants (every field guarded by the SystemLock, the stopped flag also read without it):
// - The live table holds, in the order they were entered, a reference to every TCP
//   implementation of this module that has a Winsock socket: entered when the socket is made,
//   removed when it is closed. It has at most kMaxSockets entries; a TCP socket that would be
//   the next one is not opened (SocketStatus::kTooManySockets), so every open TCP socket is
//   visited by the poll tasks.
// - The module starts once, when the first implementation is made (LSockWin::Start), unless it
//   was stopped before; once stopped it never starts again and its tasks have been asked to end.
// - Implementations enter and leave the module that is current (GetSocketModule); the current
//   module changes only while its live table is empty, so an implementation always leaves the
//   module it entered.
//
// The program's own module lives in static storage and is never destroyed; it is stopped only by
// an explicit shut-down, StopSocketPollTasks (the controller library's shut-down and the host
// program's exit path), never from the process's exit sequence, where static destructors would
// race the poll tasks. Tests make their own modules, install them with SetSocketModule and stop
// them by destroying them.

#include "platform/win/Win32Types.h"
#include "system/base/XRef.h"

#include <atomic>

class LiSocketVCpp;
class LTask;

/// Whether a module runs its poll tasks, or its owner calls the visits itself.
enum class SocketPollTasks { Run, Manual };

class LSockWin {
public:
    /// The most TCP sockets open at once.
    static constexpr int kMaxSockets = 256;
    /// Ticks the 100 ms and the 10 ms task sleep between visits.
    static constexpr int kSlowPeriod = 10;
    static constexpr int kFastPeriod = 1;
    /// Ticks LSockWin::Stop waits for each task.
    static constexpr int kStopWait = 1000;

    explicit LSockWin(SocketPollTasks tasks);
    LSockWin(const LSockWin&) = delete;
    LSockWin& operator=(const LSockWin&) = delete;

    /// Stops the module and closes the implementations still in its live table. Must not run on
    /// one of its poll tasks.
    ~LSockWin();

    /// The module start-up, once, unless stopped: empties the live table, starts the tasks
    /// "LSockWin: TimerTask_100ms" and "LSockWin: TimerTask_10ms" (unless the visits are manual)
    /// and starts Winsock (version 2.0, else 1.1). When neither is granted it reports
    /// "Unsupported version of winsock.dll!" once through the failure report (FailT), naming
    /// "modules/lsockwin", with the SystemLock given up around the report (it may wait for the
    /// person at the machine).
    void Start();

    /// Sets the stopped flag and waits at most kStopWait ticks for each task to end, the 100 ms
    /// task first. Returns true when both have ended (or never ran). Sockets keep working, but
    /// their deferred flushes and shut-downs are no longer completed. Blocking: releases the
    /// SystemLock while it waits.
    bool Stop();

    /// Starts the module (Start) and enters `socket` in the live table; false when the table is
    /// full. Nothing for a null holder or one already entered (true).
    [[nodiscard]] bool Enter(const XRef<LiSocketVCpp>& socket);

    /// Takes `socket` out of the live table; nothing when it is not there.
    void Remove(const LiSocketVCpp* socket);

    /// One visit of the 100 ms task: for every entry, drains a receiving side being shut, sends
    /// what is left buffered and completes a pending shut-down of the sending side. Entries
    /// whose send is in progress are skipped. Stops early once the module is stopped.
    void VisitSlow();

    /// One visit of the 10 ms task: sends the buffers marked for it.
    void VisitFast();

    [[nodiscard]] int GetEntryCount() const;
    [[nodiscard]] bool IsStopped() const { return m_stopped.load(std::memory_order_acquire); }

    /// The Winsock version Start obtained (low byte major, high byte minor); 0 before.
    [[nodiscard]] WORD GetWinsockVersion() const;

private:
    static void SlowTask(void* module, int argument);
    static void FastTask(void* module, int argument);
    void RunTask(int period);

    const SocketPollTasks m_tasks;
    XRef<LiSocketVCpp> m_table[kMaxSockets]; // Entries 0 .. m_count - 1 are set.
    int m_count = 0;
    bool m_started = false;
    std::atomic<bool> m_stopped{false};
    LTask* m_slowTask = nullptr;
    LTask* m_fastTask = nullptr;
    WORD m_version = 0;
};

/// The module new implementations join: the one installed by SetSocketModule, else the
/// program's own (with running poll tasks).
LSockWin& GetSocketModule();

/// Installs `module` (null: the program's own) as the module new implementations join. False,
/// and nothing changes, while the current module's live table is not empty.
[[nodiscard]] bool SetSocketModule(LSockWin* module);

/// Stops the poll tasks of the current module (LSockWin::Stop): the explicit shut-down of the
/// socket layer, which the program's exit path must call while the tasks may still run.
void StopSocketPollTasks();
