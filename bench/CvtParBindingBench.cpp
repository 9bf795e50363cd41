#include "bench/BenchControls.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParsTransfer.h"
#include "conversion/record/CvtParFields.h"
#include "conversion/record/LCvtPars.h"
#include "system/messages/LMsgRegistryRef.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// A listener at "Converter" that re-reads the whole record from the published values on every
// committed change, as the conversion kicker and the parameter manager do.
class RecordReader : public CommitCounter {
public:
    RecordReader() { static_cast<void>(m_ref.Connect(this, "Converter", nullptr)); }
    void OnCommitted(LValueNotifyMsg& message) override {
        CommitCounter::OnCommitted(message);
        static_cast<void>(LCvtParsTransfer::ReadFromHandlers(pars, LCvtPars::AllGroups));
    }
    LCvtPars pars;

private:
    LMsgRegistryFromRef m_ref;
};

// The published parameters as the plug-in has them after its start-up: the handler set,
// registered with its reference marking, and the kicker and the manager listening.
struct PublishedParameters {
    PublishedParameters() { handlers.Register(nullptr); }
    LCvtPars reference;
    LCvtParHandlers handlers{reference};
    RecordReader kicker;
    RecordReader manager;
};

// A record in which every parameter differs from its default: flags flipped, numbers at the end
// of their range that is not the default, texts set.
LCvtPars MakeOtherRecord() {
    LCvtPars pars;
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        const CvtParInfo& par = CvtParsTable[i];
        const CvtParField& f = CvtParFields[i];
        const double end = par.defaultValue != par.maximum ? par.maximum : par.minimum;
        switch (par.kind) {
        case CvtParKind::Bool:
            pars.*f.boolField = par.defaultValue == 0.0;
            break;
        case CvtParKind::Int:
            pars.*f.intField = static_cast<int32_t>(end);
            break;
        case CvtParKind::Double:
            pars.*f.doubleField = end;
            break;
        case CvtParKind::String:
            pars.*f.stringField = "bench";
            break;
        }
    }
    return pars;
}

// A parameter set published: the record written to the 356 values in one batch with the
// programmatic flags, alternating between the defaults and a record that differs everywhere, so
// every handler takes, fills and commits a pending copy; the kicker and the manager each re-read
// the record once per batch.
void BM_CvtParsToValues(benchmark::State& state) {
    const auto published = std::make_unique<PublishedParameters>();
    const LCvtPars records[2] = {LCvtPars(), MakeOtherRecord()};
    std::size_t round = 0;
    for (auto _ : state) {
        static_cast<void>(LCvtParsTransfer::WriteToHandlers(
            records[round++ & 1], LCvtPars::AllGroups, LValueMsg::kFlagsProgrammatic));
    }
    benchmark::DoNotOptimize(published->kicker.pars.o_scale);
    state.SetItemsProcessed(state.iterations() * CvtParCount);
}
BENCHMARK(BM_CvtParsToValues)->Unit(benchmark::kMicrosecond);

// One spin-button step by the user, end to end: a control bound to Converter.overlap.close
// steps it up or down by one full step; the handler runs the transaction, the registry
// notifies up to the root, and the kicker and the manager each re-read all 356 parameters.
void BM_CvtParUserStep(benchmark::State& state) {
    const auto published = std::make_unique<PublishedParameters>();
    SpinControl control("Converter.overlap.close");
    for (auto _ : state) {
        control.Step();
    }
    benchmark::DoNotOptimize(published->manager.pars.o_overlap_close + control.commits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CvtParUserStep)->Unit(benchmark::kMicrosecond);

} // namespace
