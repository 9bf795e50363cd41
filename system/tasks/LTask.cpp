#include "system/tasks/LTask.h"

#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/Sync.h"
#include "platform/win/Thread.h"
#include "platform/win/Time.h"
#include "system/base/LList.h"
#include "system/base/StrHelpers.h"
#include "system/tasks/Diagnostics.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/SysTime.h"

#include <atomic>
#include <cstdlib>
#include <new>

// A task's record: what the task system keeps of a live task. Records of ended tasks are kept in
// a pool and set up again for later tasks, each time with a new identity (LTask).
class LTaskRecord : public TSafeNode<LTaskRecord> {
public:
    LTask* identity = nullptr; // The live task's identity; null while the record is pooled.
    void* user = nullptr;
    char* name = nullptr; // A heap copy; the given text itself for a static record.
    int priority = 0;
    LTaskEntry entry = nullptr;
    void* userData = nullptr;
    int argument = 0;
    int stackSize = 0;
    bool isStatic = false;
    HANDLE thread = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr; // Auto-reset, set only for a waited-for signal.
    uint32_t allocated = LTask::kReservedSignals;
    uint32_t received = 0;
    uint32_t waitingFor = 0;
};

namespace {

// Stack requests below this many bytes run on the default stack.
constexpr int kSmallestOwnStack = 0x100000;
// A signal wait of more ticks than this takes the value as milliseconds.
constexpr int kLongestTickWait = 214748364;
// WaitTaskEnd looks at the joined thread at least this often (ticks), to notice a thread that
// ended without ending its task.
constexpr int kJoinSlice = 10;

// A thread waiting in WaitTaskEnd; lives on the joining thread's stack while it waits.
struct JoinEntry : TSafeNode<JoinEntry> {
    LTask* task = nullptr;
    LTask* caller = nullptr;
    uint32_t mask = 0;
};

// The task system's lists, set up once and never freed. Guarded by the SystemLock.
// - tasks: every live record, in the order of registration;
// - joiners: every thread waiting for the end of a task;
// - pool: ended records of CreateTask, oldest first, for reuse.
struct TaskLists {
    LList tasks;
    LList joiners;
    LList pool;
};
TaskLists* g_lists = nullptr;

// Identities are made in chunks that are never freed (a chunk links to the one before, so that
// all stay reachable). Guarded by the SystemLock.
constexpr int kIdentitiesPerChunk = 1024;
struct IdentityChunk {
    IdentityChunk* previous;
    int used;
    alignas(LTask) unsigned char slots[kIdentitiesPerChunk * sizeof(LTask)];
};
IdentityChunk* g_identities = nullptr;

// Set once the task system has started the clock.
constinit std::atomic<bool> g_clockStarted{false};

// The clock's resynchronisation task "GetSysTimeUs() resync" and its stop signal: the clock,
// below the tasks, starts it through its start hook. Guarded by the SystemLock; the stop flag is
// read by the task without it.
LTask* g_resyncTask = nullptr;
uint32_t g_resyncMask = 0;
constinit std::atomic<bool> g_resyncStop{false};

// The calling thread's record, null until its first GetTask or until CreateTask's trampoline
// stores it; cleared when the task ends.
constinit thread_local LTask* t_current = nullptr;

// Tells the person at the machine through the debug log; the lock is already released.
void ReportHeldAtEnd(const LMutex& mutex, int depth, void* context) {
    const auto* task = static_cast<const LTaskRecord*>(context);
    printff("Task \"%s\" ended holding %s %d deep; released it.\n",
            task->name != nullptr ? task->name : "",
            &mutex == &SystemLock ? "the system lock" : "a mutex", depth);
}

} // namespace

// The task system's internal operations, with access to the identities.
class LTaskSystem {
public:
    // The record of `task` while it is live; null for a task that has ended, null, or a pointer
    // that names no task. The pointer itself is only compared, never read. SystemLock held.
    static LTaskRecord* LiveRecord(const LTask* task) {
        if (task == nullptr || g_lists == nullptr) {
            return nullptr;
        }
        for (LNode* node = g_lists->tasks.First(); node != nullptr; node = LList::NextOf(node)) {
            LTaskRecord* record = LTaskRecord::FromNode(node);
            if (record->identity == task) {
                return record;
            }
        }
        return nullptr;
    }

    // The record of the calling thread's own task (live by definition). SystemLock held.
    static LTaskRecord* OwnRecord(const LTask* task) {
        return task != nullptr && task == t_current ? task->m_record : nullptr;
    }

    // Starts the clock once; the task system counts in its ticks.
    static void InitTaskTls() {
        if (g_clockStarted.load(std::memory_order_acquire)) {
            return;
        }
        SystemLockGuard lock;
        if (!g_clockStarted.load(std::memory_order_relaxed)) {
            g_clockStarted.store(true, std::memory_order_release);
            static_cast<void>(GetSysTimeUs(false));
        }
    }

    // The lists, set up on first use; null when memory is short. SystemLock held.
    static TaskLists* Lists() {
        if (g_lists == nullptr) {
            g_lists = new (std::nothrow) TaskLists;
        }
        return g_lists;
    }

    // A new identity, never used before; null when memory is short. SystemLock held.
    static LTask* NewIdentity() {
        if (g_identities == nullptr || g_identities->used == kIdentitiesPerChunk) {
            auto* chunk = new (std::nothrow) IdentityChunk;
            if (chunk == nullptr) {
                return nullptr;
            }
            chunk->previous = g_identities;
            chunk->used = 0;
            g_identities = chunk;
        }
        void* slot = g_identities->slots + sizeof(LTask) * g_identities->used++;
        return new (slot) LTask;
    }

    // Sets a record up as a live task with a new identity; false (record untouched) when no name
    // copy, event or identity can be made. SystemLock held.
    static bool Setup(LTaskRecord* task, const char* name, int priority, LTaskEntry entry,
                      int stackSize, void* userData, int argument, bool isStatic) {
        char* copy = nullptr;
        if (!isStatic) {
            copy = StrDup(name != nullptr ? name : "");
            if (copy == nullptr) {
                return false;
            }
        }
        HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        LTask* identity = event != nullptr ? NewIdentity() : nullptr;
        if (identity == nullptr) {
            if (event != nullptr) {
                CloseHandle(event);
            }
            std::free(copy);
            return false;
        }
        identity->m_record = task;
        task->identity = identity;
        task->user = nullptr;
        task->name = isStatic ? const_cast<char*>(name) : copy;
        task->priority = priority;
        task->entry = entry;
        task->userData = userData;
        task->argument = argument;
        task->stackSize = stackSize;
        task->isStatic = isStatic;
        task->thread = INVALID_HANDLE_VALUE;
        task->event = event;
        task->allocated = LTask::kReservedSignals;
        task->received = 0;
        task->waitingFor = 0;
        return true;
    }

    // Ends a record set up by CreateTask: its identity tells of the end from now on, and the
    // record goes to the pool. SystemLock held.
    static void Retire(TaskLists* lists, LTaskRecord* task) {
        task->Remove();
        task->identity->m_record = nullptr;
        task->identity = nullptr;
        if (task->thread != INVALID_HANDLE_VALUE) {
            CloseHandle(task->thread);
            task->thread = INVALID_HANDLE_VALUE;
        }
        std::free(task->name);
        task->name = nullptr;
        CloseHandle(task->event);
        task->event = nullptr;
        task->user = nullptr;
        lists->pool.AddTail(task);
    }

    static DWORD TaskThreadEntry(LPVOID parameter);
    static void EndTask(LTaskRecord* task);
    static LTask* CreateTask(const char* name, int priority, LTaskEntry entry, int stackSize,
                             void* userData, int argument);
    static LTask* CurrentTask();
    static LTask* FindTaskByName(const char* name);
    static int AllocSignal(LTask* task);
    static void FreeSignal(LTask* task, int bit);
    static void Signal(LTask* task, uint32_t mask);
    static uint32_t WaitSignals(LTask* task, uint32_t mask, int ticks, int count,
                                const HANDLE* handles);
    static bool WaitTaskEnd(LTask* task, int ticks);
};

namespace {

// The clock's base moves forward about every ten days (a resync reading), so the millisecond
// difference under the clock never reaches 2^32.
constexpr int kResyncIntervalTicks = 360000;
// StopSysTimeResync waits this long for the task (10 s).
constexpr int kResyncStopTicks = 1000;

void SysTimeResyncTask(void* /*userData*/, int /*argument*/) {
    LTask* self = GetTask();
    uint32_t mask = 0;
    {
        SystemLockGuard lock;
        const int bit = LTask::AllocSignal(self);
        mask = bit >= 0 ? 1u << bit : 0;
        if (g_resyncTask == self) {
            g_resyncMask = mask;
        }
    }
    while (!g_resyncStop.load(std::memory_order_acquire)) {
        GetSysTimeUs(true);
        LTask::WaitSignals(self, mask, kResyncIntervalTicks);
    }
    {
        SystemLockGuard lock;
        if (g_resyncTask == self) {
            g_resyncTask = nullptr;
            g_resyncMask = 0;
        }
    }
    timeEndPeriod(1);
}

// The clock's start hook: starts the resynchronisation task unless it was stopped before; without
// it the clock works unsynchronised and no exit hook is registered. SystemLock held.
void StartSysTimeResync() {
    if (g_resyncStop.load(std::memory_order_acquire)) {
        return;
    }
    LTask* task =
        LTaskSystem::CreateTask("GetSysTimeUs() resync", 0, SysTimeResyncTask, 8192, nullptr, 0);
    if (task != nullptr) {
        g_resyncTask = task;
        std::atexit(StopSysTimeResync);
    }
}

// Set as the program loads, before a reading of the clock can start it (and should one have come
// first, the hook runs at once).
[[maybe_unused]] const bool g_resyncHookSet = (SetSysTimeStartHook(&StartSysTimeResync), true);

} // namespace

void StopSysTimeResync() {
    SystemLockGuard lock;
    g_resyncStop.store(true, std::memory_order_release);
    LTask* task = g_resyncTask;
    if (task == nullptr) {
        return;
    }
    LTask::Signal(task, g_resyncMask);
    static_cast<void>(LTask::Join(task, kResyncStopTicks));
}

void ShutdownSysTime() {
    StopSysTimeResync();
}

DWORD LTaskSystem::TaskThreadEntry(LPVOID parameter) {
    auto* task = static_cast<LTaskRecord*>(parameter);
    // Runs only once the creator has left the section in which it started the thread (and may
    // have set the user word).
    SystemLock.Enter();
    t_current = task->identity;
    SystemLock.Leave();
    task->entry(task->userData, task->argument);
    EndTask(task);
    return 0;
}

void LTaskSystem::EndTask(LTaskRecord* task) {
    if (task->isStatic) {
        return;
    }
    // A task that still holds the SystemLock or another mutex would block every other thread
    // for good: give them up, and say so.
    LMutex::ReleaseAllHeldByThisThread(ReportHeldAtEnd, task);
    SystemLockGuard lock;
    TaskLists* lists = g_lists;
    for (LNode* node = lists->joiners.First(); node != nullptr; node = LList::NextOf(node)) {
        const JoinEntry* entry = JoinEntry::FromNode(node);
        if (entry->task == task->identity) {
            Signal(entry->caller, entry->mask);
        }
    }
    t_current = nullptr;
    Retire(lists, task);
}

LTask* LTaskSystem::CreateTask(const char* name, int priority, LTaskEntry entry, int stackSize,
                               void* userData, int argument) {
    if (entry == nullptr) {
        return nullptr;
    }
    InitTaskTls();
    SystemLockGuard lock;
    TaskLists* lists = Lists();
    if (lists == nullptr) {
        return nullptr;
    }
    LTaskRecord* task = nullptr;
    if (LNode* reused = lists->pool.First(); reused != nullptr) {
        task = LTaskRecord::FromNode(reused);
        task->Remove();
    } else {
        task = new (std::nothrow) LTaskRecord;
        if (task == nullptr) {
            return nullptr;
        }
    }
    if (!Setup(task, name, priority, entry, stackSize, userData, argument, false)) {
        lists->pool.AddTail(task);
        return nullptr;
    }
    lists->tasks.AddTail(task);
    const SIZE_T stack = stackSize < kSmallestOwnStack ? 0 : static_cast<SIZE_T>(stackSize);
    HANDLE thread = CreateThread(nullptr, stack, TaskThreadEntry, task, 0, nullptr);
    if (thread == nullptr) {
        // A record whose thread never ran must not stay registered: unregister it, and the
        // caller learns of the failure.
        Retire(lists, task);
        return nullptr;
    }
    task->thread = thread;
    return task->identity;
}

LTask* LTaskSystem::CurrentTask() {
    if (t_current != nullptr) {
        return t_current;
    }
    InitTaskTls();
    SystemLockGuard lock;
    TaskLists* lists = Lists();
    if (lists == nullptr) {
        return nullptr;
    }
    auto* task = new (std::nothrow) LTaskRecord;
    if (task == nullptr) {
        return nullptr;
    }
    if (!Setup(task, LTask::kAutoName, 0, nullptr, 0, nullptr, 0, true)) {
        delete task;
        return nullptr;
    }
    lists->tasks.AddTail(task);
    t_current = task->identity;
    return t_current;
}

LTask* LTaskSystem::FindTaskByName(const char* name) {
    if (name == nullptr || *name == '\0') {
        return nullptr;
    }
    SystemLockGuard lock;
    if (g_lists == nullptr) {
        return nullptr;
    }
    for (LNode* node = g_lists->tasks.First(); node != nullptr; node = LList::NextOf(node)) {
        LTaskRecord* task = LTaskRecord::FromNode(node);
        if (StrEqualNoCase(task->name != nullptr ? task->name : "", name)) {
            return task->identity;
        }
    }
    return nullptr;
}

int LTaskSystem::AllocSignal(LTask* identity) {
    if (identity == nullptr) {
        return -1;
    }
    SystemLockGuard lock;
    LTaskRecord* task = LiveRecord(identity);
    if (task == nullptr) {
        return -1;
    }
    for (int bit = 0; bit < 32; ++bit) {
        const uint32_t mask = 1u << bit;
        if ((task->allocated & mask) == 0) {
            task->allocated |= mask;
            task->received &= ~mask;
            return bit;
        }
    }
    return -1;
}

void LTaskSystem::FreeSignal(LTask* identity, int bit) {
    if (identity == nullptr || bit < 0 || bit > 31) {
        return;
    }
    const uint32_t mask = 1u << bit;
    if ((mask & LTask::kReservedSignals) != 0) {
        return;
    }
    SystemLockGuard lock;
    if (LTaskRecord* task = LiveRecord(identity); task != nullptr) {
        task->allocated &= ~mask;
    }
}

void LTaskSystem::Signal(LTask* identity, uint32_t mask) {
    if (identity == nullptr) {
        return;
    }
    SystemLockGuard lock;
    LTaskRecord* task = LiveRecord(identity);
    if (task == nullptr) {
        return;
    }
    task->received |= mask;
    if ((task->waitingFor & task->received) != 0) {
        SetEvent(task->event);
    }
}

uint32_t LTaskSystem::WaitSignals(LTask* identity, uint32_t mask, int ticks, int count,
                                  const HANDLE* handles) {
    if (identity == nullptr) {
        return 0;
    }
    SystemLockGuard lock;
    LTaskRecord* task = OwnRecord(identity);
    if (task == nullptr) {
        return 0;
    }
    const uint32_t pending = task->received & mask;
    if (pending != 0) {
        task->received &= ~pending;
        return pending;
    }
    if (count < 0 || count >= static_cast<int>(MAXIMUM_WAIT_OBJECTS) ||
        (count > 0 && handles == nullptr)) {
        return 0;
    }
    if (count > 0 &&
        WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE, 0) != WAIT_TIMEOUT) {
        return 0;
    }
    if (ticks <= 0) {
        return 0;
    }
    const DWORD milliseconds =
        ticks <= kLongestTickWait ? static_cast<DWORD>(ticks) * 10 : static_cast<DWORD>(ticks);
    HANDLE waitFor[MAXIMUM_WAIT_OBJECTS];
    waitFor[0] = task->event;
    for (int i = 0; i < count; ++i) {
        waitFor[i + 1] = handles[i];
    }
    ResetEvent(task->event);
    task->waitingFor = mask;
    static_cast<void>(WaitHandlesUnlocked(count + 1, waitFor, false, milliseconds));
    task->waitingFor = 0;
    const uint32_t received = task->received & mask;
    task->received &= ~received;
    return received;
}

bool LTaskSystem::WaitTaskEnd(LTask* task, int ticks) {
    SystemLockGuard lock;
    if (LiveRecord(task) == nullptr) {
        return true;
    }
    // A task cannot see its own end: waiting for it would only use up the time-out.
    if (task == t_current) {
        return false;
    }
    LTask* self = CurrentTask();
    const int bit = AllocSignal(self);
    if (bit < 0) {
        return false;
    }
    JoinEntry entry;
    entry.task = task;
    entry.caller = self;
    entry.mask = 1u << bit;
    g_lists->joiners.AddTail(&entry);
    bool ended = false;
    const int deadline = TickAdd(GetSysTicks(), ticks);
    for (;;) {
        const int remaining = TickDiff(deadline, GetSysTicks());
        if (remaining <= 0) {
            break;
        }
        if (WaitSignals(self, entry.mask, remaining < kJoinSlice ? remaining : kJoinSlice, 0,
                        nullptr) != 0) {
            ended = true;
            break;
        }
        // No end signal, so the task is still live: has its thread gone without ending it?
        const LTaskRecord* record = LiveRecord(task);
        DWORD exitCode = 0;
        if (record == nullptr || GetExitCodeThread(record->thread, &exitCode) == FALSE ||
            exitCode != STILL_ACTIVE) {
            ended = true;
            break;
        }
    }
    entry.Remove();
    FreeSignal(self, bit);
    return ended;
}

int LTask::AllocSignal(LTask* task) {
    return LTaskSystem::AllocSignal(task);
}

void LTask::FreeSignal(LTask* task, int bit) {
    LTaskSystem::FreeSignal(task, bit);
}

void LTask::Signal(LTask* task, uint32_t mask) {
    LTaskSystem::Signal(task, mask);
}

uint32_t LTask::WaitSignals(LTask* task, uint32_t mask, int ticks, int count,
                            const HANDLE* handles) {
    return LTaskSystem::WaitSignals(task, mask, ticks, count, handles);
}

uint32_t LTask::WaitSignalsUntil(LTask* task, uint32_t mask, uint64_t deadline, int count,
                                 const HANDLE* handles) {
    uint64_t now = 0;
    GetSysTicks64(&now);
    int ticks = 0;
    if (deadline > now) {
        const uint64_t remaining = deadline - now;
        ticks = remaining > kLongestTickWait ? kLongestTickWait : static_cast<int>(remaining);
    }
    return LTaskSystem::WaitSignals(task, mask, ticks, count, handles);
}

uint32_t LTask::WaitSignalsForever(LTask* task, uint32_t mask) {
    if (task == nullptr || mask == 0 || task != t_current) {
        return 0;
    }
    // One wait ends after at most 2147483647 ms; wait again until a signal came.
    for (;;) {
        const uint32_t received = LTaskSystem::WaitSignals(task, mask, kForever, 0, nullptr);
        if (received != 0) {
            return received;
        }
    }
}

bool LTask::Join(LTask* task, int ticks) {
    return task != nullptr && LTaskSystem::WaitTaskEnd(task, ticks);
}

LTask* CreateTask(const char* name, int priority, LTaskEntry entry, int stackSize, void* userData,
                  int argument) {
    return LTaskSystem::CreateTask(name, priority, entry, stackSize, userData, argument);
}

LTask* GetTask(const char* name) {
    if (name != nullptr && *name != '\0') {
        return LTaskSystem::FindTaskByName(name);
    }
    return LTaskSystem::CurrentTask();
}

LTask* FindTaskByName(const char* name) {
    return LTaskSystem::FindTaskByName(name);
}

bool WaitTaskEnd(LTask* task, int ticks) {
    return LTaskSystem::WaitTaskEnd(task, ticks);
}

DWORD WaitHandlesUnlocked(int count, const HANDLE* handles, bool waitAll, DWORD milliseconds) {
    const DWORD objects = count > 0 ? static_cast<DWORD>(count) : 0;
    if (milliseconds == 0) {
        return WaitForMultipleObjects(objects, handles, waitAll ? TRUE : FALSE, 0);
    }
    // The lock comes back when the scope ends, after the wait has given its result.
    const SystemLockReleased released;
    return WaitForMultipleObjects(objects, handles, waitAll ? TRUE : FALSE, milliseconds);
}

void* LTask::GetUser() const {
    return m_record != nullptr ? m_record->user : nullptr;
}

void LTask::SetUser(void* user) {
    if (m_record != nullptr) {
        m_record->user = user;
    }
}

const char* LTask::GetName() const {
    return m_record != nullptr && m_record->name != nullptr ? m_record->name : "";
}

int LTask::GetPriority() const {
    return m_record != nullptr ? m_record->priority : 0;
}

int LTask::GetStackSize() const {
    return m_record != nullptr ? m_record->stackSize : 0;
}

bool LTask::IsStatic() const {
    return m_record != nullptr && m_record->isStatic;
}

HWND FindConsoleWindow() noexcept {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}
