#pragma once

// The stroke recombiner: joins the strokes of a picture whose ends meet into longer strokes, so
// that the scanner makes fewer blank jumps. The picture is cut into its lit segments; every
// segment has two ends. Each free end in turn is looked at together with the free ends around it
// (a cluster), the combination of joins inside the cluster with the highest total score is
// chosen, each joined pair of ends moves onto its midpoint, and the joined segments are finally
// walked into new strokes.
//
//     segments:  A---B  B'--C  C'--D        ends: 0 1  2 3  4 5  (other end of e: e ^ 1)
//     joins:        1 <-> 2      3 <-> 4     B, B' -> their midpoint; C, C' likewise
//     result:    A---B---C---D  (blank on D)
//
// An end's link is the end it is joined to (0 or more), kFree (-1), kClosed (-2: it stays a
// stroke end) or kConsumed (-3: its segment is dropped, or the end was written out). Links only
// go from kFree to a join, kClosed or kConsumed in Run, and to kConsumed in GetResult.
//
// The score of a join favours straight continuations and short gaps (`AngleWeight`,
// `JoinScore`); joins sharper than the minimum angle, across colours beyond the tolerance, across
// groups or across edge classes (strict) are refused. A cluster of at most
// kRecombinerSearchLimit candidates is searched exhaustively; a larger one is matched greedily,
// best score first.
//
// An end keeps only what a join changes (position, camera position, repeat count, flag word)
// and the index of the picture point it was taken from; every other field of a written point
// (colour, group, attributes, pass flags, ...) is read from the input picture, which stays in
// place from Setup to GetResult. So the ends are half the size of points, and a large picture's
// ends stay in the caches longer.
//
// Invariants:
// - The ends of the k-th listed segment are 2k (its start) and 2k + 1 (its end); end e was taken
//   from point `source` of the input, its segment starts at point source - (e & 1).
// - With keepStrokes the joints inside an existing stroke are joined from the start, so only
//   the first and last ends of the strokes take part.
// - Every free end is listed in the one cell of the grid that holds it, each cell's ends in
//   ascending index order (`m_cellStart`, `m_members`); ends joined before Run starts are not
//   listed. The cells around an end hold every end within 2d of it, so a cluster merges their
//   lists from the highest end down.
//
// Calling order: construct, Setup, Run, GetResult, destroy; an object serves one run. It is
// large (the score matrix and the greedy pair list, about 1 MiB) and lives in a shared block
// (`AllocRecombiner`), never on a stack. It runs on the conversion worker; the context's abort
// flag, read once per cluster, is the only thing other threads touch.

#include "conversion/engine/ConversionPipeline.h"
#include "conversion/passes/LProximityGrid.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/LVector3Dt.h"
#include "system/base/XArray.h"
#include "system/base/XRef.h"

#include <algorithm>
#include <cstdint>

class LCvtCtx;

/// The most candidates of one cluster: further ends within reach of a base end are not
/// considered in its cluster (they may still be joined from their own clusters).
inline constexpr int32_t kRecombinerMaxCluster = 256;
/// The largest cluster that is searched exhaustively; larger ones are matched greedily.
inline constexpr int32_t kRecombinerSearchLimit = 8;
/// The grid of the ends has at most this many cells per end, and at least kRecombinerMinCells
/// cells in all when its extent allows: a cluster does not depend on the cells' size, and a
/// table of heads in proportion to the ends costs far less to set up than one of the extent
/// over the join distance.
inline constexpr int32_t kRecombinerCellsPerEnd = 2;
inline constexpr int32_t kRecombinerMinCells = 1024;
/// The grid's box spans the ends, or, where a few far ones stretch that span, the bulk of at most
/// this many ends spread over the list: the box only decides how the ends spread over the cells
/// (ends outside it fall into the edge cells), so a sample finds the bulk well enough, and
/// sorting a sample costs far less than sorting every coordinate of the picture.
inline constexpr int32_t kRecombinerBoxSample = 256;
/// The greedy matching sorts a cluster's joinable pairs when they are more than this; fewer it
/// takes best first without sorting (the same pairs in the same order).
inline constexpr int32_t kRecombinerGreedySortPairs = 128;
/// AngleWeight(c) = kRecombinerAngleWeight / (c + kRecombinerAngleOffset): 1 for a straight
/// continuation (c = -1), about 0.029 for a right angle and 0.0148 for folding back.
inline constexpr double kRecombinerAngleWeight = 0.03;
inline constexpr double kRecombinerAngleOffset = 1.03;
/// Squared join distance below which the gap term of JoinScore is 1: with d = 0 only coincident
/// ends are joined, and dividing by d squared would give NaN.
inline constexpr double kRecombinerTinyDistanceSq = 1e-12;
/// Range of camera depths within a cluster below which the depth factor stays off: the ends then
/// lie at one depth and the factor would only amplify rounding.
inline constexpr double kRecombinerMinDepthRange = 1e-10;
/// Score of a join across edge classes when the edge classes are compared but not strictly.
inline constexpr double kRecombinerEdgeKindScore = 0.001;

class LRecombiner {
public:
    /// The end is free: it may still be joined.
    static constexpr int32_t kFree = -1;
    /// The end stays a stroke end and takes part in no further join.
    static constexpr int32_t kClosed = -2;
    /// The segment is dropped, or the end has been written out.
    static constexpr int32_t kConsumed = -3;

    /// One end of a segment: the position, camera position, repeat count and flag word of its
    /// own point (joins move and merge them), the index of that point in the input (the first
    /// link of the point written for it), and the end's link. The rest of the written point is
    /// the segment start's, its colour the end point's where colours interpolate.
    struct End {
        LVector3Dt<double> position;
        LVector3Dt<double> cameraPoint;
        int32_t repeat = 0;
        uint32_t flags = LPicPoint::kFlagDefault;
        int32_t source = 0;
        int32_t link = kFree;

        [[nodiscard]] bool HasCameraPoint() const noexcept {
            return (flags & LPicPoint::kFlagCameraPoint) != 0;
        }
    };

    /// A candidate of the cluster: the end, the other end of its segment, whether a matching
    /// has taken it, and whether it lies within d of the base end.
    struct Candidate {
        int32_t end = 0;
        int32_t partner = 0;
        bool used = false;
        bool near = false;
    };

    /// A choice of joins for one cluster: the total score, the candidates it has decided, the
    /// joined pairs of ends and the ends that become kClosed (kept), kConsumed (dropped) or stay
    /// free (untouched).
    struct Matching {
        double score = 0.0;
        int32_t used = 0;
        int32_t pairCount = 0;
        int32_t pairs[kRecombinerMaxCluster][2];
        int32_t keptCount = 0;
        int32_t kept[kRecombinerMaxCluster];
        int32_t droppedCount = 0;
        int32_t dropped[kRecombinerMaxCluster];
        int32_t untouchedCount = 0;
        int32_t untouched[kRecombinerMaxCluster];

        /// Empties every list and sets the score.
        void Reset(double initialScore) noexcept;
        /// Copies the score, the counts and the listed elements of `other`.
        void Assign(const Matching& other) noexcept;
    };

    /// An empty recombiner for one run under `context`: distances 0, cosine of the minimum angle
    /// 1, no ends. The context must outlive it.
    explicit LRecombiner(const LCvtCtx& context) noexcept;

    LRecombiner(const LRecombiner&) = delete;
    LRecombiner& operator=(const LRecombiner&) = delete;

    /// Stores the arguments of the run and lists the ends of every lit segment of `picture`
    /// (see the top of this file), listing the free ones in the cells of a proximity grid whose
    /// cells are about 4d wide, or wider where that would make more than kRecombinerCellsPerEnd
    /// cells per end. Keeps a copy of the picture's header for the result. `picture` must stay
    /// alive and unchanged until GetResult has returned (Run and GetResult read its points; the
    /// result may replace it). Returns false when memory is short for the ends or the grid: the
    /// recombiner then holds no ends, and its result must not replace the picture. A picture of
    /// fewer than two points has no ends.
    [[nodiscard]] bool Setup(const LPic& picture, const LRecombinerSetup& setup) noexcept;

    /// Decides the joins: for every end in index order that is still free, its cluster, the
    /// scores and the best matching, which is then applied. Stops at the next cluster once the
    /// context's abort flag is raised (the joins decided so far stay). Returns the number of
    /// joins made.
    int32_t Run() noexcept;

    /// Walks the joined segments into strokes: each chain from its head (a closed loop opened at
    /// its lowest segment start, its joint written at both ends), a joint written once, a lone
    /// end doubled into a two-point dot, the blank flag on every stroke's last point. The result
    /// has the input's header. Consumes the links, so it is called once. Returns false when memory
    /// is short; `r_picture` is then unchanged.
    [[nodiscard]] bool GetResult(LPic& r_picture) noexcept;

    /// The weight of the angle between two segments' inward directions, by its cosine `c`.
    [[nodiscard]] static double AngleWeight(double c) noexcept {
        return kRecombinerAngleWeight / (c + kRecombinerAngleOffset);
    }

    /// The score of joining two ends whose segments' inward directions have the cosine `c`,
    /// whose segments are `l1` and `l2` long and which lie `q` apart (squared): -1 when q > d
    /// squared or when both segments have a length and the joint is sharper than the minimum
    /// angle (c above its cosine); otherwise the angle weight, blended towards 1 for segments
    /// shorter than d (1 when a segment has no length), times 1 - q / d squared (times 1 when d
    /// squared is below kRecombinerTinyDistanceSq).
    [[nodiscard]] double JoinScore(double c, double l1, double l2, double q) const noexcept;

    /// The ends listed by Setup, with their links as Run and GetResult left them.
    [[nodiscard]] const XArray<End>& GetEnds() const noexcept { return m_ends; }

private:
    // The input point that starts the segment of end e: every field of e's written point that
    // is not the end's own.
    [[nodiscard]] const LPicPoint& SegmentStart(int32_t e) const noexcept {
        return m_source[m_ends[e].source - (e & 1)];
    }
    // The colour of end e: its own point's where the segment's colour interpolates, else the
    // segment start's.
    [[nodiscard]] const LZdvXColor& ColorOf(int32_t e) const noexcept {
        const LPicPoint& start = SegmentStart(e);
        return (e & 1) != 0 && start.ColorInterpolates() ? m_source[m_ends[e].source].color
                                                         : start.color;
    }
    // True when ends with the segment starts `a` and `b` and the colours `ca` and `cb` may be
    // joined at all: equal source tags (the low three pass flags and the reserved word) when they
    // are checked, equal groups when they are checked, colours within the tolerance unless
    // colours are ignored, and the same colour interpolation bit.
    [[nodiscard]] bool CanJoin(const LPicPoint& a, const LZdvXColor& ca, const LPicPoint& b,
                               const LZdvXColor& cb) const noexcept;
    // The point written for end e: the segment start with the end's own fields.
    void WritePoint(int32_t e, LPicPoint& r_point) const noexcept;
    // Makes the cluster of the free end b: b itself, then the free ends above b, highest first,
    // that may be joined to b and lie within 2d.
    void CollectCluster(int32_t b) noexcept;
    // Adds end e to the cluster of the free end b when it is free, may be joined to b and lies
    // within 2d of it. Needs m_baseStart and m_baseColor of b (CollectCluster).
    void Consider(int32_t b, int32_t e) noexcept;
    // The inward vectors, the zero-length segments, the depth factor and the score matrix.
    void ScoreCluster() noexcept;
    // Whether candidates i and j may be joined when both are unused: one of them near, not the
    // two ends of one segment, a score of 0 or more.
    [[nodiscard]] bool Joinable(int32_t i, int32_t j) const noexcept;
    // The score of candidates i and j (row-major over the cluster's candidates).
    [[nodiscard]] double& Score(int32_t i, int32_t j) noexcept {
        return m_scores[i * m_clusterCount + j];
    }
    [[nodiscard]] double Score(int32_t i, int32_t j) const noexcept {
        return m_scores[i * m_clusterCount + j];
    }
    // Every combination of joins of the unused candidates; the best into m_best.
    void SearchMatchings() noexcept;
    // The joinable pairs best score first (then by first and second candidate), each taken
    // while both are unused.
    void GreedyMatching() noexcept;
    // Applies m_best to the ends; returns the number of joins.
    int32_t ApplyBest() noexcept;
    // The span of the ends' finite coordinates along one axis (LRecombiner.cpp).
    struct AxisSpan;
    // Fits the grid over the span `x` by `y` of the ends' finite positions, or over the bulk of
    // a sample of them where a few far ones stretch that span.
    void FitGrid(const AxisSpan& x, const AxisSpan& y, int32_t cellBudget) noexcept;
    // Walks the joined segments into strokes (see GetResult), consuming `links` (the ends'
    // links, one per end), and returns the number of points; writes them to `out` unless it is
    // null.
    int32_t WalkChains(int32_t* links, LPicPoint* out) const noexcept;

    // A joinable pair of the greedy matching.
    struct ScoredPair {
        double score;
        int32_t first;
        int32_t second;
    };

    const LCvtCtx& m_context;
    LRecombinerSetup m_setup;
    double m_d = 0.0;
    double m_d2 = 0.0;
    double m_2d = 0.0;
    double m_2d2 = 0.0;
    double m_cosMin = 1.0;
    // The short-segment blend of JoinScore ramps from m_rampLow (0) to m_rampHigh (d).
    double m_rampLow = 0.0;
    double m_rampHigh = 0.0;
    int32_t m_colorTolSq = 0;
    // The input picture's header (no points), and its points (Setup to GetResult).
    LPic m_header;
    const LPicPoint* m_source = nullptr;
    // The segment start and the colour of the cluster's base end (CollectCluster).
    const LPicPoint* m_baseStart = nullptr;
    const LZdvXColor* m_baseColor = nullptr;
    XArray<End> m_ends;
    // The cells (only their geometry), and the free ends of cell c in ascending order:
    // m_members[m_cellStart[c] .. m_cellStart[c + 1]).
    XRef<LProximityGrid> m_grid;
    XArray<int32_t> m_cellStart;
    XArray<int32_t> m_members;

    // The cluster and its per-candidate values (ScoreCluster).
    Candidate m_cluster[kRecombinerMaxCluster];
    int32_t m_clusterCount = 0;
    LVector3Dt<double> m_position[kRecombinerMaxCluster];
    LVector3Dt<double> m_inward[kRecombinerMaxCluster];
    double m_length[kRecombinerMaxCluster];
    LVector3Dt<double> m_inward3d[kRecombinerMaxCluster];
    double m_length3d[kRecombinerMaxCluster];
    bool m_has3d[kRecombinerMaxCluster];
    uint32_t m_edgeClass[kRecombinerMaxCluster];
    // Symmetric, n x n for a cluster of n candidates, so that a small cluster's scores share a
    // few cache lines; negative or NaN: the two cannot be joined. Read only for unused
    // candidates.
    double m_scores[kRecombinerMaxCluster * kRecombinerMaxCluster];

    Matching m_working;
    Matching m_best;
    ScoredPair m_pairs[kRecombinerMaxCluster * (kRecombinerMaxCluster - 1) / 2];
};

// Inline: it is computed for every pair of a cluster.
inline double LRecombiner::JoinScore(double c, double l1, double l2, double q) const noexcept {
    if (q > m_d2) {
        return -1.0;
    }
    const double m = std::min(l1, l2);
    double f = 1.0;
    if (m > m_rampLow) {
        if (c > m_cosMin) {
            return -1.0;
        }
        f = AngleWeight(c);
        if (m < m_rampHigh) {
            // Very short segments barely care about the angle.
            const double t = (m - m_rampLow) / (m_rampHigh - m_rampLow);
            f = (1.0 - t) + t * f;
        }
    }
    const double h = m_d2 < kRecombinerTinyDistanceSq ? 1.0 : 1.0 - q / m_d2;
    return f * h;
}

/// Allocates a recombiner for `context` in a new shared block held by `r_block` (whose destroy
/// callback runs the destructor). Returns it, or null when memory is short.
LRecombiner* AllocRecombiner(XRef<LRecombiner>& r_block, const LCvtCtx& context) noexcept;
