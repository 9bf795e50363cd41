// The path optimiser: loading the strokes, the cost and the moves of the tour, threshold
// accepting, and the picture in tour order.

#include "conversion/passes/LPathOptimizer.h"

#include "conversion/CvtTolerances.h"
#include "conversion/engine/LCvtClock.h"
#include "conversion/engine/LCvtCtx.h"
#include "conversion/passes/NearEndTwoOpt.h"
#include "conversion/passes/NearestEndOrder.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPicPoint.h"
#include "system/files/Random.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// Calls `visit(first, last, leadIn)` for every stroke Load lists, in picture order.
template <class Visit>
void ForEachTourStroke(const LPic& pic, Visit visit) {
    // Strokes come from one forward scan. A stroke's end point is where the scan resumes, so a
    // flagged end point also opens the next lead-in. With points lit, lit, blank, lit the scan
    // visits (0, 2), skips point 2 and stops at the lone point 3.
    const int32_t n = pic.GetCount();
    int32_t p = 0;
    while (p < n) {
        const LPicPoint& q = pic[p];
        if (q.blank && !q.secondFlag) {
            ++p;
            continue;
        }
        bool leadIn = false;
        if (q.secondFlag) {
            // The flagged point and the one after it lead into the stroke after them.
            leadIn = true;
            p += 2;
            if (p >= n) {
                return;
            }
        }
        int32_t i = p;
        // The loop stops on the ending point, which belongs to the stroke as its last point. The
        // bound n - 1 lets a picture that ends lit close its last stroke there.
        while (i < n - 1 && !pic[i].blank && !pic[i].secondFlag) {
            ++i;
        }
        if (p < i) {
            visit(p, i, leadIn);
        } else if (!pic[i].blank && !pic[i].secondFlag) {
            // A lone lit point at the end of the picture.
            return;
        }
        // Resuming at i rather than i + 1 lets the next pass judge the end point: blank is
        // skipped, flagged starts a lead-in, and a lit last point ends the scan at the lone-point
        // test. A lead-in followed by a blank point is dropped here.
        p = i;
    }
}

// The blank jump from one stop to the next.
double Jump(const LStrokeTour::Stop& from, const LStrokeTour::Stop& to) noexcept {
    return Distance(from.Exit(), to.Entry());
}

} // namespace

// The epsilon is stored squared because GetResult compares it with a squared distance. The budget
// is a duration; RunThresholdAccepting turns it into a deadline when a run starts, so each run
// gets it in full.
LPathOptimizer::LPathOptimizer(const LCvtCtx& context, LCvtClockInterface& clock,
                               LTourStart start) noexcept
    : m_context(context), m_clock(clock), m_start(start),
      m_closedThreshold(context.o_closed_contour_epsilon * context.o_closed_contour_epsilon),
      m_keepGroups(context.o_check_grp && context.o_optimize_bl_check_grp),
      m_budget(std::min(context.o_optimize_timeout_step, context.o_optimize_timeout)) {}

// Leaves m_outOfMemory to Load, which sets it after clearing, and m_sweeps alone, since that
// counts over all runs.
void LPathOptimizer::Clear() noexcept {
    m_picture = LPic();
    static_cast<void>(m_strokes.SetSize(0));
    static_cast<void>(m_tour.Reserve(0));
    static_cast<void>(m_spans.SetSize(0));
    static_cast<void>(m_journal.SetSize(0));
    m_journalCount = 0;
    m_total = 0.0;
    m_bestTotal = 0.0;
}

bool LPathOptimizer::Load(const LPic& picture) {
    Clear();
    m_outOfMemory = false;
    int32_t n = 0;
    // The first pass counts, the second fills. Both must use the same splitting rule, because the
    // stroke array is sized from this count and the second pass indexes it unchecked.
    ForEachTourStroke(picture, [&n](int32_t, int32_t, bool) { ++n; });
    // A sweep accepts at most its moves: the journal holds them all.
    const int64_t journal = int64_t{kOptimizerMovesPerStroke} * n;
    if (journal > INT32_MAX || !m_picture.Assign(picture) || !m_strokes.Reset(n, 0) ||
        !m_tour.Reserve(n) || !m_journal.Reset(static_cast<int32_t>(journal), 0)) {
        Clear();
        m_outOfMemory = true;
        return false;
    }
    int32_t k = 0;
    ForEachTourStroke(m_picture, [&](int32_t first, int32_t last, bool leadIn) {
        Stroke& s = m_strokes[k];
        s = Stroke();
        s.head = m_picture[first];
        s.tail = m_picture[last];
        s.first = first;
        s.count = last - first + 1;
        s.group = m_picture[first].group;
        s.leadIn = leadIn;
        ++k;
    });

    if (m_keepGroups && n > 0) {
        // Counts changes between neighbours, not distinct numbers: groups 5, 5, 7, 5 give three
        // spans, the second block of 5 being a span of its own. The count starts at 1, hence the n
        // > 0 test above.
        int32_t spans = 1;
        for (int32_t i = 1; i < n; ++i) {
            spans += m_strokes[i].group != m_strokes[i - 1].group ? 1 : 0;
        }
        if (!m_spans.Reset(spans, 0)) {
            Clear();
            m_outOfMemory = true;
            return false;
        }
        int32_t span = -1;
        for (int32_t i = 0; i < n; ++i) {
            if (i == 0 || m_strokes[i].group != m_strokes[i - 1].group) {
                ++span;
                m_spans[span] = GroupSpan{i, i, 0};
            }
            m_spans[span].last = i;
            ++m_spans[span].count;
            m_strokes[i].span = span;
        }
    }
    // StartNearestEnds touches neither the tour nor the spans before its order is complete, so
    // after a false return the spans still describe the picture order filled in here.
    if (m_start != LTourStart::NearestEnds || n < kNearestEndStartStrokes || !StartNearestEnds()) {
        for (int32_t i = 0; i < n; ++i) {
            const Stroke& s = m_strokes[i];
            m_tour.Fill(i) = LStrokeTour::Item{s.head, s.tail, i, s.span, false};
        }
    }
    // Both ways of filling write the items by position and leave the rebalancing to this call,
    // ahead of the first cost measurement.
    m_tour.Rebalance();
    m_total = TotalCost();
    return true;
}

bool LPathOptimizer::StartNearestEnds() noexcept {
    const int32_t n = m_strokes.GetCount();
    XArray<LOrderStroke> strokes;
    XArray<LOrderStop> order;
    if (!strokes.SetSize(n)) {
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        const Stroke& s = m_strokes[i];
        strokes[i] = LOrderStroke{s.head, s.tail, s.span};
    }
    if (!NearestEndOrder(strokes, order)) {
        return false;
    }
    // Short of memory for the neighbour lists, the greedy order stands as it is.
    static_cast<void>(NearEndTwoOpt(strokes, order));
    // The order keeps each span's strokes together; the spans take their new places.
    for (int32_t k = 0; k < n; ++k) {
        const Stroke& s = m_strokes[order[k].stroke];
        m_tour.Fill(k) =
            LStrokeTour::Item{s.head, s.tail, order[k].stroke, s.span, order[k].reversed};
        // The spans were numbered in picture order and must now follow the tour. A change of span
        // between neighbours marks a first position, and last moves on with each stroke; count
        // stays as Load set it, since no stroke changes its span.
        if (s.span >= 0) {
            GroupSpan& span = m_spans[s.span];
            if (k == 0 || m_strokes[order[k - 1].stroke].span != s.span) {
                span.first = k;
            }
            span.last = k;
        }
    }
    return true;
}

// Another call continues from the tour the previous one left, with a new threshold taken from its
// length and a new time budget.
void LPathOptimizer::Round(int32_t /*round*/) {
    RunThresholdAccepting();
}

int32_t LPathOptimizer::Prev(int32_t position) const noexcept {
    return position == 0 ? m_tour.GetCount() - 1 : position - 1;
}

int32_t LPathOptimizer::Next(int32_t position) const noexcept {
    return position == m_tour.GetCount() - 1 ? 0 : position + 1;
}

// Gives -1 when groups are not kept, so callers must test m_keepGroups, or a plan's blocks flag,
// before using the result as an index into m_spans.
int32_t LPathOptimizer::SpanOf(int32_t position) const noexcept {
    return m_tour.At(position).item->span;
}

LPathOptimizer::TourStop LPathOptimizer::GetStop(int32_t position) const noexcept {
    const LStrokeTour::Stop stop = m_tour.At(position);
    return TourStop{stop.item->stroke, stop.reversed};
}

double LPathOptimizer::TravelCost(int32_t a, int32_t b) const noexcept {
    return Jump(m_tour.At(a), m_tour.At(b));
}

double LPathOptimizer::TotalCost() const noexcept {
    const int32_t n = m_tour.GetCount();
    if (n == 0) {
        return 0.0;
    }
    // The jumps into positions 0, 1, ... added in that order: the one into 0 comes from the last.
    double total = 0.0;
    // Starting from the last stop makes the closing jump the first term. A single stroke thus
    // costs the distance from its own exit back to its entry.
    LStrokeTour::Stop previous = m_tour.At(n - 1);
    m_tour.ForEach([&](const LStrokeTour::Stop& stop) {
        total += Jump(previous, stop);
        previous = stop;
    });
    return total;
}

// Moving b keeps a swap inside one span, so no span record changes and the same a and b yield the
// same plan again, which is what lets the journal undo it. The cursors belong to the tour as it
// stands, so the plan must be used before another move is applied.
LPathOptimizer::SwapPlan LPathOptimizer::PlanSwap(int32_t a, int32_t b) const noexcept {
    SwapPlan plan{a, b, m_tour.Locate(a), {}};
    if (m_keepGroups) {
        // A span holds the positions first .. last, so b lies in a's span exactly when it lies
        // between them.
        const GroupSpan& span = m_spans[m_tour.At(plan.atA).item->span];
        if (b < span.first || b > span.last) {
            // b moves into a's span, to the same offset from its first position, counted round.
            int32_t d = b - span.first;
            if (d < 0) {
                d += m_tour.GetCount();
            }
            // With a span at 10 .. 13 and b = 25, d is 15, 15 % 4 is 3 and b becomes 13. With b =
            // 3 in a tour of 30, d is -7, wraps to 23 and also gives 13.
            plan.b = d % span.count + span.first;
        }
    }
    plan.atB = m_tour.Locate(plan.b);
    return plan;
}

double LPathOptimizer::SwapTotal(const SwapPlan& plan) const noexcept {
    using Stop = LStrokeTour::Stop;
    const int32_t a = plan.a;
    const int32_t b = plan.b;
    const Stop sa = m_tour.At(plan.atA);
    const Stop sb = m_tour.At(plan.atB);
    const Stop beforeA = m_tour.At(m_tour.Prev(plan.atA));
    const Stop afterA = m_tour.At(m_tour.Next(plan.atA));
    const Stop beforeB = m_tour.At(m_tour.Prev(plan.atB));
    const Stop afterB = m_tour.At(m_tour.Next(plan.atB));
    // The stop at `position` once the two are exchanged, given the one there now.
    const auto swapped = [&](int32_t position, const Stop& now) {
        // A neighbour of one position can be the other position itself. For b = a + 1 the stop
        // after a is b, which holds sa once exchanged; using the old stop there would measure a
        // jump from sb to itself.
        return position == a ? sb : position == b ? sa : now;
    };
    const int32_t pa = Prev(a);
    const int32_t na = Next(a);
    const int32_t pb = Prev(b);
    const int32_t nb = Next(b);
    // The jumps into a, after a, into b and after b: before the exchange and after it, summed
    // as the moves on the array of jumps summed them.
    const double old =
        (Jump(beforeA, sa) + Jump(sa, afterA)) + (Jump(beforeB, sb) + Jump(sb, afterB));
    const double now = (Jump(swapped(pa, beforeA), sb) + Jump(sb, swapped(na, afterA))) +
                       (Jump(swapped(pb, beforeB), sa) + Jump(sa, swapped(nb, afterB)));
    // The subtraction and the addition stay separate steps: adding now - old instead could round
    // differently and alter which moves are accepted.
    const double total = m_total - old;
    return total + now;
}

LPathOptimizer::ReversalPlan LPathOptimizer::PlanReversal(int32_t a, int32_t b) const noexcept {
    ReversalPlan plan;
    if (b < a) {
        // The complementary run of the closed tour.
        return b + 1 < a - 1 ? PlanReversal(b + 1, a - 1) : plan;
    }
    const auto add = [&plan](int32_t start, int32_t end) {
        plan.start[plan.count] = start;
        plan.end[plan.count] = end;
        ++plan.count;
    };
    if (!m_keepGroups || SpanOf(a) == SpanOf(b)) {
        add(a, b);
        return plan;
    }
    // With spans 0 .. 3, 4 .. 7, 8 .. 11 and a = 2, b = 9, the plan is 2 .. 3, then 8 .. 9, then
    // the block 4 .. 7. An end of the run that falls on a span's edge takes that whole span into
    // the block instead.
    const GroupSpan spanA = m_spans[SpanOf(a)];
    const GroupSpan spanB = m_spans[SpanOf(b)];
    int32_t start = spanA.first;
    if (a != spanA.first) {
        add(a, spanA.last);
        start = spanA.last + 1;
    }
    int32_t end = spanB.last;
    if (b != spanB.last) {
        add(spanB.first, b);
        end = spanB.first - 1;
    }
    // Empty when both spans are cut and adjacent: with spans 0 .. 3 and 4 .. 7, a = 2 and b = 5
    // leave start at 4 and end at 3. The block must be added last, because ApplyReversal renumbers
    // spans at the final reversal only.
    if (end >= start) {
        add(start, end);
        plan.blocks = true;
    }
    return plan;
}

double LPathOptimizer::ReversalTotal(const ReversalPlan& plan) const noexcept {
    using Stop = LStrokeTour::Stop;
    // The stops looked up so far, by their position in the tour as it stands: a plan reads at
    // most four positions per reversal, twice.
    constexpr int32_t kSeen = 24;
    int32_t seenPositions[kSeen];
    Stop seenStops[kSeen];
    int32_t seen = 0;
    const auto lookUp = [&](int32_t position) {
        for (int32_t k = 0; k < seen; ++k) {
            if (seenPositions[k] == position) {
                return seenStops[k];
            }
        }
        const Stop stop = m_tour.At(position);
        if (seen < kSeen) {
            seenPositions[seen] = position;
            seenStops[seen++] = stop;
        }
        return stop;
    };
    // The stop at `position` after the plan's first `done` reversals.
    const auto stopAfter = [&](int32_t position, int32_t done) {
        bool flipped = false;
        // Works backwards from the latest reversal to the position the stop has in the untouched
        // tour. After reversing 2 .. 5, position 3 holds the stop from 2 + 5 - 3 = 4, flipped; a
        // second reversal over the same stop flips it back.
        for (int32_t k = done - 1; k >= 0; --k) {
            if (position >= plan.start[k] && position <= plan.end[k]) {
                position = plan.start[k] + plan.end[k] - position;
                flipped = !flipped;
            }
        }
        const Stop stop = lookUp(position);
        return flipped ? stop.Flipped() : stop;
    };
    const auto jumpInto = [&](int32_t position, int32_t done) {
        return Jump(stopAfter(Prev(position), done), stopAfter(position, done));
    };
    double total = m_total;
    for (int32_t k = 0; k < plan.count; ++k) {
        // Each reversal changes the jumps into its first position and after its last; those
        // inside it keep their lengths.
        const int32_t start = plan.start[k];
        const int32_t after = Next(plan.end[k]);
        // Old jumps are measured with k reversals done and new ones with k + 1, so each step sees
        // the results of those before it. Inner jumps can be ignored because a flip exchanges
        // entry and exit and distance is the same both ways.
        total -= jumpInto(start, k) + jumpInto(after, k);
        total += jumpInto(start, k + 1) + jumpInto(after, k + 1);
    }
    return total;
}

void LPathOptimizer::ApplyReversal(const ReversalPlan& plan) noexcept {
    for (int32_t k = 0; k < plan.count; ++k) {
        const int32_t start = plan.start[k];
        const int32_t end = plan.end[k];
        // Reversals before the last lie within a single span and leave its bounds alone.
        // Renumbering has to precede Reverse, because SpanOf reads the old order.
        if (plan.blocks && k + 1 == plan.count) {
            // The whole spans of start .. end, numbered as they will lie after the reversal.
            int32_t e = end + 1;
            // Spans are read from the front and placed from the back. For spans of 2 and 3 strokes
            // at 4 .. 8, e starts at 9: the first gets 7 .. 8, the second 4 .. 6.
            for (int32_t pos = start; pos <= end;) {
                GroupSpan& span = m_spans[SpanOf(pos)];
                const int32_t c = span.count;
                e -= c;
                span.first = e;
                span.last = e + c - 1;
                pos += c;
            }
        }
        m_tour.Reverse(start, end);
    }
}

// Plans afresh from the drawn positions, so the tour and spans must be in the state the move left
// behind. The total is not updated; RestoreBest sets it once at the end.
void LPathOptimizer::Apply(const Move& move) noexcept {
    if (move.reversal) {
        ApplyReversal(PlanReversal(move.a, move.b));
    } else {
        const SwapPlan plan = PlanSwap(move.a, move.b);
        m_tour.Swap(plan.atA, plan.atB);
    }
}

void LPathOptimizer::SwapStrokes(int32_t a, int32_t b) noexcept {
    const SwapPlan plan = PlanSwap(a, b);
    // The total comes before the swap because the plan's cursors and the old jumps refer to the
    // order before it.
    m_total = SwapTotal(plan);
    m_tour.Swap(plan.atA, plan.atB);
}

// The plan has blocks unset, so no span is renumbered. With kept groups the run must therefore lie
// within one span; ReverseStrokesInGroups handles runs that cross spans.
void LPathOptimizer::ReverseStrokes(int32_t a, int32_t b) noexcept {
    ReversalPlan plan;
    plan.start[0] = a;
    plan.end[0] = b;
    plan.count = 1;
    m_total = ReversalTotal(plan);
    ApplyReversal(plan);
}

void LPathOptimizer::ReverseStrokesInGroups(int32_t a, int32_t b) noexcept {
    const ReversalPlan plan = PlanReversal(a, b);
    m_total = ReversalTotal(plan);
    ApplyReversal(plan);
}

void LPathOptimizer::RestoreBest() noexcept {
    // The newest move goes first because each plan depends on the order left by the moves before
    // it. The saved total is restored rather than recomputed, which avoids rounding left over from
    // the undone moves.
    for (int32_t k = m_journalCount - 1; k >= 0; --k) {
        Apply(m_journal[k]);
    }
    m_journalCount = 0;
    m_total = m_bestTotal;
}

void LPathOptimizer::RunThresholdAccepting() noexcept {
    const int32_t n = m_tour.GetCount();
    m_total = TotalCost();
    if (!std::isfinite(m_total)) {
        // A NaN or infinite coordinate: every tour has that length, and none can be compared.
        return;
    }
    double best = m_total;
    // Drops moves left by a run that was aborted; they belong to that run's best tour, not to the
    // one this run starts from.
    m_journalCount = 0;
    m_bestTotal = m_total;
    double threshold = kOptimizerStartThreshold * m_total;
    int32_t accepted = 0;
    const int32_t deadline = TickAdd(m_clock.GetTicks(), m_budget);
    const int64_t moves = int64_t{kOptimizerMovesPerStroke} * n;
    for (;;) {
        bool improved = false;
        for (int64_t i = 0; i < moves; ++i) {
            // An abort skips RestoreBest, so the tour stays at the last accepted move and may be
            // longer than the best one found.
            if (m_context.IsAborted()) {
                return;
            }
            const double before = m_total;
            Move move;
            move.reversal = RandomBelow(kOptimizerMoveDraws) < kOptimizerReversalDraws;
            move.a = RandomBelow(n);
            move.b = RandomBelow(n);
            ReversalPlan reversal;
            SwapPlan swap;
            double after = 0.0;
            if (move.reversal) {
                reversal = PlanReversal(move.a, move.b);
                after = ReversalTotal(reversal);
            } else {
                swap = PlanSwap(move.a, move.b);
                after = SwapTotal(swap);
            }
            // With a starting length of 100 the threshold is 120: going from 110 to 115 is
            // accepted, while 125 is accepted only from a longer tour. Once the threshold is under
            // the best length, only shortening moves pass. The negated form also rejects a NaN.
            if (!(after < threshold || after < before)) {
                // Rejected: nothing was changed.
                continue;
            }
            if (move.reversal) {
                ApplyReversal(reversal);
            } else {
                m_tour.Swap(swap.atA, swap.atB);
            }
            m_total = after;
            // Stores the positions as drawn, not b as moved into a's span; Apply repeats that
            // mapping when undoing.
            m_journal[m_journalCount++] = move;
            if (m_total < best) {
                // The tracked total may be below best through drift alone, so the tour is measured
                // exactly before it counts as a new best. If it fails that test, the move stays in
                // the journal and the total is now exact.
                m_total = TotalCost();
                accepted = 0;
                if (best > m_total) {
                    best = m_total;
                    // The move just journalled is dropped with the rest, since it is part of the
                    // new best tour.
                    m_journalCount = 0;
                    m_bestTotal = m_total;
                    improved = true;
                }
            }
            // The counter passes 100 on the 101st accepted move after a recount here. After a
            // recount above, the move that caused it counts as the first.
            if (++accepted > kOptimizerResyncMoves) {
                accepted = 0;
                m_total = TotalCost();
            }
        }
        ++m_sweeps;
        // The clock is read once per sweep, so a run finishes the sweep in which its budget runs
        // out and makes at least one unless aborted.
        const bool late = TickDiff(m_clock.GetTicks(), deadline) >= 0;
        // Comes before the exit test so that a finished run holds its best tour, and empties the
        // journal so that the next sweep has room for all its moves.
        RestoreBest();
        if (late || (!improved && threshold < kOptimizerThresholdFloor)) {
            return;
        }
        // From best 100 and threshold 120, sweeps without gain give 108, then 100, as 97.2 is held
        // at best. After that the threshold falls below best, to 90, or to 99 after a sweep that
        // improved.
        if (best < threshold) {
            threshold = std::max(kOptimizerCooling * threshold, best);
        } else {
            threshold *= improved ? kOptimizerSlowCooling : kOptimizerCooling;
        }
    }
}

LPic LPathOptimizer::GetResult() {
    int64_t total = 0;
    for (const Stroke& s : m_strokes) {
        // A flagged point can be both the end of one stroke and the start of the next lead-in, and
        // is then copied twice. The result can thus hold more points than the picture, so the sum
        // is taken in 64 bits.
        total += s.count + (s.leadIn ? 2 : 0);
    }
    LPic result;
    if (total > std::numeric_limits<int32_t>::max() ||
        !result.SetSize(static_cast<int32_t>(total), LPic::kDefaultGrowStep)) {
        m_outOfMemory = true;
        return std::move(m_picture);
    }
    const int32_t n = m_tour.GetCount();
    int32_t pos = 0;
    int32_t k = 0;
    m_tour.ForEach([&](const LStrokeTour::Stop& stop) {
        const Stroke& s = m_strokes[stop.item->stroke];
        if (s.leadIn) {
            // The scan places a lead-in directly in front of its stroke, so it starts at first -
            // 2. It keeps its order even when the stroke is reversed.
            MovePoints(&m_picture[s.first - 2], 2, &result[pos]);
            pos += 2;
        }
        // With an epsilon of 0.5 the stored value is 0.25: ends 0.3 apart give 0.09 and the stroke
        // keeps its order. The tour may have counted it as reversed, but its entry and exit each
        // shift by less than the epsilon.
        if (stop.reversed && DistanceSq(s.head, s.tail) >= m_closedThreshold) {
            result.SetPointsReversed(&m_picture[s.first], s.count, pos);
        } else {
            MovePoints(&m_picture[s.first], s.count, &result[pos]);
        }
        pos += s.count;
        // The last stroke is left out because the jump back to the first counts in the tour's cost
        // but is not part of the picture.
        if (++k < n) {
            result[pos - 1].blank = true;
        }
    });
    result.CopyHeader(m_picture);
    return result;
}
