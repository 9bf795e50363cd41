#pragma once

// Overlap resolution: for a pair of runs that overlap removal found lying on top of each other
// (two stretches of linked strokes within the overlap distance, see LPic.h, "The linked picture
// of overlap removal"), which run stays and what happens to the other one: blanked, marked
// hidden, or both cut back to a common meeting point, the kept run taking over the anchors
// (repeat counts) and, when colours are ignored, the colours of the run it replaces.
//
//     4   the overlap rule names a winner        the loser is hidden or blanked
//     5   a run is a whole stroke                 of two whole strokes the smaller xy extent goes
//                                                 (N on a tie), else the whole one goes
//     6   both runs reach one end of their open   cut both back from their nearest pair of points
//         strokes (tails, heads, tail and head)   to its midpoint when the overshooting parts stay
//                                                 near the other run; else the part of the
//                                                 smaller extent goes, its anchors merged
//     7   a run inside its stroke is shorter      nothing
//         than `o_overlap_minlen`
//     8   M inside its stroke, N at an end        N goes
//     9   M at an end, N inside its stroke        M goes
//     10  both inside their strokes               N goes
//
// The first case that applies settles the pair. "Goes" (drop A into B): with ignored colours B
// takes the larger colours of A's nearest points, B and A take each other's larger anchors, and
// A is blanked (`LPic::BlankRun`).
//
// A run that another was dropped into stands for it from then on. When cases 5, 8, 9 or 10 would
// drop such a run, the other run goes instead (it lies as near), and when both stand for dropped
// runs neither goes. Without this a chain of nearly parallel strokes, each dropped into the next,
// went dark up to its last stroke, far from the first ones (a fan of strokes lost whole sectors).

#include "conversion/passes/LOverlapRule.h"
#include "conversion/passes/RunSearch.h"
#include "conversion/picture/LPic.h"
#include "system/base/XArray.h"

#include <cstdint>

/// A run of a linked picture: the points lo, next(lo), ..., hi.
struct LOverlapRun {
    int32_t lo = 0;
    int32_t hi = 0;
};

/// What a resolution needs of the overlap parameters.
struct LOverlapSettings {
    /// `o_overlap_close` squared: points this near overlap.
    double close2 = 0.0;
    /// `o_overlap_minlen`: the shortest run inside a stroke that is resolved.
    double minlen = 0.0;
    /// `o_overlap_ignore_color`: the kept run takes over the dropped run's colours.
    bool ignoreColor = false;
    LOverlapRule rule;
};

/// Both flag words take the larger of their minimum repeat counts (bits 4 to 7) and the larger of
/// their maximum repeat counts (bits 8 to 11); other bits stay.
void MergeRepeatRange(uint32_t& p, uint32_t& q) noexcept;

/// Both attribute words take the smaller of their noise-filter levels (bits 12 to 15); the
/// fine-interpolation-off bit (bit 16) stays set on both only when it was set on both, otherwise
/// it is cleared on both; other bits stay.
void MergeSegmentFlags(uint32_t& p, uint32_t& q) noexcept;

/// Resolves pairs of runs of one linked picture (see the top of this file). Borrows the picture
/// and the search, which follows every point the resolution moves.
class LOverlapResolver {
public:
    /// Borrows the picture, whose count must not change while the resolver lives. When memory
    /// for one mark per point is short, a run that stands for dropped runs is not kept from
    /// going.
    LOverlapResolver(LPic& picture, const LOverlapSettings& settings, LRunSearch& search,
                     const LOverlapSearchTuning& tuning) noexcept;

    /// Resolves the pair of disjoint runs `m` (on the stroke of the point that started the search)
    /// and `n`. Returns the number of live marks cleared by blanking (hiding counts nothing).
    int32_t Resolve(const LOverlapRun& m, const LOverlapRun& n) noexcept;

    /// The two points that the last `Resolve` moved to where the strokes now meet, -1 and -1
    /// when it moved none.
    void GetLastMoved(int32_t& r_a, int32_t& r_b) const noexcept {
        r_a = m_movedA;
        r_b = m_movedB;
    }

private:
    // Whether the stroke through p is closed (`LPic::StrokeExtent`, from the recorded strokes
    // when the search has them).
    bool IsClosed(int32_t p) noexcept;
    // drop(a into b); returns BlankRun's count.
    int32_t Drop(const LOverlapRun& a, const LOverlapRun& b) noexcept;
    // drop(a into b), unless a stands for dropped runs: then drop(b into a), or nothing when b
    // does too. The run that stays then stands for the one that went.
    int32_t DropUnlessTaken(const LOverlapRun& a, const LOverlapRun& b) noexcept;
    // Whether a point of the run stands for a dropped run.
    bool StandsForDropped(const LOverlapRun& run) const noexcept;
    // Marks the points of the run as standing for a dropped run.
    void MarkStandsForDropped(const LOverlapRun& run) noexcept;
    // The end overlaps: M's overshooting part is its tail (after the meeting point) when mTail,
    // else its head; likewise for N.
    int32_t ResolveEnds(const LOverlapRun& m, const LOverlapRun& n, bool mTail,
                        bool nTail) noexcept;
    // Whether every point of `part` but `except` lies within the overlap distance of `other`.
    bool StaysNear(const LOverlapRun& part, int32_t except, const LOverlapRun& other) noexcept;
    // The summed 3-D length of the run's moves.
    double PathLength(const LOverlapRun& run) const noexcept;

    LPic& m_picture;
    const LOverlapSettings& m_settings;
    LRunSearch& m_search;
    LOverlapSearchTuning m_tuning;
    // Per point: it belongs to a run that a dropped run went into. Empty when memory was short.
    XArray<bool> m_standsForDropped;
    // The points the last Resolve moved.
    int32_t m_movedA = -1;
    int32_t m_movedB = -1;
};
