// Animation correlation: the point-count test, pictures put back into the previous frame's order
// and direction, groups the previous frame lacks, the stroke limit, the order of the records, and
// random frames against a plain evaluation that compares every stroke with every stroke.

#include "conversion/passes/AnimationCorrelation.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/LProximityGrid.h"
#include "conversion/passes/SmartInterpolation.h"
#include "conversion/passes/StrokeOrder.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/base/XArray.h"
#include "system/base/XRef.h"
#include "tests/conversion/passes/PassTesting.h"
#include "tests/conversion/picture/PicTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

using Stroke = std::vector<XY>;

// A stroke of the given corners, all its points in `group`.
void AddGroupStroke(LPic& pic, const Stroke& corners, int32_t group) {
    // The flag handed to Pt is true for the last corner alone, so the next stroke appended starts
    // separately. A failed ASSERT_TRUE leaves just this helper, not the test that called it.
    for (std::size_t i = 0; i < corners.size(); ++i) {
        LPicPoint p = Pt(corners[i].first, corners[i].second, 0.0, Rgb(255, 255, 255),
                         i + 1 == corners.size());
        p.group = group;
        ASSERT_TRUE(pic.Append(p));
    }
}

// `order` holds indices into `strokes`, and `groups` is indexed by those same stroke numbers, not
// by the position in `order`. With order {1, 0} and groups {1, 7, 0, 0, 0}, stroke 1 comes first
// with group 7, then stroke 0 with group 1.
LPic Picture(const std::vector<Stroke>& strokes, const std::vector<int32_t>& order,
             const std::vector<int32_t>& groups = {}) {
    LPic pic;
    for (const int32_t k : order) {
        AddGroupStroke(pic, strokes[static_cast<std::size_t>(k)],
                       groups.empty() ? 0 : groups[static_cast<std::size_t>(k)]);
    }
    return pic;
}

// Five strokes spread over the stage, one closed.
const std::vector<Stroke> kStrokes = {
    {{-0.9, -0.9}, {-0.5, -0.8}, {-0.4, -0.4}},
    {{0.2, 0.7}, {0.8, 0.7}},
    {{0.5, -0.5}, {0.9, -0.5}, {0.9, -0.1}, {0.5, -0.1}, {0.5, -0.5}},
    {{-0.8, 0.5}, {-0.3, 0.9}},
    {{0.0, 0.0}, {0.1, 0.3}, {-0.1, 0.4}},
};

// Takes every setting but the threshold from `ctx`, so a test changes the matching by changing the
// context. It cannot pass a null previous picture; that case calls MatchPreviousFrame directly.
bool Correlate(LPic& pic, const LPic& previous, const LCvtCtx& ctx, double threshold) {
    return MatchPreviousFrame(pic, ctx, &previous, ctx.o_animation_korr_max_grp,
                              ctx.o_animation_maxdist_d, ctx.o_animation_epsilon_grp,
                              ctx.o_animation_epsilon_pts, threshold);
}

} // namespace

TEST(AnimationCorrelationTest, SimilarPointCount) {
    struct Case {
        int32_t current;
        int32_t previous;
        int32_t minimum;
        double tolerance;
        bool similar;
    };
    // The first three rows fit a difference measured against the larger count: 40 / 100 = 0.4 is
    // within 0.5 and 60 / 100 = 0.6 is not, while 40 / 60 would already fail. The last two rows
    // show that equal counts below the minimum are refused, and that the minimum itself and a
    // tolerance of 0 are accepted.
    const Case cases[] = {
        {100, 60, 10, 0.5, true}, {60, 100, 10, 0.5, true}, {100, 40, 10, 0.5, false},
        {9, 9, 10, 0.5, false},   {10, 10, 10, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.previous);
        LPic current;
        LPic previous;
        ASSERT_TRUE(current.SetSize(c.current, LPic::kDefaultGrowStep));
        ASSERT_TRUE(previous.SetSize(c.previous, LPic::kDefaultGrowStep));
        EXPECT_EQ(IsSimilarPointCount(current, &previous, c.minimum, c.tolerance), c.similar);
        EXPECT_FALSE(IsSimilarPointCount(current, nullptr, c.minimum, c.tolerance));
    }
}

// The previous frame's strokes in another order: the result is the previous frame, with a mean
// error of 0 (a threshold of 0 accepts it). A stroke drawn the other way is turned back; its
// resampled points differ from the previous ones by rounding only.
TEST(AnimationCorrelationTest, RestoresThePreviousOrder) {
    LCvtCtx ctx;
    const LPic previous = Picture(kStrokes, {0, 1, 2, 3, 4});
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        LPic pic = Picture(kStrokes, {3, 0, 4, 1, 2});
        if (reversed) {
            // Stroke 4, points 5 .. 7.
            pic.ReverseRange(5, 7);
        }
        // The plain evaluation below measures errors as squared distances, so 1.0e-20 allows
        // deviations of about 1.0e-10: enough for rounding, far too little for a wrong partner.
        ASSERT_TRUE(Correlate(pic, previous, ctx, reversed ? 1.0e-20 : 0.0));
        EXPECT_TRUE(SamePoints(pic, previous));
    }

    // Without resampling (a step of 0) the matches are exact as well.
    ctx.o_animation_maxdist_d = 0.0;
    LPic unsampled = Picture(kStrokes, {4, 3, 2, 1, 0});
    ASSERT_TRUE(Correlate(unsampled, previous, ctx, 0.0));
    EXPECT_TRUE(SamePoints(unsampled, previous));
    // Resampling is switched on again for the cases that follow.
    ctx.o_animation_maxdist_d = 0.07;

    // Every stroke but the last ends blank, also one that ended the picture without the flag.
    LPic open = Picture(kStrokes, {1, 0});
    // The unflagged point is the end of stroke 0, which moves from last to first place. It lands
    // at index 2, where the flag must now be set, or stroke 0 would run on into stroke 1.
    open[open.GetCount() - 1].blank = false;
    const LPic two = Picture(kStrokes, {0, 1});
    ASSERT_TRUE(Correlate(open, two, ctx, 0.0));
    EXPECT_EQ(Positions(open), Positions(two));
    EXPECT_TRUE(open[2].blank);

    // Nothing to correlate with.
    LPic pic = Picture(kStrokes, {0});
    const LPic empty;
    EXPECT_FALSE(Correlate(pic, empty, ctx, 1.0));
    EXPECT_FALSE(MatchPreviousFrame(pic, ctx, nullptr, false, 0.07, 0.05, 0.1, 1.0));
}

// With groups matched by number, a group the previous frame lacks counts 1.333333 times the
// threshold for each of its strokes: one such stroke among two passes, a picture of them fails and
// stays as it was.
TEST(AnimationCorrelationTest, MissingGroup) {
    LCvtCtx ctx;
    ctx.o_check_grp = true;
    ctx.o_animation_korr_check_grp = true;
    ctx.o_animation_korr_max_grp = true;
    // Stroke 0 is in group 1 and stroke 1 in group 2. Group 7, used below, is missing here, and
    // the nearest group to it is 2.
    const LPic previous = Picture(kStrokes, {0, 1}, {1, 2, 0, 0, 0});
    LPic mixed = Picture(kStrokes, {1, 0}, {1, 7, 0, 0, 0});
    EXPECT_TRUE(Correlate(mixed, previous, ctx, 0.03));
    EXPECT_EQ(Positions(mixed), Positions(previous));

    // Both strokes are in group 7 and count 0.04 each, so the mean of 0.04 exceeds 0.03.
    LPic missing = Picture(kStrokes, {1, 3}, {0, 7, 0, 7, 0});
    const LPic before(missing);
    EXPECT_FALSE(Correlate(missing, previous, ctx, 0.03));
    EXPECT_TRUE(SamePoints(missing, before));
}

TEST(AnimationCorrelationTest, TooManyStrokes) {
    LCvtCtx ctx;
    LPic pic;
    // The bound is inclusive, which gives one stroke more than kMaxFrameMatches. The strokes lie 2
    // / 128 = 0.015625 apart in a row and are 0.005 long, so they do not touch.
    for (int32_t i = 0; i <= kMaxFrameMatches; ++i) {
        const double x = -1.0 + 2.0 * (i % 128) / 128.0;
        const double y = -1.0 + 2.0 * (i / 128) / 129.0;
        AddGroupStroke(pic, {{x, y}, {x + 0.005, y}}, 0);
    }
    // With an identical previous picture the order is already right and the threshold of 1.0 is
    // generous, so a refusal points to the stroke count.
    const LPic previous(pic);
    EXPECT_FALSE(Correlate(pic, previous, ctx, 1.0));
    EXPECT_TRUE(SamePoints(pic, previous));
}

// The comparison is no strict weak order for these three records (a before b and b before c by
// their previous starts, c before a by the current group); the sort still keeps every record
// once, and sorts records that it orders consistently.
TEST(AnimationCorrelationTest, SortKeepsEveryRecord) {
    // Records a and c share the previous group 10, so their current groups decide, and 1 comes
    // before 2. The other two pairs differ in the previous group and go by the previous start, 1 <
    // 5 and 5 < 9. Together this makes a cycle.
    const FrameMatch a{0, 2, 1, 10, false, 0.0};
    const FrameMatch b{10, 1, 5, 20, false, 0.0};
    const FrameMatch c{20, 1, 9, 10, false, 0.0};
    EXPECT_TRUE(FrameMatchBefore(a, b));
    EXPECT_TRUE(FrameMatchBefore(b, c));
    EXPECT_TRUE(FrameMatchBefore(c, a));
    std::mt19937 random(7);
    for (int32_t round = 0; round < 20; ++round) {
        XArray<FrameMatch> records;
        std::vector<int32_t> starts;
        for (int32_t i = 0; i < 60; ++i) {
            const FrameMatch& base = i % 3 == 0 ? a : (i % 3 == 1 ? b : c);
            FrameMatch m = base;
            // Gives each record its own start: 0, 110, 220, 300 and so on. They rise with i, so
            // `starts` is already sorted for the comparison below, and a lost or doubled record
            // shows up there.
            m.strokeStart = 100 * i + base.strokeStart;
            ASSERT_TRUE(records.Append(m));
            starts.push_back(m.strokeStart);
        }
        std::shuffle(records.begin(), records.end(), random);
        ASSERT_TRUE(SortFrameMatches(records));
        std::vector<int32_t> sorted;
        for (const FrameMatch& m : records) {
            sorted.push_back(m.strokeStart);
        }
        // With a cyclic comparison no particular order can be expected, so the starts are compared
        // as a set.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, starts);
    }
    XArray<FrameMatch> records;
    // All groups are equal here, which leaves the previous start to decide; it equals the stroke
    // start, so the result must read 0 to 4.
    for (const int32_t start : {4, 1, 3, 0, 2}) {
        ASSERT_TRUE(records.Append(FrameMatch{start, 0, start, 0, false, 0.0}));
    }
    ASSERT_TRUE(SortFrameMatches(records));
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(records[i].strokeStart, i);
    }
}

namespace {

// The correlation as plainly as it can be written: every move of a stroke matched against every
// stroke of the partner group, and every group tried move by move. What MatchPreviousFrame gives
// must be the same picture.
class PlainCorrelation {
public:
    // Keeps a reference to `ctx`, which must outlive this object. Groups count only when both
    // group options are on; otherwise Prepare puts all strokes into group 0.
    PlainCorrelation(const LCvtCtx& ctx, bool maxGroup, double threshold)
        : m_ctx(ctx), m_maxGroup(maxGroup), m_threshold(threshold),
          m_byGroup(ctx.o_check_grp && ctx.o_animation_korr_check_grp) {}

    // Matches on resampled copies but rebuilds from the original points. `pic` is written only on
    // success, so a refused match leaves it as it was.
    bool Run(LPic& pic, const LPic& previous) {
        Prepare(previous, m_q, m_qStrokes);
        Prepare(pic, m_p, m_pStrokes);
        XRef<LProximityGrid> grid;
        EXPECT_NE(grid.New(), nullptr);
        grid->BuildFromPoints(m_q, m_ctx.o_animation_epsilon_grp, m_ctx.o_animation_epsilon_pts);
        // Borrowed from the local `grid`, so the matching methods may be called only while Run is
        // active.
        m_grid = grid.Get();
        XArray<FrameMatch> records;
        // Consecutive strokes of one group form a run and share one partner group. The same group
        // number appearing again later starts a new run with its own choice.
        for (std::size_t s = 0; s < m_pStrokes.size();) {
            std::size_t end = s;
            while (end < m_pStrokes.size() && m_pStrokes[end].group == m_pStrokes[s].group) {
                ++end;
            }
            MatchRun(s, end, records);
            s = end;
        }
        EXPECT_TRUE(SortFrameMatches(records));
        double sum = 0.0;
        for (const FrameMatch& r : records) {
            sum += r.error;
        }
        const double mean = records.IsEmpty() ? 0.0 : sum / records.GetCount();
        // Written as a negated comparison so that a mean that is not a number is refused too.
        if (!(mean <= m_threshold)) {
            return false;
        }
        LPic rebuilt;
        for (int32_t r = 0; r < records.GetCount(); ++r) {
            // `strokeStart` is an index into the resampled copy, whereas link1 and link2 hold the
            // stroke's first and last index in `pic`. Going through the links keeps the resampled
            // points out of the result.
            const LPicPoint& start = m_p[records[r].strokeStart];
            const int32_t at = rebuilt.GetCount();
            EXPECT_TRUE(rebuilt.AppendPoints(&pic[start.link1], start.link2 - start.link1 + 1));
            if (records[r].reverse) {
                rebuilt.ReverseRange(at, rebuilt.GetCount() - 1);
            }
            if (r + 1 < records.GetCount()) {
                rebuilt[rebuilt.GetCount() - 1].blank = true;
            }
        }
        // The header has to be taken over before the assignment replaces `pic`.
        rebuilt.CopyHeader(pic);
        pic = rebuilt;
        return true;
    }

private:
    // A stroke of a resampled copy; `last` is inclusive, so a stroke of one point has first ==
    // last.
    struct Span {
        int32_t first;
        int32_t last;
        int32_t group;
    };
    // The partner found for one move: `lower` is the smaller of its two indices in Q, and
    // `reversed` tells that it runs against Q's point order.
    struct SegmentMatch {
        double error;
        int32_t lower;
        bool reversed;
    };
    struct Sums {
        double el = 0.0;
        double l = 0.0;
        double e = 0.0;
        int32_t reversedCount = 0;
        double reversedLength = 0.0;
        int32_t lowest = INT32_MAX;
        // The mean error weighted by length: errors 0.02 over a length of 0.1 and 0.04 over 0.3
        // give 0.014 / 0.4 = 0.035. Without any length there is nothing to weight by, and the
        // plain sum is used.
        double Error() const { return l != 0.0 ? el / l : e; }
        // A stroke is turned when more than half of its length matched backwards; exactly half
        // leaves it as it is. Without length, one reversed move is enough.
        bool Reversed() const {
            return (l != 0.0 ? reversedLength / l : static_cast<double>(reversedCount)) > 0.5;
        }
    };

    // Copies `source`, gives each stroke the group of its first point, resamples, and lists the
    // resulting strokes. `source` itself stays unchanged.
    void Prepare(const LPic& source, LPic& r_copy, std::vector<Span>& r_strokes) {
        r_copy = source;
        r_copy.SetClosedEpsilon(m_ctx);
        for (int32_t i = 0; i < r_copy.GetCount();) {
            r_copy.FindStroke(i);
            const int32_t f = r_copy.GetStrokeFirst();
            const int32_t l = r_copy.GetStrokeLast();
            const int32_t group = m_byGroup ? r_copy[f].group : 0;
            // The links must be written before resampling, while the indices still agree with the
            // source picture. Run relies on the resampled strokes still carrying them.
            for (int32_t k = f; k <= l; ++k) {
                r_copy[k].link1 = f;
                r_copy[k].link2 = l;
                r_copy[k].group = group;
            }
            i = l + 1;
        }
        EXPECT_EQ(SmartInterpolate(r_copy,
                                   LSmartInterpolation::Resampling(m_ctx.o_animation_maxdist_d),
                                   nullptr),
                  LPointGrowth::Done);
        // Resampling may have added points, so the strokes are looked up afresh; the indices found
        // above no longer hold.
        r_copy.SetClosedEpsilon(m_ctx);
        r_strokes.clear();
        for (int32_t i = 0; i < r_copy.GetCount();) {
            r_copy.FindStroke(i);
            r_strokes.push_back({r_copy.GetStrokeFirst(), r_copy.GetStrokeLast(), r_copy[i].group});
            i = r_copy.GetStrokeLast() + 1;
        }
    }

    // The best partner of P's move b -> b2 among Q's moves inside [first, last] (of group g).
    SegmentMatch MatchSegment(int32_t b, int32_t b2, int32_t first, int32_t last, int32_t g) {
        // This is the error returned when no candidate turns up, for instance when the partner
        // stroke has one point and so no move. Then bi == bj == first, which reads as not
        // reversed.
        double best = 2.0 * m_ctx.o_animation_epsilon_pts;
        int32_t bi = first;
        int32_t bj = first;
        bool found = false;
        LProximityGridWalk walk(*m_grid);
        for (walk.StartAround(m_p[b], 0.0); !walk.IsDone(); walk.Next()) {
            const int32_t h = walk.GetEntry().index;
            if (h < first || h > last || m_q[h].group != g) {
                continue;
            }
            // Pairs h with b and its neighbour j with b2, adding both squared distances. The first
            // offer is taken even if it is worse than the starting value; later ones must be
            // strictly better, so the walk order decides ties.
            const auto offer = [&](int32_t j) {
                const double e = DistanceSq(m_q[h], m_p[b]) + DistanceSq(m_q[j], m_p[b2]);
                if (!found || e < best) {
                    best = e;
                    bi = h;
                    bj = j;
                    found = true;
                }
            };
            // Point h - 1 leads to h only if it is not blank, since a blank point ends its stroke.
            // The test against `first` also keeps the index from going below the range.
            if (h > first && !m_q[h - 1].blank) {
                offer(h - 1);
            }
            if (h < last && !m_q[h].blank) {
                offer(h + 1);
            }
        }
        // For example, bi = 8 and bj = 7 give the lower index 7 and reversed = true.
        return {best, std::min(bi, bj), bi > bj};
    }

    // The moves of P's stroke s, a stroke of one point as one move of length 0.
    std::vector<std::pair<int32_t, int32_t>> Moves(std::size_t s) const {
        // A stroke over points 5 to 7 gives the moves 5-6 and 6-7. The single move of a one-point
        // stroke keeps such a stroke from passing without an error value.
        const Span& stroke = m_pStrokes[s];
        if (stroke.first == stroke.last) {
            return {{stroke.first, stroke.first}};
        }
        std::vector<std::pair<int32_t, int32_t>> moves;
        for (int32_t l = stroke.first; l < stroke.last; ++l) {
            moves.emplace_back(l, l + 1);
        }
        return moves;
    }

    // Moves are matched independently of each other, so neighbouring moves may find partners that
    // are not adjacent in Q. `lowest` is the smallest index among all of them.
    Sums Accumulate(const std::vector<std::pair<int32_t, int32_t>>& moves, int32_t first,
                    int32_t last, int32_t g) {
        Sums sums;
        for (const auto& [b, b2] : moves) {
            const SegmentMatch m = MatchSegment(b, b2, first, last, g);
            const double length = Distance(m_p[b], m_p[b2]);
            sums.el += m.error * length;
            sums.l += length;
            sums.e += m.error;
            if (m.reversed) {
                ++sums.reversedCount;
                sums.reversedLength += length;
            }
            sums.lowest = std::min(sums.lowest, m.lower);
        }
        return sums;
    }

    int32_t FirstIndexOf(int32_t group) const {
        for (int32_t i = 0; i < m_q.GetCount(); ++i) {
            if (m_q[i].group == group) {
                return i;
            }
        }
        return -1;
    }

    // Chooses the partner group d for the strokes [begin, end), which share group c, then appends
    // exactly one record per stroke. That is why no stroke is lost or doubled, even if several
    // choose the same partner.
    void MatchRun(std::size_t begin, std::size_t end, XArray<FrameMatch>& records) {
        const int32_t c = m_pStrokes[begin].group;
        int32_t d = 0;
        if (m_maxGroup) {
            bool found = false;
            // Searches outwards from c and tries the lower number first: with c = 7 and groups 5
            // and 9 present, m = 2 takes 5. The reach is a quarter of Q's points, and a c outside
            // 0 to 4095 skips the search.
            for (int32_t m = 0; m <= m_q.GetCount() / 4 && !found && c >= 0 && c < 4096; ++m) {
                for (const int32_t candidate : {c - m, c + m}) {
                    if (!found && candidate >= 0 && candidate < 4096 &&
                        FirstIndexOf(candidate) >= 0) {
                        d = candidate;
                        found = true;
                    }
                }
            }
            // Falls back to the nearest group number among all points of Q. Here the first point
            // met wins a tie, not the lower number. The 64-bit difference cannot overflow.
            if (!found) {
                int64_t best = INT64_MAX;
                for (const LPicPoint& q : m_q) {
                    const int64_t distance = std::llabs(static_cast<int64_t>(q.group) - c);
                    if (distance < best) {
                        best = distance;
                        d = q.group;
                    }
                }
            }
        } else {
            // Without matching by number, the moves of the whole run are tried together against
            // each group of Q, and the group with the smallest error wins.
            std::vector<std::pair<int32_t, int32_t>> moves;
            for (std::size_t s = begin; s < end; ++s) {
                const auto more = Moves(s);
                moves.insert(moves.end(), more.begin(), more.end());
            }
            double best = 0.0;
            bool any = false;
            for (int32_t i = 0; i < m_q.GetCount(); ++i) {
                // Skips points that continue the same group. A group that returns later is
                // evaluated again, but its equal error cannot replace the earlier choice.
                if (i > 0 && m_q[i].group == m_q[i - 1].group) {
                    continue;
                }
                const int32_t g = m_q[i].group;
                const double error =
                    Accumulate(moves, FirstIndexOf(g), m_q.GetCount() - 1, g).Error();
                if (!any || error < best) {
                    any = true;
                    best = error;
                    d = g;
                }
            }
        }
        const int32_t off = FirstIndexOf(d);
        for (std::size_t s = begin; s < end; ++s) {
            // Starts out pointing to the first point of group d, which remains the sort position
            // of a stroke whose own group is missing.
            FrameMatch record{m_pStrokes[s].first, c, off, d, false, 0.0};
            if (m_maxGroup && d != c) {
                record.error = 1.333333 * m_threshold;
            } else {
                bool any = false;
                Sums best;
                // Each stroke of the partner group is tried on its own, unlike the choice of the
                // group, which ranges over all its strokes. Of equal errors the first stroke is
                // kept.
                for (const Span& t : m_qStrokes) {
                    if (t.first < off || t.group != d) {
                        continue;
                    }
                    const Sums sums = Accumulate(Moves(s), t.first, t.last, d);
                    if (!any || sums.Error() < best.Error()) {
                        any = true;
                        best = sums;
                    }
                }
                // The lowest matched index places the stroke in the previous frame's order when
                // the records are sorted.
                record.previousStart = best.lowest;
                record.reverse = best.Reversed();
                record.error = best.Error();
            }
            EXPECT_TRUE(records.Append(record));
        }
    }

    const LCvtCtx& m_ctx;
    const bool m_maxGroup;
    const double m_threshold;
    const bool m_byGroup;
    // The resampled copies: m_p of the picture being reordered, m_q of the previous frame.
    LPic m_p;
    LPic m_q;
    std::vector<Span> m_pStrokes;
    std::vector<Span> m_qStrokes;
    const LProximityGrid* m_grid = nullptr;
};

// The strokes of a picture as position lists, each in its smaller direction, sorted.
std::vector<std::vector<XY>> StrokeSet(const LPic& pic) {
    // Makes pictures comparable regardless of stroke order and direction, since a list and its
    // reverse both yield the smaller of the two. Exact comparison of the coordinates works because
    // the correlation moves points without changing them.
    std::vector<std::vector<XY>> strokes;
    std::vector<XY> current;
    for (int32_t i = 0; i < pic.GetCount(); ++i) {
        current.emplace_back(pic[i].x, pic[i].y);
        if (pic[i].blank || i + 1 == pic.GetCount()) {
            std::vector<XY> reversed(current.rbegin(), current.rend());
            strokes.push_back(std::min(current, reversed));
            current.clear();
        }
    }
    std::sort(strokes.begin(), strokes.end());
    return strokes;
}

} // namespace

// Random frames: a picture of strokes with groups that change inside strokes and strokes of one
// point, and a previous frame made of the same strokes moved a little, shuffled, some turned,
// some left out and some added. Every stroke comes out exactly once, and the result is the plain
// evaluation's.
TEST(AnimationCorrelationTest, RandomFramesMatchThePlainEvaluation) {
    // The fixed seed repeats the same frames on every run with a given standard library.
    std::mt19937 random(31);
    std::uniform_real_distribution<double> stage(-0.9, 0.9);
    std::uniform_real_distribution<double> step(-0.2, 0.2);
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    std::uniform_int_distribution<int32_t> pointsPerStroke(1, 5);
    std::uniform_int_distribution<int32_t> groupOf(0, 3);
    int32_t reordered = 0;
    for (int32_t round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        LCvtCtx ctx;
        // The three low bits of `round` switch group checking, matching by number and the loose
        // threshold, so 24 rounds cover all eight combinations three times.
        ctx.o_check_grp = (round & 1) != 0;
        ctx.o_animation_korr_check_grp = true;
        ctx.o_animation_korr_max_grp = (round & 2) != 0;
        const double threshold = (round & 4) != 0 ? 1.0e9 : ctx.o_animation_korr_thresh;

        std::vector<std::vector<LPicPoint>> strokes(40);
        for (std::vector<LPicPoint>& s : strokes) {
            double x = stage(random);
            double y = stage(random);
            const int32_t group = groupOf(random);
            const int32_t n = pointsPerStroke(random);
            for (int32_t k = 0; k < n; ++k) {
                LPicPoint p = Pt(x, y, 0.0, Rgb(255, 255, 255), k + 1 == n);
                // About a quarter of the later points draw a new group, so a stroke's group has to
                // come from its first point.
                p.group = k > 0 && random() % 4 == 0 ? groupOf(random) : group;
                s.push_back(p);
                x += step(random);
                y += step(random);
            }
        }
        LPic pic;
        for (const std::vector<LPicPoint>& s : strokes) {
            for (const LPicPoint& p : s) {
                ASSERT_TRUE(pic.Append(p));
            }
        }
        if (ctx.o_check_grp) {
            ASSERT_GE(ListStrokesByGroup(pic, ctx), 0);
        }
        // Drops the first three strokes and adds three drawn from all 40, which may repeat a
        // stroke or bring a dropped one back. The number of strokes stays 40.
        std::vector<std::vector<LPicPoint>> others(strokes.begin() + 3, strokes.end());
        for (int32_t k = 0; k < 3; ++k) {
            others.push_back(strokes[static_cast<std::size_t>(random() % strokes.size())]);
        }
        std::shuffle(others.begin(), others.end(), random);
        LPic previous;
        for (std::vector<LPicPoint>& s : others) {
            if (random() % 3 == 0) {
                std::reverse(s.begin(), s.end());
            }
            for (std::size_t k = 0; k < s.size(); ++k) {
                LPicPoint p = s[k];
                p.x += jitter(random);
                p.y += jitter(random);
                // Set anew because a reversed stroke carries its flag on the wrong end.
                p.blank = k + 1 == s.size();
                ASSERT_TRUE(previous.Append(p));
            }
        }

        // Both copies must be taken before Correlate reorders `pic`; the plain evaluation has to
        // start from the same input.
        const LPic before(pic);
        LPic plain(pic);
        const bool matched = Correlate(pic, previous, ctx, threshold);
        const bool plainMatched =
            PlainCorrelation(ctx, ctx.o_animation_korr_max_grp, threshold).Run(plain, previous);
        EXPECT_EQ(matched, plainMatched);
        EXPECT_TRUE(SamePoints(pic, plain));
        EXPECT_EQ(StrokeSet(pic), StrokeSet(before));
        if (!matched) {
            EXPECT_TRUE(SamePoints(pic, before));
        }
        reordered += matched ? 1 : 0;
    }
    // A threshold of 1.0e9 applies in rounds 4 to 7, 12 to 15 and 20 to 23, and these 12 are
    // expected to match. This guards against a test that passes because both evaluations refuse
    // everything.
    EXPECT_GE(reordered, 12);
}
