// Overlap removal: split points where points lie on other segments, the linked picture, and the
// search for pairs of runs that lie on top of each other, each handed to the resolution.

#include "conversion/passes/RemoveOverlaps.h"

#include "conversion/passes/FindOverlaps.h"
#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/LOverlapRule.h"
#include "conversion/passes/LProximityGrid.h"
#include "conversion/passes/OverlapResolution.h"
#include "conversion/passes/PassArrays.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "system/base/XRef.h"

#include <algorithm>
#include <cstdint>

namespace {

// The search for split points: T(k, i) of a point k against segment i, over the segment grid.
class SplitCollector {
public:
    SplitCollector(const LPic& picture, const LProximityGrid& grid, const LCvtCtx& context,
                   const LOverlapRule& rule, LSplitList& splits) noexcept
        : m_p(picture), m_n(picture.GetCount()), m_grid(grid), m_context(context), m_rule(rule),
          m_splits(splits), m_same2(context.o_overlap_same * context.o_overlap_same),
          m_close(context.o_overlap_close), m_close2(m_close * m_close) {}

    // Collects the split points; false when the abort flag was raised or memory is short.
    bool Collect() noexcept {
        return m_context.o_overlap_old_method ? CollectAroundPieces() : CollectAroundPoints();
    }

private:
    // Every point of a lit segment against the segments listed in the cells around it. The
    // points of one place are taken together: the place's cells are walked once and the
    // geometry of each segment is measured once, then each point of the place gets its own
    // index and rule tests. The order in which split points are found does not matter: they are
    // sorted before they are inserted, and equal ones are alike.
    bool CollectAroundPoints() noexcept {
        XArray<int32_t> lit;
        int32_t count = 0;
        for (int32_t k = 0; k < m_n; ++k) {
            if ((k > 0 && !m_p[k - 1].blank) || (k < m_n - 1 && !m_p[k].blank)) {
                if (count == lit.GetCount() && !AppendCountGrowing(lit, 1)) {
                    return false;
                }
                lit[count++] = k;
            }
        }
        int32_t* points = lit.GetData();
        std::sort(points, points + count, [this](int32_t a, int32_t b) {
            return PositionBitsLess(m_p[a], m_p[b]) || (SamePositionBits(m_p[a], m_p[b]) && a < b);
        });
        LProximityGridWalk walk(m_grid);
        for (int32_t first = 0, end = 0; first < count; first = end) {
            end = first + 1;
            while (end < count && SamePositionBits(m_p[points[first]], m_p[points[end]])) {
                ++end;
            }
            const LPicPoint& place = m_p[points[first]];
            for (walk.StartAround(place, m_close); !walk.IsDone(); walk.Next()) {
                if (m_context.IsAborted()) {
                    return false;
                }
                const int32_t i = walk.GetEntry().index;
                double t = 0.0;
                LVector3Dt<double> foot;
                if (!Cuts(place, i, t, foot)) {
                    continue;
                }
                for (int32_t g = first; g < end; ++g) {
                    if (Compatible(points[g], i) &&
                        !AppendGrowing(m_splits, LSplitPoint{foot, i, points[g], t})) {
                        return false;
                    }
                }
            }
        }
        return true;
    }

    // Every segment piece against both ends of the segments listed around the piece's ends.
    bool CollectAroundPieces() noexcept {
        LProximityGridWalk walk(m_grid);
        LProximityGridWalk near(m_grid);
        for (walk.StartAll(); !walk.IsDone(); walk.Next()) {
            const LProximityGrid::Entry& e = walk.GetEntry();
            const LVector3Dt<double>& start = m_grid.GetPoint(e);
            const LVector3Dt<double>& end = e.segment ? m_grid.GetPoint(walk.GetPartner()) : start;
            for (near.StartAroundSegment(start, end, m_close); !near.IsDone(); near.Next()) {
                const int32_t j = near.GetEntry().index;
                if (!Test(j, e.index) || !Test(j + 1, e.index)) {
                    return false;
                }
            }
        }
        return true;
    }

    // The geometry of T(k, i) for a point at `place`: farther than the same-point distance from
    // both ends of segment i, within the overlap distance of it, its foot strictly inside it.
    bool Cuts(const LVector3Dt<double>& place, int32_t i, double& r_t,
              LVector3Dt<double>& r_foot) const noexcept {
        if (!(DistanceSq(place, m_p[i]) > m_same2 && DistanceSq(place, m_p[i + 1]) > m_same2)) {
            return false;
        }
        double d2 = 0.0;
        ProjectOntoLine(place, m_p[i], m_p[i + 1], r_t, d2, r_foot);
        return d2 <= m_close2 && r_t > 0.0 && r_t < 1.0;
    }

    // The rest of T(k, i): k is not an end of segment i, and the rule accepts the move arriving
    // at k (asked first) or the move leaving it against segment i.
    bool Compatible(int32_t k, int32_t i) const noexcept {
        if (k == i || k == i + 1) {
            return false;
        }
        const bool arrives = k > 0 && !m_p[k - 1].blank;
        const bool leaves = k < m_n - 1 && !m_p[k].blank;
        return (arrives && m_rule.Test(m_p[k - 1], m_p[i])) ||
               (leaves && m_rule.Test(m_p[k], m_p[i]));
    }

    // T(k, i): appends a split point of segment i at the foot of point k when k lies within the
    // overlap distance of the middle of segment i. False when the abort flag is raised (polled
    // before every test) or the split list cannot grow.
    bool Test(int32_t k, int32_t i) noexcept {
        if (m_context.IsAborted()) {
            return false;
        }
        double t = 0.0;
        LVector3Dt<double> foot;
        return !Compatible(k, i) || !Cuts(m_p[k], i, t, foot) ||
               AppendGrowing(m_splits, LSplitPoint{foot, i, k, t});
    }

    const LPic& m_p;
    const int32_t m_n;
    const LProximityGrid& m_grid;
    const LCvtCtx& m_context;
    const LOverlapRule& m_rule;
    LSplitList& m_splits;
    const double m_same2;
    const double m_close;
    const double m_close2;
};

// The candidates of the pair search: the grid's cells (`LProximityGrid::Fit` over the picture
// with the overlap distance, as `BuildFromPoints` lays them), each listing the points of lit
// segments whose square of the overlap distance touches it, so that the cell of a point lists
// every point that can overlap it. A cell's list is one block of indices in ascending order.
// The search asks about the points in ascending order, each in its own cell and only about the
// later points, so whatever a question passes below its point is never asked about again, and a
// point that is no longer live never is again: the list keeps the rest at its top, packed.
//
// Most points of a crowded cell lie farther than the overlap distance from the one asking. The
// cells keep every point's x and y beside the lists (kept up to date when a point moves), so
// those are passed over without reading their point: their distance in x and y alone is already
// beyond the overlap distance, and the distance in 3-D never is less.
class PairCells {
public:
    // False when memory is short; the cells then list nothing.
    bool Build(const LPic& p, double close) noexcept {
        const int32_t n = p.GetCount();
        if (m_grid.New() == nullptr) {
            return false;
        }
        m_grid->Fit(p, close, LPicBoundsMode::AllPoints,
                    static_cast<int64_t>(LProximityGrid::kMaxCells) * LProximityGrid::kMaxCells);
        const int32_t columns = m_grid->GetColumns();
        const int32_t cells = columns * m_grid->GetRows();
        if (!m_start.Reset(cells + 1, 0) || !m_first.Reset(cells, 0) || !m_xy.Reset(n, 0)) {
            return false;
        }
        for (int32_t i = 0; i < n; ++i) {
            m_xy[i] = PlaceXY{p[i].x, p[i].y};
        }
        std::fill(m_start.begin(), m_start.end(), 0);
        // Counted, then placed in index order.
        const auto eachCell = [&](auto&& visit) {
            for (int32_t i = 0; i < n; ++i) {
                if (!((i < n - 1 && !p[i].blank) || (i > 0 && !p[i - 1].blank))) {
                    continue;
                }
                int32_t x0 = 0;
                int32_t x1 = 0;
                int32_t y0 = 0;
                int32_t y1 = 0;
                m_grid->CellRangeAround(p[i], close, x0, x1, y0, y1);
                for (int32_t x = x0; x <= x1; ++x) {
                    for (int32_t y = y0; y <= y1; ++y) {
                        visit(y * columns + x, i);
                    }
                }
            }
        };
        int64_t total = 0;
        eachCell([&](int32_t cell, int32_t) {
            ++m_start[cell + 1];
            ++total;
        });
        if (total > INT32_MAX || !m_list.Reset(static_cast<int32_t>(total), 0)) {
            return false;
        }
        for (int32_t c = 0; c < cells; ++c) {
            m_start[c + 1] += m_start[c];
            m_first[c] = m_start[c];
        }
        eachCell([&](int32_t cell, int32_t i) { m_list[m_first[cell]++] = i; });
        std::copy(m_start.begin(), m_start.end() - 1, m_first.begin());
        m_built = true;
        return true;
    }

    // Point i (-1 for none) of `p` has moved.
    void Moved(const LPic& p, int32_t i) noexcept {
        if (m_built && i >= 0 && i < m_xy.GetCount()) {
            m_xy[i] = PlaceXY{p[i].x, p[i].y};
        }
    }

    // Calls `visit(c)` for the points listed in the cell of point m (at `position`) above m that
    // lie within `close2` of it in x and y and are `live`, from the highest index down; the list
    // keeps only the points that may still be asked about.
    template <class Live, class Pair>
    void Visit(const LVector3Dt<double>& position, int32_t m, double close2, bool passOverFar,
               Live&& live, Pair&& visit) noexcept {
        if (!m_built) {
            return;
        }
        const int32_t cell =
            m_grid->RowOf(position.y) * m_grid->GetColumns() + m_grid->ColumnOf(position.x);
        // A distance in x and y beyond the bound is beyond close2 in 3-D however its sum is
        // rounded.
        const double bound = close2 * (1.0 + kPassOverSlack);
        // Where m is now: a pair resolved on the way may move it.
        const PlaceXY& at = m_xy[m];
        int32_t* list = m_list.GetData();
        const int32_t first = m_first[cell];
        int32_t kept = m_start[cell + 1];
        for (int32_t k = kept - 1; k >= first; --k) {
            const int32_t c = list[k];
            if (c <= m) {
                break;
            }
            const double dx = m_xy[c].x - at.x;
            const double dy = m_xy[c].y - at.y;
            if (passOverFar && dx * dx + dy * dy > bound) {
                list[--kept] = c;
                continue;
            }
            if (!live(c)) {
                continue;
            }
            list[--kept] = c;
            visit(c);
        }
        m_first[cell] = kept;
    }

private:
    struct PlaceXY {
        double x;
        double y;
    };
    // The relative margin by which a distance in x and y must exceed the overlap distance to be
    // passed over unread.
    static constexpr double kPassOverSlack = 1e-9;

    XRef<LProximityGrid> m_grid;
    XArray<int32_t> m_start;
    XArray<int32_t> m_first;
    XArray<int32_t> m_list;
    XArray<PlaceXY> m_xy;
    bool m_built = false;
};

// Grows the pair of runs started by the point m and its partner c.
class PairGrower {
public:
    PairGrower(const LPic& picture, int32_t m, const LOverlapSettings& settings,
               const LRunSearch& search) noexcept
        : m_p(picture), m_m(m), m_settings(settings), m_search(search) {}

    // False when M cannot grow at all. Its first point to come would be the one after m, asked
    // about against windows on N's stroke alone (links never leave the stroke that `LinkStrokes`
    // recorded); when it cannot follow m, or no point of that stroke lies within the overlap
    // distance of it, M stays the one point and the pair, grown or not, resolves nothing. Asked
    // by distance alone: c and its neighbours first (where M mostly does grow), then through
    // the run index, one question against the whole stroke.
    bool CanGrowM(int32_t c) const noexcept {
        const int32_t q = Next(m_m);
        if (!Live(q) || m_p[m_m].blank) {
            return false;
        }
        const auto near = [this, q](int32_t x) {
            return x >= 0 && DistanceSq(m_p[x], m_p[q]) <= m_settings.close2;
        };
        if (near(c) || near(Previous(c)) || near(Next(c))) {
            return true;
        }
        int32_t first = 0;
        int32_t last = 0;
        return !m_search.GetStroke(c, first, last) ||
               m_search.AnyNear(m_p[q], first, last, last - first + 1, m_settings.close2, nullptr);
    }

    // Grows M forward and N both ways until a round of the three phases grows nothing.
    void Grow(LOverlapRun& mRun, LOverlapRun& nRun) noexcept {
        int32_t mCount = 1;
        int32_t nCount = 1;
        for (bool grew = true; grew;) {
            grew = false;
            while (GrowMForward(mRun, nRun, nCount)) {
                ++mCount;
                grew = true;
            }
            while (GrowNBackward(mRun, nRun, mCount)) {
                ++nCount;
                grew = true;
            }
            while (GrowNForward(mRun, nRun, mCount)) {
                ++nCount;
                grew = true;
            }
        }
    }

private:
    bool Live(int32_t i) const noexcept { return i >= 0 && m_p[i].softBlankOffMark; }
    bool Claimed(int32_t i) const noexcept { return m_p[i].link3 == m_m; }
    int32_t Next(int32_t i) const noexcept { return m_p[i].link1; }
    int32_t Previous(int32_t i) const noexcept { return m_p[i].link2; }

    // What a phase remembers of its questions. Nothing that a question reads changes while the
    // pair grows, so an answer holds for the whole growth.
    struct Phase {
        // The point of the window that overlapped the phase's last point: the phase's next
        // point, one further along its stroke, mostly overlaps it or a neighbour of it.
        int32_t hint = -1;
        // The last point that overlapped no point of its window, and that window.
        int32_t failed = -1;
        int32_t failedLo = -1;
        int32_t failedHi = -1;
    };

    // Whether point x of a window overlaps point q.
    bool Overlaps(int32_t x, int32_t q) const noexcept {
        return DistanceSq(m_p[x], m_p[q]) <= m_settings.close2 &&
               m_settings.rule.Test(m_p[x], m_p[q]);
    }

    // Whether a point of the window wLo..wHi (count points) overlaps point q.
    bool Matches(int32_t q, int32_t wLo, int32_t wHi, int32_t count,
                 Phase& r_phase) const noexcept {
        // A round that grows nothing asks again what the round before asked, against the same
        // window or one that has grown since: only the points that the window has gained can
        // change the answer.
        if (r_phase.failed == q) {
            const int32_t gained = MatchGained(q, wLo, wHi, r_phase.failedLo, r_phase.failedHi);
            if (gained >= 0) {
                r_phase.hint = gained;
                return true;
            }
            if (gained == kNoneGained) {
                r_phase.failedLo = wLo;
                r_phase.failedHi = wHi;
                return false;
            }
        }
        if (m_search.AnyNearFrom(m_p[q], wLo, wHi, count, m_settings.close2, &m_settings.rule,
                                 r_phase.hint)) {
            return true;
        }
        r_phase.failed = q;
        r_phase.failedLo = wLo;
        r_phase.failedHi = wHi;
        return false;
    }

    // What `MatchGained` found besides a point.
    static constexpr int32_t kNoneGained = -1;
    static constexpr int32_t kNotInside = -2;

    // The window wLo..wHi against point q, when no point of the earlier window oLo..oHi overlaps
    // q: a point of the window outside the earlier one that overlaps q; else kNoneGained when
    // the earlier window lies inside this one (wLo, .., oLo, .., oHi, .., wHi along the links),
    // kNotInside when it does not.
    int32_t MatchGained(int32_t q, int32_t wLo, int32_t wHi, int32_t oLo,
                        int32_t oHi) const noexcept {
        const int32_t n = m_p.GetCount();
        // The points before the earlier window: every one of them is on this window, as long
        // as oLo comes before wHi.
        int32_t steps = 0;
        for (int32_t x = wLo; x != oLo; x = Next(x)) {
            if (x < 0 || x == wHi || ++steps > n) {
                return kNotInside;
            }
            if (Overlaps(x, q)) {
                return x;
            }
        }
        // The points after it: on this window only when wHi follows oHi before wLo or oLo
        // come round again.
        int32_t found = -1;
        for (int32_t x = oHi; x != wHi;) {
            x = Next(x);
            if (x < 0 || x == wLo || x == oLo || ++steps > n) {
                return kNotInside;
            }
            if (found < 0 && Overlaps(x, q)) {
                found = x;
            }
        }
        return found >= 0 ? found : kNoneGained;
    }

    // Phase 1: the point after M against N widened by usable, unclaimed neighbours.
    bool GrowMForward(LOverlapRun& mRun, const LOverlapRun& nRun, int32_t nCount) noexcept {
        const int32_t q = Next(mRun.hi);
        if (!Live(q) || m_p[mRun.hi].blank || q == mRun.lo || q == nRun.lo || q == nRun.hi) {
            return false;
        }
        int32_t wLo = nRun.lo;
        int32_t wHi = nRun.hi;
        int32_t count = nCount;
        const int32_t before = Previous(nRun.lo);
        if (Live(before) && !m_p[before].blank && !Claimed(before) && before != wHi &&
            before != mRun.lo && before != q) {
            wLo = before;
            ++count;
        }
        const int32_t after = Next(wHi);
        if (Live(after) && !m_p[wHi].blank && !Claimed(after) && after != wLo && after != mRun.lo &&
            after != q) {
            wHi = after;
            ++count;
        }
        if (!Matches(q, wLo, wHi, count, m_onN)) {
            return false;
        }
        mRun.hi = q;
        return true;
    }

    // The window on M for a point q of N: M widened by usable neighbours that are neither q nor
    // `exclude` (the other end of N).
    void WindowOnM(const LOverlapRun& mRun, int32_t q, int32_t exclude, int32_t& r_lo,
                   int32_t& r_hi, int32_t& r_count) const noexcept {
        r_lo = mRun.lo;
        r_hi = mRun.hi;
        const int32_t before = Previous(mRun.lo);
        if (Live(before) && !m_p[before].blank && before != r_hi && before != q &&
            before != exclude) {
            r_lo = before;
            ++r_count;
        }
        const int32_t after = Next(mRun.hi);
        if (Live(after) && !m_p[mRun.hi].blank && after != r_lo && after != q && after != exclude) {
            r_hi = after;
            ++r_count;
        }
    }

    // Phase 2: the point before N against the window on M.
    bool GrowNBackward(const LOverlapRun& mRun, LOverlapRun& nRun, int32_t mCount) noexcept {
        const int32_t q = Previous(nRun.lo);
        if (!Live(q) || m_p[q].blank || Claimed(q) || q == nRun.hi || q == mRun.lo ||
            q == mRun.hi) {
            return false;
        }
        int32_t wLo = 0;
        int32_t wHi = 0;
        int32_t count = mCount;
        WindowOnM(mRun, q, nRun.hi, wLo, wHi, count);
        if (!Matches(q, wLo, wHi, count, m_backward)) {
            return false;
        }
        nRun.lo = q;
        return true;
    }

    // Phase 3: the point after N against the window on M.
    bool GrowNForward(const LOverlapRun& mRun, LOverlapRun& nRun, int32_t mCount) noexcept {
        const int32_t q = Next(nRun.hi);
        if (!Live(q) || m_p[nRun.hi].blank || Claimed(q) || q == nRun.lo || q == mRun.lo ||
            q == mRun.hi) {
            return false;
        }
        int32_t wLo = 0;
        int32_t wHi = 0;
        int32_t count = mCount;
        WindowOnM(mRun, q, nRun.lo, wLo, wHi, count);
        if (!Matches(q, wLo, wHi, count, m_forward)) {
            return false;
        }
        nRun.hi = q;
        return true;
    }

    const LPic& m_p;
    const int32_t m_m;
    const LOverlapSettings& m_settings;
    const LRunSearch& m_search;
    // The phases: M forward against N, N backward and N forward against M.
    Phase m_onN;
    Phase m_backward;
    Phase m_forward;
};

// Claims for m the points of its own stroke within `mindist` of path length of it (both ways,
// over live points), so that they never pair with m.
void ClaimNeighbourhood(LPic& p, int32_t m, double mindist) noexcept {
    int32_t a = m;
    double length = 0.0;
    for (;;) {
        const int32_t q = p[a].link2;
        if (q < 0 || !p[q].softBlankOffMark || q == m) {
            break;
        }
        length += Distance(p[q], p[a]);
        if (length >= mindist) {
            break;
        }
        a = q;
    }
    int32_t b = m;
    length = 0.0;
    for (;;) {
        const int32_t q = p[b].link1;
        if (q < 0 || !p[q].softBlankOffMark || q == a) {
            break;
        }
        length += Distance(p[b], p[q]);
        if (length >= mindist) {
            break;
        }
        b = q;
    }
    WalkRun(p, a, b, LRunDirection::Forward, [&p, m](int32_t x) {
        p[x].link3 = m;
        return true;
    });
}

} // namespace

int32_t RemoveOverlaps(LPic& p, const LCvtCtx& context,
                       const LOverlapSearchTuning& tuning) noexcept {
    if (p.GetCount() < 1) {
        return 0;
    }
    LOverlapSettings settings;
    settings.rule = LOverlapRule::FromPars(context);
    settings.close2 = context.o_overlap_close * context.o_overlap_close;
    settings.minlen = context.o_overlap_minlen;
    settings.ignoreColor = context.o_overlap_ignore_color;
    const double close = context.o_overlap_close;

    // Split points: points of lit segments that lie on other segments cut them there, so that
    // the runs below can start and end exactly at such places.
    XRef<LProximityGrid> grid;
    if (grid.New() == nullptr) {
        return 0;
    }
    grid->BuildFromSegments(p, close);
    {
        LSplitList splits;
        if (!SplitCollector(p, *grid, context, settings.rule, splits).Collect()) {
            return 0;
        }
        static_cast<void>(InsertSplitPoints(p, splits, context.o_overlap_same));
    }
    const int32_t n = p.GetCount();

    // The linked picture: links, live marks, no owners; the end of every stroke takes the colour
    // of its last move for the colour tests.
    LinkStrokes(p, context);
    for (int32_t m = 0; m < n; ++m) {
        p[m].softBlankOffMark = (m < n - 1 && !p[m].blank) || (m > 0 && !p[m - 1].blank);
        p[m].link3 = -1;
    }
    if (!settings.ignoreColor) {
        for (int32_t m = 1; m < n; ++m) {
            if (p[m].blank && !p[m - 1].ColorInterpolates()) {
                p[m].color = p[m - 1].color;
            }
        }
    }

    // The pair search's cells; the segments' grid is done with.
    grid.Reset();
    PairCells cells;
    static_cast<void>(cells.Build(p, close));
    LRunSearch search(p, tuning);
    static_cast<void>(search.Prepare(close));
    LOverlapResolver resolver(p, settings, search, tuning);

    int32_t removed = 0;
    for (int32_t m = 0; m < n; ++m) {
        if (!p[m].softBlankOffMark) {
            continue;
        }
        // A dense spot makes this search quadratic in its points: the abort flag stops it (the
        // pipeline then drops the picture).
        if (context.IsAborted()) {
            break;
        }
        ClaimNeighbourhood(p, m, context.o_overlap_mindist);
        // The later points that can overlap m, from the highest index down.
        cells.Visit(
            p[m], m, settings.close2, tuning.passOverFar,
            [&p](int32_t c) { return p[c].softBlankOffMark; },
            [&](int32_t c) {
                if (p[c].link3 == m || !(DistanceSq(p[m], p[c]) <= settings.close2) ||
                    !settings.rule.Test(p[c], p[m])) {
                    return;
                }
                PairGrower grower(p, m, settings, search);
                if (tuning.passOverStuck && !grower.CanGrowM(c)) {
                    return;
                }
                LOverlapRun mRun{m, m};
                LOverlapRun nRun{c, c};
                grower.Grow(mRun, nRun);
                if (mRun.lo == mRun.hi || nRun.lo == nRun.hi) {
                    return;
                }
                removed += resolver.Resolve(mRun, nRun);
                int32_t movedA = -1;
                int32_t movedB = -1;
                resolver.GetLastMoved(movedA, movedB);
                cells.Moved(p, movedA);
                cells.Moved(p, movedB);
                // Later partners of m do not start inside N.
                WalkRun(p, nRun.lo, nRun.hi, LRunDirection::Forward, [&p, m](int32_t x) {
                    p[x].link3 = m;
                    return true;
                });
            });
    }
    return removed;
}
