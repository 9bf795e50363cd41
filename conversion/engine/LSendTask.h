#pragma once

// The "Send Task": sends converted pictures to the laser controller for live display in the
// background, so that the conversion worker never waits for the controller.
//
//     conversion worker                       Send Task
//     Submit: copy picture -> mailbox  ---->  take the job, send it on its own connection
//             signal                           errors -> last error (+ time)
//     Submit: <- last error when < 1000 ticks old (then cleared)
//     Stop:   stop flag, signal, join          ends; releases its job and connection
//
// The mailbox holds one job: a picture submitted while an earlier one waits replaces it, so the
// task always sends the newest picture and none pile up. The task keeps one connection for its
// whole life and re-establishes it only when the device name changes or a request fails.
//
// Invariants:
// - The task record and its wake mask are guarded by the SystemLock; the task exists (record not
//   null) from a successful start by Submit until the task clears it on its way out. A start
//   that fails leaves no record, and the next Submit tries again.
// - The stop flag goes from 0 to 1 once and stays set; after it, Submit does nothing and the task
//   is never started again. It is written under the SystemLock and read without it (atomic).
// - The mailbox, the last error and its time are guarded by the mailbox lock, which is held for
//   copying only, never while sending. The task works on its own copies of picture and texts.
// - The controller connections are shut down exactly once per Stop, and never while the task may
//   still use its connection: by Stop after the task has ended, or by the task itself on its way
//   out when Stop's wait for it timed out.
//
// The program has one Send Task (GetSendTask), built on first use and never destroyed, so that a
// worker that outlives the program's globals can still stop it. Tests build their own, on their
// own link and clock.

#include "conversion/picture/LPic.h"
#include "system/archive/CError.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/LTask.h"

#include <atomic>
#include <cstdint>

class LCvtClockInterface;
class LCvtLinkInterface;

/// The mailbox record: one picture to send and how.
///
/// A cleared record has empty texts, no picture and every flag false; copying a record shares
/// the texts and the picture.
struct LSendTaskJob {
    /// The controller to send to.
    XAString<char> deviceName;
    /// The job's own copy of the picture.
    XRef<LPic> picture;
    /// Send the colour values in HSV form (`o_color_hsv`).
    bool hsvColors = false;
    /// Show the picture on the laser (`o_zdv_display`).
    bool display = false;
    /// Hand it to the controller's picture editor (`o_zdv_tavro`).
    bool editor = false;
    /// `o_zdv_cat_name` and `o_zdv_pic_name`.
    XAString<char> catalogueName;
    XAString<char> pictureName;
    /// The final flag of the frame request; false from the output step.
    bool noWait = false;
    /// The record holds a job not yet taken.
    bool present = false;
};

class LSendTask {
public:
    /// The task's name.
    static constexpr const char* kTaskName = "Send Task";
    /// The stack size asked for (which gives the default stack).
    static constexpr int kStackSize = 0x40000;
    /// How old an error of the task may be to reach a submitter: 10 s.
    static constexpr int32_t kErrorWindow = 1000;
    /// How long Stop waits for the task: 10 s.
    static constexpr int kStopWait = 1000;

    /// How the task is started: CreateTask's signature and contract.
    using Starter = LTask* (*)(const char* name, int priority, LTaskEntry entry, int stackSize,
                               void* userData, int argument);

    /// A Send Task that is not running, on the controller link `link` (null: the installed link,
    /// GetCvtLink, as it is when the task starts and when it stops) and the clock `clock` (its
    /// ticks time the errors). `start` starts the task (tests make it fail).
    LSendTask(LCvtLinkInterface* link, LCvtClockInterface& clock,
              Starter start = &CreateTask) noexcept;

    LSendTask(const LSendTask&) = delete;
    LSendTask& operator=(const LSendTask&) = delete;

    /// Stop, then waits without limit for a task that is still running. The program's Send Task
    /// is never destroyed.
    ~LSendTask();

    /// SubmitToSendTask: puts a copy of `picture` into the mailbox and wakes the task, starting
    /// it first when it does not run.
    /// 1. Nothing once stopped.
    /// 2. When no task runs, starts it; when it cannot be started, records "Cannot start the Send
    ///    Task!" in `r_error` (when given) and returns: nothing is queued, and the next
    ///    submission tries again.
    /// 3. Builds the job: a new picture, a copy of `picture`, whose point estimate becomes
    ///    `pointEstimate` when that is above 0; the flags and texts. When memory is short:
    ///    "Out of memory!" in `r_error` (when given), nothing queued.
    /// 4. Puts the job into the mailbox, replacing a job the task has not taken yet. When
    ///    `r_error` is given and the last error of the task holds an error: merges it into
    ///    `r_error` when it is less than kErrorWindow ticks old, and clears it either way.
    /// 5. Signals the task.
    void Submit(const LPic& picture, CError* r_error, bool hsvColors, int32_t pointEstimate,
                const char* deviceName, bool display, bool editor, const char* catalogueName,
                const char* pictureName, bool noWait);

    /// StopSendTask: sets the stop flag; when the task runs, signals it and waits at most
    /// `waitTicks` for its end (releasing the SystemLock meanwhile). When the task has ended
    /// (or never ran), shuts every controller connection down (LCvtLinkInterface::Shutdown);
    /// when it still runs, leaves that to the task, which does it once it has let go of its
    /// connection. Returns whether the task has ended.
    bool Stop(int waitTicks = kStopWait);

    /// True while the task runs.
    [[nodiscard]] bool IsRunning() const;

    /// True once Stop was called.
    [[nodiscard]] bool IsStopped() const noexcept { return m_stop.load(); }

private:
    static void SendTaskProc(void* self, int argument);
    void Run();
    LCvtLinkInterface* GetLink() const noexcept;

    LCvtLinkInterface* const m_link;
    LCvtClockInterface& m_clock;
    const Starter m_start;
    std::atomic<bool> m_stop{false};

    // Guarded by the SystemLock.
    LTask* m_task = nullptr;
    uint32_t m_mask = 0;
    bool m_shutdownOnExit = false;

    LMutex m_mailboxLock;
    // Guarded by m_mailboxLock.
    LSendTaskJob m_mailbox;
    CError m_lastError;
    int32_t m_errorTime = 0;
};

/// The program's Send Task: on the installed controller link and the program's clock. Built on
/// first use and never destroyed.
[[nodiscard]] LSendTask& GetSendTask() noexcept;

/// LSendTask::Submit on the program's Send Task.
void SubmitToSendTask(const LPic& picture, CError* r_error, bool hsvColors, int32_t pointEstimate,
                      const char* deviceName, bool display, bool editor, const char* catalogueName,
                      const char* pictureName, bool noWait);

/// LSendTask::Stop on the program's Send Task; the conversion worker calls it when it ends.
void StopSendTask();
