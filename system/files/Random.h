#pragma once

// The program's pseudo-random generator and its caller-owned variant.
//
// A generator is a pair of 32-bit words (s1, s2). One step, modulo 2^32:
//     s2 = s2 + kRandomAddend
//     s1 = rotl(s1, 13) * kRandomMultiplier + s2
// and yields s1 with its top bit cleared. The program-wide pair starts at (0, 0) when the
// program is loaded and is never reseeded, so every run draws the same sequence. Several threads
// may draw from it: each step replaces the pair as one unit, so the sequence seen by one thread
// alone is unchanged.

#include <cstdint>

inline constexpr uint32_t kRandomAddend = 9699689;
inline constexpr uint32_t kRandomMultiplier = 223092871;

/// The next value, 0 to 2147483647, of the program-wide generator.
[[nodiscard]] int32_t NextRandom() noexcept;

/// Puts the program-wide generator back to its load-time state (0, 0), so that the next
/// NextRandom starts the sequence again. For tests that need a known sequence of draws (the
/// program itself never reseeds).
void ResetRandom() noexcept;

/// NextRandom modulo `n` (0 to n - 1); 0 for `n` below 1.
[[nodiscard]] int32_t RandomBelow(int32_t n) noexcept;

/// One step on a caller-owned pair, modulo `n` (0 for `n` below 1).
[[nodiscard]] int32_t RandomBelowState(int32_t n, uint32_t* s1, uint32_t* s2) noexcept;

/// Seeds a caller-owned pair: s1 = seed, s2 = 0.
void SeedRandomState(uint32_t seed, uint32_t* s1, uint32_t* s2) noexcept;
