#include "scene/ExtractionChunks.h"

#include "system/tasks/LMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

TEST(ExtractionChunksTest, EveryChunkRunsOnceWhateverTheWorkers) {
    struct Case {
        int32_t workers;
        int32_t chunks;
    };
    const Case cases[] = {{1, 0}, {1, 5}, {2, 1}, {2, 7}, {8, 3}, {8, 100}, {0, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.chunks << " chunks");
        std::vector<std::atomic<int>> runs(static_cast<size_t>(c.chunks));
        RunChunks(ResolveWorkerCount(c.workers), c.chunks,
                  [&](int32_t i) { runs[static_cast<size_t>(i)].fetch_add(1); });
        for (const std::atomic<int>& r : runs) {
            EXPECT_EQ(r.load(), 1);
        }
    }
}

// A frame runs a batch per node and pass: the pool starts its tasks once and keeps them, so
// batches after the first start none (each task ever started costs the process its identity).
TEST(ExtractionChunksTest, BatchesReuseThePoolsTasks) {
    LExtractionWorkers pool;
    std::atomic<int> total{0};
    for (int batch = 0; batch < 200; ++batch) {
        const int32_t workers = batch % 3 == 0 ? 2 : 4;
        std::vector<std::atomic<int>> runs(17);
        pool.Run(workers, 17, [&](int32_t i) {
            runs[static_cast<size_t>(i)].fetch_add(1);
            total.fetch_add(1);
        });
        for (const std::atomic<int>& r : runs) {
            ASSERT_EQ(r.load(), 1) << "batch " << batch;
        }
    }
    EXPECT_EQ(total.load(), 200 * 17);
    EXPECT_LE(pool.TaskCount(), 3);
    EXPECT_GE(pool.TaskCount(), 1);
}

// A caller that holds the system lock (twice) still gets its batch done: starting a task takes
// the lock, and the wait for the helpers gives it up; the caller holds it again afterwards.
TEST(ExtractionChunksTest, BatchUnderTheSystemLock) {
    LExtractionWorkers pool;
    const SystemLockGuard outer;
    const SystemLockGuard inner;
    std::atomic<int> runs{0};
    for (int batch = 0; batch < 3; ++batch) {
        pool.Run(4, 40, [&](int32_t /*i*/) { runs.fetch_add(1); });
    }
    EXPECT_EQ(runs.load(), 120);
}

TEST(ExtractionChunksTest, WorkerCountsAndChunkSizes) {
    EXPECT_EQ(ResolveWorkerCount(3), 3);
    EXPECT_GE(ResolveWorkerCount(0), 1);
    EXPECT_GE(ResolveWorkerCount(-4), 1);
    // About four chunks per worker, never below the minimum or 1.
    EXPECT_EQ(ChunkSize(8000, 2, 256), 1000);
    EXPECT_EQ(ChunkSize(1000, 8, 256), 256);
    EXPECT_EQ(ChunkSize(0, 8, 0), 1);
}

} // namespace
