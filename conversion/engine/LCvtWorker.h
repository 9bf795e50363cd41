#pragma once

// The conversion worker: every conversion of the program runs on this one task, one after the
// other.
//
//     submitter (user-interface thread)         worker task "0" (64 MiB stack)
//     Submit: job -> pending slot, busy := 1    take: pending -> current job, abort := 0
//             signal (first time: start it)     convert the current job (lock not held)
//                                               publish: error (merged), counts, picture, info;
//     Fetch:  wait while busy (idle list)  <--  busy := 0 and wake the idle list when nothing
//             hand out error, counts, ...         is pending any more
//     Cancel: withdraw the pending job, abort the current one
//     Stop:   stop flag, abort, signal, join    ends; wakes the idle list; stops the Send Task
//
// There is no queue: one pending slot, in which a new submission replaces a job that has not
// started yet. Between jobs the worker keeps the previous picture of the last job that succeeded,
// which animation correlation of the next job compares against.
//
// Invariants:
// - The pending and current jobs, busy, the task and its wake mask, and everything published
//   are guarded by the SystemLock, which is never held while a job converts. The stop flag and
//   every context's abort flag are atomic as well: the passes poll the abort flag without the
//   lock, and the stop flag is read between jobs.
// - Busy is set exactly while a submitted job's result is not yet published: a submission sets
//   it; publishing clears it when nothing is pending; a worker that finds nothing to take clears
//   it (the pending job was withdrawn); a start that fails clears it. Each clearing wakes the
//   idle list, so no fetch waits for a result that will never come.
// - The stop flag goes from 0 to 1 once; after it nothing is submitted, fetches answer at once
//   with no result, and the task is never started again.
// - The kept previous picture is touched by the worker task only.
// - A published failure (an error, or an abort) has the counts -1 and no picture; the published
//   error accumulates (first error wins) until a fetch that asks for it takes it.
//
// The program has one worker (GetConversionWorker), built on first use in storage that is never
// destroyed: a worker that did not end within its stop's wait may still be converting while the
// process destroys its globals, and must find its state intact. Tests build their own, with a
// conversion and a Send Task of their own.

#include "conversion/engine/LCvtCtx.h"
#include "conversion/engine/LCvtJob.h"
#include "conversion/picture/LPic.h"
#include "system/archive/CError.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"
#include "system/files/XAFsName.h"
#include "system/tasks/LTask.h"
#include "system/tasks/LWaitList.h"

#include <atomic>
#include <cstdint>

class LSendTask;

/// How the worker converts and outputs one job's picture (ConvertAndOutput's contract): runs on
/// the worker task, records every failure in the context's error and returns a copy of it.
class LCvtConverterInterface {
public:
    [[nodiscard]] virtual CError Convert(LCvtCtx& context, const LPic& input,
                                         const XAFsName<char>& name) = 0;

protected:
    ~LCvtConverterInterface() = default;
};

class LCvtWorker {
public:
    /// The task's name.
    static constexpr const char* kTaskName = "0";
    /// The task's stack: 64 MiB.
    static constexpr int kStackSize = 64 * 1024 * 1024;
    /// How long Stop waits for the task: 10 s.
    static constexpr int kStopWait = 1000;

    /// How the task is started: CreateTask's signature and contract.
    using Starter = decltype(&CreateTask);

    /// A worker that is not running: it converts with `converter`, stops `sendTask` when it ends,
    /// and starts its task with `start` (tests make it fail). Both must outlive the worker.
    LCvtWorker(LCvtConverterInterface& converter, LSendTask& sendTask,
               Starter start = &CreateTask) noexcept;

    LCvtWorker(const LCvtWorker&) = delete;
    LCvtWorker& operator=(const LCvtWorker&) = delete;

    /// Stop, then waits without limit for a task that is still running. The program's worker is
    /// never destroyed.
    ~LCvtWorker();

    /// SubmitConversionJob, under the SystemLock:
    /// 1. Nothing once stopped.
    /// 2. busy := 1; pending job := a full copy of `job`, replacing a job not yet taken.
    /// 3. When the task runs, signals it. Otherwise starts it (name "0", priority 0, 64 MiB
    ///    stack) and gives it its wake signal in the same locked section, before it runs. When
    ///    it cannot be started, the job fails: "Cannot start the conversion worker!" is merged
    ///    into the published error, the counts become -1 and the picture none, nothing stays
    ///    pending, busy := 0 and the idle list is woken; the next submission tries again.
    void Submit(const LCvtJob& job);

    /// FetchConversionResult: waits while busy for at most `timeout` ticks (releasing the
    /// SystemLock meanwhile; 0: no wait), then hands out what is published. Every output may be
    /// null and is then skipped:
    /// - `r_error`: the published error merged in (an error the record holds already stays),
    ///   after which the published error is cleared;
    /// - `r_count`, `r_estimate`: -1 while busy, else the published counts;
    /// - `r_picture`: none while busy, else the published picture (shared);
    /// - `r_info`: the published info text, busy or not.
    /// Returns true when the worker is idle. Once stopped (also when the stop came during the
    /// wait) it returns true with -1, -1, no picture and an empty text, and leaves `r_error`.
    bool Fetch(int timeout, CError* r_error, int32_t* r_count, int32_t* r_estimate,
               XRef<LPic>* r_picture, XAString<char>* r_info);

    /// ClearConversionResult: forgets the published picture and sets both counts to -1.
    void ClearResult();

    /// The conversion part of the kicker's cancel, under the SystemLock: withdraws the pending
    /// job (a worker that then finds nothing to take clears busy) and raises the abort flag of
    /// the job the worker runs.
    void Cancel();

    /// StopConversionThread: sets the stop flag and raises the abort flag of the job the worker
    /// runs; when the task was started, signals it and waits at most `waitTicks` for its end
    /// (releasing the SystemLock meanwhile), and the task stops the Send Task on its way out;
    /// when it never was, stops the Send Task itself. Returns whether the task has ended (or
    /// never ran). A task that is still running ends at its next look at the stop flag, after
    /// its job has seen the abort.
    bool Stop(int waitTicks = kStopWait);

    /// True while busy (a submitted job's result is not yet published).
    [[nodiscard]] bool IsBusy() const;

    /// True while the task runs.
    [[nodiscard]] bool IsRunning() const;

    /// True once Stop was called.
    [[nodiscard]] bool IsStopped() const noexcept { return m_stop.load(); }

private:
    // The task's entry: ConversionThreadProc on the worker `self`.
    static void ConversionThreadProc(void* self, int argument);
    void Run();

    // Runs `job` on the worker task, without the lock: the kept previous picture goes into the
    // context (none after reset history), the input is converted, and the context's previous
    // picture is kept unless the job keeps no history or failed.
    void RunConversionJob(LCvtJob& job);

    // Publishes the current job's result; under the SystemLock.
    void Publish(const LCvtJob& job);

    // A failed job's result: counts -1, no picture; under the SystemLock.
    void PublishNoResult() noexcept;

    // busy := 0 and wakes every waiter for the idle worker; under the SystemLock.
    void BecomeIdle();

    LCvtConverterInterface& m_converter;
    LSendTask& m_sendTask;
    const Starter m_start;
    std::atomic<bool> m_stop{false};

    // Guarded by the SystemLock.
    LTask* m_task = nullptr;    // the running task; null before its start and after its end
    LTask* m_started = nullptr; // the task last started, kept for the destructor's join
    uint32_t m_mask = 0;
    bool m_busy = false;
    LCvtJob m_pending;
    LCvtJob m_current; // Its fields are the worker's own while it converts; others only abort it.
    CError m_error;
    int32_t m_count = 0;
    int32_t m_estimate = 0;
    XRef<LPic> m_picture;
    XAString<char> m_info;
    LWaitList m_idle;

    // The worker task's own.
    XRef<LPic> m_kept;
};

/// The program's worker: converts with ConvertAndOutput in the program's environment and stops
/// the program's Send Task when it ends. Built on first use and never destroyed.
[[nodiscard]] LCvtWorker& GetConversionWorker() noexcept;

/// LCvtWorker::Submit on the program's worker.
void SubmitConversionJob(const LCvtJob& job);

/// LCvtWorker::Fetch on the program's worker.
bool FetchConversionResult(int timeout, CError* r_error, int32_t* r_count, int32_t* r_estimate,
                           XRef<LPic>* r_picture, XAString<char>* r_info);

/// LCvtWorker::ClearResult on the program's worker.
void ClearConversionResult();

/// LCvtWorker::Stop on the program's worker, with its wait of 1000 ticks; the plug-in's
/// shut-down calls it (through LConvertKicker::Shutdown).
void StopConversionThread();
