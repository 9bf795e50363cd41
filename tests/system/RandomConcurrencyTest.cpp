/*
 * Draws from the program-wide generator on several threads at once and compares the pooled values
 * with a sequence computed on one thread from a separate state.
 */
#include "system/files/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Steps of several threads interleave but never tear: together they draw exactly the values of
// the single-thread sequence, each once.
TEST(RandomConcurrencyTest, ThreadsShareOneSequenceWithoutLosingSteps) {
    constexpr int kThreads = 4;
    constexpr int kDraws = 5000;
    std::vector<std::vector<int32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread appends only to its own inner vector, and the outer one is never resized
        // meanwhile, so no lock is needed.
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kDraws; ++i) {
                drawn[t].push_back(NextRandom());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<int32_t> all;
    for (const auto& values : drawn) {
        all.insert(all.end(), values.begin(), values.end());
    }
    // The match needs the shared generator to be still at its starting state, equivalent to this
    // zero pair.
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    std::vector<int32_t> expected;
    for (int i = 0; i < kThreads * kDraws; ++i) {
        expected.push_back(RandomBelowState(2147483647, &s1, &s2));
    }
    // Sorting removes the unpredictable interleaving but keeps duplicates.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

} // namespace
