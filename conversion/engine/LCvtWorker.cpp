#include "conversion/engine/LCvtWorker.h"

#include "conversion/engine/LCvtCtx.h"
#include "conversion/engine/LDxfParser.h"
#include "conversion/engine/LSendTask.h"
#include "system/tasks/LMutex.h"

#include <new>
#include <type_traits>

namespace {

// The program's conversion: ConvertAndOutput in the program's environment, as it is when each
// job runs (the controller link is installed after the worker may have been built).
class ProgramConverter final : public LCvtConverterInterface {
public:
    CError Convert(LCvtCtx& context, const LPic& input, const XAFsName<char>& name) override {
        return ConvertAndOutput(context, input, name);
    }
};

// Nothing to destroy: the program's converter stays usable as long as the worker.
static_assert(std::is_trivially_destructible_v<ProgramConverter>);

} // namespace

LCvtWorker::LCvtWorker(LCvtConverterInterface& converter, LSendTask& sendTask,
                       Starter start) noexcept
    : m_converter(converter), m_sendTask(sendTask), m_start(start) {}

LCvtWorker::~LCvtWorker() {
    static_cast<void>(Stop());
    // A task that did not end within the stop's wait still uses this object: it ends once its
    // job has seen the abort flag.
    SystemLockGuard lock;
    if (m_started != nullptr) {
        while (!LTask::Join(m_started, LTask::kForever)) {
        }
    }
}

void LCvtWorker::Submit(const LCvtJob& job) {
    SystemLockGuard lock;
    if (m_stop.load()) {
        return;
    }
    m_busy = true;
    m_pending = job;
    if (m_task != nullptr) {
        LTask::Signal(m_task, m_mask);
        return;
    }
    LTask* task = m_start(kTaskName, 0, &ConversionThreadProc, kStackSize, this, 0);
    if (task == nullptr) {
        // Nothing will ever run the job: it fails here, and whoever waits for it hears so.
        m_pending.Reset();
        m_error.Merge(CError("Cannot start the conversion worker!", 0));
        PublishNoResult();
        BecomeIdle();
        return;
    }
    // The new task runs only once this section ends, so its wake signal is in place before it
    // looks for it (a new record always has free signal bits), and nobody polls for it to come
    // up. The job is pending already; the task takes it without a signal.
    const int bit = LTask::AllocSignal(task);
    m_task = task;
    m_started = task;
    m_mask = bit >= 0 ? 1u << bit : 0;
}

bool LCvtWorker::Fetch(int timeout, CError* r_error, int32_t* r_count, int32_t* r_estimate,
                       XRef<LPic>* r_picture, XAString<char>* r_info) {
    SystemLockGuard lock;
    if (!m_stop.load() && m_busy) {
        // Releases the SystemLock while it waits; whatever it returns, the state is read anew.
        static_cast<void>(m_idle.Wait(timeout));
    }
    if (m_stop.load()) {
        // No result comes any more: the caller's outputs say so rather than keep what they held.
        if (r_count != nullptr) {
            *r_count = -1;
        }
        if (r_estimate != nullptr) {
            *r_estimate = -1;
        }
        if (r_picture != nullptr) {
            r_picture->Reset();
        }
        if (r_info != nullptr) {
            *r_info = XAString<char>();
        }
        return true;
    }
    if (r_error != nullptr) {
        r_error->Merge(m_error);
        m_error = CError();
    }
    if (r_count != nullptr) {
        *r_count = m_busy ? -1 : m_count;
    }
    if (r_estimate != nullptr) {
        *r_estimate = m_busy ? -1 : m_estimate;
    }
    if (r_picture != nullptr) {
        if (m_busy) {
            r_picture->Reset();
        } else {
            *r_picture = m_picture;
        }
    }
    if (r_info != nullptr) {
        *r_info = m_info;
    }
    return !m_busy;
}

void LCvtWorker::ClearResult() {
    // Always under the lock: the worker publishes from its own thread.
    SystemLockGuard lock;
    PublishNoResult();
}

void LCvtWorker::Cancel() {
    SystemLockGuard lock;
    m_pending.Reset();
    m_current.context.SetAbort();
}

bool LCvtWorker::Stop(int waitTicks) {
    {
        SystemLockGuard lock;
        m_stop.store(true);
        m_current.context.SetAbort();
        if (m_started != nullptr) {
            if (m_task != nullptr) {
                LTask::Signal(m_task, m_mask);
            }
            // Releases the SystemLock while it waits. The task's identity names it for good, so
            // a task that has ended answers at once. The task stops the Send Task on its way out.
            return LTask::Join(m_started, waitTicks);
        }
    }
    // A worker that never ran: the Send Task is stopped here instead, so that after a stop it is
    // stopped either way. Nothing starts the worker any more.
    static_cast<void>(m_sendTask.Stop());
    return true;
}

bool LCvtWorker::IsBusy() const {
    SystemLockGuard lock;
    return m_busy;
}

bool LCvtWorker::IsRunning() const {
    SystemLockGuard lock;
    return m_task != nullptr;
}

void LCvtWorker::ConversionThreadProc(void* self, int /*argument*/) {
    static_cast<LCvtWorker*>(self)->Run();
}

void LCvtWorker::Run() {
    LTask* self = nullptr;
    uint32_t mask = 0;
    {
        SystemLockGuard lock;
        self = m_task;
        mask = m_mask;
    }
    while (!m_stop.load()) {
        // 1. Take the pending job, if any, with its abort flag lowered.
        m_current.present = false;
        {
            SystemLockGuard lock;
            if (m_pending.present && !m_stop.load()) {
                m_current = m_pending;
                m_pending.present = false;
                m_current.context.ClearAbort();
            } else if (m_busy) {
                // The job that set busy was withdrawn (cancel) or held nothing to run: no result
                // is coming for it.
                BecomeIdle();
            }
        }
        // 2. Convert it without the lock, then publish its result under the lock.
        if (m_current.present && !m_stop.load()) {
            RunConversionJob(m_current);
            SystemLockGuard lock;
            Publish(m_current);
        }
        // 3. Wait for the next submission; one made meanwhile has raised the signal already.
        if (!m_stop.load()) {
            static_cast<void>(LTask::WaitSignalsForever(self, mask));
        }
    }

    // The Send Task is reached through a copy of the reference: once the task is cleared below,
    // the worker object may go away.
    LSendTask& sendTask = m_sendTask;
    {
        SystemLockGuard lock;
        m_mask = 0;
        m_task = nullptr;
        m_idle.WakeAll();
    }
    static_cast<void>(sendTask.Stop());
}

void LCvtWorker::RunConversionJob(LCvtJob& job) {
    if (job.resetHistory) {
        m_kept.Reset();
    }
    job.context.SetPreviousPicture(m_kept);
    if (job.input) {
        // The error is the context's, which Publish reads.
        static_cast<void>(m_converter.Convert(job.context, *job.input, XAFsName<char>()));
    }
    // A job without correlation hands the same picture back; a failed one never replaces it.
    if (!job.keepNoHistory && !job.context.GetError().IsError()) {
        m_kept = job.context.GetPreviousPicture();
    }
}

void LCvtWorker::Publish(const LCvtJob& job) {
    const LCvtCtxResult& context = job.context;
    m_error.Merge(context.GetError());
    if (context.IsAborted() || context.GetError().IsError()) {
        PublishNoResult();
    } else {
        m_count = context.GetPointCount();
        m_estimate = context.GetPointEstimate();
        m_picture = context.GetResultPicture();
    }
    m_info = context.GetInfoText();
    if (!m_pending.present) {
        BecomeIdle();
    }
}

void LCvtWorker::PublishNoResult() noexcept {
    m_count = -1;
    m_estimate = -1;
    m_picture.Reset();
}

void LCvtWorker::BecomeIdle() {
    m_busy = false;
    m_idle.WakeAll();
}

LCvtWorker& GetConversionWorker() noexcept {
    // Built on first use and never destroyed: a worker that outlives its stop's wait may still
    // use its state while the program's globals are destroyed.
    static constinit ProgramConverter converter;
    alignas(LCvtWorker) static unsigned char storage[sizeof(LCvtWorker)];
    static LCvtWorker* const worker = new (storage) LCvtWorker(converter, GetSendTask());
    return *worker;
}

void SubmitConversionJob(const LCvtJob& job) {
    GetConversionWorker().Submit(job);
}

bool FetchConversionResult(int timeout, CError* r_error, int32_t* r_count, int32_t* r_estimate,
                           XRef<LPic>* r_picture, XAString<char>* r_info) {
    return GetConversionWorker().Fetch(timeout, r_error, r_count, r_estimate, r_picture, r_info);
}

void ClearConversionResult() {
    GetConversionWorker().ClearResult();
}

void StopConversionThread() {
    static_cast<void>(GetConversionWorker().Stop());
}
