// Fuzz target: the renderer's output settings from the scene (LVorpaneRenderer::Load) over a
// chunk file whose first top chunk holds the renderer's chunks.
//
// Input: the chunk file.
// Checked: no shared block beyond the input's size, flags 0 or 1, only finite doubles, and the
// two settings a scene never switches on still off.

#include "conversion/binding/LEnvironmentSourceInterface.h"
#include "plugin/LVorpaneRenderer.h"
#include "tests/fuzz/RendererFuzz.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class NoEnvironment final : public LEnvironmentSourceInterface {
public:
    bool GetVariable(const char*, XAString<char>&) override { return false; }
};

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One renderer for every input: its geometry store allocates large blocks once.
    static NoEnvironment environment;
    static LVorpaneRenderer* renderer = [] {
        auto* made = new LVorpaneRenderer();
        made->SetEnvironmentSource(&environment);
        return made;
    }();
    renderer->ResetParams();

    fuzz::OpenedRendererChunk opened(data, size);
    {
        fuzz::LargestBlockWatch watch;
        Check(renderer->Load(opened.Get()) == IO_OK);
        Check(fuzz::LargestBlockWatch::Largest() <= size + fuzz::kSettingsAllocationSlack);
    }
    const LRendererOutputSettings& s = renderer->outputSettings;
    for (const uint8_t flag : {s.controllerFileOutput, s.ildaOutput, s.ldsOutput, s.swfOutput,
                               s.lpvOutput, s.protectSwfLpv, s.quickRendering, s.dynamicRendering,
                               s.customFrameRateOn, s.maxFpsOn, s.durationGiven}) {
        Check(flag == 0 || flag == 1);
    }
    Check(s.loadIntoDeviceMemory == 0 && s.displayWhileRendering == 0);
    for (const double number : {s.customFrameRate, s.maxFps, s.swfLineWidth, s.timeRelStart,
                                s.timeRelEnd, s.timeDuration}) {
        Check(std::isfinite(number));
    }
    for (const XAString<char>* text :
         {&s.controllerFile, &s.ildaFile, &s.ldsFile, &s.swfFile, &s.lpvFile}) {
        Check(static_cast<size_t>(text->GetLength()) <= size);
    }
    return 0;
}
