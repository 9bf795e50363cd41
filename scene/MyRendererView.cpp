/*
 * Keeps a laser frame's extractor, camera transform and screen size, and narrows the extractor's
 * double-precision projection to the host's float points.
 */
#include "scene/MyRendererView.h"

#include "scene/LLineExtractor.h"
#include "system/base/SaturatingCast.h"

void MyRendererView::Setup(const LLineExtractor* renderer, const ViewParams& viewParams, int width,
                           int height) noexcept {
    extractor = renderer;
    worldToView = viewParams.affineTM;
    screenW = width;
    screenH = height;
}

Point2 MyRendererView::ViewToScreen(Point3 p) {
    // Before Setup, or after one with a null extractor, z is simply dropped.
    if (extractor == nullptr) {
        return Point2(p.x, p.y);
    }
    LVector3Dt<double> screen;
    extractor->CameraToScreen(screen, LVector3Dt<double>(p.x, p.y, p.z));
    return Point2(NarrowToFloat(screen.x), NarrowToFloat(screen.y));
}
