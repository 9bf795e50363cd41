/*
 * Chooses among a record's three shaded colour runs by colour source; 0 means an unknown source or
 * no run.
 */
#include "scene/LRenderNode.h"

#include "faces/LFaceColorParams.h"

int32_t LRenderNode::ShadedRun(int32_t source) const noexcept {
    switch (source) {
    case kColorShaded:
        return firstShaded;
    case kColorIlluminated:
        return firstIlluminated;
    case kColorIlluminatedShadows:
        return firstShadowed;
    default:
        return 0;
    }
}
