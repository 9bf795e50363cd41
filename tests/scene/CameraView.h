#pragma once

// The view of a camera node as the host hands it to a renderer: the inverse of the node's
// transform (its axes normalised, so its scale does not reach the view), the projection, the
// field of view and, when the camera clips by hand, its clip range. The extraction tests and
// benchmarks look through the cameras of their scenes with it.

#include "platform/host/Camera.h"
#include "platform/host/Node.h"
#include "platform/host/Renderer.h"

namespace scene_fixtures {

inline ViewParams ViewFromCamera(INode* camera, TimeValue t = 0) {
    ViewParams view;
    view.hither = 0.1f;
    view.yon = 0.0f;
    const Matrix3 tm = camera->GetObjTMAfterWSM(t);
    view.affineTM = Inverse(Matrix3(Normalize(tm.GetRow(0)), Normalize(tm.GetRow(1)),
                                    Normalize(tm.GetRow(2)), tm.GetTrans()));
    const ObjectState os = camera->EvalWorldState(t);
    auto* object = dynamic_cast<CameraObject*>(static_cast<Object*>(os.obj));
    if (object != nullptr) {
        CameraState state;
        Interval valid = FOREVER;
        object->EvalCameraState(t, valid, &state);
        view.projType = state.isOrtho ? PROJ_PARALLEL : PROJ_PERSPECTIVE;
        view.fov = state.fov;
        if (state.manualClip) {
            view.hither = state.hither;
            view.yon = state.yon;
        }
    }
    return view;
}

} // namespace scene_fixtures
