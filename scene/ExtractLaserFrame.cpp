/*
 * Runs one eye of a frame from camera to finished lines. SetupLaserFrame fills the extractor's
 * projection, planes and stores and returns the walk settings that both scene walks share.
 * ExtractLaserFrame then collects the geometry, builds the triangle index, and emits edges,
 * contours and intersections through one context. The order is fixed: emission relies on the
 * complete index, and the abort state is tested between the stages.
 */
#include "scene/ExtractLaserFrame.h"

#include "scene/ExtractionChunks.h"
#include "scene/LEmissionContext.h"
#include "scene/LLineExtractor.h"
#include "scene/MyRendererView.h"
#include "scene/NodeEnum.h"
#include "scene/RendINodeEnumFrame.h"
#include "scene/RendINodeEnumPass1.h"
#include "scene/SurfaceIntersections.h"
#include "system/base/SaturatingCast.h"

#include <cmath>

namespace {

void SetTitle(RendProgressCallback* progress, const char* title) {
    if (progress != nullptr) {
        progress->SetTitle(title);
    }
}

/// Whether the projection takes camera space to finite, distinct screen positions: finite
/// scales that are not 0 and finite inverses, centre and eye offsets.
bool ProjectionIsUsable(const LLineExtractor& x) {
    // The offsets and centre are included because the stereo shift has already changed them by the
    // time this test runs.
    const double values[] = {x.scaleX,  x.scaleY,  x.invScaleX, x.invScaleY,
                             x.centreX, x.centreY, x.offsetX,   x.offsetY};
    for (const double v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return x.scaleX != 0.0 && x.scaleY != 0.0;
}

} // namespace

LSceneWalk SetupLaserFrame(LLineExtractor& x, const LFrameRequest& request, MyRendererView& view) {
    const ViewParams& camera = request.viewParams;
    x.frameWidth = request.rendParams.width;
    x.frameHeight = request.rendParams.height;
    const LFrameEdges edges = x.SetupProjection(camera, request.rendParams.rendType, request.frame);

    // Projects one probe point before and after the shift and moves the centre back by the
    // difference: if its x goes from 320 to 330, centreX drops by 10. This has to follow
    // SetupProjection and come before the view receives the extractor.
    if (request.eyeShift != 0.0) {
        // Points at the zero-parallax distance keep their screen position.
        const LVector3Dt<double> plane(0.0, 0.0, -request.zeroParallaxDistance);
        LVector3Dt<double> before;
        LVector3Dt<double> after;
        x.CameraToScreen(before, plane);
        x.offsetX += request.eyeShift;
        x.CameraToScreen(after, plane);
        x.centreX += before.x - after.x;
    }

    view.Setup(&x, camera, x.frameWidth, x.frameHeight);
    x.SetupViewPlanes(edges, camera.hither, camera.yon);
    // The longer side gets 1 and the other its share: 800 by 600 gives 1 and 0.75. The height test
    // keeps a 0 by 0 frame from dividing by zero.
    if (x.frameWidth > x.frameHeight) {
        x.aspectX = 1.0f;
        x.aspectY = NarrowToFloat(static_cast<double>(x.frameHeight) / x.frameWidth);
    } else {
        x.aspectX = x.frameHeight > 0
                        ? NarrowToFloat(static_cast<double>(x.frameWidth) / x.frameHeight)
                        : 1.0f;
        x.aspectY = 1.0f;
    }
    x.ResetFrameStores();

    LSceneWalk walk;
    walk.t = request.t;
    walk.worldToCamera = camera.affineTM;
    walk.selectedOnly = request.rendParams.rendType == RENDTYPE_SELECT;
    walk.renderHidden = request.rendParams.rendHidden != FALSE;
    walk.view = &view;
    walk.materialEditorRender = request.materialEditorRender;
    walk.previewRender = request.previewRender;
    walk.scene = request.scene;
    walk.progress = request.progress;
    return walk;
}

bool ExtractLaserFrame(LLineExtractor& x, const LFrameRequest& request, LFrameCounts* counts) {
    MyRendererView ownView;
    MyRendererView& view = request.view != nullptr ? *request.view : ownView;
    const LSceneWalk walk = SetupLaserFrame(x, request, view);
    LRenderGeometry& geometry = x.geometry;
    // Returns success, yet `counts` is left untouched, so a caller should initialise it.
    if (!ProjectionIsUsable(x)) {
        // A camera without a usable projection (a zoom or field of view of 0, a frame of no
        // size, a value that is not finite) shows nothing: the frame has no lines.
        return true;
    }

    SetTitle(request.progress, "Pass 1...");
    const int32_t workers = ResolveWorkerCount(x.workerCount);
    // The block ends the pass object's life before the instances are cleared.
    bool collected = false;
    {
        RendINodeEnumPass1 pass1(x, walk, &x.emissionChunks.workers, workers);
        EnumNodeTree(request.sceneRoot, pass1);
        collected = pass1.Finish();
    }
    // Cleared ahead of the test, so a failed or aborted collection frees them too.
    x.instances.Clear();
    if (geometry.Aborted() || !collected) {
        return false;
    }
    if (request.progress != nullptr) {
        request.progress->SetSceneStats(x.lightCount, 0, 0, x.meshCount, x.meshFaceCount);
    }

    SetTitle(request.progress, "Prepare Tree...");
    // Both results are dropped on purpose of the flow here: the test after them reads the abort
    // state and the number of clip triangles that failed.
    static_cast<void>(geometry.BuildTriangleTree(&x.emissionChunks.workers, workers));
    // The walks' candidates from screen tiles; without them the walks take the tree.
    static_cast<void>(geometry.BuildTriangleTiles(x.cvtPars.o_max_epsilon_tri_clip_t));
    if (geometry.Aborted() || geometry.failedClipTriangles != 0) {
        return false;
    }

    SetTitle(request.progress, "Rendering...");
    // The second walk starts from the same root with the same settings, and its node numbering
    // begins again at 0.
    x.nodeNumber = 0;
    // Shared by the edge pass and the intersections, so its counters and failed appends cover
    // both.
    LEmissionContext context(x, request.picture, geometry.visits);
    RendINodeEnumFrame frame(x, walk, context);
    EnumNodeTree(request.sceneRoot, frame);
    if (geometry.Aborted()) {
        return false;
    }

    SetTitle(request.progress, "Surface Intersections...");
    ComputeSurfaceIntersections(x, context);
    // Filled even when the intersections were aborted; the earlier returns leave it alone.
    if (counts != nullptr) {
        counts->lines = context.linesEmitted;
        counts->clipSegmentCalls = context.clipSegmentCalls;
        counts->pairsTested = context.pairsTested;
        counts->pairsFound = context.pairsFound;
        counts->limitedSearches = context.limitedSearches;
    }
    // A false result does not remove the lines already appended to the picture.
    return !geometry.Aborted() && context.failedAppends == 0;
}
