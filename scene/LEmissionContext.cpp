#include "scene/LEmissionContext.h"

#include "faces/LFaceLaserParams.h"
#include "scene/EdgeFlags.h"
#include "scene/LLineExtractor.h"
#include "scene/SceneInternal.h"

#include <algorithm>
#include <cmath>

namespace {

using V = LVector3Dt<double>;

/// The larger side of the frame in pixels, as a double (0 for an empty frame).
double FrameSpan(const LLineExtractor& x) noexcept {
    return static_cast<double>(std::max(x.frameWidth, x.frameHeight));
}

/// A pixel coordinate in picture units: 0 at the frame's middle `half`, +-1 at half the larger
/// side from it, clamped to -1..1. An empty frame maps everything to 0.
double ToPicture(double pixel, double half, double span) noexcept {
    if (!(span > 0.0)) {
        return 0.0;
    }
    return std::clamp((pixel - half) * 2.0 / span, -1.0, 1.0);
}

/// The pixel coordinate of a picture coordinate (the inverse of ToPicture inside the frame).
double ToPixel(double picture, double half, double span) noexcept {
    return half + picture * span / 2.0;
}

/// The depth written into a point for the screen depth `depth` (see the file comment of the
/// header).
double PictureDepth(const LLineExtractor& x, double depth) noexcept {
    const LCvtPars& pars = x.cvtPars;
    if (!pars.o_preserve_z) {
        return 0.0;
    }
    double z = 0.0;
    if (x.perspective) {
        z = -1.0 / depth;
    } else {
        const double span = FrameSpan(x);
        z = span > 0.0 ? depth * x.scaleX * 2.0 / span : 0.0;
    }
    if (!pars.o_preserve_z_auto_center && !pars.o_preserve_z_auto_scale_down) {
        z = std::clamp((z + pars.o_preserve_z_offset) * pars.o_preserve_z_scale, -1.0, 1.0);
    }
    return z;
}

/// The attribute word of a piece of set `p` drawn with the surviving kinds `w`.
uint32_t PieceAttributes(const LFaceLaserParams& p, bool perVertexColor, uint32_t w) noexcept {
    uint32_t attributes = 0;
    if (perVertexColor) {
        attributes |= LPicPoint::kAttrColorInterpolates;
    }
    if (p.allowSoftblank) {
        attributes |= LPicPoint::kAttrAllowSoftblank;
    }
    attributes |= (w & kEdgeOtherKinds) != 0 ? LPicPoint::kAttrEdgeOther
                                             : LPicPoint::kAttrEdgeFoldOrSilhouette;
    attributes |= (static_cast<uint32_t>(p.overlapGroups) << 8) & LPicPoint::kAttrOverlapGroupMask;
    attributes |= (static_cast<uint32_t>(p.noiseFilter) << LPicPoint::kAttrNoiseFilterShift) &
                  LPicPoint::kAttrNoiseFilterMask;
    if (!p.fineInterpolation) {
        attributes |= LPicPoint::kAttrFineInterpolationOff;
    }
    return attributes;
}

/// Whether a line or piece with flags `f` must walk the tree: it carries a silhouette test, or
/// the set does not want both visible and hidden lines (so hiding decides what is drawn).
bool WalkNeeded(uint32_t f, uint32_t kinds) noexcept {
    const bool silhouetteTest = (f & (kEdgeSilhouette | kEdgeLocalSilhouette)) != 0;
    const bool bothVisibilities = (kinds & kEdgeVisible) != 0 && (kinds & kEdgeHidden) != 0;
    return silhouetteTest || !bothVisibilities;
}

/// The part r0..r1 of the line a-b over t0..t1, in place.
void Shorten(V& a, V& b, double& t0, double& t1, double r0, double r1) noexcept {
    const V d = b - a;
    const double dt = t1 - t0;
    const V na = a + d * r0;
    const V nb = a + d * r1;
    const double nt0 = t0 + dt * r0;
    const double nt1 = t0 + dt * r1;
    a = na;
    b = nb;
    t0 = nt0;
    t1 = nt1;
}

/// The triangles a line's cut visits, in the tree's order: the tree walk along the current
/// segment, or the tile candidates of the whole line, of which those whose box the current
/// segment overlaps in x and y (a triangle whose box it misses leaves it whole). Both yield
/// every triangle that can cut the segment, in the same order.
class LineWalk {
public:
    LineWalk(LEmissionContext& c, const V& a, const V& b)
        : geometry(c.extractor.geometry), candidates(c.candidates) {
        tiled = geometry.TilesUsable() && geometry.tiles.SegmentCandidates(a, b, candidates);
    }

    /// The first triangle for the segment a-b.
    const LClipTriangle* First(const V& a, const V& b) noexcept {
        if (!tiled) {
            return tree.Start(geometry, 1, a, b);
        }
        cursor = -1;
        return Next(a, b);
    }

    /// The next triangle for the (possibly shortened) segment a-b.
    const LClipTriangle* Next(const V& a, const V& b) noexcept {
        if (!tiled) {
            tree.start = a;
            tree.end = b;
            return tree.Next();
        }
        const auto count = static_cast<int32_t>(candidates.size());
        while (++cursor < count) {
            const LClipTriangle& t = geometry.clipTriangles[geometry.tiles.TriangleAt(
                candidates[static_cast<size_t>(cursor)])];
            if (t.box.OverlapsSegmentXY(a, b)) {
                return &t;
            }
        }
        cursor = count;
        return nullptr;
    }

    /// Where a piece that waits goes on: from the triangle after the current one.
    [[nodiscard]] const LTriHalfSpaceLineItor& TreeState() const noexcept { return tree; }
    [[nodiscard]] int32_t Cursor() const noexcept { return cursor; }
    void Resume(const LTriHalfSpaceLineItor& state, int32_t position) noexcept {
        tree = state;
        cursor = position;
    }

private:
    const LRenderGeometry& geometry;
    std::vector<int32_t>& candidates;
    bool tiled = false;
    LTriHalfSpaceLineItor tree;
    int32_t cursor = -1;
};

} // namespace

LEmissionContext::LEmissionContext(const LLineExtractor& x, LPic* target, LTriVisitQuery& marks)
    : extractor(x), picture(target), visits(&marks) {}

void LEmissionContext::SetLineColor(const LZdvXColor& colour) noexcept {
    lineStartColor = colour;
    lineEndColor = colour;
    lineColorGradient = false;
}

void LEmissionContext::SetLineColorRange(const LZdvXColor& start, const LZdvXColor& end) noexcept {
    lineStartColor = start;
    lineEndColor = end;
    lineColorGradient = true;
}

LZdvXColor LEmissionContext::CachedLineColor(int32_t nodeNumber, const LFaceColorParams& colour,
                                             int32_t materialId) {
    if (nodeNumber != coloursNode) {
        if (nodeNumber <= 0 || nodeNumber >= extractor.renderNodes.GetCount()) {
            return LineColorFromSource(colour);
        }
        colours = extractor.renderNodes[nodeNumber].colorTable;
        colours.cacheValid = false;
        coloursNode = nodeNumber;
    }
    return GetCachedLineColor(colours, colour, materialId);
}

void AppendLinePiece(LEmissionContext& context, const LFaceLaserParams& p, int32_t nodeNumber,
                     uint32_t f, uint32_t kinds, const LVector3Dt<double>& a,
                     const LVector3Dt<double>& b, double t0, double t1) {
    // Classification: a surviving silhouette is no fold or local silhouette; a surviving local
    // silhouette is no fold.
    if ((f & kEdgeSilhouette) != 0) {
        f &= ~(kEdgeFold | kEdgeLocalSilhouette);
    } else if ((f & kEdgeLocalSilhouette) != 0) {
        f &= ~kEdgeFold;
    }
    f &= ~kEdgeMayBeHidden;
    const uint32_t w = f & kinds;
    if (!EdgeFlagsWanted(w, ~uint32_t{0})) {
        return;
    }
    const LLineExtractor& x = context.extractor;
    const double minLength = x.cvtPars.o_max_epsilon_minlen;
    if (!(std::fabs(b.x - a.x) >= minLength || std::fabs(b.y - a.y) >= minLength)) {
        return;
    }
    LPic* picture = context.picture;
    if (picture == nullptr) {
        return;
    }

    const double span = FrameSpan(x);
    const double halfW = x.frameWidth / 2.0;
    const double halfH = x.frameHeight / 2.0;
    bool perVertexColor = false;
    if (nodeNumber > 0 && nodeNumber < x.renderNodes.GetCount()) {
        perVertexColor = x.renderNodes[nodeNumber].perVertexColor;
    }
    const uint32_t attributes = PieceAttributes(p, perVertexColor, w);

    LPicPoint points[2];
    const V* ends[2] = {&a, &b};
    const double ts[2] = {t0, t1};
    for (int k = 0; k < 2; ++k) {
        const V& s = *ends[k];
        LZdvXColor colour = k == 0 ? context.lineStartColor : context.lineEndColor;
        if (context.lineColorGradient) {
            colour = context.lineStartColor.Lerp(context.lineEndColor, static_cast<float>(ts[k]));
        }
        LPicPoint& point = points[k];
        point.Init(ToPicture(s.x, halfW, span), ToPicture(s.y, halfH, span), PictureDepth(x, s.z),
                   LZdvXColor(), k == 1, 0, false);
        point.color = colour;
        point.group = nodeNumber;
        point.flags = LPicPoint::kFlagCameraPoint;
        point.SetRepeatLimits(p.minRepeat, p.maxRepeat);
        x.ScreenToCamera(point.cameraPoint, s);
        point.attributes = attributes;
    }
    for (const LPicPoint& point : points) {
        if (!picture->Append(point)) {
            ++context.failedAppends;
        }
    }
}

void ClipEdgeToPicture(LEmissionContext& context, const LFaceLaserParams& params,
                       int32_t nodeNumber, int32_t face, int32_t neighbour, const int32_t* skip,
                       uint32_t flags, uint32_t kinds, const LVector3Dt<double>& start,
                       const LVector3Dt<double>& end, double t0, double t1) {
    if (!WalkNeeded(flags, kinds)) {
        AppendLinePiece(context, params, nodeNumber, flags, kinds, start, end, t0, t1);
        return;
    }

    const LLineExtractor& x = context.extractor;
    std::vector<LEmissionContext::PendingPiece>& pending = context.pending;
    // A caller may run inside another's walk only on a context of its own; the stack's part
    // below `base` is not ours.
    const size_t base = pending.size();

    LineWalk walk(context, start, end);
    uint32_t f = flags;
    V a = start;
    V b = end;
    const LClipTriangle* t = walk.First(a, b);
    uint32_t pieceFlags[LClipTriangle::ClipPieceCount];
    double pieceStart[LClipTriangle::ClipPieceCount];
    double pieceEnd[LClipTriangle::ClipPieceCount];
    for (;;) {
        bool hidden = false;
        for (; t != nullptr; t = walk.Next(a, b)) {
            const bool ownFront = (f & (kEdgeSilhouette | kEdgeLocalSilhouette)) != 0 &&
                                  t->owner == nodeNumber && !t->backFacing;
            if (!t->hides && !ownFront) {
                continue;
            }
            ++context.clipSegmentCalls;
            const int n = t->ClipSegment(x, nodeNumber, face, neighbour, skip, f, kinds, a, b,
                                         pieceFlags, pieceStart, pieceEnd);
            if (n <= 0) {
                hidden = true;
                break;
            }
            if (n >= 2) {
                // Pieces 1 .. n-1 wait, the nearest on top; each goes on from this triangle.
                for (int k = n - 1; k >= 1; --k) {
                    V pa = a;
                    V pb = b;
                    double pt0 = t0;
                    double pt1 = t1;
                    Shorten(pa, pb, pt0, pt1, pieceStart[k], pieceEnd[k]);
                    pending.push_back(
                        {walk.TreeState(), walk.Cursor(), pieceFlags[k], pa, pb, pt0, pt1});
                }
            }
            f = pieceFlags[0];
            if (pieceStart[0] > 0.0 || pieceEnd[0] < 1.0) {
                Shorten(a, b, t0, t1, pieceStart[0], pieceEnd[0]);
            }
        }
        if (!hidden) {
            AppendLinePiece(context, params, nodeNumber, f, kinds, a, b, t0, t1);
        }
        // The next waiting piece starts as a line of its own would: without a silhouette test
        // left and with both visibilities wanted it is emitted whole, else its walk goes on.
        t = nullptr;
        while (t == nullptr && pending.size() > base) {
            const LEmissionContext::PendingPiece next = pending.back();
            pending.pop_back();
            f = next.flags;
            a = next.a;
            b = next.b;
            t0 = next.t0;
            t1 = next.t1;
            if (!WalkNeeded(f, kinds)) {
                AppendLinePiece(context, params, nodeNumber, f, kinds, a, b, t0, t1);
                continue;
            }
            walk.Resume(next.walk, next.cursor);
            t = walk.Next(a, b);
            if (t == nullptr) {
                // Its walk is over at once: the piece is final.
                AppendLinePiece(context, params, nodeNumber, f, kinds, a, b, t0, t1);
            }
        }
        if (t == nullptr) {
            return;
        }
    }
}

void EmitEdgeSegment(LEmissionContext& context, const LFaceLaserParams& params,
                     const LFaceLaserParams& startParams, const LFaceLaserParams& endParams,
                     int32_t nodeNumber, int32_t face, int32_t neighbour, const int32_t* skip,
                     uint32_t flags, uint32_t kinds, const LVector3Dt<double>& screenStart,
                     const LVector3Dt<double>& screenEnd) {
    ++context.linesEmitted;
    if (!IsFinite(screenStart) || !IsFinite(screenEnd)) {
        return;
    }
    LPic* picture = context.picture;
    const int32_t c0 = picture != nullptr ? picture->GetCount() : 0;
    ClipEdgeToPicture(context, params, nodeNumber, face, neighbour, skip, flags, kinds, screenStart,
                      screenEnd, 0.0, 1.0);
    if (picture == nullptr) {
        return;
    }
    if ((flags & kEdgeCornerBits) == 0 && &params == &startParams && &params == &endParams) {
        return;
    }
    if (picture->GetCount() <= c0) {
        return;
    }

    const LLineExtractor& x = context.extractor;
    const double span = FrameSpan(x);
    const double halfW = x.frameWidth / 2.0;
    const double halfH = x.frameHeight / 2.0;
    const double same = x.cvtPars.o_max_epsilon_same;
    LPicPoint& first = (*picture)[c0];
    LPicPoint& last = (*picture)[picture->GetCount() - 1];
    const double firstX = ToPixel(first.x, halfW, span);
    const double firstY = ToPixel(first.y, halfH, span);
    const double lastX = ToPixel(last.x, halfW, span);
    const double lastY = ToPixel(last.y, halfH, span);
    const bool startAnchored =
        std::fabs(firstX - screenStart.x) <= same && std::fabs(firstY - screenStart.y) <= same;
    const bool endAnchored =
        std::fabs(lastX - screenEnd.x) <= same && std::fabs(lastY - screenEnd.y) <= same;

    if (startAnchored) {
        first.SetRepeatLimits(startParams.minRepeat, startParams.maxRepeat);
    }
    if (endAnchored) {
        last.SetRepeatLimits(endParams.minRepeat, endParams.maxRepeat);
    }
    const double runMin = x.cvtPars.o_max_epsilon_crease_rep_minlen;
    const bool longEnough =
        std::fabs(firstX - lastX) >= runMin || std::fabs(firstY - lastY) >= runMin;
    if (!longEnough) {
        return;
    }
    if ((flags & kEdgeStartCorner) != 0 && startAnchored) {
        first.repeat = params.creaseRepeat;
    }
    if ((flags & kEdgeEndCorner) != 0 && endAnchored) {
        last.repeat = params.creaseRepeat;
    }
}
