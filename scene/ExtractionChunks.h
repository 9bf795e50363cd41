#pragma once

// The frame's work on all cores. The passes that only read the frame's geometry run in chunks:
// the edge pass of a node in chunks of whole faces (per layer, then per contour record) and the
// surface intersections in chunks of generating clip triangles. Each chunk has an emission
// context and a picture of its own; the chunk pictures are appended to the frame's picture in
// chunk order, so the picture is the one the chunks give one after another. Host calls (node
// evaluation, meshes, materials, shading, progress titles) stay on the calling thread, in order.
//
// A worker count of 1 runs every chunk on the calling thread, in order: the sequential path.
// Otherwise the calling thread and up to count - 1 tasks of the system ("Extraction worker")
// take chunks in turn until none is left. The tasks belong to a pool (LExtractionWorkers) that
// the extractor keeps from batch to batch and frame to frame: they are started once, sleep
// between batches and end with the pool, so a frame of many batches starts no task (each task
// ever started costs the process its identity). Workers poll the abort byte inside every pass.

#include "conversion/picture/LPic.h"
#include "scene/LRenderGeometry.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class LEmissionContext;
class LLineExtractor;
class LTask;

/// The number of workers a count stands for: `requested` when at least 1, else the machine's
/// cores (at least 1).
[[nodiscard]] int32_t ResolveWorkerCount(int32_t requested) noexcept;

/// A pool of worker tasks for batches of chunks. Invariants: `tasks` only grows while the pool
/// lives (a batch that wants more helpers than it has starts the missing ones); a batch is
/// published under `mutex` with a new `generation`, a helper joins it under `mutex` (counted in
/// `busy`) only while it is published, and `Run` withdraws it once its own share of the chunks
/// is done and returns only when every helper that joined has left, so the batch on the
/// caller's stack outlives every use of it and a helper that wakes late is never waited for.
/// Batches run one at a time: `Run` is for one calling thread at a time. No thread takes the system
/// lock while it holds `mutex`; `Run` waits for its helpers with the system lock given up (a caller
/// that holds it cannot block a task's start or its chunks).
class LExtractionWorkers {
public:
    LExtractionWorkers() = default;
    LExtractionWorkers(const LExtractionWorkers&) = delete;
    LExtractionWorkers& operator=(const LExtractionWorkers&) = delete;
    /// Asks every task to end and waits for it.
    ~LExtractionWorkers();

    /// Runs `job(i)` for every i in 0..chunks - 1 on `workers` workers (see the file comment),
    /// the calling thread among them, and returns when all are done. Falls back to the calling
    /// thread and the tasks there are when no further task can be started. Blocking: releases
    /// the system lock completely while it waits for the helpers and takes it back afterwards.
    void Run(int32_t workers, int32_t chunks, const std::function<void(int32_t)>& job);

    /// The tasks started so far.
    [[nodiscard]] int32_t TaskCount() const;

private:
    struct Batch;
    static void Entry(void* pool, int index);
    void Serve(int index);

    mutable std::mutex mutex;
    std::condition_variable wake; ///< a new batch or the end
    std::condition_variable idle; ///< a helper left its batch
    std::vector<LTask*> tasks;    // Guarded by `mutex`, as are the fields below.
    Batch* batch = nullptr;
    uint64_t generation = 0;
    int32_t helpers = 0; ///< the tasks that take part in the current batch (the first ones)
    int32_t busy = 0;    ///< of them, those that joined it and are still in it
    bool stopping = false;
};

/// Runs `job(i)` for every i in 0..chunks - 1 on `workers` workers with a pool of its own, whose
/// tasks end before it returns (see LExtractionWorkers::Run).
void RunChunks(int32_t workers, int32_t chunks, const std::function<void(int32_t)>& job);

/// The chunks of one batch of emission: per chunk a picture, visit marks and counters, emitted
/// in parallel and then joined into a target context in chunk order. Kept between batches so
/// that a steady frame reuses its pictures.
class LEmissionChunks {
public:
    /// Runs `emit(context, i)` for each chunk i of `chunks` on the extractor's workers, each with
    /// a fresh context on chunk i's own picture, then appends the pictures in chunk order to
    /// `target`'s picture and adds the counters to `target`'s.
    void Run(const LLineExtractor& extractor, LEmissionContext& target, int32_t chunks,
             const std::function<void(LEmissionContext&, int32_t)>& emit);

    /// The worker tasks of the batches.
    LExtractionWorkers workers;

private:
    struct Chunk {
        Chunk() : visits(LRenderGeometry::BlockSize) {}
        LPic picture;
        LTriVisitQuery visits;
        int64_t linesEmitted = 0;
        int64_t clipSegmentCalls = 0;
        int64_t pairsTested = 0;
        int64_t pairsFound = 0;
        int32_t failedAppends = 0;
        int32_t limitedSearches = 0;
    };
    std::vector<std::unique_ptr<Chunk>> chunks;
};

/// The size of a chunk of `count` items for `workers` workers: about four chunks per worker,
/// at least `minimum` items each.
[[nodiscard]] int32_t ChunkSize(int32_t count, int32_t workers, int32_t minimum) noexcept;
