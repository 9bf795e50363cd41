// The path optimiser: loading the strokes, the cost and the moves of the tour, threshold
// accepting, and the picture in tour order.

#include "conversion/passes/LPathOptimizer.h"

#include "conversion/CvtTolerances.h"
#include "conversion/engine/LCvtClock.h"
#include "conversion/engine/LCvtCtx.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPicPoint.h"
#include "system/defines/Random.h"
#include "system/defines/SysTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// Calls `visit(first, last, leadIn)` for every stroke Load lists, in picture order.
template <class Visit>
void ForEachTourStroke(const LPic& pic, Visit visit) {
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
        while (i < n - 1 && !pic[i].blank && !pic[i].secondFlag) {
            ++i;
        }
        if (p < i) {
            visit(p, i, leadIn);
        } else if (!pic[i].blank && !pic[i].secondFlag) {
            // A lone lit point at the end of the picture.
            return;
        }
        p = i;
    }
}

// Copies `source` into `destination` of the same count, without allocating.
template <class T>
void CopySameSize(const XArray<T>& source, XArray<T>& destination) noexcept {
    std::copy(source.begin(), source.end(), destination.begin());
}

} // namespace

LPathOptimizer::LPathOptimizer(const LCvtCtx& context, LCvtClockInterface& clock) noexcept
    : m_context(context), m_clock(clock),
      m_closedThreshold(context.o_closed_contour_epsilon * context.o_closed_contour_epsilon),
      m_keepGroups(context.o_check_grp && context.o_optimize_bl_check_grp),
      m_budget(std::min(context.o_optimize_timeout_step, context.o_optimize_timeout)) {}

void LPathOptimizer::Clear() noexcept {
    m_picture = LPic();
    static_cast<void>(m_strokes.SetSize(0));
    static_cast<void>(m_tour.SetSize(0));
    static_cast<void>(m_spans.SetSize(0));
    static_cast<void>(m_bestTour.SetSize(0));
    static_cast<void>(m_bestSpans.SetSize(0));
    static_cast<void>(m_jumps.SetSize(0));
    static_cast<void>(m_bestJumps.SetSize(0));
    m_total = 0.0;
    m_bestTotal = 0.0;
}

bool LPathOptimizer::Load(const LPic& picture) {
    Clear();
    m_outOfMemory = false;
    int32_t n = 0;
    ForEachTourStroke(picture, [&n](int32_t, int32_t, bool) { ++n; });
    if (!m_picture.Assign(picture) || !m_strokes.Reset(n, 0) || !m_tour.Reset(n, 0) ||
        !m_bestTour.Reset(n, 0) || !m_jumps.Reset(n, 0) || !m_bestJumps.Reset(n, 0)) {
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
        m_tour[k] = TourStop{k, false};
        ++k;
    });

    if (m_keepGroups && n > 0) {
        int32_t spans = 1;
        for (int32_t i = 1; i < n; ++i) {
            spans += m_strokes[i].group != m_strokes[i - 1].group ? 1 : 0;
        }
        if (!m_spans.Reset(spans, 0) || !m_bestSpans.Reset(spans, 0)) {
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
    for (int32_t i = 0; i < n; ++i) {
        RefreshJump(i);
    }
    m_total = TotalCost();
    return true;
}

void LPathOptimizer::Round(int32_t /*round*/) {
    RunThresholdAccepting();
}

int32_t LPathOptimizer::Prev(int32_t position) const noexcept {
    return position == 0 ? m_tour.GetCount() - 1 : position - 1;
}

int32_t LPathOptimizer::Next(int32_t position) const noexcept {
    return position == m_tour.GetCount() - 1 ? 0 : position + 1;
}

int32_t LPathOptimizer::SpanOf(int32_t position) const noexcept {
    return m_strokes[m_tour[position].stroke].span;
}

double LPathOptimizer::TravelCost(int32_t a, int32_t b) const noexcept {
    const TourStop& from = m_tour[a];
    const TourStop& to = m_tour[b];
    const Stroke& sa = m_strokes[from.stroke];
    const Stroke& sb = m_strokes[to.stroke];
    return Distance(from.reversed ? sa.head : sa.tail, to.reversed ? sb.tail : sb.head);
}

double LPathOptimizer::TotalCost() const noexcept {
    double total = 0.0;
    for (const double jump : m_jumps) {
        total += jump;
    }
    return total;
}

double LPathOptimizer::Around(int32_t x) const noexcept {
    return m_jumps[x] + m_jumps[Next(x)];
}

void LPathOptimizer::RefreshJump(int32_t k) noexcept {
    m_jumps[k] = TravelCost(Prev(k), k);
}

void LPathOptimizer::SwapStrokes(int32_t a, int32_t b) noexcept {
    if (m_keepGroups && SpanOf(a) != SpanOf(b)) {
        const GroupSpan& span = m_spans[SpanOf(a)];
        int32_t d = b - span.first;
        if (d < 0) {
            d += m_tour.GetCount();
        }
        b = d % span.count + span.first;
    }
    m_total -= Around(a) + Around(b);
    std::swap(m_tour[a], m_tour[b]);
    RefreshJump(a);
    RefreshJump(Next(a));
    RefreshJump(b);
    RefreshJump(Next(b));
    m_total += Around(a) + Around(b);
}

void LPathOptimizer::ReverseStrokes(int32_t a, int32_t b) noexcept {
    m_total -= m_jumps[a] + m_jumps[Next(b)];
    std::reverse(m_tour.begin() + a, m_tour.begin() + b + 1);
    for (int32_t k = a; k <= b; ++k) {
        m_tour[k].reversed = !m_tour[k].reversed;
    }
    // The jumps inside the run are the old ones backwards; the two at its ends are new.
    std::reverse(m_jumps.begin() + a + 1, m_jumps.begin() + b + 1);
    RefreshJump(a);
    RefreshJump(Next(b));
    m_total += m_jumps[a] + m_jumps[Next(b)];
}

void LPathOptimizer::ReverseStrokesInGroups(int32_t a, int32_t b) noexcept {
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
    const GroupSpan spanA = m_spans[SpanOf(a)];
    const GroupSpan spanB = m_spans[SpanOf(b)];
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
    if (end < start) {
        return;
    }
    // The whole spans of start .. end, numbered as they will lie after the reversal.
    int32_t e = end + 1;
    for (int32_t pos = start; pos <= end;) {
        GroupSpan& span = m_spans[SpanOf(pos)];
        const int32_t c = span.count;
        e -= c;
        span.first = e;
        span.last = e + c - 1;
        pos += c;
    }
    ReverseStrokes(start, end);
}

void LPathOptimizer::ApplyMove(bool reversal, int32_t a, int32_t b) noexcept {
    if (reversal) {
        ReverseStrokesInGroups(a, b);
    } else {
        SwapStrokes(a, b);
    }
}

void LPathOptimizer::SaveBest() noexcept {
    CopySameSize(m_tour, m_bestTour);
    CopySameSize(m_spans, m_bestSpans);
    CopySameSize(m_jumps, m_bestJumps);
    m_bestTotal = m_total;
}

void LPathOptimizer::RestoreBest() noexcept {
    CopySameSize(m_bestTour, m_tour);
    CopySameSize(m_bestSpans, m_spans);
    CopySameSize(m_bestJumps, m_jumps);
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
    SaveBest();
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
            const bool reversal = RandomBelow(kOptimizerMoveDraws) < kOptimizerReversalDraws;
            const int32_t a = RandomBelow(n);
            const int32_t b = RandomBelow(n);
            ApplyMove(reversal, a, b);
            if (m_total < threshold || m_total < before) {
                if (m_total < best) {
                    m_total = TotalCost();
                    accepted = 0;
                    if (best > m_total) {
                        best = m_total;
                        SaveBest();
                        improved = true;
                    }
                }
                if (++accepted > kOptimizerResyncMoves) {
                    accepted = 0;
                    m_total = TotalCost();
                }
            } else {
                ApplyMove(reversal, a, b);
                m_total = before;
            }
        }
        ++m_sweeps;
        const bool late = TickDiff(m_clock.GetTicks(), deadline) >= 0;
        RestoreBest();
        if (late || (!improved && threshold < kOptimizerThresholdFloor)) {
            return;
        }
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
    for (int32_t k = 0; k < n; ++k) {
        const TourStop& stop = m_tour[k];
        const Stroke& s = m_strokes[stop.stroke];
        if (s.leadIn) {
            MovePoints(&m_picture[s.first - 2], 2, &result[pos]);
            pos += 2;
        }
        if (stop.reversed && DistanceSq(s.head, s.tail) >= m_closedThreshold) {
            result.SetPointsReversed(&m_picture[s.first], s.count, pos);
        } else {
            MovePoints(&m_picture[s.first], s.count, &result[pos]);
        }
        pos += s.count;
        if (k + 1 < n) {
            result[pos - 1].blank = true;
        }
    }
    result.CopyHeader(m_picture);
    return result;
}
