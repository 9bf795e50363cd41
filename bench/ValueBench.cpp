#include "bench/BenchControls.h"
#include "bench/BenchTable.h"
#include "system/messages/LMsgReceiverMS.h"
#include "system/messages/LMsgRegistryRef.h"
#include "system/values/LValueChangeBatch.h"
#include "system/values/LValueDoubleFmt1.h"
#include "system/values/LValueHandlerT.h"
#include "system/values/LValueInt.h"
#include "system/values/LValueModifyMsgTo.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A parameter record written to its published values: range(0) integer values registered at
// "Bench.p<i>", a kicker listening at "Bench", and every value set inside one batch with the
// programmatic flags, each to a new number, so every handler takes, fills and commits a pending
// copy and the kicker hears one committed notification per batch. The series runs the record
// (356 values) 1, 10 and (in full runs) 100 times over, each compared with the first: the cost
// per value must not grow with the size of the batch.
void BM_BatchOfValues(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    std::vector<std::unique_ptr<LValueHandlerT<LValueInt>>> handlers;
    for (int32_t i = 0; i < count; ++i) {
        handlers.push_back(
            std::make_unique<LValueHandlerT<LValueInt>>(LValueInt(0, 0, 1000, 1, 0, false, true)));
        handlers.back()->Register(("Bench.p" + std::to_string(i)).c_str(), nullptr);
    }
    CommitCounter kicker;
    LMsgRegistryFromRef kickerRef;
    static_cast<void>(kickerRef.Connect(&kicker, "Bench", nullptr));
    int32_t round = 0;
    for (auto _ : state) {
        ++round;
        LValueChangeBatch batch(LValueMsg::kFlagsProgrammatic);
        for (int32_t i = 0; i < count; ++i) {
            LValueModifyMsgToReceiver to(handlers[static_cast<size_t>(i)].get());
            static_cast<void>(
                to.SendInt(LValueMsg::kFlagsProgrammatic, (round + i) % 1000, kValueFieldCurrent));
        }
    }
    benchmark::DoNotOptimize(kicker.commits);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BatchOfValues)->Arg(356)->Arg(3560)->Unit(benchmark::kMicrosecond);
VP_BENCHMARK_FULL(BM_BatchOfValues, ->Arg(35600)->Unit(benchmark::kMicrosecond));
VP_BENCHMARK_BASELINE(BM_BatchOfValues, BM_BatchOfValues);

// One spin-button step by the user, end to end: a control's two-way reference bound to a double
// value at "Bench.max" sends one full step up or down (flags 0x10009 with the intermediate
// phase); the handler takes its pending copy, the control and the kicker at "Bench" hear
// changing and committed, and the transaction walks up to the root.
void BM_UserStep(benchmark::State& state) {
    LValueHandlerT<LValueDoubleFmt1> handler(LValueDoubleFmt1(5, 0, 10, 0.5, 0, 1, 4, 0));
    handler.Register("Bench.max", nullptr);
    SpinControl control("Bench.max");
    CommitCounter kicker;
    LMsgRegistryFromRef kickerRef;
    static_cast<void>(kickerRef.Connect(&kicker, "Bench", nullptr));
    for (auto _ : state) {
        control.Step();
    }
    benchmark::DoNotOptimize(control.commits + kicker.commits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UserStep)->Unit(benchmark::kMicrosecond);

} // namespace
