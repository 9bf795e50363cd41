#pragma once

// Smart interpolation: points inserted into long moves, so that consecutive points lie no farther
// apart than a step length, and guard points a short distance inside the ends of a move that
// starts or ends at an anchored point.
//
//     anchored A ---g---+------+------+------+---g--- anchored B
//                guard   subdivision points   guard
//
// A move is handled when it is lit, or dark but starting at a marked point while `includeMarked`
// is set (the run-in and run-out of treated closed contours), and longer than the smallest
// enabled step or guard distance. Its step is `maxdist`; with `normal2`, a move shorter than
// `maxdist2Thresh` whose start allows fine interpolation takes the finer step `maxdist2` and gets
// at most `maxdist2MaxPts` subdivision points. Guards (with `guards`, when `guardDist` is below
// the step) go at the start of the picture's first move, of a move that starts where the blank
// flag changes at a point with repeats, and of a move that starts at a point with at least
// `guardMinRepeat` repeats; likewise at the end. A move too short for its guards and one step
// shares its length among them evenly (halves or thirds). The subdivision splits what lies
// between the guards into the fewest equal parts not longer than the step. Inserted points are
// `LPic::InterpolateAt` of the move (repeat 0, the other fields of the move's start).
//
// Robustness: a step that is not above 0 (or NaN) subdivides nothing; a move whose length is not
// finite gets no points; a cap below 0 counts as 0; a guard distance that is not above 0 drops
// the guard and counts as 0. Counts are 64-bit; the result is counted before it is built, and a
// picture that would grow beyond LPic::kMaxOutputPoints is not built.

#include "conversion/record/LCvtPars.h"

#include <cstdint>

class LPic;

/// The notice of a conversion whose smart interpolation would have made the picture longer than
/// LPic::kMaxOutputPoints points: the picture goes out with its moves as long as they were.
inline constexpr const char* kSmartInterpolationCapNotice =
    "Smart interpolation was left out: the picture would have had more than 16777216 points.";

/// How `SmartInterpolate` inserts points.
struct LSmartInterpolation {
    /// Also dark moves that start at a marked point.
    bool includeMarked = false;
    /// Subdivide with `maxdist`.
    bool normal = false;
    double maxdist = 0.0;
    /// The fine mode for moves shorter than `maxdist2Thresh`.
    bool normal2 = false;
    double maxdist2Thresh = 0.0;
    double maxdist2 = 0.0;
    int32_t maxdist2MaxPts = 0;
    /// Guard points `guardDist` inside anchored ends.
    bool guards = false;
    double guardDist = 0.0;
    int32_t guardMinRepeat = 0;

    /// The pipeline's interpolation: marked dark moves included, and the `o_smart_` parameters.
    [[nodiscard]] static LSmartInterpolation FromPars(const LCvtPars& pars) noexcept;

    /// The plain resampling of animation correlation: lit moves subdivided with `step`, nothing
    /// else.
    [[nodiscard]] static LSmartInterpolation Resampling(double step) noexcept;
};

/// What `SmartInterpolate` inserted.
struct LSmartInterpolationCounts {
    int64_t subdivisions = 0;
    int64_t guards = 0;
};

/// How a pass that adds points to a picture ended.
enum class LPointGrowth {
    /// The points were added (or none were needed).
    Done,
    /// The picture would have grown beyond LPic::kMaxOutputPoints points: nothing was added.
    OverCap,
    /// Memory was short: nothing was added.
    OutOfMemory,
};

/// Inserts points into long moves (`LSmartInterpolation` says which moves, the step lengths
/// and the guard points; above). Writes the numbers of subdivision and guard
/// points inserted to `r_counts` when it is given (both 0 when nothing was inserted).
/// LPointGrowth::OverCap when the picture would grow beyond kMaxOutputPoints points,
/// LPointGrowth::OutOfMemory when memory is short: the picture is then unchanged.
[[nodiscard]] LPointGrowth SmartInterpolate(LPic& picture, const LSmartInterpolation& how,
                                            LSmartInterpolationCounts* r_counts) noexcept;
