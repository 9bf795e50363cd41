#pragma once

// The controller library's preload: when the plug-in is loaded, a task starts the library in the
// background (which starts the UDP discovery for the rest of the program's life), so that the
// controllers are known by the time the user renders. The host's start-up notification waits
// for the task to have started, its shut-down notification for the task to have ended.
//
//     Start (first call)   registers for the codes 80 (start-up) and 73 (shut-down), starts the
//                          task "0" once
//     task "0"             started flag set, waiters woken; then a facade without the
//                          library's shut-down is made, initialised and destroyed; handle cleared
//     code 80              Wait: returns once the task has started (at most 1000 ticks)
//     code 73              unregisters both codes, Stop: joins the task (at most 1000 ticks)
//
// The host's notifications reach the preload through LControllerNotifyInterface, which the
// plug-in implements over the host's notification registry; tests implement it and fire the
// codes themselves.
//
// Invariants:
// - The task handle, the registration and the wait list are guarded by the system lock. The
//   handle is set from the task's start until the task clears it on its way out.
// - The started flag goes from false to true once, in the task, under the system lock, and is
//   read without it (atomic); every waiter linked then is woken.
// - The registration and the task start each happen at most once per preload.
//
// The program has one preload (GetControllerLibraryPreload), built on first use and never
// destroyed, behind the four functions at the end. Tests build their own.

#include "system/tasks/LTask.h"
#include "system/tasks/LWaitList.h"

#include <atomic>

class LControllerPreload;

/// How the preload registers with the host for its notifications. The plug-in implements it
/// over the host's notification registry, calling LControllerPreload::Notify with the code.
class LControllerNotifyInterface {
public:
    /// Registers `preload` for the notification `code`; false when the host refuses.
    virtual bool RegisterNotification(int code, LControllerPreload& preload) = 0;
    /// Removes that registration; nothing when there is none.
    virtual void UnregisterNotification(int code, LControllerPreload& preload) = 0;

protected:
    LControllerNotifyInterface() noexcept = default;
    LControllerNotifyInterface(const LControllerNotifyInterface&) = default;
    LControllerNotifyInterface& operator=(const LControllerNotifyInterface&) = default;
    ~LControllerNotifyInterface() = default;
};

class LControllerPreload {
public:
    /// The task's name, priority and stack (the defaults).
    static constexpr const char* kTaskName = "0";
    static constexpr int kTaskPriority = 0;
    static constexpr int kTaskStack = 0;
    /// The host's notification codes: system start-up and system shut-down.
    static constexpr int kSystemStartup = 80;
    static constexpr int kSystemShutdown = 73;
    /// Ticks Wait and Stop wait at most.
    static constexpr int kWaitTicks = 1000;

    /// What the task does once it has started: the program's starts the library (a facade made,
    /// initialised and destroyed).
    using Body = void (*)(void* userData);
    /// How the task is started: CreateTask's signature and contract.
    using Starter = LTask* (*)(const char* name, int priority, LTaskEntry entry, int stackSize,
                               void* userData, int argument);

    /// A preload that has not started, whose task runs `body` with `userData` (null: the
    /// library's start) and is started by `start`.
    explicit LControllerPreload(Body body = nullptr, void* userData = nullptr,
                                Starter start = &CreateTask) noexcept;

    LControllerPreload(const LControllerPreload&) = delete;
    LControllerPreload& operator=(const LControllerPreload&) = delete;

    /// Waits without limit for a task that still runs. The program's preload is never
    /// destroyed.
    ~LControllerPreload();

    /// StartControllerLibraryPreload: the first call registers with `notify` for the codes 80 and
    /// 73; then, under the system lock and once, starts the task. A task that cannot be started
    /// is not tried again (the library then starts with its first use).
    void Start(LControllerNotifyInterface& notify) noexcept;

    /// ControllerNotifyProc: for 73, unregisters both codes and Stop; for 80, Wait; other codes
    /// do nothing. Blocking as Wait and Stop.
    void Notify(int code) noexcept;

    /// WaitControllerLibraryPreload: returns true once the task has started, waiting at most
    /// kWaitTicks for it; false on time-out, or at once when no task was started. Blocking:
    /// releases the system lock while it waits.
    bool Wait() noexcept;

    /// StopControllerLibraryPreload: joins a running task for at most kWaitTicks. True when no
    /// task runs any more. Blocking: releases the system lock while it waits.
    bool Stop() noexcept;

    /// Whether the task has started (set before the library starts).
    [[nodiscard]] bool IsStarted() const noexcept { return m_started.load(); }

    /// Whether the task runs (from its start until it clears its handle).
    [[nodiscard]] bool IsRunning() const noexcept;

private:
    static void Entry(void* self, int argument);
    void Run() noexcept;

    const Body m_body;
    void* const m_userData;
    const Starter m_start;
    std::atomic<bool> m_started{false};
    LTask* m_task = nullptr;                        // Guarded by the system lock.
    LControllerNotifyInterface* m_notify = nullptr; // Guarded by the system lock.
    bool m_registered = false;                      // Guarded by the system lock.
    bool m_taskStarted = false;                     // Guarded by the system lock.
    LWaitList m_waiters;                            // Guarded by the system lock.
};

/// The program's preload: the library's start, on CreateTask. Built on first use, never
/// destroyed.
[[nodiscard]] LControllerPreload& GetControllerLibraryPreload() noexcept;

/// LControllerPreload::Start on the program's preload; the plug-in calls it when it is loaded.
void StartControllerLibraryPreload(LControllerNotifyInterface& notify) noexcept;

/// LControllerPreload::Notify on the program's preload.
void ControllerNotifyProc(int code) noexcept;

/// LControllerPreload::Wait on the program's preload.
bool WaitControllerLibraryPreload() noexcept;

/// LControllerPreload::Stop on the program's preload.
bool StopControllerLibraryPreload() noexcept;
