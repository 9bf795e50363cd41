// The suppress and defer counters and their scope guards.

#include "conversion/binding/ConversionCounters.h"

#include "tests/conversion/binding/CvtParManagerFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using ConversionCountersTest = CvtParManagerFixture;

// A suppress guard raises its counter once and lowers it once, never below 0: a count that
// someone else brought down, or one that went negative, ends at 0.
TEST_F(ConversionCountersTest, SuppressGuardRaisesAndLowersOnce) {
    struct Case {
        const char* name;
        int32_t start;
        int32_t changedMeanwhile; // the count set while the guard lives; -100 keeps it
        int32_t whileHeld;
        int32_t afterwards;
    };
    const Case cases[] = {
        {"from 0", 0, -100, 1, 0},
        {"from the load state", 1, -100, 2, 1},
        {"brought to 0 meanwhile", 0, 0, 0, 0},
        {"negative", -3, -100, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionSuppressCount = c.start;
        {
            ConversionSuppressGuard guard;
            if (c.changedMeanwhile != -100) {
                ConversionSuppressCount = c.changedMeanwhile;
            }
            EXPECT_EQ(ConversionSuppressCount, c.whileHeld);
            guard.Release();
            EXPECT_EQ(ConversionSuppressCount, c.afterwards);
            guard.Release();
            EXPECT_EQ(ConversionSuppressCount, c.afterwards);
        }
        // The end of the scope released nothing more.
        EXPECT_EQ(ConversionSuppressCount, c.afterwards);
    }
    ConversionSuppressCount = 0;
}

// A defer guard's release that ends the deferral runs the remembered request, once and only at
// the outermost guard; the load state (1) holds it until the start-up lowers it.
TEST_F(ConversionCountersTest, DeferGuardRunsTheRememberedRequestWhenTheDeferralEnds) {
    {
        ConversionDeferGuard outer;
        {
            ConversionDeferGuard inner;
            EXPECT_EQ(ConversionDeferCount, 2);
            m_manager->RequestConversion(true, false);
        }
        EXPECT_EQ(ConversionDeferCount, 1);
        EXPECT_TRUE(m_display.calls.empty());
        EXPECT_TRUE(m_manager->IsRequestPending());
        outer.Release();
        EXPECT_EQ(ConversionDeferCount, 0);
        EXPECT_EQ(m_display.calls, std::vector<std::string>{"1,0,0"});
    }
    EXPECT_EQ(ConversionDeferCount, 0);
    EXPECT_EQ(m_display.calls.size(), 1u);

    // From the load state: the guard's release leaves 1 and runs nothing.
    m_display.calls.clear();
    ConversionDeferCount = 1;
    {
        ConversionDeferGuard guard;
        m_manager->RequestConversion(true, true);
    }
    EXPECT_EQ(ConversionDeferCount, 1);
    EXPECT_TRUE(m_display.calls.empty());
    // The start-up's resume runs it.
    ResumeDeferredConversion();
    EXPECT_EQ(ConversionDeferCount, 0);
    EXPECT_EQ(m_display.calls, std::vector<std::string>{"1,0,1"});

    // A count brought to 0 while a guard lives: its release still ends the deferral.
    m_display.calls.clear();
    {
        std::optional<ConversionDeferGuard> guard(std::in_place);
        m_manager->RequestConversion(false, false);
        ConversionDeferCount = 0;
        guard.reset();
    }
    EXPECT_EQ(ConversionDeferCount, 0);
    EXPECT_EQ(m_display.calls, std::vector<std::string>{"0,0,0"});

    // Without a manager a resume only clears the counter.
    m_manager.reset();
    ConversionDeferCount = 3;
    ResumeDeferredConversion();
    EXPECT_EQ(ConversionDeferCount, 0);
}

} // namespace
