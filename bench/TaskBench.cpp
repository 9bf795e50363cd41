#include "system/tasks/LMutex.h"
#include "system/tasks/LTask.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <vector>

namespace {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The SystemLock taken and left once per iteration, by 1 thread (uncontended) and by 4 threads
// at once (contended).
void BM_SystemLockEnterLeave(benchmark::State& state) {
    for (auto _ : state) {
        SystemLock.Enter();
        SystemLock.Leave();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SystemLockEnterLeave)->Threads(1)->Threads(4)->UseRealTime();

// A task that waits for its signal, notes when it woke and answers; the benchmark thread signals
// it and waits for the answer. The latency is from the signal to the wake-up, as counters.
struct Echo {
    LTask* task = nullptr;
    LTask* caller = nullptr;
    uint32_t wakeMask = 0;
    uint32_t answerMask = 0;
    uint32_t stopMask = 0;
    std::atomic<int64_t> wokeAt{0};
    std::latch ready{1};

    static void Entry(void* data, int /*argument*/) {
        auto* echo = static_cast<Echo*>(data);
        LTask* self = GetTask();
        echo->wakeMask = 1u << LTask::AllocSignal(self);
        echo->stopMask = 1u << LTask::AllocSignal(self);
        echo->ready.count_down();
        for (;;) {
            const uint32_t got = LTask::WaitSignalsForever(self, echo->wakeMask | echo->stopMask);
            echo->wokeAt.store(NowNs(), std::memory_order_release);
            if ((got & echo->stopMask) != 0) {
                return;
            }
            LTask::Signal(echo->caller, echo->answerMask);
        }
    }
};

void BM_SignalToWake(benchmark::State& state) {
    Echo echo;
    echo.caller = GetTask();
    const int answerBit = LTask::AllocSignal(echo.caller);
    echo.answerMask = 1u << answerBit;
    echo.task = CreateTask("Echo", 0, Echo::Entry, 0, &echo, 0);
    if (echo.task == nullptr) {
        state.SkipWithError("no task");
        return;
    }
    echo.ready.wait();
    std::vector<int64_t> latencies;
    latencies.reserve(1 << 16);
    for (auto _ : state) {
        const int64_t sent = NowNs();
        LTask::Signal(echo.task, echo.wakeMask);
        LTask::WaitSignalsForever(echo.caller, echo.answerMask);
        latencies.push_back(echo.wokeAt.load(std::memory_order_acquire) - sent);
    }
    LTask::Signal(echo.task, echo.stopMask);
    LTask::Join(echo.task, LTask::kForever);
    LTask::FreeSignal(echo.caller, answerBit);
    if (latencies.empty()) {
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_us"] = static_cast<double>(latencies[latencies.size() / 2]) / 1000.0;
    state.counters["p99_us"] = static_cast<double>(latencies[latencies.size() * 99 / 100]) / 1000.0;
}
BENCHMARK(BM_SignalToWake)->UseRealTime();

// A task that does nothing, started and joined once per iteration.
void BM_CreateAndJoin(benchmark::State& state) {
    for (auto _ : state) {
        LTask* task = CreateTask(
            "Brief", 0, [](void*, int) {}, 0, nullptr, 0);
        if (task == nullptr || !LTask::Join(task, LTask::kForever)) {
            state.SkipWithError("task did not run");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateAndJoin)->UseRealTime();

} // namespace
