#include "scene/ExtractionChunks.h"

#include "scene/LEmissionContext.h"
#include "scene/LLineExtractor.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/LTask.h"

#include <algorithm>
#include <atomic>
#include <thread>

/// One batch of chunks, shared by the workers.
struct LExtractionWorkers::Batch {
    const std::function<void(int32_t)>* job;
    int32_t chunks;
    std::atomic<int32_t> next{0};

    void Work() {
        for (int32_t i = next.fetch_add(1); i < chunks; i = next.fetch_add(1)) {
            (*job)(i);
        }
    }
};

int32_t ResolveWorkerCount(int32_t requested) noexcept {
    if (requested >= 1) {
        return requested;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 1 ? static_cast<int32_t>(std::min(cores, 256u)) : 1;
}

int32_t ChunkSize(int32_t count, int32_t workers, int32_t minimum) noexcept {
    const int64_t wanted = static_cast<int64_t>(workers) * 4;
    const int64_t size = (static_cast<int64_t>(count) + wanted - 1) / std::max<int64_t>(wanted, 1);
    return static_cast<int32_t>(std::max<int64_t>(size, std::max(minimum, 1)));
}

LExtractionWorkers::~LExtractionWorkers() {
    std::vector<LTask*> started;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        started = tasks;
    }
    wake.notify_all();
    for (LTask* task : started) {
        static_cast<void>(WaitTaskEnd(task, LTask::kForever));
    }
}

int32_t LExtractionWorkers::TaskCount() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int32_t>(tasks.size());
}

void LExtractionWorkers::Entry(void* pool, int index) {
    static_cast<LExtractionWorkers*>(pool)->Serve(index);
}

void LExtractionWorkers::Serve(int index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stopping || generation != seen; });
        if (stopping) {
            return;
        }
        seen = generation;
        if (batch == nullptr || index >= helpers) {
            continue; // the batch is over, or it does not want this task
        }
        ++busy;
        Batch* current = batch;
        lock.unlock();
        current->Work();
        lock.lock();
        if (--busy == 0) {
            idle.notify_all();
        }
    }
}

void LExtractionWorkers::Run(int32_t workers, int32_t chunks,
                             const std::function<void(int32_t)>& job) {
    Batch current;
    current.job = &job;
    current.chunks = chunks;
    const int32_t wanted = std::min(workers, chunks) - 1;
    if (wanted <= 0) {
        current.Work();
        return;
    }
    // The missing tasks, started outside the pool's mutex (starting one takes the system
    // lock). A task started now meets the last batch's generation first and stays out of it:
    // its index is beyond that batch's helpers.
    for (int32_t count = TaskCount(); count < wanted; ++count) {
        LTask* task = CreateTask("Extraction worker", 0, &Entry, 0, this, count);
        if (task == nullptr) {
            break; // the tasks there are and the calling thread do the rest
        }
        const std::lock_guard<std::mutex> lock(mutex);
        tasks.push_back(task);
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        batch = &current;
        helpers = std::min(wanted, static_cast<int32_t>(tasks.size()));
        busy = 0;
        ++generation;
    }
    wake.notify_all();
    current.Work();
    // Every chunk is taken. The batch is withdrawn, so a helper that wakes only now (on a busy
    // machine, long after the chunks were gone) stays out, and the wait is for the helpers that
    // joined it and may still be in their last chunk. The helpers may need the system lock to
    // start or within their chunks: the wait gives it up completely, before it takes the pool's
    // mutex (no thread takes the system lock while it holds the pool's mutex).
    const SystemLockReleased unlocked;
    std::unique_lock<std::mutex> lock(mutex);
    batch = nullptr;
    idle.wait(lock, [&] { return busy == 0; });
}

void RunChunks(int32_t workers, int32_t chunks, const std::function<void(int32_t)>& job) {
    LExtractionWorkers pool;
    pool.Run(workers, chunks, job);
}

void LEmissionChunks::Run(const LLineExtractor& extractor, LEmissionContext& target, int32_t count,
                          const std::function<void(LEmissionContext&, int32_t)>& emit) {
    while (static_cast<int32_t>(chunks.size()) < count) {
        chunks.push_back(std::make_unique<Chunk>());
    }
    const bool keep = target.picture != nullptr;
    this->workers.Run(ResolveWorkerCount(extractor.workerCount), count, [&](int32_t i) {
        Chunk& chunk = *chunks[static_cast<size_t>(i)];
        static_cast<void>(chunk.picture.SetSize(0, LPic::kDefaultGrowStep));
        LEmissionContext context(extractor, keep ? &chunk.picture : nullptr, chunk.visits);
        emit(context, i);
        chunk.linesEmitted = context.linesEmitted;
        chunk.clipSegmentCalls = context.clipSegmentCalls;
        chunk.pairsTested = context.pairsTested;
        chunk.pairsFound = context.pairsFound;
        chunk.failedAppends = context.failedAppends;
        chunk.limitedSearches = context.limitedSearches;
    });
    for (int32_t i = 0; i < count; ++i) {
        const Chunk& chunk = *chunks[static_cast<size_t>(i)];
        target.linesEmitted += chunk.linesEmitted;
        target.clipSegmentCalls += chunk.clipSegmentCalls;
        target.pairsTested += chunk.pairsTested;
        target.pairsFound += chunk.pairsFound;
        target.failedAppends += chunk.failedAppends;
        target.limitedSearches += chunk.limitedSearches;
        if (keep && chunk.picture.GetCount() > 0 &&
            !target.picture->AppendPoints(chunk.picture.GetPoints(), chunk.picture.GetCount())) {
            ++target.failedAppends;
        }
    }
}
