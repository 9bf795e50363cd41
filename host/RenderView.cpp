/*
 * Gathers what a render is handed from two places: the scene's render settings (type, region,
 * blowup, camera or viewport) and the host interface (render size, animation range, current time).
 * Frames gives the times and ViewCamera the camera; both go into MakeRenderParams, which has
 * ViewAt build the view. The size is read from the host on every call, so TakeCameraAspect, which
 * changes it, has to run before RenderProblem and MakeRenderParams for them to see the new height.
 * A null camera means that the view comes from a viewport.
 */
#include "host/RenderView.h"

#include "platform/host/Camera.h"
#include "platform/host/Interface.h"
#include "platform/host/Time.h"
#include "platform/host/ViewportScene.h"

#include <algorithm>
#include <cmath>

namespace host {

FrameWalk RenderView::Frames() {
    const Interface* core = GetCOREInterface();
    return RenderFrames::FromHost().Walk(core->GetAnimRange(), core->GetTime());
}

// The view and the light count are taken at the first frame alone; a camera that moves needs
// ViewAt again for each later time.
RenderParams RenderView::MakeRenderParams(const FrameWalk& frames, INode* camera) const {
    Interface* core = GetCOREInterface();
    RenderParams params;
    params.rp.rendType = scene->render.type;
    params.rp.width = core->GetRendWidth();
    params.rp.height = core->GetRendHeight();
    params.rp.rendHidden = scene->render.hidden ? TRUE : FALSE;
    params.rp.firstFrame = frames.first;
    params.frp.regxmin = scene->render.region[0];
    params.frp.regymin = scene->render.region[1];
    params.frp.regxmax = scene->render.region[2];
    params.frp.regymax = scene->render.region[3];
    params.frp.blowupCenter = scene->render.blowupCenter;
    params.frp.blowupFactor = scene->render.blowupFactor;
    params.view = ViewAt(camera, frames.At(0));
    // affineTM takes world space to view space, so its inverse puts the default light where the
    // viewer is.
    params.light.tm = Inverse(params.view.affineTM);
    params.lightless = CountScene(*scene, frames.At(0)).lights == 0;
    return params;
}

IPoint2 RenderParams::FrameBufferSize() const {
    if (rp.rendType == RENDTYPE_REGIONCROP) {
        // Both corners belong to the region, hence the + 1: x from 10 to 19 is 10 pixels wide.
        return IPoint2(frp.regxmax - frp.regxmin + 1, frp.regymax - frp.regymin + 1);
    }
    return IPoint2(rp.width, rp.height);
}

std::string RenderView::RenderProblem() const {
    const RenderSetup& render = scene->render;
    Interface* core = GetCOREInterface();
    const int width = core->GetRendWidth();
    const int height = core->GetRendHeight();
    // The corners are pixel indices: at a width of 640 the last one is 639, and 640 is refused.
    if (render.type == RENDTYPE_REGIONCROP &&
        (render.region[2] >= width || render.region[3] >= height)) {
        return "the crop region " + std::to_string(render.region[0]) + " " +
               std::to_string(render.region[1]) + " " + std::to_string(render.region[2]) + " " +
               std::to_string(render.region[3]) + " reaches past the render's " +
               std::to_string(width) + " x " + std::to_string(height) +
               " pixels (a crop is a part of the frame: its corners run from 0 0 to " +
               std::to_string(width - 1) + " " + std::to_string(height - 1) + ")";
    }
    return {};
}

void RenderView::TakeCameraAspect(INode* camera) const {
    if (scene->render.sizeGiven || camera == nullptr) {
        return;
    }
    const float aspect = scene->CameraAspect(camera);
    if (aspect > 0.0f) {
        Interface* core = GetCOREInterface();
        const int width = core->GetRendWidth();
        // A width of 640 at aspect 1.6 gives 400 rows. The clamp works on the double, before the
        // cast, because a tiny aspect gives a height no int can hold.
        const double height = std::round(width / static_cast<double>(aspect));
        core->SetRendSize(width, static_cast<int>(std::clamp(height, 1.0, 16384.0)));
    }
}

INode* RenderView::ViewCamera() const {
    // A named camera comes before a viewport, and a viewport before the scene's first camera; a
    // negative viewport index means that none was chosen.
    if (!scene->render.camera.empty()) {
        return scene->FindNode(scene->render.camera);
    }
    if (scene->render.viewport >= 0) {
        return nullptr;
    }
    return scene->FirstCamera();
}

ViewExp* RenderView::ViewViewport() const {
    Interface* core = GetCOREInterface();
    if (scene->render.viewport >= 0) {
        return core->GetViewExp(scene->render.viewport);
    }
    return &core->GetActiveViewExp();
}

ViewParams RenderView::ViewAt(INode* camera, TimeValue t) const {
    ViewParams view;
    // These clip distances stay for viewports and for cameras without manual clipping.
    view.hither = 0.1f;
    view.yon = 0.0f;
    if (camera != nullptr) {
        const Matrix3 tm = camera->GetObjTMAfterWSM(t);
        // Normalizing the rows takes the node's scale out; a camera node scaled by 2 would
        // otherwise show the scene at half size.
        view.affineTM = Inverse(Matrix3(Normalize(tm.GetRow(0)), Normalize(tm.GetRow(1)),
                                        Normalize(tm.GetRow(2)), tm.GetTrans()));
        const ObjectState os = camera->EvalWorldState(t);
        Object* object = os.obj;
        // Another kind of node still gives the position and direction, but the lens values keep
        // their defaults.
        if (object != nullptr && object->SuperClassID() == CAMERA_CLASS_ID) {
            CameraState state;
            Interval valid = FOREVER;
            static_cast<CameraObject*>(object)->EvalCameraState(t, valid, &state);
            view.projType = state.isOrtho ? PROJ_PARALLEL : PROJ_PERSPECTIVE;
            if (state.isOrtho) {
                Interface* core = GetCOREInterface();
                view.zoom = OrthoZoom(state, core->GetRendWidth(), core->GetRendHeight());
            }
            view.fov = state.fov;
            view.nearRange = state.nearRange;
            view.farRange = state.farRange;
            if (state.manualClip) {
                view.hither = state.hither;
                view.yon = state.yon;
            }
        }
        return view;
    }
    const ViewExp* viewport = ViewViewport();
    viewport->GetAffineTM(view.affineTM);
    view.projType = viewport->IsPerspView() ? PROJ_PERSPECTIVE : PROJ_PARALLEL;
    view.fov = viewport->GetFOV();
    const float scale = viewport->GetScreenScaleFactor(Point3());
    view.zoom = scale > 0.0f ? scale / 400.0f : 1.0f;
    return view;
}

void RenderView::FrameAxisViews() const {
    Interface* core = GetCOREInterface();
    const Box3 box = SceneMeshBox(scene->Root(), core->GetTime());
    for (int i = 0; i < core->NumViewports(); ++i) {
        ViewExp* view = core->GetViewExp(i);
        // The flags are indexed by viewport number without a check, so the scene must hold one for
        // each viewport of the host.
        if (scene->viewportsDescribed[static_cast<size_t>(i)] || view->IsPerspView() != FALSE) {
            continue;
        }
        const GraphicsWindow& gw = *view->getGW();
        static_cast<void>(ZoomViewToBox(*view, box, gw.getWinSizeX(), gw.getWinSizeY()));
    }
}

} // namespace host
