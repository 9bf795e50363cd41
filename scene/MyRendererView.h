#pragma once

// The renderer's host view: what the scene objects are asked for their render meshes with. It
// projects camera-space points through the line extractor of the frame, so that objects whose
// meshes depend on the view (screen-size subdivision, view-aligned sprites) see the laser
// frame's own projection.
//
// Invariants:
// - At construction the host's view defaults stand (screen 640 x 480, world-to-view identity,
//   projection type -1, flags 1) and no extractor is set.
// - The extractor is borrowed: the renderer that owns the view is the extractor and outlives it.

#include "platform/host/Renderer.h"

class LLineExtractor;

class MyRendererView : public View {
public:
    MyRendererView() = default;

    /// Sets the view up for a laser frame: `extractor` projects, the world-to-view transform is
    /// the camera's (`viewParams.affineTM`), and the screen is `width` x `height` pixels.
    void Setup(const LLineExtractor* extractor, const ViewParams& viewParams, int width,
               int height) noexcept;

    /// The screen position of the camera-space point `p`: x and y of the extractor's
    /// CameraToScreen when an extractor is set, else p's own x and y.
    Point2 ViewToScreen(Point3 p) override;

    /// The extractor that projects, or null.
    [[nodiscard]] const LLineExtractor* GetExtractor() const noexcept { return extractor; }

private:
    const LLineExtractor* extractor = nullptr;
};
