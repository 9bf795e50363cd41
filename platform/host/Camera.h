#pragma once

// Cameras: objects that a view can look through. A camera looks along its node's negative z
// axis.

#include "platform/host/Object.h"

#pragma GCC visibility push(default)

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

/// The host's own: the width an orthographic camera shows, the width its perspective view shows
/// at the target distance, 2 tdist tan(fov / 2).
float OrthoWidth(const CameraState& state);

/// The host's own: the zoom of a parallel view (ViewParams::zoom) that shows an orthographic
/// camera's width across a frame of `width` x `height`: a parallel view of zoom z shows
/// 400 z across the frame's shorter side. A frame of no size counts as square.
float OrthoZoom(const CameraState& state, int width, int height);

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

#pragma GCC visibility pop
