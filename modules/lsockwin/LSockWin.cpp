#include "modules/lsockwin/LSockWin.h"

#include "modules/lsockwin/LiSocketVCpp.h"
#include "platform/net/Winsock.h"
#include "system/tasks/Diagnostics.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/LTask.h"
#include "system/tasks/SysTime.h"

#include <new>

namespace {

constexpr WORD kVersion20 = 0x0002;
constexpr WORD kVersion11 = 0x0101;
constexpr int kTaskPriority = 0;
constexpr int kTaskStack = 8192;

// The module new implementations join, when not the program's own. Guarded by the SystemLock.
LSockWin* g_current = nullptr;

LSockWin& ProgramModule() {
    // Built in static storage on first use and never destroyed: its tasks may outlive every
    // static destructor. It is stopped only by an explicit shut-down (StopSocketPollTasks, which
    // the host program's exit path calls), never from the exit sequence, where static
    // destructors run while the tasks still visit.
    alignas(LSockWin) static unsigned char storage[sizeof(LSockWin)];
    static LSockWin* const module = new (storage) LSockWin(SocketPollTasks::Run);
    return *module;
}

// Through the failure report, as every assertion of the socket layer.
void ReportUnsupportedWinsock() {
    static_cast<void>(FailT("modules/lsockwin", __LINE__, "Unsupported version of winsock.dll!\n"));
}

} // namespace

LSockWin::LSockWin(SocketPollTasks tasks) : m_tasks(tasks) {}

LSockWin::~LSockWin() {
    static_cast<void>(Stop());
    SystemLockGuard lock;
    // Closing takes each entry out of the table.
    while (m_count > 0) {
        XRef<LiSocketVCpp> entry = m_table[m_count - 1];
        static_cast<void>(entry->Close());
        if (m_count > 0 && m_table[m_count - 1] == entry) {
            Remove(entry.Get());
        }
    }
    if (g_current == this) {
        g_current = nullptr;
    }
}

void LSockWin::Start() {
    SystemLockGuard lock;
    if (m_started || IsStopped()) {
        return;
    }
    m_started = true;
    for (int i = 0; i < m_count; ++i) {
        m_table[i].Reset();
    }
    m_count = 0;
    if (m_tasks == SocketPollTasks::Run) {
        m_slowTask =
            CreateTask("LSockWin: TimerTask_100ms", kTaskPriority, SlowTask, kTaskStack, this, 0);
        m_fastTask =
            CreateTask("LSockWin: TimerTask_10ms", kTaskPriority, FastTask, kTaskStack, this, 0);
    }
    WSADATA data;
    WORD requested = kVersion20;
    int result = WSAStartup(requested, &data);
    if (result != 0 || data.wVersion != requested) {
        requested = kVersion11;
        result = WSAStartup(requested, &data);
    }
    m_version = result == 0 ? data.wVersion : 0;
    // No start-up, or not the version asked last: one report either way. The report may wait
    // for the person at the machine, so the SystemLock is given up around it; the module has
    // started by then.
    if (m_version != requested) {
        const SystemLockReleased released;
        ReportUnsupportedWinsock();
    }
}

bool LSockWin::Stop() {
    SystemLockGuard lock;
    m_stopped.store(true, std::memory_order_release);
    const bool slowEnded = m_slowTask == nullptr || WaitTaskEnd(m_slowTask, kStopWait);
    const bool fastEnded = m_fastTask == nullptr || WaitTaskEnd(m_fastTask, kStopWait);
    m_slowTask = nullptr;
    m_fastTask = nullptr;
    return slowEnded && fastEnded;
}

bool LSockWin::Enter(const XRef<LiSocketVCpp>& socket) {
    SystemLockGuard lock;
    if (!socket) {
        return true;
    }
    // A module installed after the implementation was made has not started yet.
    Start();
    for (int i = 0; i < m_count; ++i) {
        if (m_table[i] == socket) {
            return true;
        }
    }
    if (m_count == kMaxSockets) {
        return false;
    }
    m_table[m_count++] = socket;
    return true;
}

void LSockWin::Remove(const LiSocketVCpp* socket) {
    SystemLockGuard lock;
    for (int i = 0; i < m_count; ++i) {
        if (m_table[i].Get() == socket) {
            // Keeps the order; the reference goes last, after the table is consistent.
            XRef<LiSocketVCpp> removed;
            removed.MoveFrom(m_table[i]);
            for (int j = i + 1; j < m_count; ++j) {
                m_table[j - 1].MoveFrom(m_table[j]);
            }
            --m_count;
            return;
        }
    }
}

void LSockWin::VisitSlow() {
    SystemLockGuard lock;
    // Each entry is held while it is visited; entries that leave meanwhile shift the rest down,
    // so one may wait for the next visit.
    for (int i = 0; i < m_count && !IsStopped(); ++i) {
        XRef<LiSocketVCpp> entry = m_table[i];
        entry->VisitSlow();
    }
}

void LSockWin::VisitFast() {
    SystemLockGuard lock;
    for (int i = 0; i < m_count && !IsStopped(); ++i) {
        XRef<LiSocketVCpp> entry = m_table[i];
        entry->VisitFast();
    }
}

int LSockWin::GetEntryCount() const {
    SystemLockGuard lock;
    return m_count;
}

WORD LSockWin::GetWinsockVersion() const {
    SystemLockGuard lock;
    return m_version;
}

void LSockWin::SlowTask(void* module, int /*argument*/) {
    static_cast<LSockWin*>(module)->RunTask(kSlowPeriod);
}

void LSockWin::FastTask(void* module, int /*argument*/) {
    static_cast<LSockWin*>(module)->RunTask(kFastPeriod);
}

void LSockWin::RunTask(int period) {
    SystemLockGuard lock;
    while (!IsStopped()) {
        // The sleep gives the SystemLock up; the visit runs under it.
        SysSleep(period);
        if (IsStopped()) {
            break;
        }
        if (period == kSlowPeriod) {
            VisitSlow();
        } else {
            VisitFast();
        }
    }
}

LSockWin& GetSocketModule() {
    SystemLockGuard lock;
    return g_current != nullptr ? *g_current : ProgramModule();
}

bool SetSocketModule(LSockWin* module) {
    SystemLockGuard lock;
    if (GetSocketModule().GetEntryCount() > 0) {
        return false;
    }
    g_current = module;
    return true;
}

void StopSocketPollTasks() {
    static_cast<void>(GetSocketModule().Stop());
}
