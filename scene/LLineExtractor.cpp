/*
 * Sets up a frame's projection and view planes, clips camera-space segments and triangles, and
 * projects triangles to the screen. `SetupProjection` must run before `SetupViewPlanes`, which
 * builds the side planes from its scales, centre and returned edges. Both kinds of clipping take
 * their planes from `ActivePlanes`, so segments and triangles meet the same planes in the same
 * order. `ClipChain` cuts a triangle in camera space; `AddClipTriangle` then projects each piece
 * and stores it in `geometry` or a worker's buffer. Segments are clipped in place and left in
 * camera space.
 */
#include "scene/LLineExtractor.h"

#include "platform/host/Renderer.h"
#include "scene/SceneInternal.h"
#include "scene/SceneTolerances.h"
#include "system/base/SaturatingCast.h"

#include <algorithm>
#include <cmath>
#include <new>

LLineExtractor::LLineExtractor() {
    geometry.abortFlag = &timeSliceExpired;
    implicitNear.SetNear(kImplicitNearDistance);
}

LFrameEdges LLineExtractor::SetupProjection(const ViewParams& viewParams, int renderType,
                                            const FrameRendParams& frame) {
    // `w` and `h` keep the full render size: a region crop overwrites `frameWidth` and
    // `frameHeight` below but still needs the old height to move the centre.
    const double w = frameWidth;
    const double h = frameHeight;
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    perspective = viewParams.projType == PROJ_PERSPECTIVE;
    offsetX = 0.0;
    offsetY = 0.0;
    if (perspective) {
        // Negative because visible points have z < 0: the sign cancels that of 1/z. With a width
        // of 640 and a fov of 90 degrees (radians here) the scale is -320, and camera x = 1 at z =
        // -2 lands at 1 * -320 * -0.5 + 320 = 480.
        scaleX = -(1.0 / std::tan(static_cast<double>(viewParams.fov) * 0.5)) * cx;
        scaleY = scaleX;
    } else {
        scaleX = std::min(w, h) / (static_cast<double>(viewParams.zoom) * 400.0);
        scaleY = scaleX;
    }
    centreX = cx;
    centreY = cy;
    LFrameEdges edges{0.0, w, h, 0.0};

    switch (renderType) {
    case RENDTYPE_BLOWUP: {
        const double fx = frame.blowupFactor.x;
        const double fy = frame.blowupFactor.y;
        scaleX *= fx;
        scaleY *= fy;
        // A point at the blow-up centre lands in the middle of the frame. The sign differs for y
        // because the centre's y counts down from the top while screen y points up.
        centreX += (cx - frame.blowupCenter.x) * fx;
        centreY -= (cy - frame.blowupCenter.y) * fy;
        break;
    }
    case RENDTYPE_REGION:
        edges.left = frame.regxmin;
        edges.right = frame.regxmax + 1.0;
        // Region rows count down from the top and the maximum is inclusive, hence the + 1. For h =
        // 480 and rows 100 to 199, top is 380 and bottom 280.
        edges.top = h - frame.regymin;
        edges.bottom = h - (frame.regymax + 1.0);
        break;
    case RENDTYPE_REGIONCROP:
        frameWidth = SaturateToInt32(static_cast<double>(frame.regxmax) - frame.regxmin + 1.0);
        frameHeight = SaturateToInt32(static_cast<double>(frame.regymax) - frame.regymin + 1.0);
        edges.right = frameWidth;
        edges.top = frameHeight;
        centreX -= frame.regxmin;
        // The region's lower edge becomes y = 0: with h = 480 and rows 100 to 199 it lies at 280,
        // so a centre of 240 moves to -40.
        centreY -= h - (frame.regymax + 1.0);
        break;
    default:
        break;
    }

    // Taken after the switch, since a blow-up changes the scales.
    invScaleX = 1.0 / scaleX;
    invScaleY = 1.0 / scaleY;
    return edges;
}

void LLineExtractor::SetupViewPlanes(const LFrameEdges& edges, double hither, double yon) {
    // Near and far planes of an earlier frame stay in `viewPlanes`; this flag is what keeps them
    // out of `ActivePlanes`.
    nearFarEnabled = false;
    if (perspective) {
        if (yon > 0.0) {
            nearFarEnabled = true;
            // A near plane at the eye would let the eye point through to the projection.
            viewPlanes[NearPlane].SetNear(std::max(hither, kImplicitNearDistance));
            viewPlanes[FarPlane].SetFar(yon);
        }
        viewPlanes[XMinPlane].SetPerspectiveXPos(edges.left, scaleX, centreX, offsetX);
        viewPlanes[XMaxPlane].SetPerspectiveXNeg(edges.right, scaleX, centreX, offsetX);
        viewPlanes[YMaxPlane].SetPerspectiveYNeg(edges.top, scaleY, centreY, offsetY);
        viewPlanes[YMinPlane].SetPerspectiveYPos(edges.bottom, scaleY, centreY, offsetY);
    } else {
        // The camera-space coordinate that projects onto each edge: the projection adds the eye
        // offset before it scales, so the plane lies the offset before the scaled edge.
        viewPlanes[XMinPlane].SetOrthoXPos((edges.left - centreX) * invScaleX - offsetX);
        viewPlanes[XMaxPlane].SetOrthoXNeg((edges.right - centreX) * invScaleX - offsetX);
        viewPlanes[YMaxPlane].SetOrthoYNeg((edges.top - centreY) * invScaleY - offsetY);
        viewPlanes[YMinPlane].SetOrthoYPos((edges.bottom - centreY) * invScaleY - offsetY);
    }
}

LVector3Dt<double>& LLineExtractor::CameraToScreen(LVector3Dt<double>& out,
                                                   const LVector3Dt<double>& p) const noexcept {
    const LVector3Dt<double> c = p;
    if (perspective) {
        const double w = 1.0 / c.z;
        out.x = (c.x + offsetX) * scaleX * w + centreX;
        out.y = (c.y + offsetY) * scaleY * w + centreY;
        out.z = w;
    } else {
        out.x = (c.x + offsetX) * scaleX + centreX;
        out.y = (c.y + offsetY) * scaleY + centreY;
        out.z = -c.z;
    }
    return out;
}

LVector3Dt<double>& LLineExtractor::ScreenToCamera(LVector3Dt<double>& out,
                                                   const LVector3Dt<double>& s) const noexcept {
    const LVector3Dt<double> c = s;
    if (perspective) {
        // Screen depth is 1/z, so its reciprocal is camera z again. With scale -320 and centre
        // 320, screen x = 480 at depth -0.5 gives w = -2 and x = 160 * (-1/320) * -2 = 1.
        const double w = 1.0 / c.z;
        out.x = (c.x - centreX) * invScaleX * w - offsetX;
        out.y = (c.y - centreY) * invScaleY * w - offsetY;
        out.z = w;
    } else {
        out.x = (c.x - centreX) * invScaleX - offsetX;
        out.y = (c.y - centreY) * invScaleY - offsetY;
        out.z = -c.z;
    }
    return out;
}

const LClipPlane* LLineExtractor::FrontPlane() const noexcept {
    if (nearFarEnabled) {
        return &viewPlanes[NearPlane];
    }
    return perspective ? &implicitNear : nullptr;
}

// Gives six planes with near and far on, five for a perspective view without them and four for an
// orthographic one. The implicit near plane replaces the near plane rather than joining it, so the
// array cannot overflow.
int LLineExtractor::ActivePlanes(const LClipPlane* (&r_planes)[ViewPlaneCount]) const noexcept {
    int count = 0;
    if (const LClipPlane* front = FrontPlane()) {
        r_planes[count++] = front;
    }
    if (nearFarEnabled) {
        r_planes[count++] = &viewPlanes[FarPlane];
    }
    r_planes[count++] = &viewPlanes[XMinPlane];
    r_planes[count++] = &viewPlanes[XMaxPlane];
    r_planes[count++] = &viewPlanes[YMaxPlane];
    r_planes[count++] = &viewPlanes[YMinPlane];
    return count;
}

bool LLineExtractor::ClipToFrustum(LVector3Dt<double>& p0, LVector3Dt<double>& p1,
                                   uint32_t& flags) const noexcept {
    const LClipPlane* planes[ViewPlaneCount];
    const int count = ActivePlanes(planes);
    for (int k = 0; k < count; ++k) {
        // On false, `p0`, `p1` and `flags` may already carry the changes of earlier planes, so the
        // caller must drop them.
        if (!planes[k]->ClipSegment(p0, p1, flags)) {
            return false;
        }
    }
    return true;
}

int LLineExtractor::AddClipTriangleClipped(int32_t owner, const LFaceData& faceRecord,
                                           int32_t materialId, LTrianglePoints& t, bool backFacing,
                                           bool nullFace, bool hides, LClipTriangleBuffer* buffer) {
    const LClipPlane* planes[ViewPlaneCount];
    const int count = ActivePlanes(planes);
    return ClipChain(planes, count, owner, faceRecord, materialId, t, backFacing, nullFace, hides,
                     buffer);
}

// One step of the chain clips by the first plane and hands what is left, one or two
// triangles, to the next step; the last step appends. Each step owns its second triangle, so
// the depth is the number of planes and nothing is allocated.
int LLineExtractor::ClipChain(const LClipPlane* const* planes, int count, int32_t owner,
                              const LFaceData& faceRecord, int32_t materialId, LTrianglePoints& t,
                              bool backFacing, bool nullFace, bool hides,
                              LClipTriangleBuffer* buffer) {
    if (count == 0) {
        return AddClipTriangle(owner, faceRecord, materialId, t, backFacing, nullFace, hides,
                               buffer);
    }
    LTrianglePoints out;
    // The first piece stays in `t`, the second goes to `out`. The call for `t` goes on to
    // overwrite it, down to projecting it, while `out` waits untouched for its own turn. Each
    // plane at most doubles the pieces, so six planes give at most 64.
    const int kept = planes[0]->ClipTriangle(t, out);
    if (kept == 0) {
        return 0;
    }
    int added = ClipChain(planes + 1, count - 1, owner, faceRecord, materialId, t, backFacing,
                          nullFace, hides, buffer);
    if (kept == 2) {
        added += ClipChain(planes + 1, count - 1, owner, faceRecord, materialId, out, backFacing,
                           nullFace, hides, buffer);
    }
    return added;
}

int LLineExtractor::AddClipTriangle(int32_t owner, const LFaceData& faceRecord, int32_t materialId,
                                    LTrianglePoints& t, bool backFacing, bool nullFace, bool hides,
                                    LClipTriangleBuffer* buffer) {
    // Corners are projected in place, so `t` is no longer wholly in camera space afterwards, even
    // when a later corner makes the call return 0.
    for (LVector3Dt<double>& p : t) {
        CameraToScreen(p, p);
        if (!IsFinite(p)) {
            return 0;
        }
    }
    if (buffer != nullptr) {
        try {
            buffer->triangles.emplace_back();
        } catch (const std::bad_alloc&) {
            ++buffer->failed;
            return 0;
        }
        buffer->triangles.back().Set(owner, faceRecord, materialId, t, backFacing, nullFace, hides);
        return 1;
    }
    const int32_t index = geometry.clipTriangles.Alloc(1);
    if (index == 0) {
        ++geometry.failedClipTriangles;
        return 0;
    }
    geometry.clipTriangles[index].Set(owner, faceRecord, materialId, t, backFacing, nullFace,
                                      hides);
    return 1;
}

// Projection fields and view planes stay as they are, so this call does not stand in for
// `SetupProjection` or `SetupViewPlanes`.
void LLineExtractor::ResetFrameStores() {
    // Shrinking keeps the records beyond the count: release their stores first.
    for (int32_t i = 0; i < renderNodes.GetCount(); ++i) {
        renderNodes[i].Reset();
    }
    static_cast<void>(renderNodes.SetSize(1));
    geometry.Clear();
    nodeNumber = 0;
    lightCount = 0;
    meshCount = 0;
    meshFaceCount = 0;
}
