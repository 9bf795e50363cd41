#pragma once

// The part of the renderer that extracts a frame's lines: the camera projection between camera
// space and screen space, the six view planes, the per-frame geometry store with its clip
// triangles and triangle tree, the renderer's own conversion record and the abort byte. The
// renderer derives from it, so its members are the renderer's, and the scene code reaches them
// without knowing the renderer.
//
// Spaces. Camera space is the host camera's: the eye at the origin, looking along negative z,
// so visible points have z < 0. Screen space holds (x, y, depth): x and y in pixels of the output
// bitmap, depth growing with the distance from the eye, 1/z for a perspective view and -z for an
// orthographic one (both smaller for nearer points).
//
// A frame's set-up, in order (the driver's, once per laser frame and eye):
//   1. `frameWidth` and `frameHeight` from the render size.
//   2. `SetupProjection`: projection type, scales, centre and the frame's visible edges from the
//      camera and the render type (a region crop changes the frame size).
//   3. For a stereo eye, the driver shifts `offsetX` and `centreX`.
//   4. `SetupViewPlanes`: near and far planes from the camera's clip range, the four side planes
//      at the visible edges, all in camera space.
//   5. `geometry.Clear()`, then the passes: clip triangles through `AddClipTriangleClipped` and
//      `AddClipTriangle`, the tree, lines through `ClipToFrustum` and `CameraToScreen`.
// The fields stay fixed while the frame is extracted.
//
// Invariants:
// - `geometry.abortFlag` points at `timeSliceExpired` for the extractor's whole life, so the
//   extractor is neither copied nor moved.
// - `timeSliceExpired` is the one field another thread writes (the frame's time-limit timer);
//   every loop of extraction only reads it.
// - A perspective view never projects a point at or behind the eye: with the near and far
//   planes off it clips by a near plane at `kImplicitNearDistance` (SceneTolerances.h), and
//   `SetupViewPlanes` never puts the near plane closer than that.

#include "conversion/LCvtPars.h"
#include "scene/ExtractionChunks.h"
#include "scene/LClipPlane.h"
#include "scene/LRenderGeometry.h"
#include "scene/LRenderInstance.h"
#include "scene/LRenderNode.h"
#include "system/base/XArray.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ViewParams;
class FrameRendParams;

/// The frame's visible edges in pixels: left and right in x, top and bottom in y (top > bottom
/// for the frame's y axis, which points up).
struct LFrameEdges {
    double left = 0.0;
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
};

/// Clip triangles made apart from the store, on a worker, and appended to it later in order.
struct LClipTriangleBuffer {
    std::vector<LClipTriangle> triangles;
    /// The triangles that could not be kept for want of memory: each is a failed clip triangle.
    int32_t failed = 0;
};

class LLineExtractor {
public:
    // Indices of `viewPlanes`.
    static constexpr int NearPlane = 0;
    static constexpr int FarPlane = 1;
    static constexpr int XMinPlane = 2;
    static constexpr int XMaxPlane = 3;
    static constexpr int YMaxPlane = 4;
    static constexpr int YMinPlane = 5;
    static constexpr int ViewPlaneCount = 6;

    /// A perspective view of scale 1 without planes; the store aimed at `timeSliceExpired`.
    LLineExtractor();
    virtual ~LLineExtractor() = default;
    LLineExtractor(const LLineExtractor&) = delete;
    LLineExtractor& operator=(const LLineExtractor&) = delete;

    /// Sets the projection from the camera and the render type, for a frame of `frameWidth` x
    /// `frameHeight` pixels, and returns the frame's visible edges. Perspective: scale
    /// -(1 / tan(fov / 2)) x width / 2 on both axes; orthographic: min(width, height) / (zoom x
    /// 400). The centre is the frame's middle; offsets become 0; the edges are the frame's
    /// border. A blow-up render (type 2) scales and moves the projection by the frame's blow-up
    /// factor and centre; a region render (1) moves the edges to the region's; a region crop (4)
    /// makes the frame the region's size and moves the centre with it. Inverse scales last; a
    /// zero scale gives infinite inverses, which no clip plane keeps anything of.
    LFrameEdges SetupProjection(const ViewParams& viewParams, int renderType,
                                const FrameRendParams& frame);

    /// Sets the six view planes for the current projection (offsets and centre included) and
    /// the visible `edges`. A perspective view with a far distance `yon` above 0 clips by the
    /// near plane at `hither` (at least `kImplicitNearDistance`) and the far plane at `yon`
    /// (`nearFarEnabled`); otherwise near and far are off. The side planes keep exactly what
    /// projects within the edges: for an orthographic view at the camera-space coordinates the
    /// edges project from, the eye offset included.
    void SetupViewPlanes(const LFrameEdges& edges, double hither, double yon);

    /// Projects the camera-space point `p` to the screen into `out` and returns `out`; `p` is
    /// read first, so `out` may be `p`. Perspective: w = 1/z, x = (p.x + offsetX) scaleX w +
    /// centreX, y likewise, depth w. Orthographic: no division, depth -z. A point at z = 0 in a
    /// perspective view gives infinities (the clipping never lets one through).
    LVector3Dt<double>& CameraToScreen(LVector3Dt<double>& out,
                                       const LVector3Dt<double>& p) const noexcept;

    /// The inverse of `CameraToScreen`: the camera-space point of the screen point `s`.
    LVector3Dt<double>& ScreenToCamera(LVector3Dt<double>& out,
                                       const LVector3Dt<double>& s) const noexcept;

    /// The plane that clips by depth in front of the eye: the near plane while `nearFarEnabled`,
    /// else for a perspective view the implicit near plane at `kImplicitNearDistance`; null for
    /// an orthographic view without near and far planes.
    [[nodiscard]] const LClipPlane* FrontPlane() const noexcept;

    /// Clips the camera-space segment p0-p1 in place by the view planes in the order near, far
    /// (both only with `nearFarEnabled`; a perspective view without them clips by the implicit
    /// near plane instead), x-min, x-max, y-max, y-min, updating the flag word's end bits as
    /// `LClipPlane::ClipSegment` does. Returns false, at the first plane that leaves nothing,
    /// when nothing of the segment is in view.
    [[nodiscard]] bool ClipToFrustum(LVector3Dt<double>& p0, LVector3Dt<double>& p1,
                                     uint32_t& flags) const noexcept;

    /// Clips the camera-space triangle `t` (overwritten) by the view planes in the order of
    /// `ClipToFrustum` and appends every piece left through `AddClipTriangle`. Returns the
    /// number of clip triangles appended; a face can become several.
    int AddClipTriangleClipped(int32_t owner, const LFaceData& faceRecord, int32_t materialId,
                               LTrianglePoints& t, bool backFacing, bool nullFace, bool hides,
                               LClipTriangleBuffer* buffer = nullptr);

    /// Projects the camera-space triangle `t` in place and appends it to the store's clip
    /// triangles (`LClipTriangle::Set`). Returns 1, or 0 when a projected corner is not finite
    /// (the face hides nothing) or the array cannot grow; the latter is counted in the store's
    /// `failedClipTriangles`, so that the frame fails instead of drawing lines this face hides.
    /// With a `buffer` the triangle goes there instead and a failure counts in the buffer: the
    /// store is left alone, so that workers may make clip triangles side by side.
    int AddClipTriangle(int32_t owner, const LFaceData& faceRecord, int32_t materialId,
                        LTrianglePoints& t, bool backFacing, bool nullFace, bool hides,
                        LClipTriangleBuffer* buffer = nullptr);

    /// Makes the per-frame scene stores fresh: `renderNodes` back to its reserved element,
    /// the geometry store cleared, `nodeNumber` and the statistics counters 0. The driver calls
    /// it before the scene collection.
    void ResetFrameStores();

    // Frame size in pixels (the render size, or the region's for a crop).
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;

    // Projection of the frame (see the file comment).
    bool perspective = true;
    double offsetX = 0.0; ///< added to camera x before projecting (the stereo eye shift)
    double offsetY = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double centreX = 0.0; ///< screen position of the view axis
    double centreY = 0.0;
    double invScaleX = 1.0; ///< 1 / scaleX
    double invScaleY = 1.0;
    bool nearFarEnabled = false; ///< the near and far planes take part in clipping
    LClipPlane viewPlanes[ViewPlaneCount];

    /// The frame's geometry store.
    LRenderGeometry geometry;

    /// The renderer's own copy of the conversion record: the tolerances of line extraction.
    LCvtPars cvtPars;

    /// Aspect factors of the frame: 1 for the longer side, the shorter side over the longer for
    /// the other.
    float aspectX = 0.0f;
    float aspectY = 0.0f;

    /// One record per node taken in the current frame, indexed by its node number; element 0
    /// stays empty (LRenderNode.h).
    XArray<LRenderNode> renderNodes;
    /// The number of the node being walked; 0 before each walk of the frame.
    int32_t nodeNumber = 0;
    // Scene statistics of the current frame's collection: light objects met, render meshes
    // taken and their faces.
    int32_t lightCount = 0;
    int32_t meshCount = 0;
    int32_t meshFaceCount = 0;

    /// World-space mesh copies for the shaded colours (LRenderInstance.h); emptied after each
    /// frame's collection.
    LRenderInstanceTable instances;

    /// The workers of the passes that run in chunks (ExtractionChunks.h): 1 the sequential
    /// path, 0 (the default) all cores.
    int32_t workerCount = 0;
    /// The chunk pictures of the edge pass and the intersections, kept between frames.
    LEmissionChunks emissionChunks;

    /// Set by the frame's time-limit timer (another thread) or a user abort; the loops poll it.
    std::atomic<uint8_t> timeSliceExpired{0};

private:
    // The planes that clip in this frame, in order; returns their number.
    int ActivePlanes(const LClipPlane* (&r_planes)[ViewPlaneCount]) const noexcept;
    int ClipChain(const LClipPlane* const* planes, int count, int32_t owner,
                  const LFaceData& faceRecord, int32_t materialId, LTrianglePoints& t,
                  bool backFacing, bool nullFace, bool hides, LClipTriangleBuffer* buffer);

    LClipPlane implicitNear;
};
