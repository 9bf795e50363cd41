#include "system/colours/ColorCubes.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 4;

// Colours spread over the whole cube, the same for every thread.
std::vector<int32_t> SampleComponents() {
    std::vector<int32_t> components;
    for (int32_t c = 0; c < 256; c += 15) {
        components.push_back(c);
    }
    return components;
}

// Runs `work(thread)` on kThreads threads that start together, and waits for all of them.
template <class Work>
void RunTogether(const Work& work) {
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            work(t);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Threads that look up colours in one empty slot at the same moment all build a cube, but only
// one is installed: every thread ends up reading the same cube, with the right contents.
TEST(ColorCubesConcurrencyTest, FirstUseFromSeveralThreadsInstallsOneCube) {
    struct Case {
        ColorCubeKind kind;
        int rounds;
    };
    const Case cases[] = {
        {ColorCubeKind::Nearest16, 8},
        {ColorCubeKind::Nearest16HueOnly, 8},
        {ColorCubeKind::Nearest65, 2},
        {ColorCubeKind::Nearest256, 1},
    };
    const std::vector<int32_t> components = SampleComponents();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        LColorCubeSlot reference;
        XRef<uint8_t> built = BuildColorCube(c.kind);
        ASSERT_NE(reference.Install(built), nullptr);

        for (int round = 0; round < c.rounds; ++round) {
            LColorCubeSlot slot;
            std::vector<const uint8_t*> seen(kThreads, nullptr);
            std::vector<int> wrong(kThreads, 0);
            RunTogether([&](int t) {
                for (int32_t r : components) {
                    for (int32_t g : components) {
                        for (int32_t b : components) {
                            if (LookUpColorCube(c.kind, slot, r, g, b) !=
                                LookUpColorCube(c.kind, reference, r, g, b)) {
                                ++wrong[t];
                            }
                        }
                    }
                }
                seen[t] = slot.Get();
            });
            for (int t = 0; t < kThreads; ++t) {
                EXPECT_EQ(wrong[t], 0) << "thread " << t;
                EXPECT_NE(seen[t], nullptr);
                EXPECT_EQ(seen[t], seen[0]) << "thread " << t << " reads another cube";
            }
            slot.Release();
        }
        reference.Release();
    }
}

// The global lookups, first used by several threads at once, agree with cubes built alone.
TEST(ColorCubesConcurrencyTest, GlobalLookupsFromSeveralThreads) {
    LColorCubeSlot alone16;
    LColorCubeSlot alone65;
    XRef<uint8_t> built16 = BuildColorCube(ColorCubeKind::Nearest16);
    XRef<uint8_t> built65 = BuildColorCube(ColorCubeKind::Nearest65);
    ASSERT_NE(alone16.Install(built16), nullptr);
    ASSERT_NE(alone65.Install(built65), nullptr);
    const std::vector<int32_t> components = SampleComponents();
    std::vector<int> wrong(kThreads, 0);
    RunTogether([&](int t) {
        for (int32_t r : components) {
            for (int32_t g : components) {
                const int32_t b = 255 - g;
                if (NearestPaletteIndex16(r, g, b, false) !=
                    LookUpColorCube(ColorCubeKind::Nearest16, alone16, r, g, b)) {
                    ++wrong[t];
                }
                if (NearestPaletteIndex65(r, g, b) !=
                    LookUpColorCube(ColorCubeKind::Nearest65, alone65, r, g, b)) {
                    ++wrong[t];
                }
            }
        }
    });
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    }
    alone16.Release();
    alone65.Release();
}

} // namespace
