#include "conversion/engine/LSendTask.h"

#include "conversion/engine/LCvtLink.h"
#include "conversion/passes/LCvtClock.h"
#include "system/tasks/LTask.h"
#include "system/tasks/SysTime.h"

#include <new>

LSendTask::LSendTask(LCvtLinkInterface* link, LCvtClockInterface& clock, Starter start) noexcept
    : m_link(link), m_clock(clock), m_start(start) {}

LSendTask::~LSendTask() {
    Stop();
    // A task that did not end within the stop's wait still uses this object.
    SystemLockGuard lock;
    while (m_task != nullptr) {
        LTask::Join(m_task, LTask::kForever);
    }
}

LCvtLinkInterface* LSendTask::GetLink() const noexcept {
    return m_link != nullptr ? m_link : GetCvtLink();
}

bool LSendTask::IsRunning() const {
    SystemLockGuard lock;
    return m_task != nullptr;
}

void LSendTask::Submit(const LPic& picture, CError* r_error, bool hsvColors, int32_t pointEstimate,
                       const char* deviceName, bool display, bool editor, const char* catalogueName,
                       const char* pictureName, bool noWait) {
    if (m_stop.load()) {
        return;
    }
    {
        SystemLockGuard lock;
        if (m_stop.load()) {
            return;
        }
        if (m_task == nullptr) {
            LTask* task = m_start(kTaskName, 0, &SendTaskProc, kStackSize, this, 0);
            if (task == nullptr) {
                if (r_error != nullptr) {
                    r_error->SetError("Cannot start the Send Task!", 0);
                }
                return;
            }
            // The new task runs only once this section ends, so its wake signal is in place
            // before it looks for it; a new record always has free signal bits.
            const int bit = LTask::AllocSignal(task);
            m_task = task;
            m_mask = bit >= 0 ? 1u << bit : 0;
        }
    }

    LSendTaskJob job;
    if (LPic* copy = job.picture.New(); copy == nullptr || !copy->Assign(picture)) {
        if (r_error != nullptr) {
            r_error->SetOutOfMemory();
        }
        return;
    }
    if (pointEstimate > 0) {
        job.picture->SetPointEstimate(pointEstimate);
    }
    job.deviceName = XAString<char>(deviceName);
    job.hsvColors = hsvColors;
    job.display = display;
    job.editor = editor;
    job.catalogueName = XAString<char>(catalogueName);
    job.pictureName = XAString<char>(pictureName);
    job.noWait = noWait;
    job.present = true;

    // The replaced job is released after the lock, which is held for copying only.
    LSendTaskJob replaced;
    {
        LMutexGuard mailbox(&m_mailboxLock);
        replaced = m_mailbox;
        m_mailbox = job;
        if (r_error != nullptr && m_lastError.IsError()) {
            if (TickDiff(m_clock.GetTicks(), m_errorTime) < kErrorWindow) {
                r_error->Merge(m_lastError);
            }
            m_lastError = CError();
        }
    }

    SystemLockGuard lock;
    LTask::Signal(m_task, m_mask);
}

bool LSendTask::Stop(int waitTicks) {
    bool ended = true;
    {
        SystemLockGuard lock;
        m_stop.store(true);
        if (m_task != nullptr) {
            LTask::Signal(m_task, m_mask);
            // Releases the SystemLock while it waits; the task clears m_task under it on its way
            // out.
            LTask::Join(m_task, waitTicks);
            if (m_task != nullptr) {
                // It may still be sending: it shuts the connections down itself once it has let
                // go of its own.
                m_shutdownOnExit = true;
                ended = false;
            }
        }
    }
    if (ended) {
        if (LCvtLinkInterface* link = GetLink(); link != nullptr) {
            link->Shutdown();
        }
    }
    return ended;
}

void LSendTask::SendTaskProc(void* self, int /*argument*/) {
    static_cast<LSendTask*>(self)->Run();
}

void LSendTask::Run() {
    LTask* self = nullptr;
    uint32_t mask = 0;
    {
        SystemLockGuard lock;
        self = m_task;
        mask = m_mask;
    }
    LCvtLinkInterface* link = GetLink();
    XRef<LCvtConnectionInterface> connection;
    if (link != nullptr) {
        connection = link->NewConnection();
    }
    LSendTaskJob job;
    while (!m_stop.load()) {
        bool taken = false;
        {
            LMutexGuard mailbox(&m_mailboxLock);
            if (m_mailbox.present) {
                job = m_mailbox;
                m_mailbox.present = false;
                taken = true;
            }
        }
        if (!taken) {
            LTask::WaitSignalsForever(self, mask);
            continue;
        }
        CError error;
        if (connection) {
            // A new name drops the controller the connection had selected.
            connection->SetDeviceName(job.deviceName.CStr());
        }
        static_cast<void>(SendToController(*job.picture, connection.Get(), error, job.hsvColors,
                                           job.display, job.editor, false, job.catalogueName.CStr(),
                                           job.pictureName.CStr(), job.noWait));
        if (error.IsError()) {
            LMutexGuard mailbox(&m_mailboxLock);
            m_lastError.Merge(error);
            m_errorTime = m_clock.GetTicks();
        }
    }

    job = LSendTaskJob();
    connection.Reset();
    bool shutdown = false;
    {
        SystemLockGuard lock;
        m_task = nullptr;
        m_mask = 0;
        shutdown = m_shutdownOnExit;
        m_shutdownOnExit = false;
    }
    if (shutdown && link != nullptr) {
        link->Shutdown();
    }
}

LSendTask& GetSendTask() noexcept {
    // Built on first use and never destroyed: the conversion worker may stop it after the
    // program's globals are gone.
    alignas(LSendTask) static unsigned char storage[sizeof(LSendTask)];
    static LSendTask* const task = new (storage) LSendTask(nullptr, GetProgramCvtClock());
    return *task;
}

void SubmitToSendTask(const LPic& picture, CError* r_error, bool hsvColors, int32_t pointEstimate,
                      const char* deviceName, bool display, bool editor, const char* catalogueName,
                      const char* pictureName, bool noWait) {
    GetSendTask().Submit(picture, r_error, hsvColors, pointEstimate, deviceName, display, editor,
                         catalogueName, pictureName, noWait);
}

void StopSendTask() {
    GetSendTask().Stop();
}
