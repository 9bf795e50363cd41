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

void StepFogIn(LSuperPreviewPars& p, float x) {
    if (p.o_fog_force != 1) {
        p.o_fog_force = 1;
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
    if (value > highest + kPreviewStepWrapSlack) {
        value = lowest;
    } else if (value < lowest - kPreviewStepWrapSlack) {
        value = highest;
    }
}

} // namespace

LSuperPreviewPars ResetFog(const LSuperPreviewPars& current) {
    LSuperPreviewPars p(current);
    ForceFogDefault(p);
    return p;
}

LSuperPreviewPars StepFog(const LSuperPreviewPars& current, float x) {
    LSuperPreviewPars p(current);
    StepFogIn(p, x);
    return p;
}

LSuperPreviewPars ResetGraphics(const LSuperPreviewPars& current) {
    LSuperPreviewPars p(current);
    ForceGraphicsDefault(p);
    return p;
}

LSuperPreviewPars StepGraphics(const LSuperPreviewPars& current, float x) {
    LSuperPreviewPars p(current);
    StepGraphicsIn(p, x);
    return p;
}

LSuperPreviewPars ResetLineWidth(const LSuperPreviewPars& current) {
    LSuperPreviewPars p(current);
    p.o_line_width = SuperPreviewReference().o_line_width;
    return p;
}

LSuperPreviewPars ResetCloudMix(const LSuperPreviewPars& current) {
    LSuperPreviewPars p(current);
    p.o_fog_cloud_mix = SuperPreviewReference().o_fog_cloud_mix;
    return p;
}

LSuperPreviewPars StepLineWidth(const LSuperPreviewPars& current, float x) {
    LSuperPreviewPars p(current);
    StepWrapped(p.o_line_width, x, 0.5F, 10.0F);
    return p;
}

LSuperPreviewPars StepCloudMix(const LSuperPreviewPars& current, float x) {
    LSuperPreviewPars p(current);
    StepWrapped(p.o_fog_cloud_mix, x, 0.0F, 1.0F);
    return p;
}
