#pragma once

// The path optimiser: reorders the strokes of a picture, and may reverse their direction, so that
// the blanked jumps between them become short. The stroke sequence is taken as a closed tour (the
// jump from the last stroke back to the first counts too) and improved by threshold accepting:
// random exchanges of two strokes and random reversals of a run of strokes are accepted while the
// tour stays below a falling threshold. When groups are kept, the strokes of a group stay one
// contiguous block.
//
//     picture:  [lead-in] stroke 0 | blank | stroke 1 | [lead-in] stroke 2 ...
//     strokes:  Stroke records, fixed after Load (points, end positions, group span)
//     tour:     TourStop per position: which stroke, travelled forwards or backwards
//     spans:    GroupSpan per group block: its first and last position in the tour
//
// Invariants:
// - After Load the working picture and the stroke records do not change; a move changes only
//   the tour, the spans and the tracked total.
// - The tour (`LStrokeTour`, StrokeTour.h) is a permutation of the strokes, addressed by
//   position; a swap costs constant time, a reversal the square root of the tour's length. With
//   kept groups every span's strokes occupy the positions first .. last, the spans one after
//   the other.
// - A move's effect on the tracked total is worked out before it is applied, from the few jumps
//   around the positions it changes, with the same operations in the same order as applying it
//   and measuring the jumps anew would use: the total comes out the same to the bit, and a
//   rejected move changes nothing at all.
// - The best tour of a run is the current tour with the moves accepted since it was found
//   undone (every move undoes itself): the run keeps a journal of those moves, emptied at each
//   new best, and takes them back in reverse order at the end of a sweep.
// - The tracked total drifts from the tour length through swaps of neighbouring positions (whose
//   shared jump it counts twice on both sides); the run recomputes it exactly (TotalCost, the
//   jumps added in position order) at every new best and after every 100 accepted moves.
//
// Calling order: construct, Load, Round one or more times, GetResult. One object per
// optimisation, on the conversion worker; the context's abort flag is the only thing other
// threads touch.

#include "conversion/engine/ConversionPipeline.h"
#include "conversion/passes/StrokeTour.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LVector3Dt.h"
#include "system/base/XArray.h"

#include <cstdint>

class LCvtCtx;
class LCvtClockInterface;

/// A run's starting threshold, as a multiple of the tour length: tours up to a fifth longer are
/// accepted at first, so that the run can leave the order it starts from.
inline constexpr double kOptimizerStartThreshold = 1.2;
/// The threshold's fall after a sweep that found no better tour, and while it is above the best.
inline constexpr double kOptimizerCooling = 0.9;
/// The threshold's fall after a sweep that found a better tour (once it is at the best).
inline constexpr double kOptimizerSlowCooling = 0.99;
/// Moves per stroke in one sweep.
inline constexpr int32_t kOptimizerMovesPerStroke = 3;
/// A move is a reversal when a draw below kOptimizerMoveDraws is below this (1 in 10), else a
/// swap.
inline constexpr int32_t kOptimizerMoveDraws = 1000;
inline constexpr int32_t kOptimizerReversalDraws = 100;
/// Accepted moves after which the tracked total is recomputed exactly.
inline constexpr int32_t kOptimizerResyncMoves = 100;

/// The tour an optimiser starts from.
enum class LTourStart {
    /// The greedy nearest-end order (NearestEndOrder.h) shortened by 2-opt over the nearest
    /// ends (NearEndTwoOpt.h), groups kept, for pictures of kNearestEndStartStrokes strokes or
    /// more; smaller ones start in picture order.
    NearestEnds,
    /// The strokes in picture order, each forwards.
    PictureOrder,
};

/// The fewest strokes whose runs start from the nearest-end order. Random moves alone find short
/// tours of a hundred strokes from any order (from picture order a little shorter ones than from
/// the nearest-end order), but of a thousand strokes and more they end longer than that order
/// itself (1000 random strokes to the end of the render set's rules: 48.0 from picture order,
/// 49.2 the greedy order alone, 42.8 from it, 39.3 from it shortened by 2-opt, against 41.3 for
/// a full 2-opt; 10,000: 176 after 76 s from picture order, 138 from the greedy order, 111 from
/// the shortened one after 1.4 s, against 113 for a full 2-opt).
inline constexpr int32_t kNearestEndStartStrokes = 200;

class LPathOptimizer final : public LCvtPathOptimizerInterface {
public:
    /// A stroke of the loaded picture: its points first .. first + count - 1, the positions of
    /// its first point (`head`) and last point (`tail`), whether the two points in front of it are
    /// its lead-in, and its group span (-1 when groups are not kept).
    struct Stroke {
        LVector3Dt<double> head;
        LVector3Dt<double> tail;
        int32_t first = 0;
        int32_t count = 0;
        int32_t span = -1;
        int32_t group = 0;
        bool leadIn = false;
    };

    /// A position of the tour: the stroke, entered at its head (forwards) or at its tail.
    struct TourStop {
        int32_t stroke = 0;
        bool reversed = false;
    };

    /// The positions of one group block in the tour.
    struct GroupSpan {
        int32_t first = 0;
        int32_t last = 0;
        int32_t count = 0;
    };

    /// Reads the closed-contour threshold (`o_closed_contour_epsilon` squared), whether groups
    /// are kept (`o_check_grp` and `o_optimize_bl_check_grp`) and the time budget of one run (the
    /// smaller of `o_optimize_timeout_step` and `o_optimize_timeout`, ticks of `clock`). The
    /// context must outlive the optimiser; its abort flag is polled before every move. Load
    /// starts the tour as `start` says.
    LPathOptimizer(const LCvtCtx& context, LCvtClockInterface& clock,
                   LTourStart start = LTourStart::NearestEnds) noexcept;

    LPathOptimizer(const LPathOptimizer&) = delete;
    LPathOptimizer& operator=(const LPathOptimizer&) = delete;

    /// Copies the picture and lists its strokes in picture order, forwards: blank points without
    /// the second flag are skipped; a point with the second flag and the point after it form the
    /// lead-in of the stroke that follows; a stroke runs to the first point at or after its start
    /// that is blank or carries the second flag (or to the last point) and has two points at
    /// least. Points in no stroke (blank points between strokes, a lead-in at the very end) are
    /// not part of the result. With kept groups, each run of strokes whose first points have the
    /// same group number becomes a span (the picture is sorted by group beforehand). The tour
    /// starts in the greedy nearest-end order shortened by 2-opt inside each span (kept as it is
    /// when memory is short for that), span after span, from kNearestEndStartStrokes
    /// strokes on (in picture order below that, when the optimiser was made so, or when that
    /// order cannot be made: memory short, a coordinate not finite). Sets the total to the exact
    /// tour length. Returns false when memory is short: the optimiser is then empty and
    /// IsOutOfMemory is set.
    [[nodiscard]] bool Load(const LPic& picture) override;

    /// One optimisation run (RunThresholdAccepting); the round argument is not used.
    void Round(int32_t round) override;

    /// The tracked total: after a run, the length of the best tour found.
    [[nodiscard]] double GetCost() const override { return m_total; }

    /// The picture in tour order: per stroke its lead-in (unchanged), then its points, reversed
    /// when it is entered at its tail and its ends lie at least the closed-contour epsilon apart
    /// (a closed stroke keeps its stored order). Every stroke but the last ends with the blank
    /// flag: the jump to the next is dark. The header is the loaded picture's. When memory is
    /// short the loaded picture comes back in its own order and IsOutOfMemory is set; call it
    /// once.
    [[nodiscard]] LPic GetResult() override;

    // --- The tour, its cost and the moves ---

    [[nodiscard]] int32_t GetStrokeCount() const noexcept { return m_tour.GetCount(); }
    [[nodiscard]] TourStop GetStop(int32_t position) const noexcept;
    [[nodiscard]] const Stroke& GetStroke(int32_t stroke) const noexcept {
        return m_strokes[stroke];
    }
    [[nodiscard]] int32_t GetSpanCount() const noexcept { return m_spans.GetCount(); }
    [[nodiscard]] const GroupSpan& GetSpan(int32_t span) const noexcept { return m_spans[span]; }

    /// The blank jump from the stroke at position a to the one at position b: the distance from
    /// where a is left to where b is entered.
    [[nodiscard]] double TravelCost(int32_t a, int32_t b) const noexcept;

    /// The exact tour length: the sum over the positions k = 0, 1, ... of the jump into k from
    /// the position before it (the last position before position 0); 0 without strokes.
    [[nodiscard]] double TotalCost() const noexcept;

    /// Exchanges the strokes at positions a and b. With kept groups and b in another span than
    /// a, b is first moved into a's span: (b - first, plus the stroke count when negative)
    /// modulo the span's count, plus its first. Updates the total by the four jumps around the
    /// two positions. The same call again undoes it.
    void SwapStrokes(int32_t a, int32_t b) noexcept;

    /// Reverses the run of positions a .. b (a <= b), each stroke entered from its other end
    /// (a 2-opt move); updates the total by the two jumps at the run's ends.
    void ReverseStrokes(int32_t a, int32_t b) noexcept;

    /// ReverseStrokes that keeps every group one block. b < a reverses the complementary run
    /// b + 1 .. a - 1 of the closed tour (nothing when it has fewer than two positions). Across
    /// spans: the parts of a's and b's spans inside the run are reversed within their spans, and
    /// the whole spans between are reversed as blocks (their spans renumbered). The same call
    /// again undoes it.
    void ReverseStrokesInGroups(int32_t a, int32_t b) noexcept;

    /// One optimisation run by threshold accepting: sweeps of 3 moves per stroke (a reversal in
    /// 1 of 10, else a swap, at positions drawn with RandomBelow), each accepted when the tour
    /// gets shorter or stays below the threshold (first 1.2 times the tour), else undone; after
    /// each sweep the best tour found is restored and the threshold falls. The run ends when its
    /// time budget is spent, or after a sweep without a better tour once the threshold is below
    /// kOptimizerThresholdFloor; it ends with the best tour. It returns at once, keeping the tour
    /// it has, when the abort flag is raised, and without moving anything when the tour length is
    /// not finite (a coordinate that is NaN or infinite).
    void RunThresholdAccepting() noexcept;

    /// Sweeps made by all runs so far.
    [[nodiscard]] int64_t GetSweepCount() const noexcept { return m_sweeps; }

    /// True after Load or GetResult ran short of memory.
    [[nodiscard]] bool IsOutOfMemory() const noexcept { return m_outOfMemory; }

private:
    // A move drawn by the run: a reversal of a .. b in groups, or a swap of a and b.
    struct Move {
        int32_t a = 0;
        int32_t b = 0;
        bool reversal = false;
    };
    // The reversals (start, end) that ReverseStrokesInGroups(a, b) makes, in order; the last
    // one moves whole spans when `blocks` is set.
    struct ReversalPlan {
        int32_t start[3] = {0, 0, 0};
        int32_t end[3] = {0, 0, 0};
        int32_t count = 0;
        bool blocks = false;
    };

    [[nodiscard]] int32_t Prev(int32_t position) const noexcept;
    [[nodiscard]] int32_t Next(int32_t position) const noexcept;
    [[nodiscard]] int32_t SpanOf(int32_t position) const noexcept;
    // The two positions a swap exchanges (b moved into a's span when groups are kept) and
    // their cursors.
    struct SwapPlan {
        int32_t a = 0;
        int32_t b = 0;
        LStrokeTour::Cursor atA;
        LStrokeTour::Cursor atB;
    };

    [[nodiscard]] SwapPlan PlanSwap(int32_t a, int32_t b) const noexcept;
    [[nodiscard]] ReversalPlan PlanReversal(int32_t a, int32_t b) const noexcept;
    // The tracked total after the move, the tour untouched.
    [[nodiscard]] double SwapTotal(const SwapPlan& plan) const noexcept;
    [[nodiscard]] double ReversalTotal(const ReversalPlan& plan) const noexcept;
    // The move applied to the tour and the spans; the total untouched.
    void ApplyReversal(const ReversalPlan& plan) noexcept;
    void Apply(const Move& move) noexcept;
    // Takes back the moves of the journal, last first.
    void RestoreBest() noexcept;
    void Clear() noexcept;

    // The tour in nearest-end order, or false to keep the picture order.
    bool StartNearestEnds() noexcept;

    const LCvtCtx& m_context;
    LCvtClockInterface& m_clock;
    LTourStart m_start;
    double m_closedThreshold;
    bool m_keepGroups;
    int32_t m_budget;

    LPic m_picture;
    XArray<Stroke> m_strokes;
    LStrokeTour m_tour;
    XArray<GroupSpan> m_spans;
    double m_total = 0.0;
    // The moves accepted since the best tour of the current run (at most one sweep's).
    XArray<Move> m_journal;
    int32_t m_journalCount = 0;
    double m_bestTotal = 0.0;
    int64_t m_sweeps = 0;
    bool m_outOfMemory = false;
};
