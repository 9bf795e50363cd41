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
// take chunks in turn until none is left; the tasks end with the batch. Workers poll the abort
// byte inside every pass.

#include "conversion/picture/LPic.h"
#include "scene/LRenderGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class LEmissionContext;
class LLineExtractor;

/// The number of workers a count stands for: `requested` when at least 1, else the machine's
/// cores (at least 1).
[[nodiscard]] int32_t ResolveWorkerCount(int32_t requested) noexcept;

/// Runs `job(i)` for every i in 0..chunks - 1 on `workers` workers (see the file comment), the
/// calling thread among them, and returns when all are done. Falls back to the calling thread
/// alone when no task can be started.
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
