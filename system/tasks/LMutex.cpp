#include "system/tasks/LMutex.h"

#include "platform/win/Handle.h"
#include "platform/win/Sync.h"
#include "platform/win/Thread.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Ticks above this wait without limit (ticks x 10 would not fit the millisecond count).
constexpr int kLongestTimedWait = 429496729;

// The first Init of the process raises the counter to 1 and creates the SystemLock; every other
// caller that finds it not created yet waits for the flag.
constinit std::atomic<int> g_systemLockStarts{0};
constinit std::atomic<bool> g_systemLockCreated{false};

// The first of the calling thread's held mutexes (the one taken last).
constinit thread_local LMutex* t_heldHead = nullptr;

} // namespace

constinit LMutex SystemLock;

LMutex::~LMutex() {
    if (this != &SystemLock) {
        Close();
    }
}

void LMutex::CreateSystemMutex() {
    m_mutex = CreateMutexA(nullptr, FALSE, nullptr);
    if (m_mutex == nullptr) {
        // Nothing of the program can run without its one lock.
        std::fputs("vorPane: cannot create the system lock\n", stderr);
        std::abort();
    }
    m_owner.store(kNoOwner, std::memory_order_relaxed);
    m_count = 0;
    m_magic.store(kMagic, std::memory_order_release);
}

void LMutex::Init() {
    if (!g_systemLockCreated.load(std::memory_order_acquire)) {
        if (g_systemLockStarts.fetch_add(1, std::memory_order_acq_rel) == 0) {
            SystemLock.CreateSystemMutex();
            g_systemLockCreated.store(true, std::memory_order_release);
            g_systemLockCreated.notify_all();
        } else {
            g_systemLockCreated.wait(false, std::memory_order_acquire);
        }
    }
    if (this == &SystemLock) {
        return;
    }
    uint32_t expected = 0;
    if (m_magic.compare_exchange_strong(expected, kInitialising, std::memory_order_acq_rel)) {
        m_mutex = CreateMutexA(nullptr, FALSE, nullptr);
        m_owner.store(kNoOwner, std::memory_order_relaxed);
        m_count = 0;
        // Without an operating-system mutex the record stays uninitialised and locks fail.
        m_magic.store(m_mutex != nullptr ? kMagic : 0, std::memory_order_release);
        m_magic.notify_all();
        return;
    }
    // Another thread is setting this record up (or has done so).
    while (expected == kInitialising) {
        m_magic.wait(kInitialising, std::memory_order_acquire);
        expected = m_magic.load(std::memory_order_acquire);
    }
}

bool LMutex::EnsureInit() {
    if (m_magic.load(std::memory_order_acquire) != kMagic) {
        Init();
    }
    return m_magic.load(std::memory_order_acquire) == kMagic;
}

void LMutex::Close() {
    if (this == &SystemLock || m_magic.load(std::memory_order_acquire) != kMagic) {
        return;
    }
    if (m_owner.load(std::memory_order_relaxed) == GetCurrentThreadId()) {
        UnlinkHeld();
        m_owner.store(kNoOwner, std::memory_order_relaxed);
        m_count = 0;
    }
    m_magic.store(0, std::memory_order_release);
    CloseHandle(m_mutex);
    m_mutex = nullptr;
}

int LMutex::Lock(int ticks) {
    if (!EnsureInit()) {
        return 0;
    }
    const DWORD self = GetCurrentThreadId();
    if (m_owner.load(std::memory_order_relaxed) == self) {
        // Recursion: the holder goes one level deeper without asking the operating system.
        return ++m_count;
    }
    DWORD result = WaitForSingleObject(m_mutex, 0);
    if (result == WAIT_TIMEOUT) {
        if (ticks <= 0) {
            return 0;
        }
        const DWORD milliseconds =
            ticks > kLongestTimedWait ? INFINITE : static_cast<DWORD>(ticks) * 10;
        if (this != &SystemLock && SystemLock.m_owner.load(std::memory_order_relaxed) == self) {
            return LockWithSystemLock(self, milliseconds);
        }
        result = WaitForSingleObject(m_mutex, milliseconds);
    }
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED_0) {
        return 0;
    }
    return Taken(self);
}

int LMutex::LockWithSystemLock(DWORD self, DWORD milliseconds) {
    bool taken = false;
    {
        const SystemLockReleased released;
        HANDLE both[2] = {m_mutex, SystemLock.m_mutex};
        const DWORD result = WaitForMultipleObjects(2, both, TRUE, milliseconds);
        taken =
            result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0 || result == WAIT_ABANDONED_0 + 1;
    }
    if (!taken) {
        return 0;
    }
    // The combined wait took the SystemLock's mutex once more than the restored depth holds it.
    ReleaseMutex(SystemLock.m_mutex);
    return Taken(self);
}

int LMutex::Taken(DWORD self) {
    if (m_owner.load(std::memory_order_relaxed) != self) {
        // The first level of this thread. A count left behind by a thread that ended while it
        // held the mutex (the operating system then gives the mutex up) is void.
        m_count = 0;
        m_owner.store(self, std::memory_order_relaxed);
        LinkHeld();
    }
    return ++m_count;
}

int LMutex::Leave() {
    if (m_magic.load(std::memory_order_acquire) != kMagic ||
        m_owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) {
        return 0;
    }
    const int remaining = --m_count;
    if (remaining == 0) {
        UnlinkHeld();
        m_owner.store(kNoOwner, std::memory_order_relaxed);
        ReleaseMutex(m_mutex);
    }
    return remaining;
}

void LMutex::ReleaseAll(int* count) {
    if (count == nullptr) {
        return;
    }
    *count = 0;
    if (!EnsureInit() || m_owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) {
        return;
    }
    const int depth = m_count;
    for (int i = 0; i < depth; ++i) {
        Leave();
    }
    *count = depth;
}

void LMutex::Reacquire(int count) {
    for (int i = 0; i < count; ++i) {
        static_cast<void>(Enter());
    }
}

void LMutex::ReleaseAllHeldByThisThread(LMutexHeldReport report, void* context) {
    while (t_heldHead != nullptr) {
        LMutex* mutex = t_heldHead;
        int depth = 0;
        mutex->ReleaseAll(&depth);
        if (t_heldHead == mutex) {
            // Not released (never the case for a sound record); forget it so the walk ends.
            mutex->UnlinkHeld();
        }
        if (report != nullptr) {
            report(*mutex, depth, context);
        }
    }
}

void LMutex::LinkHeld() {
    m_heldPrev = nullptr;
    m_heldNext = t_heldHead;
    if (t_heldHead != nullptr) {
        t_heldHead->m_heldPrev = this;
    }
    t_heldHead = this;
}

void LMutex::UnlinkHeld() {
    if (m_heldPrev != nullptr) {
        m_heldPrev->m_heldNext = m_heldNext;
    } else if (t_heldHead == this) {
        t_heldHead = m_heldNext;
    }
    if (m_heldNext != nullptr) {
        m_heldNext->m_heldPrev = m_heldPrev;
    }
    m_heldNext = nullptr;
    m_heldPrev = nullptr;
}
