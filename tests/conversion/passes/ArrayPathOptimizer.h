/*
 * Searches for a shorter closed tour by threshold accepting, working on positions in plain arrays.
 * Strokes stay where they were loaded; a tour stop names a stroke and its direction, and a stroke
 * names its group span, which holds that group's range of positions. The constructor fills these
 * arrays and the jumps between neighbours. Each move then edits them in place and corrects the
 * running total from the jumps it touches, so tour, jumps and spans must change together. The run
 * draws moves, keeps or undoes them, and returns to its best copy after every full sweep.
 */
#pragma once

// The path optimiser's moves and runs as they were first built, kept as the oracle of the
// optimiser's decisions: the tour in one array with the jump into every position beside it, every
// move applied to the array (a reversal turning the whole run around) and undone the same way
// when rejected, and the best tour kept as a copy of the arrays. The fast optimiser must make
// the same moves from the same draws and end with the same tour and the same total, to the bit.
//
// It takes its strokes from a loaded LPathOptimizer (their ends and group spans) and starts from
// that optimiser's tour.

#include "conversion/CvtTolerances.h"
#include "conversion/engine/LCvtClock.h"
#include "conversion/engine/LCvtCtx.h"
#include "conversion/passes/LPathOptimizer.h"
#include "conversion/picture/Geometry.h"
#include "system/files/Random.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

class ArrayPathOptimizer {
public:
    using Stroke = LPathOptimizer::Stroke;
    using TourStop = LPathOptimizer::TourStop;
    using GroupSpan = LPathOptimizer::GroupSpan;

    /// The strokes, tour and spans of `loaded` (after its Load); the budget and the group rule
    /// from `context`.
    ArrayPathOptimizer(const LPathOptimizer& loaded, const LCvtCtx& context,
                       LCvtClockInterface& clock);

    [[nodiscard]] int32_t GetStrokeCount() const noexcept {
        return static_cast<int32_t>(m_tour.size());
    }
    [[nodiscard]] const TourStop& GetStop(int32_t position) const noexcept {
        return m_tour[static_cast<std::size_t>(position)];
    }
    [[nodiscard]] const GroupSpan& GetSpan(int32_t span) const noexcept {
        return m_spans[static_cast<std::size_t>(span)];
    }
    [[nodiscard]] int32_t GetSpanCount() const noexcept {
        return static_cast<int32_t>(m_spans.size());
    }
    [[nodiscard]] double GetCost() const noexcept { return m_total; }
    [[nodiscard]] int64_t GetSweepCount() const noexcept { return m_sweeps; }

    [[nodiscard]] double TotalCost() const noexcept;
    void SwapStrokes(int32_t a, int32_t b) noexcept;
    void ReverseStrokes(int32_t a, int32_t b) noexcept;
    void ReverseStrokesInGroups(int32_t a, int32_t b) noexcept;
    void RunThresholdAccepting() noexcept;

private:
    [[nodiscard]] int32_t Prev(int32_t position) const noexcept;
    [[nodiscard]] int32_t Next(int32_t position) const noexcept;
    [[nodiscard]] int32_t SpanOf(int32_t position) const noexcept;
    [[nodiscard]] double TravelCost(int32_t a, int32_t b) const noexcept;
    [[nodiscard]] double Around(int32_t x) const noexcept;
    void RefreshJump(int32_t k) noexcept;
    void ApplyMove(bool reversal, int32_t a, int32_t b) noexcept;

    // Context and clock are held by reference, so both must outlive this object.
    const LCvtCtx& m_context;
    LCvtClockInterface& m_clock;
    bool m_keepGroups;
    int32_t m_budget;
    std::vector<Stroke> m_strokes;
    std::vector<TourStop> m_tour;
    // Indexed by a stroke's span number, which never changes; first and last are inclusive tour
    // positions and move when whole groups are reversed.
    std::vector<GroupSpan> m_spans;
    // Entry k is the travel from the stop before k into k; entry 0 is the closing jump from the
    // last stop.
    std::vector<double> m_jumps;
    double m_total = 0.0;
    int64_t m_sweeps = 0;
};

inline ArrayPathOptimizer::ArrayPathOptimizer(const LPathOptimizer& loaded, const LCvtCtx& context,
                                              LCvtClockInterface& clock)
    : m_context(context), m_clock(clock),
      m_keepGroups(context.o_check_grp && context.o_optimize_bl_check_grp),
      m_budget(std::min(context.o_optimize_timeout_step, context.o_optimize_timeout)) {
    const int32_t n = loaded.GetStrokeCount();
    for (int32_t k = 0; k < n; ++k) {
        m_strokes.push_back(loaded.GetStroke(k));
        m_tour.push_back(loaded.GetStop(k));
    }
    for (int32_t k = 0; k < loaded.GetSpanCount(); ++k) {
        m_spans.push_back(loaded.GetSpan(k));
    }
    m_jumps.resize(static_cast<std::size_t>(n));
    // The jumps need the complete tour, because the jump into position 0 starts at the last stop.
    for (int32_t k = 0; k < n; ++k) {
        RefreshJump(k);
    }
    m_total = TotalCost();
}

inline int32_t ArrayPathOptimizer::Prev(int32_t position) const noexcept {
    return position == 0 ? GetStrokeCount() - 1 : position - 1;
}

inline int32_t ArrayPathOptimizer::Next(int32_t position) const noexcept {
    return position == GetStrokeCount() - 1 ? 0 : position + 1;
}

inline int32_t ArrayPathOptimizer::SpanOf(int32_t position) const noexcept {
    return m_strokes[static_cast<std::size_t>(GetStop(position).stroke)].span;
}

inline double ArrayPathOptimizer::TravelCost(int32_t a, int32_t b) const noexcept {
    const TourStop& from = GetStop(a);
    const TourStop& to = GetStop(b);
    const Stroke& sa = m_strokes[static_cast<std::size_t>(from.stroke)];
    const Stroke& sb = m_strokes[static_cast<std::size_t>(to.stroke)];
    // Travel leaves a stroke at its tail and enters the next at its head; a reversed stop
    // exchanges its two ends.
    return Distance(from.reversed ? sa.head : sa.tail, to.reversed ? sb.tail : sb.head);
}

inline double ArrayPathOptimizer::TotalCost() const noexcept {
    // Summed from position 0 upwards: floating-point sums depend on order, so another order could
    // change the last bits.
    double total = 0.0;
    for (const double jump : m_jumps) {
        total += jump;
    }
    return total;
}

inline double ArrayPathOptimizer::Around(int32_t x) const noexcept {
    return m_jumps[static_cast<std::size_t>(x)] + m_jumps[static_cast<std::size_t>(Next(x))];
}

inline void ArrayPathOptimizer::RefreshJump(int32_t k) noexcept {
    m_jumps[static_cast<std::size_t>(k)] = TravelCost(Prev(k), k);
}

inline void ArrayPathOptimizer::SwapStrokes(int32_t a, int32_t b) noexcept {
    // With groups kept, a partner from another group is mapped into a's own group, so spans need
    // no update. For a span with first 2 and count 3 in a tour of 10, b = 7 gives 5 % 3 + 2 = 4,
    // and b = 0 gives -2 + 10 = 8, then 8 % 3 + 2 = 4.
    if (m_keepGroups && SpanOf(a) != SpanOf(b)) {
        const GroupSpan& span = m_spans[static_cast<std::size_t>(SpanOf(a))];
        int32_t d = b - span.first;
        if (d < 0) {
            d += GetStrokeCount();
        }
        b = d % span.count + span.first;
    }
    m_total -= Around(a) + Around(b);
    std::swap(m_tour[static_cast<std::size_t>(a)], m_tour[static_cast<std::size_t>(b)]);
    // The swap changes the jumps into and out of both positions. All four are recomputed after it,
    // since each reads the stops on both its sides.
    RefreshJump(a);
    RefreshJump(Next(a));
    RefreshJump(b);
    RefreshJump(Next(b));
    m_total += Around(a) + Around(b);
}

// Needs a <= b. Only the two jumps at the edges of the run change length.
inline void ArrayPathOptimizer::ReverseStrokes(int32_t a, int32_t b) noexcept {
    m_total -= m_jumps[static_cast<std::size_t>(a)] + m_jumps[static_cast<std::size_t>(Next(b))];
    std::reverse(m_tour.begin() + a, m_tour.begin() + b + 1);
    for (int32_t k = a; k <= b; ++k) {
        m_tour[static_cast<std::size_t>(k)].reversed =
            !m_tour[static_cast<std::size_t>(k)].reversed;
    }
    // Jumps inside the run keep their lengths, travelled the other way, so they are mirrored
    // instead of recomputed. With a = 2 and b = 5, entries 3, 4, 5 become 5, 4, 3. This relies on
    // Distance being the same in both directions.
    std::reverse(m_jumps.begin() + a + 1, m_jumps.begin() + b + 1);
    RefreshJump(a);
    RefreshJump(Next(b));
    m_total += m_jumps[static_cast<std::size_t>(a)] + m_jumps[static_cast<std::size_t>(Next(b))];
}

inline void ArrayPathOptimizer::ReverseStrokesInGroups(int32_t a, int32_t b) noexcept {
    // A run wrapping past the end is replaced by the strokes between its ends, which on a closed
    // tour links up the same way. b = 2, a = 7 reverses 3 to 6; b = 2, a = 4 leaves only stroke 3,
    // so nothing is done.
    if (b < a) {
        if (b + 1 < a - 1) {
            ReverseStrokesInGroups(b + 1, a - 1);
        }
        return;
    }
    if (!m_keepGroups || SpanOf(a) == SpanOf(b)) {
        ReverseStrokes(a, b);
        return;
    }
    // Across groups, the cut-off part of a's group and that of b's group are each reversed in
    // place, then the whole groups between them are reversed as one block. No group is ever split.
    const GroupSpan spanA = m_spans[static_cast<std::size_t>(SpanOf(a))];
    const GroupSpan spanB = m_spans[static_cast<std::size_t>(SpanOf(b))];
    int32_t start = spanA.first;
    if (a != spanA.first) {
        ReverseStrokes(a, spanA.last);
        start = spanA.last + 1;
    }
    int32_t end = spanB.last;
    if (b != spanB.last) {
        ReverseStrokes(spanB.first, b);
        end = spanB.first - 1;
    }
    // Two partly covered neighbouring groups have no whole group between them.
    if (end < start) {
        return;
    }
    // New ranges are dealt out from the end backwards, while the tour still has its old order for
    // SpanOf to read. Groups at 3-4 and 5-8 move to 7-8 and 3-6.
    int32_t e = end + 1;
    for (int32_t pos = start; pos <= end;) {
        GroupSpan& span = m_spans[static_cast<std::size_t>(SpanOf(pos))];
        const int32_t c = span.count;
        e -= c;
        span.first = e;
        span.last = e + c - 1;
        pos += c;
    }
    ReverseStrokes(start, end);
}

// Either move is its own inverse for the same a and b: swaps stay within one group, and reversals
// leave group borders at the ends of the block.
inline void ArrayPathOptimizer::ApplyMove(bool reversal, int32_t a, int32_t b) noexcept {
    if (reversal) {
        ReverseStrokesInGroups(a, b);
    } else {
        SwapStrokes(a, b);
    }
}

inline void ArrayPathOptimizer::RunThresholdAccepting() noexcept {
    const int32_t n = GetStrokeCount();
    m_total = TotalCost();
    if (!std::isfinite(m_total)) {
        return;
    }
    double best = m_total;
    std::vector<TourStop> bestTour = m_tour;
    std::vector<GroupSpan> bestSpans = m_spans;
    std::vector<double> bestJumps = m_jumps;
    double bestTotal = m_total;
    double threshold = kOptimizerStartThreshold * m_total;
    int32_t accepted = 0;
    const int32_t deadline = TickAdd(m_clock.GetTicks(), m_budget);
    const int64_t moves = int64_t{kOptimizerMovesPerStroke} * n;
    for (;;) {
        bool improved = false;
        for (int64_t i = 0; i < moves; ++i) {
            if (m_context.IsAborted()) {
                return;
            }
            const double before = m_total;
            // Three draws per move, in this order: kind, a, b. Changing the order or skipping one
            // would shift every later move.
            const bool reversal = RandomBelow(kOptimizerMoveDraws) < kOptimizerReversalDraws;
            const int32_t a = RandomBelow(n);
            const int32_t b = RandomBelow(n);
            ApplyMove(reversal, a, b);
            // Any tour below the threshold is taken, even one longer than the last; above it, only
            // a shortening is.
            if (m_total < threshold || m_total < before) {
                if (m_total < best) {
                    // The running total gathers rounding errors, so a new best must hold against a
                    // fresh sum before it is stored.
                    m_total = TotalCost();
                    accepted = 0;
                    if (best > m_total) {
                        best = m_total;
                        bestTour = m_tour;
                        bestSpans = m_spans;
                        bestJumps = m_jumps;
                        bestTotal = m_total;
                        improved = true;
                    }
                }
                if (++accepted > kOptimizerResyncMoves) {
                    accepted = 0;
                    m_total = TotalCost();
                }
            } else {
                ApplyMove(reversal, a, b);
                // Subtracting and adding back need not restore the same bits, so the saved total
                // is put back.
                m_total = before;
            }
        }
        ++m_sweeps;
        // The clock is read only between sweeps, so a sweep that has begun can overrun the budget.
        const bool late = TickDiff(m_clock.GetTicks(), deadline) >= 0;
        m_tour = bestTour;
        m_spans = bestSpans;
        m_jumps = bestJumps;
        m_total = bestTotal;
        if (late || (!improved && threshold < kOptimizerThresholdFloor)) {
            return;
        }
        // While the best tour lies below the threshold, cooling stops at the best total; after
        // that the threshold shrinks on by a factor chosen by whether the sweep improved.
        if (best < threshold) {
            threshold = std::max(kOptimizerCooling * threshold, best);
        } else {
            threshold *= improved ? kOptimizerSlowCooling : kOptimizerCooling;
        }
    }
}
