// Animation correlation: the new picture's strokes matched against the previous frame's through
// a proximity grid over the previous picture, and the picture rebuilt in the order of the matches.
//
// The evaluation of one stroke (or one run of strokes) walks the grid cell of each of its moves
// once and routes every listed point to the stroke (or group) of the previous picture it belongs
// to: a slot per stroke or group met, holding the sums of the errors. A slot that is met first at
// the k-th move starts with the moves before it unmatched, and moves in which it is not met add
// the unmatched error, always in move order, so its sums are those of matching the moves one by
// one against that stroke alone.

#include "conversion/passes/AnimationCorrelation.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/LProximityGrid.h"
#include "conversion/passes/PassArrays.h"
#include "conversion/passes/PassesInternal.h"
#include "conversion/passes/SmartInterpolation.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/LVector3Dt.h"
#include "system/base/XArray.h"
#include "system/base/XRef.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

bool FrameMatchBefore(const FrameMatch& a, const FrameMatch& b) noexcept {
    if (a.previousGroup != b.previousGroup && a.previousStart != b.previousStart) {
        return a.previousStart < b.previousStart;
    }
    if (a.currentGroup != b.currentGroup) {
        return a.currentGroup < b.currentGroup;
    }
    if (a.previousStart != b.previousStart) {
        return a.previousStart < b.previousStart;
    }
    return a.strokeStart < b.strokeStart;
}

bool SortFrameMatches(XArray<FrameMatch>& records) noexcept {
    const int32_t n = records.GetCount();
    if (n < 2) {
        return true;
    }
    XArray<FrameMatch> scratch;
    if (!scratch.Reset(n, 0)) {
        return false;
    }
    // Bottom-up: runs of `width` merged pairwise from `from` into `to`, which then swap roles.
    // Each merge takes from one of its two runs while that run has records left, so every record
    // is written exactly once whatever the comparison answers.
    FrameMatch* from = records.GetData();
    FrameMatch* to = scratch.GetData();
    for (int32_t width = 1; width<n; width = width> n / 2 ? n : width * 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            const int32_t mid = std::min(lo + width, n);
            const int32_t hi = std::min(lo + 2 * width, n);
            int32_t i = lo;
            int32_t j = mid;
            for (int32_t k = lo; k < hi; ++k) {
                if (i < mid && (j >= hi || !FrameMatchBefore(from[j], from[i]))) {
                    to[k] = from[i++];
                } else {
                    to[k] = from[j++];
                }
            }
        }
        std::swap(from, to);
    }
    if (from != records.GetData()) {
        std::copy(from, from + n, records.GetData());
    }
    return true;
}

namespace {

// Group numbers that the nearest-group look-up finds through its table.
constexpr int32_t kGroupTableSize = 4096;
// The error of a stroke whose group the previous picture lacks, as a multiple of the threshold.
constexpr double kMissingGroupErrorFactor = 1.333333;

// A stroke of a working copy.
struct WorkStroke {
    int32_t first = 0;
    int32_t last = 0;
    int32_t group = 0;
};

// A group of the previous copy: its number, the index of its first point and its strokes.
struct WorkGroup {
    int32_t group = 0;
    int32_t first = 0;
    // Its strokes are strokeOrder[strokesBegin .. strokesEnd), ascending.
    int32_t strokesBegin = 0;
    int32_t strokesEnd = 0;
};

// A move of the new copy: from point b to point b2 (b2 = b for a stroke of one point).
struct WorkMove {
    int32_t b = 0;
    int32_t b2 = 0;
    double length = 0.0;
};

// A point of the previous copy as the matching reads it, packed so that walking a crowded cell
// reads little memory.
struct MatchPoint {
    LVector3Dt<double> position;
    // Its stroke's ordinal, and the index of its stroke's group among the groups.
    int32_t stroke = 0;
    int32_t group = 0;
    // The moves into it and out of it are lit.
    bool litBefore = false;
    bool litAfter = false;
};

// The sums of a stroke's (or run's) moves matched against one stroke (or group).
struct MatchSums {
    double sumErrorLength = 0.0;
    double sumLength = 0.0;
    double sumError = 0.0;
    int32_t reversedCount = 0;
    double reversedLength = 0.0;
    int32_t lowest = INT32_MAX;

    [[nodiscard]] double Error() const noexcept {
        return sumLength != 0.0 ? sumErrorLength / sumLength : sumError;
    }

    [[nodiscard]] bool Reversed() const noexcept {
        const double fraction =
            sumLength != 0.0 ? reversedLength / sumLength : static_cast<double>(reversedCount);
        return fraction > 0.5;
    }

    void Add(double error, double length, bool reversed, int32_t lower) noexcept {
        sumErrorLength += error * length;
        sumLength += length;
        sumError += error;
        if (reversed) {
            ++reversedCount;
            reversedLength += length;
        }
        lowest = std::min(lowest, lower);
    }
};

// The best candidate of one move for one slot.
struct MoveBest {
    bool found = false;
    double error = 0.0;
    int32_t lower = 0;
    bool reversed = false;
};

// A stroke or group of the previous copy met while evaluating.
struct Slot {
    int32_t key = 0;
    // The moves added to `sums` so far.
    int32_t through = 0;
    // The move whose candidates `best` holds.
    int32_t move = -1;
    MoveBest best;
    MatchSums sums;
};

// Sets up a working copy of `source`: stroke bounds in the first and second link, the stroke's
// group (or 0) in every point, resampled with `step`, its strokes listed and their ordinals in the
// third link. False when memory is short or the resampling would be too large.
bool PrepareCopy(const LPic& source, const LCvtCtx& context, bool byGroup, double step,
                 LPic& r_copy, XArray<WorkStroke>& r_strokes) noexcept {
    if (!r_copy.Assign(source)) {
        return false;
    }
    r_copy.SetClosedEpsilon(context);
    ForEachStroke(r_copy, [&r_copy, byGroup](int32_t first, int32_t last) {
        const int32_t group = byGroup ? r_copy[first].group : 0;
        for (int32_t i = first; i <= last; ++i) {
            r_copy[i].link1 = first;
            r_copy[i].link2 = last;
            r_copy[i].group = group;
        }
        return true;
    });
    if (SmartInterpolate(r_copy, LSmartInterpolation::Resampling(step), nullptr) !=
        LPointGrowth::Done) {
        return false;
    }
    r_copy.SetClosedEpsilon(context);
    int32_t n = 0;
    ForEachStroke(r_copy, [&n](int32_t, int32_t) {
        ++n;
        return true;
    });
    if (!r_strokes.Reset(n, 0)) {
        return false;
    }
    int32_t k = 0;
    ForEachStroke(r_copy, [&](int32_t first, int32_t last) {
        r_strokes[k] = WorkStroke{first, last, r_copy[first].group};
        for (int32_t i = first; i <= last; ++i) {
            r_copy[i].link3 = k;
        }
        ++k;
        return true;
    });
    return true;
}

// The number of strokes of `picture`: one more than the blank points before its last point.
int32_t CountStrokes(const LPic& picture) noexcept {
    const int32_t n = picture.GetCount();
    if (n == 0) {
        return 0;
    }
    return 1 + static_cast<int32_t>(std::count_if(picture.begin(), picture.end() - 1,
                                                  [](const LPicPoint& p) { return p.blank; }));
}

class FrameMatcher {
public:
    FrameMatcher(const LCvtCtx& context, const LPic& p, const XArray<WorkStroke>& pStrokes,
                 const LPic& q, const XArray<WorkStroke>& qStrokes, const LProximityGrid& grid,
                 bool maxGroup, double pointRadius, double threshold) noexcept
        : m_context(context), m_p(p), m_pStrokes(pStrokes), m_q(q), m_qStrokes(qStrokes),
          m_grid(grid), m_maxGroup(maxGroup), m_unmatched(2.0 * pointRadius),
          m_threshold(threshold) {}

    // Lists the groups of Q and the tables of the look-ups. False when memory is short.
    bool Prepare() noexcept {
        const int32_t strokes = m_qStrokes.GetCount();
        // Strokes sorted by group, in picture order within a group.
        if (!m_strokeOrder.Reset(strokes, 0)) {
            return false;
        }
        for (int32_t t = 0; t < strokes; ++t) {
            m_strokeOrder[t] = t;
        }
        std::stable_sort(m_strokeOrder.begin(), m_strokeOrder.end(), [this](int32_t a, int32_t b) {
            return m_qStrokes[a].group < m_qStrokes[b].group;
        });
        for (int32_t i = 0; i < strokes;) {
            const int32_t group = m_qStrokes[m_strokeOrder[i]].group;
            int32_t end = i;
            while (end < strokes && m_qStrokes[m_strokeOrder[end]].group == group) {
                ++end;
            }
            if (!AppendGrowing(m_groups,
                               WorkGroup{group, m_qStrokes[m_strokeOrder[i]].first, i, end})) {
                return false;
            }
            i = end;
        }
        // The groups in the order of their first points: the order in which they are tried.
        const int32_t groups = m_groups.GetCount();
        if (!m_groupOrder.Reset(groups, 0)) {
            return false;
        }
        for (int32_t g = 0; g < groups; ++g) {
            m_groupOrder[g] = g;
        }
        std::sort(m_groupOrder.begin(), m_groupOrder.end(),
                  [this](int32_t a, int32_t b) { return m_groups[a].first < m_groups[b].first; });
        if (!m_slotOfKey.Reset(std::max(strokes, groups), 0)) {
            return false;
        }
        std::fill(m_slotOfKey.begin(), m_slotOfKey.end(), -1);
        if (m_maxGroup) {
            std::fill(std::begin(m_groupTable), std::end(m_groupTable), -1);
            for (const WorkGroup& g : m_groups) {
                if (g.group >= 0 && g.group < kGroupTableSize) {
                    m_groupTable[g.group] = g.first;
                }
            }
        }
        const int32_t count = m_q.GetCount();
        if (!m_qPoints.Reset(count, 0)) {
            return false;
        }
        for (int32_t h = 0; h < count; ++h) {
            MatchPoint& point = m_qPoints[h];
            point.position = m_q[h];
            point.stroke = m_q[h].link3;
            point.group = GroupIndex(m_qStrokes[point.stroke].group);
            point.litBefore = h > 0 && !m_q[h - 1].blank;
            point.litAfter = h + 1 < count && !m_q[h].blank;
        }
        // One record per stroke of P, in P's order until they are sorted.
        return m_records.Reset(m_pStrokes.GetCount(), 0);
    }

    // Matches every stroke of P, run by run. False when memory is short or the abort flag is
    // raised.
    bool MatchAll() noexcept {
        const int32_t strokes = m_pStrokes.GetCount();
        for (int32_t s = 0; s < strokes;) {
            const int32_t group = m_pStrokes[s].group;
            int32_t end = s;
            while (end < strokes && m_pStrokes[end].group == group) {
                ++end;
            }
            if (!MatchRun(s, end)) {
                return false;
            }
            s = end;
        }
        return true;
    }

    [[nodiscard]] XArray<FrameMatch>& Records() noexcept { return m_records; }

private:
    // The partner group of the run [begin, end) of P's strokes, and its strokes matched.
    bool MatchRun(int32_t begin, int32_t end) noexcept {
        const int32_t c = m_pStrokes[begin].group;
        int32_t g = 0;
        if (m_maxGroup) {
            g = NearestGroup(c);
        } else if (m_groups.GetCount() > 1) {
            if (!m_moves.SetSize(0)) {
                return false;
            }
            for (int32_t s = begin; s < end; ++s) {
                if (!AddMoves(s)) {
                    return false;
                }
            }
            if (!Evaluate(Keys::Groups, -1)) {
                return false;
            }
            g = ChooseGroup();
        }
        const WorkGroup& d = m_groups[g];
        for (int32_t s = begin; s < end; ++s) {
            if (m_context.IsAborted()) {
                return false;
            }
            FrameMatch record;
            record.strokeStart = m_pStrokes[s].first;
            record.currentGroup = c;
            record.previousGroup = d.group;
            if (m_maxGroup && d.group != c) {
                record.previousStart = d.first;
                record.error = kMissingGroupErrorFactor * m_threshold;
            } else if (!MatchStroke(s, g, record)) {
                return false;
            }
            m_records[s] = record;
        }
        return true;
    }

    // The group of Q with the number nearest to `c`: through the table for numbers 0 .. 4095
    // (c, c - 1, c + 1, c - 2, ..., up to |Q| / 4 away), else the first point of Q whose group
    // number is nearest.
    int32_t NearestGroup(int32_t c) const noexcept {
        int32_t number = -1;
        bool found = false;
        if (c >= 0 && c < kGroupTableSize) {
            const int32_t reach = std::min(m_q.GetCount() / 4, kGroupTableSize);
            for (int32_t m = 0; m <= reach && !found; ++m) {
                for (const int32_t candidate : {c - m, c + m}) {
                    if (candidate >= 0 && candidate < kGroupTableSize &&
                        m_groupTable[candidate] >= 0) {
                        number = candidate;
                        found = true;
                        break;
                    }
                }
            }
        }
        if (!found) {
            int64_t best = INT64_MAX;
            for (const LPicPoint& point : m_q) {
                const int64_t d = std::llabs(static_cast<int64_t>(point.group) - c);
                if (d < best) {
                    best = d;
                    number = point.group;
                    if (d == 0) {
                        break;
                    }
                }
            }
        }
        return GroupIndex(number);
    }

    // The index in m_groups of the group `number` (which Q has).
    int32_t GroupIndex(int32_t number) const noexcept {
        const WorkGroup* it =
            std::lower_bound(m_groups.begin(), m_groups.end(), number,
                             [](const WorkGroup& g, int32_t n) { return g.group < n; });
        return it != m_groups.end() && it->group == number
                   ? static_cast<int32_t>(it - m_groups.begin())
                   : 0;
    }

    // Appends the moves of P's stroke s (one move of length 0 for a stroke of one point).
    bool AddMoves(int32_t s) noexcept {
        const WorkStroke& stroke = m_pStrokes[s];
        if (stroke.first == stroke.last) {
            return AppendGrowing(m_moves, WorkMove{stroke.first, stroke.first, 0.0});
        }
        for (int32_t l = stroke.first; l < stroke.last; ++l) {
            if (!AppendGrowing(m_moves, WorkMove{l, l + 1, Distance(m_p[l], m_p[l + 1])})) {
                return false;
            }
        }
        return true;
    }

    // The group with the smallest error for the moves in m_moves (the first in Q's order on ties),
    // among the groups met and the first group not met; reads the slots of the last evaluation.
    int32_t ChooseGroup() noexcept {
        int32_t bestGroup = -1;
        double bestError = 0.0;
        const auto consider = [&](int32_t g, double error) {
            if (bestGroup < 0 || error < bestError ||
                (error == bestError && m_groups[g].first < m_groups[bestGroup].first)) {
                bestGroup = g;
                bestError = error;
            }
        };
        for (const Slot& slot : m_slots) {
            consider(slot.key, slot.sums.Error());
        }
        for (const int32_t g : m_groupOrder) {
            if (m_slotOfKey[g] < 0) {
                consider(g, m_unmatchedSums.Error());
                break;
            }
        }
        ReleaseSlots();
        return bestGroup;
    }

    // Matches P's stroke s against the strokes of group g; fills the previous start, the
    // reversal and the error of `r_record`.
    bool MatchStroke(int32_t s, int32_t g, FrameMatch& r_record) noexcept {
        if (!m_moves.SetSize(0) || !AddMoves(s) || !Evaluate(Keys::Strokes, g)) {
            return false;
        }
        const WorkGroup& group = m_groups[g];
        int32_t best = -1;
        MatchSums bestSums;
        const auto consider = [&](int32_t t, const MatchSums& sums) {
            if (best < 0 || sums.Error() < bestSums.Error() ||
                (sums.Error() == bestSums.Error() && t < best)) {
                best = t;
                bestSums = sums;
            }
        };
        for (const Slot& slot : m_slots) {
            consider(slot.key, slot.sums);
        }
        for (int32_t i = group.strokesBegin; i < group.strokesEnd; ++i) {
            const int32_t t = m_strokeOrder[i];
            if (m_slotOfKey[t] < 0) {
                // Every move unmatched: the lowest index of each is the stroke's first.
                MatchSums sums = m_unmatchedSums;
                sums.lowest = m_qStrokes[t].first;
                consider(t, sums);
                break;
            }
        }
        ReleaseSlots();
        r_record.previousStart = bestSums.lowest;
        r_record.reverse = bestSums.Reversed();
        r_record.error = bestSums.Error();
        return true;
    }

    enum class Keys {
        // A slot per stroke of Q in the group given to Evaluate.
        Strokes,
        // A slot per group of Q.
        Groups,
    };

    // The key of Q's point h: its stroke when it belongs to group g, or its group; -1 for none.
    int32_t KeyOf(int32_t h, Keys keys, int32_t g) const noexcept {
        const MatchPoint& q = m_qPoints[h];
        if (keys == Keys::Groups) {
            return q.group;
        }
        return q.group == g ? q.stroke : -1;
    }

    // The lowest index an unmatched move gives for the key.
    int32_t KeyFirst(int32_t key, Keys keys) const noexcept {
        return keys == Keys::Groups ? m_groups[key].first : m_qStrokes[key].first;
    }

    // Adds the unmatched moves [slot.through, upTo) to the slot.
    void CatchUp(Slot& slot, int32_t upTo, Keys keys) const noexcept {
        const int32_t first = KeyFirst(slot.key, keys);
        for (; slot.through < upTo; ++slot.through) {
            slot.sums.Add(m_unmatched, m_moves[slot.through].length, false, first);
        }
    }

    // Matches the moves of m_moves against Q: a slot for every key met (m_slots, m_slotOfKey),
    // and the sums of all moves unmatched (m_unmatchedSums, without a lowest index).
    bool Evaluate(Keys keys, int32_t g) noexcept {
        m_unmatchedSums = MatchSums();
        const int32_t count = m_q.GetCount();
        for (int32_t k = 0; k < m_moves.GetCount(); ++k) {
            const WorkMove& move = m_moves[k];
            const LPicPoint& pb = m_p[move.b];
            const LPicPoint& pb2 = m_p[move.b2];
            const int32_t touchedBefore = m_touched.GetCount();
            LProximityGridWalk walk(m_grid);
            for (walk.StartAround(pb, 0.0); !walk.IsDone(); walk.Next()) {
                const int32_t h = walk.GetEntry().index;
                if (h < 0 || h >= count) {
                    continue;
                }
                const int32_t key = KeyOf(h, keys, g);
                if (key < 0) {
                    continue;
                }
                int32_t si = m_slotOfKey[key];
                if (si < 0) {
                    Slot fresh;
                    fresh.key = key;
                    if (!AppendGrowing(m_slots, fresh)) {
                        return false;
                    }
                    si = m_slots.GetCount() - 1;
                    m_slotOfKey[key] = si;
                }
                Slot& slot = m_slots[si];
                if (slot.move != k) {
                    CatchUp(slot, k, keys);
                    slot.move = k;
                    slot.best = MoveBest();
                    if (!AppendGrowing(m_touched, si)) {
                        return false;
                    }
                }
                // The lit moves of Q at h, against P's move: backwards (h, h - 1) and forwards
                // (h, h + 1); the first candidate is taken, later ones only when better.
                const MatchPoint& q = m_qPoints[h];
                const double near = DistanceSq(q.position, pb);
                if (q.litBefore) {
                    Offer(slot.best, near + DistanceSq(m_qPoints[h - 1].position, pb2), h - 1,
                          true);
                }
                if (q.litAfter) {
                    Offer(slot.best, near + DistanceSq(m_qPoints[h + 1].position, pb2), h, false);
                }
            }
            for (int32_t i = touchedBefore; i < m_touched.GetCount(); ++i) {
                Slot& slot = m_slots[m_touched[i]];
                if (slot.best.found) {
                    slot.sums.Add(slot.best.error, move.length, slot.best.reversed,
                                  slot.best.lower);
                } else {
                    slot.sums.Add(m_unmatched, move.length, false, KeyFirst(slot.key, keys));
                }
                slot.through = k + 1;
            }
            static_cast<void>(m_touched.SetSize(0));
            m_unmatchedSums.Add(m_unmatched, move.length, false, INT32_MAX);
        }
        for (Slot& slot : m_slots) {
            CatchUp(slot, m_moves.GetCount(), keys);
        }
        return true;
    }

    static void Offer(MoveBest& best, double error, int32_t lower, bool reversed) noexcept {
        if (!best.found || error < best.error) {
            best = MoveBest{true, error, lower, reversed};
        }
    }

    void ReleaseSlots() noexcept {
        for (const Slot& slot : m_slots) {
            m_slotOfKey[slot.key] = -1;
        }
        static_cast<void>(m_slots.SetSize(0));
    }

    const LCvtCtx& m_context;
    const LPic& m_p;
    const XArray<WorkStroke>& m_pStrokes;
    const LPic& m_q;
    const XArray<WorkStroke>& m_qStrokes;
    const LProximityGrid& m_grid;
    const bool m_maxGroup;
    // The error of a move without a candidate.
    const double m_unmatched;
    const double m_threshold;
    // Q's groups sorted by number, their order of trial, and Q's strokes sorted by group.
    XArray<WorkGroup> m_groups;
    XArray<int32_t> m_groupOrder;
    XArray<int32_t> m_strokeOrder;
    // The first index of each group number 0 .. 4095 in Q (-1 for none), with maxGroup.
    int32_t m_groupTable[kGroupTableSize] = {};
    // Q's points as the matching reads them.
    XArray<MatchPoint> m_qPoints;
    // The evaluation's state: the moves, the slots met, the slot of each key (-1 for none), the
    // slots met in the current move, and the sums of the moves all unmatched.
    XArray<WorkMove> m_moves;
    XArray<Slot> m_slots;
    XArray<int32_t> m_slotOfKey;
    XArray<int32_t> m_touched;
    MatchSums m_unmatchedSums;
    XArray<FrameMatch> m_records;
};

} // namespace

bool IsSimilarPointCount(const LPic& picture, const LPic* previous, int32_t minimum,
                         double tolerance) noexcept {
    if (previous == nullptr) {
        return false;
    }
    const int32_t hi = std::max(picture.GetCount(), previous->GetCount());
    const int32_t lo = std::min(picture.GetCount(), previous->GetCount());
    if (lo < minimum) {
        return false;
    }
    return static_cast<double>(hi - lo) <= static_cast<double>(hi) * tolerance;
}

bool MatchPreviousFrame(LPic& picture, const LCvtCtx& context, const LPic* previous, bool maxGroup,
                        double resampleStep, double cellRadius, double pointRadius,
                        double threshold) noexcept {
    if (previous == nullptr || previous->IsEmpty() || picture.GetCount() == 0) {
        return false;
    }
    if (CountStrokes(picture) > kMaxFrameMatches) {
        return false;
    }
    const bool byGroup = context.o_check_grp && context.o_animation_korr_check_grp;
    LPic q;
    LPic p;
    XArray<WorkStroke> qStrokes;
    XArray<WorkStroke> pStrokes;
    if (!PrepareCopy(*previous, context, byGroup, resampleStep, q, qStrokes) ||
        !PrepareCopy(picture, context, byGroup, resampleStep, p, pStrokes)) {
        return false;
    }
    XRef<LProximityGrid> grid;
    if (grid.New() == nullptr) {
        return false;
    }
    grid->BuildFromPoints(q, cellRadius, pointRadius);

    FrameMatcher matcher(context, p, pStrokes, q, qStrokes, *grid, maxGroup, pointRadius,
                         threshold);
    if (!matcher.Prepare() || !matcher.MatchAll()) {
        return false;
    }
    grid.Reset();
    XArray<FrameMatch>& records = matcher.Records();
    if (!SortFrameMatches(records)) {
        return false;
    }
    double sum = 0.0;
    for (const FrameMatch& record : records) {
        sum += record.error;
    }
    const double mean = records.IsEmpty() ? 0.0 : sum / records.GetCount();
    // A mean that is not a number (a coordinate that is not) is no match either.
    if (!(mean <= threshold)) {
        return false;
    }

    // The strokes of the unchanged picture in the order of the records, each exactly once; every
    // stroke but the last ends with the blank flag, so that no lit move joins two strokes.
    const int32_t n = picture.GetCount();
    XArray<uint8_t> used;
    LPic rebuilt;
    if (!used.Reset(n, 0) || !rebuilt.SetSize(n, LPic::kDefaultGrowStep)) {
        return false;
    }
    std::fill(used.begin(), used.end(), uint8_t{0});
    int32_t pos = 0;
    for (int32_t r = 0; r < records.GetCount(); ++r) {
        const FrameMatch& record = records[r];
        if (record.strokeStart < 0 || record.strokeStart >= p.GetCount()) {
            return false;
        }
        const int32_t f = p[record.strokeStart].link1;
        const int32_t l = p[record.strokeStart].link2;
        if (f < 0 || l < f || l >= n || l - f + 1 > n - pos) {
            return false;
        }
        for (int32_t i = f; i <= l; ++i) {
            if (used[i] != 0) {
                return false;
            }
            used[i] = 1;
        }
        MovePoints(&picture[f], l - f + 1, &rebuilt[pos]);
        if (record.reverse) {
            rebuilt.ReverseRange(pos, pos + l - f);
        }
        pos += l - f + 1;
        if (r + 1 < records.GetCount()) {
            rebuilt[pos - 1].blank = true;
        }
    }
    if (pos != n) {
        return false;
    }
    rebuilt.CopyHeader(picture);
    picture = std::move(rebuilt);
    return true;
}
