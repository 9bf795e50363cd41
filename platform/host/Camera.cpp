/*
 * Answers a camera's one fixed state, copies cameras, and derives a parallel view's width and zoom
 * from the field of view.
 */
#include "platform/host/Camera.h"

#include <cmath>

float OrthoWidth(const CameraState& state) {
    return static_cast<float>(2.0 * state.tdist * std::tan(state.fov * 0.5));
}

float OrthoZoom(const CameraState& state, int width, int height) {
    const double across =
        width > 0 && height > 0 && height < width ? static_cast<double>(height) / width : 1.0;
    // With the default state the width is about 82.8; a 200 x 100 frame has `across` 0.5, so the
    // zoom is about 0.104.
    const double zoom = OrthoWidth(state) * across / 400.0;
    return std::isfinite(zoom) && zoom > 0.0 ? static_cast<float>(zoom) : 1.0f;
}

RefResult StdCamera::EvalCameraState(TimeValue, Interval&, CameraState* state) {
    if (state == nullptr) {
        return REF_FAIL;
    }
    *state = settings;
    return REF_SUCCEED;
}

ReferenceTarget* StdCamera::Clone(RemapDir& remap) {
    auto* clone = new (std::nothrow) StdCamera();
    if (clone != nullptr) {
        clone->settings = settings;
        BaseClone(this, clone, remap);
    }
    return clone;
}
