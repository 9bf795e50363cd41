#include "system/files/Random.h"

#include <gtest/gtest.h>

namespace {

// The only caller of the program-wide generator in its program, so it sees the generator as
// loaded.
TEST(RandomTest, ProgramWideSequenceStartsTheSameAtEveryLoad) {
    EXPECT_EQ(NextRandom(), 9699689) << "the addend with its top bit cleared";
    EXPECT_EQ(NextRandom(), 743320656);
    EXPECT_EQ(NextRandom(), 1240104826);
    EXPECT_EQ(RandomBelow(1000), 734770383 % 1000);
}

// Wherever the sequence stands, a reset starts it again from the load-time state.
TEST(RandomTest, ResetStartsTheSequenceAgain) {
    for (int i = 0; i < 5; ++i) {
        static_cast<void>(NextRandom());
    }
    ResetRandom();
    EXPECT_EQ(NextRandom(), 9699689);
    EXPECT_EQ(NextRandom(), 743320656);
    ResetRandom();
    EXPECT_EQ(NextRandom(), 9699689);
}

TEST(RandomTest, CallerOwnedPair) {
    uint32_t s1 = 99;
    uint32_t s2 = 99;
    SeedRandomState(12345, &s1, &s2);
    EXPECT_EQ(s1, 12345u);
    EXPECT_EQ(s2, 0u);
    EXPECT_EQ(RandomBelowState(1000, &s1, &s2), 153);
    EXPECT_EQ(RandomBelowState(1000, &s1, &s2), 496);
    EXPECT_EQ(RandomBelowState(1000, &s1, &s2), 92);
    EXPECT_EQ(RandomBelowState(0, &s1, &s2), 0) << "no division by zero";
}

} // namespace
