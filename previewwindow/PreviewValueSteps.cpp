/*
 * Steps or resets one Super Preview value at a time, working on a copy so that the caller's record
 * stays as it was. Each public function hands Changed a small edit, and Changed copies the record,
 * runs the edit on the copy and returns it. No position in a cycle is remembered here: StepFogIn
 * and StepGraphicsIn read it back from the force and intensity fields, so the result of one step
 * must be the input of the next.
 */
#include "previewwindow/PreviewValueSteps.h"

#include "previewwindow/PreviewTolerances.h"
#include "previewwindow/PreviewWindowInternal.h"

#include <algorithm>

namespace {

void ForceFogDefault(LSuperPreviewPars& p) {
    p.o_fog_force = 2;
    p.o_fog_intensity = 1.0F;
    p.o_fog_min_int = 1.0F;
}

void ForceGraphicsDefault(LSuperPreviewPars& p) {
    p.o_graphics_force = 2;
    p.o_graphics_intensity = 1.0F;
}

// The value that moves last in a direction is tested first, because once it has reached its end
// the cycle is over. Going up from state 2, the pair of intensity and minimum starts at 0.1 and 0,
// climbs to 1 and 0, then to 1 and 1, and the next step returns to state 2.
void StepFogIn(LSuperPreviewPars& p, float x) {
    if (p.o_fog_force != 1) {
        p.o_fog_force = 1;
        // Entering the forced state uses only the sign of x, and 0 counts as up.
        p.o_fog_intensity = x >= 0.0F ? 0.1F : 1.0F;
        p.o_fog_min_int = x >= 0.0F ? 0.0F : 1.0F;
    } else if (x >= 0.0F) {
        if (p.o_fog_min_int > kPreviewStepFull) {
            ForceFogDefault(p);
        } else if (p.o_fog_intensity > kPreviewStepFull) {
            p.o_fog_min_int = std::min(p.o_fog_min_int + x, 1.0F);
        } else {
            p.o_fog_intensity = std::min(p.o_fog_intensity + x, 1.0F);
        }
    } else {
        if (p.o_fog_intensity < kPreviewStepEmpty) {
            ForceFogDefault(p);
        } else if (p.o_fog_min_int > kPreviewStepEmpty) {
            p.o_fog_min_int = std::max(p.o_fog_min_int + x, 0.0F);
        } else {
            p.o_fog_intensity = std::max(p.o_fog_intensity + x, 0.0F);
        }
    }
}

void StepGraphicsIn(LSuperPreviewPars& p, float x) {
    if (p.o_graphics_force != 1) {
        p.o_graphics_force = 1;
        p.o_graphics_intensity = x >= 0.0F ? 0.1F : 1.0F;
    } else if (x >= 0.0F) {
        if (p.o_graphics_intensity > kPreviewStepFull) {
            ForceGraphicsDefault(p);
        } else {
            p.o_graphics_intensity = std::min(p.o_graphics_intensity + x, 1.0F);
        }
    } else {
        if (p.o_graphics_intensity < kPreviewStepEmpty) {
            ForceGraphicsDefault(p);
        } else {
            p.o_graphics_intensity = std::max(p.o_graphics_intensity + x, 0.0F);
        }
    }
}

// `value` stepped by x; past one end of [lowest, highest] it starts again at the other.
void StepWrapped(float& value, float x, float lowest, float highest) {
    value += x;
    // The slack keeps a value that rounding left just past an end from wrapping early. Beyond it
    // the overshoot is dropped, not carried over: the line width restarts at exactly 0.5.
    if (value > highest + kPreviewStepWrapSlack) {
        value = lowest;
    } else if (value < lowest - kPreviewStepWrapSlack) {
        value = highest;
    }
}

// `current` with `change` applied.
template <typename Change>
LSuperPreviewPars Changed(const LSuperPreviewPars& current, Change change) {
    LSuperPreviewPars p(current);
    change(p);
    return p;
}

} // namespace

LSuperPreviewPars ResetFog(const LSuperPreviewPars& current) {
    return Changed(current, ForceFogDefault);
}

LSuperPreviewPars StepFog(const LSuperPreviewPars& current, float x) {
    return Changed(current, [x](LSuperPreviewPars& p) { StepFogIn(p, x); });
}

LSuperPreviewPars ResetGraphics(const LSuperPreviewPars& current) {
    return Changed(current, ForceGraphicsDefault);
}

LSuperPreviewPars StepGraphics(const LSuperPreviewPars& current, float x) {
    return Changed(current, [x](LSuperPreviewPars& p) { StepGraphicsIn(p, x); });
}

LSuperPreviewPars ResetLineWidth(const LSuperPreviewPars& current) {
    return Changed(current, [](LSuperPreviewPars& p) {
        // The reference is fetched on each reset, so the result follows the record that is current
        // at that moment.
        p.o_line_width = SuperPreviewReference().o_line_width;
    });
}

LSuperPreviewPars ResetCloudMix(const LSuperPreviewPars& current) {
    return Changed(current, [](LSuperPreviewPars& p) {
        p.o_fog_cloud_mix = SuperPreviewReference().o_fog_cloud_mix;
    });
}

LSuperPreviewPars StepLineWidth(const LSuperPreviewPars& current, float x) {
    return Changed(current,
                   [x](LSuperPreviewPars& p) { StepWrapped(p.o_line_width, x, 0.5F, 10.0F); });
}

LSuperPreviewPars StepCloudMix(const LSuperPreviewPars& current, float x) {
    return Changed(current,
                   [x](LSuperPreviewPars& p) { StepWrapped(p.o_fog_cloud_mix, x, 0.0F, 1.0F); });
}
