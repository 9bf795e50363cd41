// Fibers: a body that leaves half-way goes on where it left, its locals kept, on the thread that
// entered it; a fiber entered from another leaves to that one; exceptions thrown and caught on
// a fiber's stack, and a deep call on it, stay there; a done fiber is not entered again; one
// entered from its own stack ends the program with a message.

#include "platform/win/Fiber.h"

#include "platform/win/LastError.h"
#include "platform/win/Thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Sums 1..n by recursion, each call holding a buffer: deep on the stack.
int DeepSum(int n) {
    volatile char room[512];
    room[0] = static_cast<char>(n);
    return n == 0 ? room[0] : n + DeepSum(n - 1);
}

TEST(FiberTest, ABodyGoesOnWhereItLeft) {
    std::vector<std::string> steps;
    const DWORD thread = GetCurrentThreadId();
    std::unique_ptr<Fiber> fiber = Fiber::Make([&] {
        int kept = 1;
        steps.push_back("first " + std::to_string(kept));
        EXPECT_EQ(GetCurrentThreadId(), thread);
        EXPECT_NE(Fiber::Current(), nullptr);
        SetLastError(1234);
        Fiber::Leave();
        kept += 1;
        steps.push_back("second " + std::to_string(kept));
        Fiber::Leave();
        steps.push_back("third " + std::to_string(kept + DeepSum(2000)));
    });
    ASSERT_NE(fiber, nullptr) << "no fiber could be made";
    EXPECT_EQ(Fiber::Current(), nullptr);
    fiber->Enter();
    EXPECT_EQ(steps, std::vector<std::string>{"first 1"});
    EXPECT_EQ(GetLastError(), 1234u) << "the thread's last error is the fiber's";
    EXPECT_EQ(Fiber::Current(), nullptr);
    EXPECT_FALSE(fiber->Done());
    fiber->Enter();
    fiber->Enter();
    EXPECT_TRUE(fiber->Done());
    EXPECT_EQ(steps, (std::vector<std::string>{"first 1", "second 2",
                                               "third " + std::to_string(2 + 2001000)}));
    fiber->Enter();
    EXPECT_EQ(steps.size(), 3u) << "a done fiber is entered again";
    // Leave on the thread's own stack does nothing.
    Fiber::Leave();
}

TEST(FiberTest, AFiberEnteredFromAnotherLeavesToIt) {
    std::vector<std::string> steps;
    std::unique_ptr<Fiber> inner = Fiber::Make([&] {
        steps.push_back("inner");
        Fiber::Leave();
        steps.push_back("inner again");
    });
    ASSERT_NE(inner, nullptr) << "no fiber could be made";
    std::unique_ptr<Fiber> outer = Fiber::Make([&] {
        Fiber* self = Fiber::Current();
        steps.push_back("outer");
        inner->Enter();
        EXPECT_EQ(Fiber::Current(), self);
        steps.push_back("outer after inner");
        Fiber::Leave();
        inner->Enter();
        steps.push_back("outer done");
    });
    ASSERT_NE(outer, nullptr);
    outer->Enter();
    EXPECT_EQ(steps, (std::vector<std::string>{"outer", "inner", "outer after inner"}));
    outer->Enter();
    EXPECT_TRUE(outer->Done());
    EXPECT_TRUE(inner->Done());
    EXPECT_EQ(steps.back(), "outer done");
    EXPECT_EQ(Fiber::Current(), nullptr);
}

TEST(FiberTest, ExceptionsStayOnTheFibersStack) {
    std::string caught;
    std::unique_ptr<Fiber> fiber = Fiber::Make([&] {
        try {
            Fiber::Leave();
            throw std::runtime_error("thrown on the fiber");
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
    });
    ASSERT_NE(fiber, nullptr) << "no fiber could be made";
    fiber->Enter();
    try {
        // An exception of the thread's own stack while the fiber waits.
        throw std::logic_error("thrown on the thread");
    } catch (const std::logic_error&) {
    }
    fiber->Enter();
    EXPECT_TRUE(fiber->Done());
    EXPECT_EQ(caught, "thrown on the fiber");
}

} // namespace

namespace {

// A fiber entered from its own stack would wait for itself: the program ends with a message.
TEST(FiberDeathTest, EnteredFromItsOwnStackEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::unique_ptr<Fiber> fiber;
            fiber = Fiber::Make([&fiber] { fiber->Enter(); });
            fiber->Enter();
        },
        "a fiber was entered from its own stack");
}

} // namespace
