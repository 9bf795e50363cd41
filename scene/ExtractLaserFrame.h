#pragma once

// One eye of one laser frame: the frame's projection and view planes from the camera, the size
// and the render type, then the scene collection ("Pass 1..."), the triangle tree ("Prepare
// Tree..."), the edge pass with the contours ("Rendering...") and the surface intersections
// ("Surface Intersections..."), which append the frame's visible lines to a picture. The renderer's
// per-frame driver calls it once per eye, around it the parts of a frame that are the renderer's
// own (time limit, frame number, stereo choice, outputs).
//
//     1. size, SetupProjection (render type: region, blow-up, crop), inverse scales
//     2. the eye: offsetX moves by the eye shift and centreX so that points at the zero-parallax
//        distance keep their screen position
//     3. the host view for the frame (MyRendererView::Setup)
//     4. SetupViewPlanes (side planes at the visible edges; near and far from the camera's clip
//        range when it has a far distance), aspect factors
//     5. the frame's stores reset (ResetFrameStores)
//     6. "Pass 1...": RendINodeEnumPass1 over the scene (the host calls on the calling thread, the
//        geometry derived from the meshes on the extractor's workers), the render instances
//        freed, the scene statistics shown
//     7. "Prepare Tree...": BuildTriangleTree (its subtrees on the extractor's workers, the
//        tree laid out flat for the intersections' probes), then the screen-tile index over it
//        when the store's `useTiles` is on (BuildTriangleTiles)
//     8. "Rendering...": RendINodeEnumFrame over the scene (mesh edges, then each node's
//        contours) with one emission context into the picture
//     9. "Surface Intersections...": ComputeSurfaceIntersections with the same context
// After steps 6, 7, 8 and 9 an abort (the abort byte) ends the frame with false. The frame also
// fails when a clip triangle could not be stored (lines it hides would be drawn), the scene
// collection on the workers found no memory for its work space, or a point could not be
// appended (lines would be missing). A projection that is not usable (a scale of
// 0 or one that is not finite, from a zoom or field of view of 0, an empty frame, or a value
// that is not finite) shows nothing: the passes are left out and the frame has no lines.

#include "conversion/picture/LPic.h"
#include "platform/host/Renderer.h"
#include "platform/host/Time.h"
#include "scene/LSceneWalk.h"

#include <cstdint>

class INode;
class LLineExtractor;
class LShadeSceneInterface;
class MyRendererView;

/// What one eye of a frame is extracted from.
struct LFrameRequest {
    /// The root of the scene's node tree (the walks start at it).
    INode* sceneRoot = nullptr;
    /// The frame time.
    TimeValue t = 0;
    /// The camera: world-to-camera transform, projection type, field of view or zoom, clip
    /// range (`yon` above 0 switches the near and far planes on).
    ViewParams viewParams;
    /// Render type (RENDTYPE_...) and the frame's size in pixels, and whether hidden nodes are
    /// rendered (`rendHidden`); a selection render (RENDTYPE_SELECT) takes selected nodes only.
    RendParams rendParams;
    /// The region and blow-up of the frame (render types 1, 2 and 4).
    FrameRendParams frame;
    /// The view the objects are asked for their meshes with; null: a view of the extraction's
    /// own for the frame.
    MyRendererView* view = nullptr;
    /// The host's progress display, or null.
    RendProgressCallback* progress = nullptr;
    /// The render is a material-editor preview.
    bool materialEditorRender = false;
    /// Interactive rendering or a material-editor preview.
    bool previewRender = false;
    /// The scene's root and ambient light for the shaded colours (null: see LShadeRequest).
    LShadeSceneInterface* scene = nullptr;
    /// Camera-space x shift of a stereo eye (+ half the eye distance for the left eye, - for the
    /// right one); 0: no eye.
    double eyeShift = 0.0;
    /// The distance in front of the camera at which the two eyes see a point at the same place.
    double zeroParallaxDistance = 0.0;
    /// The picture the lines are appended to; null: lines are selected and cut, nothing kept.
    LPic* picture = nullptr;
};

/// What an extraction did, for the progress display and the measurements.
struct LFrameCounts {
    int64_t lines = 0;            ///< lines given to the emission
    int64_t clipSegmentCalls = 0; ///< triangles asked to cut a line
    int64_t pairsTested = 0;      ///< triangle pairs given to the intersection test
    int64_t pairsFound = 0;       ///< pairs that crossed
    int32_t limitedSearches = 0;  ///< neighbourhood searches stopped at their entry limit
};

/// Steps 1 to 5 of the file comment: the projection, the eye, `view` set up for the frame,
/// the view planes and aspect factors, the stores reset. Returns the walk the passes share.
LSceneWalk SetupLaserFrame(LLineExtractor& extractor, const LFrameRequest& request,
                           MyRendererView& view);

/// Extracts one eye of a laser frame into `request.picture` (see the file comment). Returns
/// false when the frame was aborted, a clip triangle could not be stored or a point could not
/// be appended.
bool ExtractLaserFrame(LLineExtractor& extractor, const LFrameRequest& request,
                       LFrameCounts* counts = nullptr);
