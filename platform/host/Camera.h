#pragma once

// Cameras: objects that a view can look through. A camera looks along its node's negative z
// axis.

#include "platform/host/Object.h"

/// What a camera is at one time.
class CameraState {
public:
    BOOL isOrtho = FALSE;  ///< orthographic instead of perspective
    float fov = 0.785398f; ///< horizontal field of view in radians
    float tdist = 100.0f;  ///< target distance
    BOOL manualClip = FALSE;
    float hither = 1.0f;    ///< near clip distance (manual clipping)
    float yon = 1000.0f;    ///< far clip distance (manual clipping)
    float nearRange = 0.0f; ///< environment range
    float farRange = 1000.0f;
};

class CameraObject : public Object {
public:
    SClass_ID SuperClassID() override { return CAMERA_CLASS_ID; }
    /// Fills the camera's state at t and narrows `valid` to the time it holds.
    virtual RefResult EvalCameraState(TimeValue t, Interval& valid, CameraState* state) = 0;
};

/// The host's camera: one state for all time.
class StdCamera : public CameraObject {
public:
    Class_ID ClassID() override { return stdCameraClassID; }
    RefResult EvalCameraState(TimeValue t, Interval& valid, CameraState* state) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    CameraState settings;
};
