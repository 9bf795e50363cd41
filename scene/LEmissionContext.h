#pragma once

// Emission of candidate lines into the frame's picture: every mesh edge, contour and surface
// intersection the passes choose ends here. `EmitEdgeSegment` hands the projected line to
// `ClipEdgeToPicture`, which walks the triangle tree along it, cuts it against each triangle that
// may hide it (`LClipTriangle::ClipSegment`), classifies what is left and appends each wanted
// piece as two points, a lit start and a blanked end; afterwards `EmitEdgeSegment` gives the
// line's first and last point the repeat limits of the line's end vertices and the repeat count
// of a corner, when those points still lie at the line's own ends.
//
// The emission context is the state one stream of emission writes: the current line colour, a
// colour cache per node, the visit marks of the local-silhouette search, the target picture and
// the work stacks. The frame's geometry, node records and triangle tree are only read, so
// chunks of whole faces can run side by side, each with a context of its own, and their pictures
// joined in chunk order give the picture one context would give.
//
// A piece's points (`LPicPoint`, fields not named keep a fresh point's values):
//
//     field       start point S                   end point E
//     x, y        (pixel - W/2) x 2 / max(W, H), clamped to -1..1 (W x H the frame in pixels)
//     z           0, or with o_preserve_z the distance (perspective) or the depth in picture
//                 units, then offset and scale unless an automatic depth mode is on
//     color       lineStartColor / Lerp(t0)       lineEndColor / Lerp(t1)   (with gradient)
//     blank       0                               1
//     group       the node number
//     flags       0x1 | P's minRepeat << 4 | P's maxRepeat << 8
//     cameraPoint the point taken back to camera space (ScreenToCamera)
//     attributes  0x1 vertex colours, 0x2 soft blank, 0x80 other kinds else 0x40,
//                 overlap groups << 8, noise filter << 12, 0x10000 fine interpolation off
//
// A split line is not nested one call per split: the pieces that wait for their turn go on an
// explicit stack (iterator copy, flags, ends and range), taken in line order, so thousands of
// occluders along one line need no call stack, and the picture is the one the recursion gives.

#include "conversion/picture/LPic.h"
#include "conversion/picture/LVector3Dt.h"
#include "scene/LNodeColorTable.h"
#include "scene/LTriHalfSpace.h"
#include "system/colours/LZdvXColor.h"

#include <cstdint>
#include <vector>

class LFaceLaserParams;
class LLineExtractor;
struct LFaceColorParams;
struct LTriVisitQuery;

class LEmissionContext {
public:
    /// The most faces a local-silhouette neighbourhood lists.
    static constexpr int32_t kNeighbourLimit = 1024;

    /// A context that emits into `picture` (null: lines are walked and classified, nothing is
    /// appended) with the visit marks `visits`, reading the extractor's frame.
    LEmissionContext(const LLineExtractor& extractor, LPic* picture, LTriVisitQuery& visits);
    LEmissionContext(const LEmissionContext&) = delete;
    LEmissionContext& operator=(const LEmissionContext&) = delete;

    /// Makes `colour` the current line colour from end to end: both ends `colour`, no gradient.
    void SetLineColor(const LZdvXColor& colour) noexcept;

    /// Makes the current line colour run from `start` at the line's start to `end` at its end.
    void SetLineColorRange(const LZdvXColor& start, const LZdvXColor& end) noexcept;

    /// `GetCachedLineColor` of node `nodeNumber`'s colour table through this context's own cache
    /// (a pure memo: the answer is the table's).
    [[nodiscard]] LZdvXColor CachedLineColor(int32_t nodeNumber, const LFaceColorParams& colour,
                                             int32_t materialId);

    const LLineExtractor& extractor;
    /// The picture the pieces are appended to; null: none.
    LPic* picture;
    /// The visit marks of the local-silhouette search.
    LTriVisitQuery* visits;

    // The current line colour, set before every line and kept from line to line: without
    // gradient the line is drawn in `lineStartColor` from end to end, with it the colour runs
    // from `lineStartColor` at its start to `lineEndColor` at its end. White at first.
    LZdvXColor lineStartColor;
    LZdvXColor lineEndColor;
    bool lineColorGradient = false;

    // Counters of what the context did: lines given to EmitEdgeSegment, triangles asked to cut
    // one (ClipSegment calls), points that could not be appended (memory), and neighbourhood
    // searches stopped at the entry limit.
    int64_t linesEmitted = 0;
    int64_t clipSegmentCalls = 0;
    /// Surface intersections: triangle pairs given to the triangle test, and those that crossed.
    int64_t pairsTested = 0;
    int64_t pairsFound = 0;
    int32_t failedAppends = 0;
    int32_t limitedSearches = 0;

    /// A piece of a split line that waits for its turn: where its walk goes on (the tree walk,
    /// or the position in the line's tile candidates), its flags, its screen ends and its range
    /// within the whole line.
    struct PendingPiece {
        LTriHalfSpaceLineItor walk;
        int32_t cursor;
        uint32_t flags;
        LVector3Dt<double> a;
        LVector3Dt<double> b;
        double t0;
        double t1;
    };

    /// One step of the local-silhouette search in progress: the face, its budget, whether it is
    /// a first step, and the next of its edges to look across.
    struct NeighbourStep {
        int32_t face;
        int32_t budget;
        bool first;
        int32_t edge;
    };

    // Work storage, kept between lines so that a steady frame allocates nothing.
    std::vector<PendingPiece> pending;
    /// The tile candidates (ranks) of the line being cut.
    std::vector<int32_t> candidates;
    /// The tile candidates of the probe triangle of the surface intersections (its lines are
    /// cut while its candidates are walked).
    std::vector<int32_t> probeCandidates;
    std::vector<NeighbourStep> steps;
    int32_t neighbours[kNeighbourLimit + 1];

private:
    LNodeColorTable colours;
    int32_t coloursNode = 0;
};

/// Emits one candidate line of node `nodeNumber`: clips it against the frame's hiding triangles
/// and appends its wanted pieces (`ClipEdgeToPicture`), then anchors the first and last point
/// appended. `params` is the line's set P, `startParams` and `endParams` the sets of its start
/// and end vertex (the same as P for contours and intersections); `face` and `neighbour` its
/// faces (node-local, -1 none); `skip` its local-silhouette faces ended by -1 (or null); `flags`
/// its edge flag word and `kinds` the (possibly reduced) selection mask of P; `screenStart` and
/// `screenEnd` its projected ends (pixels and depth).
///
/// Anchoring: the first point is anchored when it lies within o_max_epsilon_same of the screen
/// start in x and in y, the last likewise at the screen end. An anchored first point takes the
/// start set's repeat limits, an anchored last point the end set's; a corner bit (0x4000000
/// start, 0x8000000 end) with an anchored end gives that point P's creaseRepeat, when the run
/// spans at least o_max_epsilon_crease_rep_minlen pixels in x or in y. Nothing of this happens
/// without a picture, when nothing was appended, or when the flags have no corner bit and the
/// three sets are one. A line whose screen ends are not finite (a view-clipped end of a line
/// with coordinates far beyond any scene, which single precision cannot place) draws nothing.
void EmitEdgeSegment(LEmissionContext& context, const LFaceLaserParams& params,
                     const LFaceLaserParams& startParams, const LFaceLaserParams& endParams,
                     int32_t nodeNumber, int32_t face, int32_t neighbour, const int32_t* skip,
                     uint32_t flags, uint32_t kinds, const LVector3Dt<double>& screenStart,
                     const LVector3Dt<double>& screenEnd);

/// The last stage of ClipEdgeToPicture for one piece `start`-`end` (range `t0`..`t1`) whose
/// walk is over: the final classification of its flags, the wanted test against `kinds`, the
/// minimum length, and, with a picture, its two points appended (see the file comment).
void AppendLinePiece(LEmissionContext& context, const LFaceLaserParams& params, int32_t nodeNumber,
                     uint32_t flags, uint32_t kinds, const LVector3Dt<double>& start,
                     const LVector3Dt<double>& end, double t0, double t1);

/// Cuts the line `start`-`end` (covering `t0`..`t1` of the whole line) against the triangles of
/// the frame's tree and appends every wanted piece, in line order.
///
/// The tree is walked when the flags carry a silhouette test (0x2, 0x4) or the mask does not
/// want both visible (0x4000) and hidden (0x8000) lines; otherwise the line is kept whole. A
/// triangle takes part when it hides lines, or, for a silhouette test, when it is a front face
/// of the line's own node. It may hide the line (nothing emitted), shorten it, or split it; the
/// pieces after the first wait on the context's stack and continue the walk from the triangle
/// after the splitting one. Each piece left is classified (a surviving silhouette drops fold and
/// local silhouette, a surviving local silhouette drops fold, "may be hidden" goes), must be
/// wanted by `kinds` and at least o_max_epsilon_minlen pixels long in x or in y, and is then
/// appended as two points (see the file comment).
void ClipEdgeToPicture(LEmissionContext& context, const LFaceLaserParams& params,
                       int32_t nodeNumber, int32_t face, int32_t neighbour, const int32_t* skip,
                       uint32_t flags, uint32_t kinds, const LVector3Dt<double>& start,
                       const LVector3Dt<double>& end, double t0, double t1);
