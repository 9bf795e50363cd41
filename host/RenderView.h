#pragma once

// What a render looks through and when, from the scene's render settings: the frames it walks,
// the camera or viewport of its view and the parameters the renderer's Open and Render take.

#include "host/HostScene.h"
#include "host/RenderFrames.h"
#include "platform/host/Renderer.h"

#include <cstdint>
#include <string>

namespace host {

/// What the renderer's Open and Render take, from the scene's render settings.
struct RenderParams {
    RendParams rp;
    FrameRendParams frp;
    ViewParams view;
    DefaultLight light;
    bool lightless = false; ///< the scene has no light: the default light goes with Open

    /// The size of the frame buffer the host hands the renderer: the render's, or for a cropped
    /// render (RENDTYPE_REGIONCROP) the region's, which is then the whole image, as the renderer
    /// draws its frame.
    IPoint2 FrameBufferSize() const;
};

/// The view of a render of `scene` (which outlives it) as its render settings give it.
///
/// Invariant: `scene` is not null.
class RenderView {
public:
    explicit RenderView(const HostScene& scene) : scene(&scene) {}

    /// The times to render, from the host's render settings (RenderFrames::FromHost walked over
    /// the animation range and the current time).
    static FrameWalk Frames();

    /// The parameters of a render of `frames` through `camera` (null: the viewport).
    RenderParams MakeRenderParams(const FrameWalk& frames, INode* camera) const;

    /// Without a render size of the scene's own, the render takes the aspect of the file's
    /// `camera` (when it gives one); the width stays.
    void TakeCameraAspect(INode* camera) const;

    /// Why the render cannot be made as its settings stand, or empty: a cropped render whose
    /// region reaches past the render's size (a crop is a part of the frame).
    std::string RenderProblem() const;

    /// The camera node the render looks through, or null for a viewport.
    INode* ViewCamera() const;

    /// The viewport the render looks through without a camera: the scene's, else the active one.
    ViewExp* ViewViewport() const;

    /// The view at t: through the camera node, else through the viewport.
    ViewParams ViewAt(INode* camera, TimeValue t) const;

    /// Frames the scene's meshes in the parallel views of the viewports the scene does not
    /// describe, as a 3-D host shows a scene it opens.
    void FrameAxisViews() const;

private:
    const HostScene* scene;
};

} // namespace host
