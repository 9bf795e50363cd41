#pragma once

// Output settings with every field away from its default, for the round trips of the tests and
// the seeds of the fuzz targets, and what of them a scene brings back.

#include "plugin/LRendererOutputSettings.h"

#include <cstdint>

namespace plugin_test {

/// Every field changed: the five files named (one in the upper half of the code page), every
/// flag flipped, the rates and the fields without a chunk changed.
inline LRendererOutputSettings ChangedOutputSettings() {
    LRendererOutputSettings s;
    s.controllerFile = "D:\\out\\show.ani";
    s.ildaFile = "D:\\out\\show.ild";
    s.ldsFile = "D:\\out\\show.lds";
    s.swfFile = "D:\\out\\sh\xf6w.swf";
    s.lpvFile = "D:\\out\\show.lpv";
    s.controllerFileOutput = s.ildaOutput = s.ldsOutput = s.swfOutput = s.lpvOutput = 1;
    s.protectSwfLpv = s.quickRendering = s.customFrameRateOn = 1;
    s.loadIntoDeviceMemory = s.displayWhileRendering = 1;
    s.dynamicRendering = s.maxFpsOn = 0;
    s.customFrameRate = 0.1;
    s.maxFps = 123.456;
    s.swfLineWidth = 3.0;
    s.durationGiven = 1;
    s.timeRelStart = 0.25;
    s.timeRelEnd = 0.5;
    s.timeDuration = 20.0;
    s.paletteName = "ilda";
    return s;
}

/// `s` as a renderer loads it from a scene: the fields without a chunk and the two a scene never
/// switches on at the loading renderer's defaults.
inline LRendererOutputSettings AsLoadedFromScene(const LRendererOutputSettings& s) {
    using S = LRendererOutputSettings;
    const S defaults;
    S loaded = s;
    for (double S::*field :
         {&S::swfLineWidth, &S::timeRelStart, &S::timeRelEnd, &S::timeDuration}) {
        loaded.*field = defaults.*field;
    }
    for (uint8_t S::*field :
         {&S::durationGiven, &S::loadIntoDeviceMemory, &S::displayWhileRendering}) {
        loaded.*field = defaults.*field;
    }
    loaded.paletteName = defaults.paletteName;
    return loaded;
}

} // namespace plugin_test
