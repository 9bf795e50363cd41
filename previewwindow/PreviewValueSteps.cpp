#include "previewwindow/PreviewValueSteps.h"

#include "previewwindow/PreviewTolerances.h"
#include "previewwindow/PreviewWindowInternal.h"

#include <algorithm>

namespace {

void ResetFog(LSuperPreviewPars& p) {
    p.o_fog_force = 2;
    p.o_fog_intensity = 1.0F;
    p.o_fog_min_int = 1.0F;
}

void ResetGraphics(LSuperPreviewPars& p) {
    p.o_graphics_force = 2;
    p.o_graphics_intensity = 1.0F;
}

void StepFog(LSuperPreviewPars& p, float x) {
    if (p.o_fog_force != 1) {
        p.o_fog_force = 1;
        p.o_fog_intensity = x >= 0.0F ? 0.1F : 1.0F;
        p.o_fog_min_int = x >= 0.0F ? 0.0F : 1.0F;
    } else if (x >= 0.0F) {
        if (p.o_fog_min_int > kPreviewStepFull) {
            ResetFog(p);
        } else if (p.o_fog_intensity > kPreviewStepFull) {
            p.o_fog_min_int = std::min(p.o_fog_min_int + x, 1.0F);
        } else {
            p.o_fog_intensity = std::min(p.o_fog_intensity + x, 1.0F);
        }
    } else {
        if (p.o_fog_intensity < kPreviewStepEmpty) {
            ResetFog(p);
        } else if (p.o_fog_min_int > kPreviewStepEmpty) {
            p.o_fog_min_int = std::max(p.o_fog_min_int + x, 0.0F);
        } else {
            p.o_fog_intensity = std::max(p.o_fog_intensity + x, 0.0F);
        }
    }
}

void StepGraphics(LSuperPreviewPars& p, float x) {
    if (p.o_graphics_force != 1) {
        p.o_graphics_force = 1;
        p.o_graphics_intensity = x >= 0.0F ? 0.1F : 1.0F;
    } else if (x >= 0.0F) {
        if (p.o_graphics_intensity > kPreviewStepFull) {
            ResetGraphics(p);
        } else {
            p.o_graphics_intensity = std::min(p.o_graphics_intensity + x, 1.0F);
        }
    } else {
        if (p.o_graphics_intensity < kPreviewStepEmpty) {
            ResetGraphics(p);
        } else {
            p.o_graphics_intensity = std::max(p.o_graphics_intensity + x, 0.0F);
        }
    }
}

// `value` stepped by x; past one end of [lowest, highest] it starts again at the other.
void StepWrapped(float& value, float x, float lowest, float highest) {
    value += x;
    if (value > highest + kPreviewStepWrapSlack) {
        value = lowest;
    } else if (value < lowest - kPreviewStepWrapSlack) {
        value = highest;
    }
}

} // namespace

LSuperPreviewPars SteppedPreviewValue(const LSuperPreviewPars& current, LPreviewSteppedValue value,
                                      float x) {
    LSuperPreviewPars p(current);
    switch (value) {
    case LPreviewSteppedValue::Fog:
        StepFog(p, x);
        break;
    case LPreviewSteppedValue::Graphics:
        StepGraphics(p, x);
        break;
    case LPreviewSteppedValue::LineWidth:
        StepWrapped(p.o_line_width, x, 0.5F, 10.0F);
        break;
    case LPreviewSteppedValue::CloudMix:
        StepWrapped(p.o_fog_cloud_mix, x, 0.0F, 1.0F);
        break;
    }
    return p;
}

LSuperPreviewPars ResetPreviewValue(const LSuperPreviewPars& current, LPreviewSteppedValue value) {
    LSuperPreviewPars p(current);
    switch (value) {
    case LPreviewSteppedValue::Fog:
        ResetFog(p);
        break;
    case LPreviewSteppedValue::Graphics:
        ResetGraphics(p);
        break;
    case LPreviewSteppedValue::LineWidth:
        p.o_line_width = SuperPreviewReference().o_line_width;
        break;
    case LPreviewSteppedValue::CloudMix:
        p.o_fog_cloud_mix = SuperPreviewReference().o_fog_cloud_mix;
        break;
    }
    return p;
}
