#include "platform/host/Camera.h"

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
