#pragma once

// The recursive mutex of the base library and the program-wide system lock.
//
// An LMutex is an operating-system mutex plus the holder's thread id and recursion depth. The
// first LMutex::Init of the process, for whatever record, also creates the SystemLock, the one
// lock that guards the shared state of the library and of the program.
//
// Invariants:
// - `m_magic` is kMagic exactly while the record is initialised; a record is usable before its
//   owner calls Init, because Lock, ReleaseAll and Reacquire initialise it on first use.
// - `m_owner` is the Win32 id of the holding thread, or kNoOwner. Only the holder writes it (set
//   after the operating-system mutex was taken, cleared before its last release); any thread may
//   read it, so it is atomic. A thread reading its own id there is the holder.
// - `m_count` is the holder's recursion depth; only the holder reads or writes it. The holder
//   holds the operating-system mutex once, whatever the depth: the first level takes it, the
//   last Leave gives it up, and the levels between cost no call of the operating system.
// - While the count is above 0 the record is linked into its holder's list of held mutexes
//   (`m_heldNext`, `m_heldPrev`, touched only by the holder), so that a task that ends while it
//   still holds mutexes can release them.
// - Rule of the library: a call that blocks gives the SystemLock up completely while it blocks
//   (whatever depth its caller holds) and takes it back to the same depth before it returns.
//   Locking another mutex that is busy does so: it waits for that mutex and the SystemLock
//   together, so that a holder of the SystemLock never blocks other threads while it waits.

#include "platform/win/Win32Types.h"

#include <atomic>
#include <cstdint>

class LMutex;

/// Told about each mutex that LMutex::ReleaseAllHeldByThisThread released, with the depth the
/// thread held it at.
using LMutexHeldReport = void (*)(const LMutex& mutex, int depth, void* context);

class LMutex {
public:
    /// Ticks of LMutex::Enter: a wait without limit.
    static constexpr int kForever = 2147483647;

    /// An uninitialised record; nothing is created until Init or the first lock.
    constexpr LMutex() noexcept = default;
    LMutex(const LMutex&) = delete;
    LMutex& operator=(const LMutex&) = delete;

    /// Closes the mutex (LMutex::Close). The SystemLock is never closed.
    ~LMutex();

    /// Creates the operating-system mutex of this record (nothing when it exists), and the
    /// SystemLock first if the process has none yet. Safe to race with a first Lock of the same
    /// record on another thread.
    void Init();

    /// Forgets the operating-system mutex of an initialised record; nothing otherwise, and
    /// nothing for the SystemLock.
    void Close();

    /// Takes the mutex, waiting at most `ticks` (0 or less: only tries; 1 to 429496729: that
    /// many 1/100 s; more: no limit). Returns the caller's new depth (1 or more), or 0 when the
    /// mutex was not taken. Blocking: when the caller holds the SystemLock and this is another,
    /// busy mutex, the SystemLock is released completely while waiting and comes back to the
    /// caller's depth, whether or not the mutex was taken.
    [[nodiscard]] int Lock(int ticks);

    /// Lock without time-out; the usual way to take a mutex, the SystemLock above all.
    int Enter() { return Lock(kForever); }

    /// Leaves one level; returns the remaining depth. 0 and no change when the record is not
    /// initialised or the calling thread does not hold the mutex.
    int Leave();

    /// Leaves every level the calling thread holds and stores that depth in `count` (0 when the
    /// caller does not hold the mutex; then nothing changes). Nothing for a null `count`.
    void ReleaseAll(int* count);

    /// Takes the mutex `count` times (nothing for 0 or less), as it was before ReleaseAll.
    void Reacquire(int count);

    /// Releases every mutex the calling thread still holds, the last taken first, and tells
    /// `report` (when not null) about each. The end of a task calls it.
    static void ReleaseAllHeldByThisThread(LMutexHeldReport report, void* context);

private:
    static constexpr uint32_t kMagic = 0x37465711;
    static constexpr uint32_t kInitialising = 1;
    static constexpr DWORD kNoOwner = 0xFFFFFFFFu;

    bool EnsureInit();
    void CreateSystemMutex();
    int LockWithSystemLock(DWORD self, DWORD milliseconds);
    int Taken(DWORD self);
    void LinkHeld();
    void UnlinkHeld();

    std::atomic<uint32_t> m_magic{0};
    HANDLE m_mutex = nullptr; // Written before the magic is published.
    std::atomic<DWORD> m_owner{kNoOwner};
    int m_count = 0;
    LMutex* m_heldNext = nullptr;
    LMutex* m_heldPrev = nullptr;
};

/// The program-wide recursive lock. Exists from the first LMutex::Init on and is never closed.
extern LMutex SystemLock;

/// Enters a mutex for a scope; leaving the scope (also by unwinding) leaves it once.
class LMutexGuard {
public:
    /// Enters `mutex`; nothing for null.
    explicit LMutexGuard(LMutex* mutex) : m_mutex(mutex) {
        if (m_mutex != nullptr) {
            m_mutex->Enter();
        }
    }
    LMutexGuard(const LMutexGuard&) = delete;
    LMutexGuard& operator=(const LMutexGuard&) = delete;
    ~LMutexGuard() { Release(); }

    /// Leaves the mutex now instead of at the end of the scope; nothing the second time.
    void Release() {
        if (m_mutex != nullptr) {
            m_mutex->Leave();
            m_mutex = nullptr;
        }
    }

private:
    LMutex* m_mutex;
};

/// Enters the SystemLock for a scope; leaving the scope (also by unwinding) leaves it once.
class SystemLockGuard {
public:
    SystemLockGuard() { SystemLock.Enter(); }
    SystemLockGuard(const SystemLockGuard&) = delete;
    SystemLockGuard& operator=(const SystemLockGuard&) = delete;
    ~SystemLockGuard() { Release(); }

    /// Leaves the SystemLock now instead of at the end of the scope; nothing the second time.
    void Release() {
        if (m_held) {
            SystemLock.Leave();
            m_held = false;
        }
    }

private:
    bool m_held = true;
};

/// Gives a mutex up completely for a scope, whatever depth the calling thread holds it at, and
/// takes it back to that depth when the scope ends (also by unwinding). Every blocking call of
/// the library waits inside one of these. Nothing happens when the caller does not hold the
/// mutex.
class LMutexReleaseScope {
public:
    explicit LMutexReleaseScope(LMutex& mutex) : m_mutex(mutex) { m_mutex.ReleaseAll(&m_depth); }
    LMutexReleaseScope(const LMutexReleaseScope&) = delete;
    LMutexReleaseScope& operator=(const LMutexReleaseScope&) = delete;
    ~LMutexReleaseScope() { m_mutex.Reacquire(m_depth); }

private:
    LMutex& m_mutex;
    int m_depth = 0;
};

/// The SystemLock given up completely for a scope and taken back to the caller's depth after it.
class SystemLockReleased : public LMutexReleaseScope {
public:
    SystemLockReleased() : LMutexReleaseScope(SystemLock) {}
};
