#pragma once

// What the renderer shares with the viewport's interactive rendering: the view through a camera
// node, and the pause of interactive rendering that the end of a production render arms.
//
// The pause is one record for the process (GetInteractiveHoldOff): the viewport's display
// callback renders nothing while it runs. Used on the host's user-interface thread only.

#include "platform/host/Renderer.h"
#include "platform/host/Time.h"

#include <cstdint>

class INode;
class ViewExp;

/// Fills `view` from the node at t by the kind of its object, for a frame of `width` x `height`
/// pixels (0: square):
/// - a camera: the node's object transform (after space warps) with its axes normalised,
///   inverted; the camera's projection: perspective, or parallel for an orthographic camera,
///   with the zoom that shows the camera's width across the frame (OrthoZoom); the camera's
///   field of view and environment range; its clip range when it clips manually, else hither
///   0.1 and yon -1e30 (no far plane).
/// - a light: the object transform inverted as it is; a spot gives a perspective view whose
///   field of view is its fall-off cone (2 atan(tan(fall-off / 2) sqrt(aspect)), the aspect 1
///   for a circular spot), a directional light a parallel one; hither 0.1, yon -1e30, range 0
///   to 500.
/// - any other object: hither 0.1, yon -1e30, range 0 to 500 only.
/// - no node or no object: nothing changes.
void ViewFromCameraNode(INode* node, TimeValue t, ViewParams& view, int width = 0, int height = 0);

/// Fills `view` from a viewport without a camera or spot: its world-to-view transform, a
/// perspective projection for a perspective view (else parallel), its field of view, the zoom
/// of its screen scale at the origin / 400; hither 0.1, yon -1e30 (no far plane), environment
/// range 0 to 1000.
void ViewFromViewport(const ViewExp& viewport, ViewParams& view);

/// The frame size of a viewport that shows the safe frame: the output's aspect
/// (`outputWidth` x `outputHeight`) fitted into the window, in integer arithmetic: the window's
/// width and the height that keeps the aspect; when that is taller than the window, the
/// window's height and the width that keeps the aspect, at most the window's width; at least 1
/// each way. An output size below 1 leaves the window's size.
void FitSafeFrame(int windowWidth, int windowHeight, int outputWidth, int outputHeight,
                  int& r_width, int& r_height) noexcept;

/// A pause of interactive rendering: it runs from `holdOffStart` for `holdOffTicks` ticks of
/// GetSysTicks (0: none).
struct LInteractiveHoldOff {
    int32_t holdOffStart = 0;
    int32_t holdOffTicks = 0;

    /// A pause of `ticks` from now, replacing the one before.
    void HoldOff(int32_t ticks) noexcept;

    /// Whether the pause runs at `now`; a pause that has ended is cleared.
    [[nodiscard]] bool IsHeld(int32_t now) noexcept;
};

/// The process's one pause of interactive rendering.
[[nodiscard]] LInteractiveHoldOff& GetInteractiveHoldOff() noexcept;
