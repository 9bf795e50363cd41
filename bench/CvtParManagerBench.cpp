#include "bench/BenchRender.h"
#include "conversion/binding/LCvtParManager.h"
#include "system/values/LValueHandlerBiRef.h"
#include "system/values/LValueModifyMsg.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

// A full set switch, back and forth between the real-time and the render set: the old user set
// takes the published values, the new set's defaults become the reference and its values are
// published with the session fields, all 356 values and the index in one transaction, and one
// redraw is asked for. Arg 0: SelectSet, as the renderer switches (the program's flags, no
// dependency rule runs); arg 1: the parameters window's selector (the user's flags 0x10408), so
// the dependency rules recompute the new set's dependants in the same transaction.
void BM_CvtParSetSwitch(benchmark::State& state) {
    const auto plugin = std::make_unique<StartedPlugin>();
    const bool byUser = state.range(0) != 0;
    LValueHandlerBiRef selector;
    static_cast<void>(selector.Connect(nullptr, LCvtParManager::kSetPath, nullptr));
    int32_t index = 0;
    for (auto _ : state) {
        index = 1 - index;
        if (byUser) {
            static_cast<void>(selector.SendInt(
                LValueMsg::kFlagsProgrammatic | LValueMsg::kFlagByUser, index, kValueFieldCurrent));
        } else {
            static_cast<void>(plugin->manager.SelectSet(index));
        }
    }
    benchmark::DoNotOptimize(plugin->manager.GetActiveSetIndex());
    state.counters["redraws/switch"] =
        static_cast<double>(plugin->display.redraws) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CvtParSetSwitch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
