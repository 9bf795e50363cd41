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
// A is blanked (`BlankRun`).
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

class LCvtPars;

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
    // Whether the stroke through p is closed (`StrokeExtent`, from the recorded strokes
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

// The linked picture. While overlap removal runs, four fields of every point hold the linked view
// of the picture: `link1` the next point of the stroke (-1 after the last point of an open stroke;
// the last point of a closed stroke links to its first), `link2` the previous one, the mark
// (`softBlankOffMark`) set while the point belongs to a lit segment not taken out (live), and
// `link3` the point whose search has claimed it (-1 for none). A run (a, b) is the points a,
// next(a), ..., b. The operations below read the links and never follow them past the end
// of a stroke or around a stroke more than once; a run whose end is not reachable from its
// start ends there.

/// Sets the closed threshold (`SetClosedEpsilon`) and links every stroke (`FindStroke`):
/// inner points to their neighbours, the ends of a closed stroke to each other, the ends of an
/// open stroke to -1. A stroke of one point has both links -1.
void LinkStrokes(LPic& picture, const LCvtPars& pars) noexcept;

/// Finds the first and the last point of the linked stroke through `p` and returns whether it
/// is closed. On a loop the stroke starts at `p` and ends at its predecessor; an open stroke
/// whose ends lie within the closed threshold is linked into a loop and reported closed.
bool StrokeExtent(LPic& picture, int32_t p, int32_t& r_first, int32_t& r_last) noexcept;

/// The larger side of the xy bounding box of the run (a, b).
[[nodiscard]] double RunExtentXY(const LPic& picture, int32_t a, int32_t b) noexcept;

/// True when a point of the run (a, b) lies within the squared distance `d2` of point `p`.
[[nodiscard]] bool IsNearRun(const LPic& picture, int32_t p, int32_t a, int32_t b,
                             double d2) noexcept;

/// Blanks the run (from, to): the blank flag of `from` and of every point strictly inside is
/// set, so the run's moves go dark (`to` keeps its flags), and the live marks of the inner
/// points are cleared; `from` loses its mark when the move arriving at it is dark or hidden
/// (or it starts its stroke), `to` when its own move is (or it ends its stroke). A run of one
/// point is left alone. Returns the number of live marks cleared.
int32_t BlankRun(LPic& picture, int32_t from, int32_t to) noexcept;

/// `BlankRun` with the hidden mark (pass flag 4) set instead of the blank flag: the moves stay
/// lit and carry the mark.
int32_t HideRun(LPic& picture, int32_t from, int32_t to) noexcept;

/// For every kept point x from c up to but not including d: x's colour becomes the
/// component-wise maximum (`LZdvXColor::Max`) of its own and that of the point nearest to it
/// among a, next(a), ... up to but not including b (a alone when a = b; the first in that order
/// wins a tie). Only kept points change.
void MergeRunColours(LPic& picture, int32_t a, int32_t b, int32_t c, int32_t d) noexcept;

/// For every kept point x from c to d: with y the point of the dropped run (a, b) nearest to
/// x (the first in run order wins a tie), both take the larger of their repeat counts and
/// `MergeRepeatRange` of their flag words, and, unless x is d, `MergeSegmentFlags` of their
/// attribute words.
void MergeRunAnchors(LPic& picture, int32_t a, int32_t b, int32_t c, int32_t d) noexcept;
