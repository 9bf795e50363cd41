/*
 * Works out the view and the frame size for an interactive render and keeps the timed pause that
 * holds such renders back. The two view functions overwrite parts of a ViewParams the caller
 * supplies, one from a node's evaluated object, the other from the viewport itself. The pause is a
 * single shared record: arming it stores a start tick and a length, and the first query after its
 * time has run out clears it.
 */
#include "plugin/InteractiveView.h"

#include "platform/host/Camera.h"
#include "platform/host/Light.h"
#include "platform/host/Node.h"
#include "platform/host/Viewport.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float kNoFarPlane = -1e30f;
constexpr float kHither = 0.1f;
// A viewport's screen scale (the world width it shows) per unit of zoom.
constexpr float kViewportZoomScale = 400.0f;

// The clip and environment range of a view through anything but a camera.
void SetPlainRange(ViewParams& view) {
    view.hither = kHither;
    view.yon = kNoFarPlane;
    view.nearRange = 0.0f;
    view.farRange = 500.0f;
}

} // namespace

void ViewFromCameraNode(INode* node, TimeValue t, ViewParams& view, int width, int height) {
    if (node == nullptr) {
        return;
    }
    const ObjectState state = node->EvalWorldState(t);
    Object* object = state.obj;
    if (object == nullptr) {
        return;
    }
    Interval valid = FOREVER;
    const Matrix3 tm = node->GetObjTMAfterWSM(t);
    switch (object->SuperClassID()) {
    case CAMERA_CLASS_ID: {
        // Normalised axes keep a scaled camera node from scaling the view, so view-space distances
        // stay in world units and agree with the ranges set below.
        view.affineTM = Inverse(Matrix3(Normalize(tm.GetRow(0)), Normalize(tm.GetRow(1)),
                                        Normalize(tm.GetRow(2)), tm.GetTrans()));
        CameraState camera;
        static_cast<CameraObject*>(object)->EvalCameraState(t, valid, &camera);
        view.projType = camera.isOrtho ? PROJ_PARALLEL : PROJ_PERSPECTIVE;
        if (camera.isOrtho) {
            view.zoom = OrthoZoom(camera, width, height);
        }
        view.fov = camera.fov;
        view.nearRange = camera.nearRange;
        view.farRange = camera.farRange;
        view.hither = camera.manualClip ? camera.hither : kHither;
        view.yon = camera.manualClip ? camera.yon : kNoFarPlane;
        break;
    }
    case LIGHT_CLASS_ID: {
        view.affineTM = Inverse(tm);
        LightState light;
        static_cast<LightObject*>(object)->EvalLightState(t, valid, &light);
        if (light.type == SPOT_LGT) {
            const double aspect = light.shape == RECT_LIGHT ? light.aspect : 1.0;
            const double falloff = light.fallsize * 3.14159265358979323846 / 180.0;
            view.projType = PROJ_PERSPECTIVE;
            // The aspect scales the tangent of the half-angle, not the angle: a 90 degree fall-off
            // with aspect 4 gives tan 45 = 1, times 2, so 2 atan 2, about 126.9 degrees, stored in
            // radians.
            view.fov = static_cast<float>(
                2.0 * std::atan(std::tan(falloff * 0.5) * std::sqrt(std::fabs(aspect))));
        } else if (light.type == DIRECT_LGT) {
            // Field of view and zoom keep the caller's values here; a light of another type keeps
            // the caller's projection too.
            view.projType = PROJ_PARALLEL;
        }
        SetPlainRange(view);
        break;
    }
    default:
        SetPlainRange(view);
        break;
    }
}

void ViewFromViewport(const ViewExp& viewport, ViewParams& view) {
    viewport.GetAffineTM(view.affineTM);
    view.projType = viewport.IsPerspView() ? PROJ_PERSPECTIVE : PROJ_PARALLEL;
    view.fov = viewport.GetFOV();
    view.zoom = viewport.GetScreenScaleFactor(Point3(0.0f, 0.0f, 0.0f)) / kViewportZoomScale;
    view.hither = kHither;
    view.yon = kNoFarPlane;
    view.nearRange = 0.0f;
    view.farRange = 1000.0f;
}

void FitSafeFrame(int windowWidth, int windowHeight, int outputWidth, int outputHeight,
                  int& r_width, int& r_height) noexcept {
    r_width = windowWidth;
    r_height = windowHeight;
    if (outputWidth < 1 || outputHeight < 1) {
        return;
    }
    // In 64 bits: the products of two sizes do not fit 32.
    int64_t height = int64_t{windowWidth} * outputHeight / outputWidth;
    // For an 800 x 600 window, a 1920 x 1080 output gives height 450 and keeps width 800; a square
    // output gives height 800, too tall, so the frame becomes 600 x 600.
    int64_t width = windowWidth;
    if (height > windowHeight) {
        height = windowHeight;
        width = std::min<int64_t>(height * outputWidth / outputHeight, windowWidth);
    }
    // A frame keeps at least a pixel each way.
    r_width = static_cast<int>(std::max<int64_t>(width, 1));
    r_height = static_cast<int>(std::max<int64_t>(height, 1));
}

void LInteractiveHoldOff::HoldOff(int32_t ticks) noexcept {
    holdOffStart = GetSysTicks();
    holdOffTicks = ticks;
}

bool LInteractiveHoldOff::IsHeld(int32_t now) noexcept {
    if (holdOffTicks == 0) {
        return false;
    }
    // Widening to 64 bits keeps the subtraction from overflowing. Distance counts in both
    // directions, so a tick counter that has wrapped far below the start ends the pause instead of
    // prolonging it.
    const int64_t since = std::llabs(int64_t{now} - holdOffStart);
    if (since >= holdOffTicks) {
        holdOffTicks = 0;
        return false;
    }
    return true;
}

LInteractiveHoldOff& GetInteractiveHoldOff() noexcept {
    static LInteractiveHoldOff holdOff;
    return holdOff;
}
