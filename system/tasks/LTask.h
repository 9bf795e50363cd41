#pragma once

// Tasks: every thread of the program is a task, with a record (`LTask`) that it finds in its
// thread-local slot. The task system starts threads (CreateTask), gives a thread it did not start
// an "Auto generated Task" record on first use, lets any thread signal any task, lets a task wait
// for its signals with a time-out in ticks of 1/100 s, and lets a thread wait for the end of a
// task. Every wait releases the SystemLock completely while it blocks and takes it back to the
// caller's depth before it returns, so a caller may hold the lock across a wait but must re-read
// shared state afterwards.
//
// Invariants:
// - An `LTask` is the identity of one task, never of another: CreateTask and the first use of a
//   thread each make a new one, and it is never freed nor used for a later task. It points to
//   the task's record while the task is live and to nothing once it has ended. So a pointer kept
//   past the end of its task names that ended task however many tasks started since: every
//   operation on it finds under the SystemLock that the task has ended, acts on nothing and
//   reports the end (a join returns true at once). Each task ever started costs the process the
//   one pointer of its identity; records, names and events are given back or reused.
// - A record is live from its set-up until its task ends: for a task started by CreateTask until
//   its entry has returned, for an "Auto generated Task" (a static record) until the process
//   ends. Live records are in the task list. An ended task's record goes to a pool from which a
//   later CreateTask takes it, with a new identity.
// - Every field except the start values (entry, user data, argument, stack size, priority) is
//   guarded by the SystemLock; the start values are set before the thread starts.
// - Signal bits 0 to 7 are reserved: always allocated, never handed out or freed.
// - The waited-for mask is not 0 exactly while the task blocks in a signal wait. LTask::Signal
//   sets the task's event only for a waited-for bit, under the same lock under which the waiter
//   tested its received bits and stored the mask, so no signal is lost between test and wait.

#include "platform/gdi/UiTypes.h"
#include "platform/win/Win32Types.h"

#include <cstdint>

/// A task's function; called on the task's thread with the user data and argument given to
/// CreateTask.
using LTaskEntry = void (*)(void* userData, int argument);

class LTaskRecord;

class LTask {
public:
    /// The signal bits every record keeps for itself.
    static constexpr uint32_t kReservedSignals = 0xFF;
    /// Ticks of a wait without limit (LTask::WaitSignalsForever).
    static constexpr int kForever = 2147483647;
    /// The name of the record of a thread that CreateTask did not start.
    static constexpr const char* kAutoName = "Auto generated Task";

    LTask(const LTask&) = delete;
    LTask& operator=(const LTask&) = delete;

    /// Allocates the lowest free signal bit of `task`, clears it in the received set and returns
    /// its number (8 to 31); -1 when all are taken, for a null task or one that has ended.
    static int AllocSignal(LTask* task);

    /// Frees signal bit `bit` (8 to 31) of `task`; the received set is not touched. Nothing for a
    /// null task, one that has ended or another bit number.
    static void FreeSignal(LTask* task, int bit);

    /// ORs `mask` into the received signals of `task` and wakes it when it waits for any of
    /// them. Any thread may signal any task, also one that is not waiting. Nothing for a null
    /// task or one that has ended.
    static void Signal(LTask* task, uint32_t mask);

    /// Waits, on the calling thread's own record `task`, until a signal of `mask` arrives, one of
    /// `count` extra handles is signalled, or `ticks` have passed (0 or less: no wait; above
    /// 214748364 the value is taken as milliseconds). Returns the received bits of the mask,
    /// which are cleared, or 0 (time-out, an extra handle signalled or failing, a null task or
    /// not the caller's own record, more than 63 extra handles). Blocking: releases the
    /// SystemLock completely while it waits.
    static uint32_t WaitSignals(LTask* task, uint32_t mask, int ticks, int count = 0,
                                const HANDLE* handles = nullptr);

    /// LTask::WaitSignals until the absolute tick `deadline` (a GetSysTicks64 value). A deadline
    /// more than 214748364 ticks away is cut to that many ticks. Blocking.
    static uint32_t WaitSignalsUntil(LTask* task, uint32_t mask, uint64_t deadline, int count = 0,
                                     const HANDLE* handles = nullptr);

    /// Waits until a signal of `mask` arrives, however long that takes, and returns the received
    /// bits of the mask (cleared). 0 at once for a null task, not the caller's own record, or an
    /// empty mask (nothing could end the wait). Blocking.
    static uint32_t WaitSignalsForever(LTask* task, uint32_t mask);

    /// WaitTaskEnd for `task`; false for a null task.
    static bool Join(LTask* task, int ticks);

    /// The user word: 0 after set-up; a creator may store a pointer right after CreateTask,
    /// under the SystemLock, and the task reads it through GetTask. Null once the task has
    /// ended, where setting it does nothing. Guarded by the SystemLock.
    void* GetUser() const;
    void SetUser(void* user);

    /// The task's name; "" once the task has ended. Guarded by the SystemLock.
    const char* GetName() const;

    /// The priority given to CreateTask (kept only; never given to the operating system); 0 once
    /// the task has ended.
    int GetPriority() const;

    /// The stack size given to CreateTask, as requested; 0 once the task has ended.
    int GetStackSize() const;

    /// Whether this is the task of a thread that CreateTask did not start.
    bool IsStatic() const;

    /// Whether the task has ended (its record is gone). Guarded by the SystemLock.
    bool HasEnded() const { return m_record == nullptr; }

private:
    friend class LTaskSystem;

    LTask() = default;

    LTaskRecord* m_record =
        nullptr; // The task's record while it is live. Guarded by the SystemLock.
};

/// Starts a thread that runs `entry(userData, argument)` as a task named `name` (null: "") and
/// returns its record, or null when no record, event or thread could be made (nothing is then
/// registered or started) or `entry` is null. A stack request below 1 MiB gives the default
/// stack; 1 MiB or more is used as given. The new task runs only after its creator has left the
/// SystemLock section around the call, so the creator may set the user word first.
LTask* CreateTask(const char* name, int priority, LTaskEntry entry, int stackSize, void* userData,
                  int argument);

/// With a non-empty name: FindTaskByName. With null or "": the calling thread's record, made as
/// an "Auto generated Task" for a thread that has none; null only when memory is short.
LTask* GetTask(const char* name = nullptr);

/// The first live task whose name equals `name` without regard to case; null for a null or
/// empty name or when none matches.
LTask* FindTaskByName(const char* name);

/// Waits at most `ticks` for `task` to end. True when it has ended, was never a live task, or
/// its thread is gone without ending it; false on time-out, when the caller has no free signal
/// bit, or at once when a task would wait for its own end. Blocking: waits in slices of at most
/// 10 ticks, releasing the SystemLock completely each time.
bool WaitTaskEnd(LTask* task, int ticks);

/// Stops the clock's resynchronisation task "GetSysTimeUs() resync", which the clock's first
/// reading starts through the task system: asks it to end and waits at most 1000 ticks for it. The
/// clock goes on answering, no longer resynchronised; the task is not started again. Runs at
/// process exit once the task was started.
void StopSysTimeResync();

/// StopSysTimeResync; for a client library that shuts down and must see the task gone first.
void ShutdownSysTime();

/// The window of the process's console, or null when it has none. On Linux a process never has
/// one: a terminal is another program's window, and no window of this process stands for it.
/// So it finds nothing and says so: null, with the last error ERROR_NOT_SUPPORTED. Callers fall
/// back to no owner window, as for a process without a console.
[[nodiscard]] HWND FindConsoleWindow() noexcept;

/// WaitForMultipleObjects with the SystemLock released completely for the wait and taken back to
/// the caller's depth afterwards; a time-out of 0 only polls and keeps the lock. Returns the
/// wait's result. Blocking.
DWORD WaitHandlesUnlocked(int count, const HANDLE* handles, bool waitAll, DWORD milliseconds);
