#include "system/tasks/SysTime.h"

#include "platform/win/Beep.h"
#include "platform/win/Thread.h"
#include "platform/win/Time.h"
#include "system/tasks/LMutex.h"

#include <atomic>

namespace {

// A counter difference beyond this (ten days, in ms) moves the base on a resync reading.
constexpr uint32_t kResyncAfterMs = 864000000;
// Sleeps of more ticks than this take the value as milliseconds (ticks x 10 would overflow).
constexpr int kLongestTickSleep = 214748364;
constexpr DWORD kBeepFrequency = 1970;

// The clock's base pair. Replaced only under the SystemLock (one writer at a time) and read
// without it: the sequence count is odd while the pair changes, and a reader retries until it
// read the pair between two equal even counts, so it never mixes two pairs.
constinit std::atomic<bool> g_started{false};
constinit std::atomic<uint32_t> g_baseSequence{0};
constinit std::atomic<uint32_t> g_baseMs{0};
constinit std::atomic<uint64_t> g_baseUs{0};

// The odd count is published before the new pair (the pair's release stores order it first),
// so a reader that loaded any part of the new pair (acquire) then sees the count moved on.
void StoreBase(uint32_t baseMs, uint64_t baseUs) {
    const uint32_t sequence = g_baseSequence.load(std::memory_order_relaxed);
    g_baseSequence.store(sequence + 1, std::memory_order_relaxed);
    g_baseMs.store(baseMs, std::memory_order_release);
    g_baseUs.store(baseUs, std::memory_order_release);
    g_baseSequence.store(sequence + 2, std::memory_order_release);
}

// The start hook (SetSysTimeStartHook) and whether it has run; it runs at most once, under the
// SystemLock. The hook and the started flag are stored and read in sequential order on both
// sides (first reading, installation), so at least one of them sees the other and runs it.
constinit std::atomic<SysTimeStartHook> g_startHook{nullptr};
bool g_startHookRan = false;

// Runs the start hook unless it ran. SystemLock held.
void RunStartHook() {
    const SysTimeStartHook hook = g_startHook.load();
    if (hook != nullptr && !g_startHookRan) {
        g_startHookRan = true;
        hook();
    }
}

void LoadBase(uint32_t& baseMs, uint64_t& baseUs) {
    for (;;) {
        const uint32_t before = g_baseSequence.load(std::memory_order_acquire);
        baseMs = g_baseMs.load(std::memory_order_acquire);
        baseUs = g_baseUs.load(std::memory_order_acquire);
        if ((before & 1) == 0 && g_baseSequence.load(std::memory_order_relaxed) == before) {
            return;
        }
    }
}

} // namespace

uint64_t GetSysTimeUs(bool resync) {
    if (!g_started.load(std::memory_order_acquire)) {
        SystemLockGuard lock;
        if (!g_started.load(std::memory_order_relaxed)) {
            timeBeginPeriod(1);
            StoreBase(timeGetTime(), 0);
            // Started before the hook runs: the hook makes a task, and the task system reads
            // the clock as it sets up.
            g_started.store(true);
            RunStartHook();
            return 0;
        }
    }
    uint32_t baseMs;
    uint64_t baseUs;
    LoadBase(baseMs, baseUs);
    const uint32_t reading = timeGetTime();
    const uint32_t elapsedMs = reading - baseMs;
    const uint64_t result = baseUs + static_cast<uint64_t>(elapsedMs) * 1000u;
    if (resync && elapsedMs > kResyncAfterMs) {
        // The base is replaced from a pair read under the lock: another resync may have moved it
        // since it was read above, and a base stored from an older pair would set the clock back.
        SystemLockGuard lock;
        LoadBase(baseMs, baseUs);
        const uint32_t now = timeGetTime();
        const uint32_t sinceBase = now - baseMs;
        const uint64_t current = baseUs + static_cast<uint64_t>(sinceBase) * 1000u;
        if (sinceBase > kResyncAfterMs) {
            StoreBase(now, current);
        }
        return current;
    }
    return result;
}

uint32_t GetSysTimeUsNoResync() {
    return static_cast<uint32_t>(GetSysTimeUs(false));
}

int GetSysTicks() {
    return static_cast<int>(static_cast<uint32_t>(GetSysTimeUs(false) / 10000u));
}

int GetSysTicks64(uint64_t* ticks) {
    const uint64_t value = GetSysTimeUs(false) / 10000u;
    if (ticks != nullptr) {
        *ticks = value;
    }
    return static_cast<int>(static_cast<uint32_t>(value));
}

void SysSleepMs(int milliseconds) {
    if (milliseconds <= 0) {
        return;
    }
    const SystemLockReleased released;
    Sleep(static_cast<DWORD>(milliseconds));
}

void SysSleep(int ticks) {
    if (ticks <= 0) {
        return;
    }
    SysSleepMs(ticks <= kLongestTickSleep ? ticks * 10 : ticks);
}

void SysBeep(int ticks) {
    if (ticks <= 0) {
        return;
    }
    const DWORD duration =
        ticks <= kLongestTickSleep ? static_cast<DWORD>(ticks) * 10u : static_cast<DWORD>(ticks);
    // The beep has no result; where there is no speaker the call still takes its time.
    static_cast<void>(Beep(kBeepFrequency, duration));
}

int GetPackedDate() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return PackDate(now.wYear, now.wMonth, now.wDay);
}

int GetPackedTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return PackTime(now.wHour, now.wMinute, now.wSecond);
}

void SetSysTimeStartHook(SysTimeStartHook hook) {
    g_startHook.store(hook);
    if (hook != nullptr && g_started.load()) {
        SystemLockGuard lock;
        RunStartHook();
    }
}
