// Fuzz target: the parameter sets in the scene as the renderer's class descriptor reads them
// (QXRendererClassDesc::Load) over a chunk file whose first top chunk holds the descriptor's
// chunks, with the plug-in's conversion globals (tests/fuzz/CvtParManagerFuzz.h).
//
// Input: the chunk file.
// Checked: no shared block beyond the input's size; conversions deferred only for the load; and
// whatever the blocks held, the unstored parameters keep their values, only clean values are
// published, and handlers, working record and reference stay in step.

#include "plugin/QXRendererClassDesc.h"
#include "tests/fuzz/CvtParManagerFuzz.h"
#include "tests/fuzz/RendererFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ManagerHarness& harness = fuzz::GetManagerHarness();
    static QXRendererClassDesc desc;
    const fuzz::ManagerSnapshot before(harness);
    fuzz::OpenedRendererChunk opened(data, size);
    {
        fuzz::LargestBlockWatch watch;
        fuzz::Check(desc.Load(opened.Get()) == IO_OK);
        fuzz::Check(fuzz::LargestBlockWatch::Largest() <=
                    size + fuzz::kParameterSetsAllocationSlack);
    }
    fuzz::Check(ConversionDeferCount == 0);
    // A load may stop with an error after a block it took whole, so the checks of an accepted
    // block hold after every input.
    fuzz::CheckAfter(harness, before, true, false);
    return 0;
}
