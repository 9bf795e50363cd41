#include "system/files/Random.h"

#include <atomic>
#include <bit>

namespace {

// Advances (s1, s2) by one step and returns the value.
int32_t Step(uint32_t& s1, uint32_t& s2) noexcept {
    s2 += kRandomAddend;
    s1 = std::rotl(s1, 13) * kRandomMultiplier + s2;
    return static_cast<int32_t>(s1 & 0x7FFFFFFFu);
}

// The program-wide pair packed into one word (s1 high, s2 low), so that a step replaces it as one
// unit. Constant-initialised: it holds (0, 0) before any code runs.
constinit std::atomic<uint64_t> g_pair{0};

} // namespace

int32_t NextRandom() noexcept {
    uint64_t pair = g_pair.load(std::memory_order_relaxed);
    for (;;) {
        uint32_t s1 = static_cast<uint32_t>(pair >> 32);
        uint32_t s2 = static_cast<uint32_t>(pair);
        const int32_t value = Step(s1, s2);
        const uint64_t next = (static_cast<uint64_t>(s1) << 32) | s2;
        if (g_pair.compare_exchange_weak(pair, next, std::memory_order_relaxed)) {
            return value;
        }
    }
}

void ResetRandom() noexcept {
    g_pair.store(0, std::memory_order_relaxed);
}

int32_t RandomBelow(int32_t n) noexcept {
    const int32_t value = NextRandom();
    return n >= 1 ? value % n : 0;
}

int32_t RandomBelowState(int32_t n, uint32_t* s1, uint32_t* s2) noexcept {
    const int32_t value = Step(*s1, *s2);
    return n >= 1 ? value % n : 0;
}

void SeedRandomState(uint32_t seed, uint32_t* s1, uint32_t* s2) noexcept {
    *s1 = seed;
    *s2 = 0;
}
