#include "scene/ExtractionChunks.h"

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
