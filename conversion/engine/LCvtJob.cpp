/*
 * Clears a job's flags or fills in its picture; SetInput leaves both history flags as they were.
 */
#include "conversion/engine/LCvtJob.h"

void LCvtJob::Reset() noexcept {
    present = false;
    resetHistory = false;
    keepNoHistory = false;
}

void LCvtJob::SetInput(const XRef<LPic>& picture, float aspectX, float aspectY) noexcept {
    input = picture;
    context.SetAspect(aspectX, aspectY);
    present = true;
}
