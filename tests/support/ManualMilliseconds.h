#pragma once

// The platform layer's millisecond counter (timeGetTime) moved by hand for the life of the
// object, from the reading at its start; afterwards a counter that continues from the last manual
// reading takes over, so that nothing that read the clock sees it step back. One at a time.

#include "platform/win/Time.h"

#include <atomic>
#include <cstdint>

class ManualMilliseconds {
public:
    ManualMilliseconds() {
        Now().store(timeGetTime(), std::memory_order_relaxed);
        static_cast<void>(SetMillisecondCounter(Manual));
    }
    ~ManualMilliseconds() {
        ContinueOffset().store(Now().load() - MonotonicMilliseconds());
        static_cast<void>(SetMillisecondCounter(Continuing));
    }
    ManualMilliseconds(const ManualMilliseconds&) = delete;
    ManualMilliseconds& operator=(const ManualMilliseconds&) = delete;

    /// Moves the counter on.
    static void Advance(uint32_t milliseconds) { Now().fetch_add(milliseconds); }

private:
    static std::atomic<uint32_t>& Now() {
        static std::atomic<uint32_t> now{0};
        return now;
    }
    static std::atomic<uint32_t>& ContinueOffset() {
        static std::atomic<uint32_t> offset{0};
        return offset;
    }
    static DWORD Manual() { return Now().load(std::memory_order_relaxed); }
    static DWORD Continuing() {
        return MonotonicMilliseconds() + ContinueOffset().load(std::memory_order_relaxed);
    }
};
