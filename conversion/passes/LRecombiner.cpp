// The stroke recombiner: ends listed and entered into a grid, clusters around each free end,
// scored and matched, the joins applied, and the joined segments walked into strokes.

#include "conversion/passes/LRecombiner.h"

#include "conversion/CvtTolerances.h"
#include "conversion/engine/LCvtCtx.h"
#include "conversion/passes/OverlapResolution.h"
#include "conversion/passes/PassesInternal.h"
#include "conversion/picture/Geometry.h"
#include "system/base/XElements.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace {

// Whether a point at `b` lies at another place than the one at `a`; always when a coordinate is
// NaN, so that a segment with a NaN end keeps its other end.
bool Moves(const LVector3Dt<double>& a, const LVector3Dt<double>& b) noexcept {
    return !(DistanceSq(a, b) == 0.0);
}

} // namespace

// The span of the finite values of one axis, lowest to highest; empty (lo > hi) without one.
struct LRecombiner::AxisSpan {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();

    void Add(double v) noexcept {
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }

    // The span the grid's box takes: this one, unless it is more than kGridOutlierSpread times
    // as wide as the bulk of the `count` sampled values (which it reorders), which a few far
    // values stretched; then that bulk. 0 .. 0 without a finite value.
    void Fit(double* sample, int32_t count, double& r_lo, double& r_hi) const noexcept {
        r_lo = lo <= hi ? lo : 0.0;
        r_hi = lo <= hi ? hi : 0.0;
        if (count == 0) {
            return;
        }
        double bulkLo = 0.0;
        double bulkHi = 0.0;
        LProximityGrid::SpanOfBulk(sample, count, bulkLo, bulkHi);
        if (r_hi - r_lo > kGridOutlierSpread * (bulkHi - bulkLo)) {
            r_lo = bulkLo;
            r_hi = bulkHi;
        }
    }
};

void LRecombiner::Matching::Reset(double initialScore) noexcept {
    score = initialScore;
    used = 0;
    pairCount = 0;
    keptCount = 0;
    droppedCount = 0;
    untouchedCount = 0;
}

void LRecombiner::Matching::Assign(const Matching& other) noexcept {
    score = other.score;
    used = other.used;
    pairCount = other.pairCount;
    std::copy_n(&other.pairs[0][0], 2 * pairCount, &pairs[0][0]);
    keptCount = other.keptCount;
    std::copy_n(other.kept, keptCount, kept);
    droppedCount = other.droppedCount;
    std::copy_n(other.dropped, droppedCount, dropped);
    untouchedCount = other.untouchedCount;
    std::copy_n(other.untouched, untouchedCount, untouched);
}

LRecombiner::LRecombiner(const LCvtCtx& context) noexcept : m_context(context) {}

bool LRecombiner::Setup(const LPic& picture, const LRecombinerSetup& setup) noexcept {
    m_setup = setup;
    m_d = setup.distance;
    m_d2 = m_d * m_d;
    m_2d = 2.0 * m_d;
    m_2d2 = m_2d * m_2d;
    m_cosMin = std::cos(DegreesToRadians(setup.minAngle));
    m_rampLow = 0.0;
    m_rampHigh = m_d;
    m_colorTolSq = SquaredColorTolerance(setup.colorTolerance);
    m_header.CopyHeader(picture);
    m_source = picture.GetPoints();
    static_cast<void>(m_ends.SetSize(0));

    const int32_t n = picture.GetCount();
    int32_t segments = 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        segments += picture[i].blank ? 0 : 1;
    }
    // The loop below writes every end whole.
    if (m_grid.New() == nullptr || !m_ends.SetSizeForOverwrite(2 * segments)) {
        static_cast<void>(m_ends.SetSize(0));
        return false;
    }
    const bool keep = setup.keepStrokes;
    AxisSpan xs;
    AxisSpan ys;
    int32_t k = 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const LPicPoint& p = picture[i];
        if (p.blank) {
            continue;
        }
        const LPicPoint& q = picture[i + 1];
        End& s = m_ends[2 * k];
        End& e = m_ends[2 * k + 1];
        s = {p, p.cameraPoint, p.repeat, p.flags, i, kFree};
        xs.Add(p.x);
        xs.Add(q.x);
        ys.Add(p.y);
        ys.Add(q.y);
        e = {q, q.cameraPoint, q.repeat, q.flags, i + 1, kFree};
        // With keepStrokes a joint inside a stroke stays joined: this segment's start to the end
        // of the segment before it, listed just before.
        if (keep && i > 0 && !picture[i - 1].blank) {
            s.link = 2 * k - 1;
            m_ends[2 * k - 1].link = 2 * k;
        }
        ++k;
    }
    FitGrid(xs, ys,
            static_cast<int32_t>(std::max<int64_t>(
                kRecombinerMinCells, static_cast<int64_t>(kRecombinerCellsPerEnd) * 2 * segments)));
    // Ends joined already never take part in a cluster, so they stay out of the cells: the free
    // ones counted per cell, then placed in index order.
    const int32_t count = m_ends.GetCount();
    const int32_t columns = m_grid->GetColumns();
    const int32_t cells = columns * m_grid->GetRows();
    const auto cellOf = [this, columns](const End& end) {
        return m_grid->RowOf(end.position.y) * columns + m_grid->ColumnOf(end.position.x);
    };
    int32_t free = 0;
    for (int32_t end = 0; end < count; ++end) {
        free += m_ends[end].link == kFree ? 1 : 0;
    }
    if (!m_cellStart.Reset(cells + 1, 0) || !m_members.Reset(free, 0)) {
        static_cast<void>(m_ends.SetSize(0));
        return false;
    }
    std::fill(m_cellStart.begin(), m_cellStart.end(), 0);
    for (int32_t end = 0; end < count; ++end) {
        if (m_ends[end].link == kFree) {
            ++m_cellStart[cellOf(m_ends[end]) + 1];
        }
    }
    for (int32_t c = 0; c < cells; ++c) {
        m_cellStart[c + 1] += m_cellStart[c];
    }
    for (int32_t end = 0; end < count; ++end) {
        if (m_ends[end].link == kFree) {
            m_members[m_cellStart[cellOf(m_ends[end])]++] = end;
        }
    }
    // Placing moved every start to the next cell's: back by one cell.
    for (int32_t c = cells; c > 0; --c) {
        m_cellStart[c] = m_cellStart[c - 1];
    }
    m_cellStart[0] = 0;
    return true;
}

void LRecombiner::FitGrid(const AxisSpan& x, const AxisSpan& y, int32_t cellBudget) noexcept {
    // A cluster is every end within 2d of its base in descending order, whatever the cells' size
    // and box: so the cells are bounded by the ends, not by the picture's extent over d, and the
    // box only has to spread the ends well over them. It spans the ends, unless a few far ones
    // stretch it: a sample tells. The sample's ends follow the golden ratio through the list, so
    // that no regular order of the strokes (the edges of a mesh, face by face; a star of strokes
    // from its centre, whose starts all lie in one place) lines it up with one part of the
    // picture.
    constexpr double kGoldenStep = 0.6180339887498949;
    const int32_t count = m_ends.GetCount();
    double xs[kRecombinerBoxSample];
    double ys[kRecombinerBoxSample];
    int32_t nx = 0;
    int32_t ny = 0;
    const int32_t samples = std::min(count, kRecombinerBoxSample);
    double u = 0.0;
    for (int32_t s = 0; s < samples; ++s) {
        const int32_t e = std::min(count - 1, static_cast<int32_t>(u * count));
        const LVector3Dt<double>& p = m_ends[e].position;
        if (std::isfinite(p.x)) {
            xs[nx++] = p.x;
        }
        if (std::isfinite(p.y)) {
            ys[ny++] = p.y;
        }
        u += kGoldenStep;
        u -= u >= 1.0 ? 1.0 : 0.0;
    }
    double xmin = 0.0;
    double xmax = 0.0;
    double ymin = 0.0;
    double ymax = 0.0;
    x.Fit(xs, nx, xmin, xmax);
    y.Fit(ys, ny, ymin, ymax);
    m_grid->FitBox(xmin, xmax, ymin, ymax, m_2d, cellBudget);
}

bool LRecombiner::CanJoin(const LPicPoint& a, const LZdvXColor& ca, const LPicPoint& b,
                          const LZdvXColor& cb) const noexcept {
    if (m_setup.checkSourceTags && ((a.passFlags & LPicPoint::kPassFlagSourceMask) !=
                                        (b.passFlags & LPicPoint::kPassFlagSourceMask) ||
                                    a.reserved != b.reserved)) {
        return false;
    }
    if (m_setup.checkGroup && a.group != b.group) {
        return false;
    }
    if (!m_setup.ignoreColor && !ca.IsNear(cb, m_colorTolSq)) {
        return false;
    }
    return a.ColorInterpolates() == b.ColorInterpolates();
}

void LRecombiner::WritePoint(int32_t e, LPicPoint& r_point) const noexcept {
    const End& end = m_ends[e];
    r_point = SegmentStart(e);
    r_point.x = end.position.x;
    r_point.y = end.position.y;
    r_point.z = end.position.z;
    r_point.color = ColorOf(e);
    r_point.repeat = end.repeat;
    r_point.flags = end.flags;
    r_point.cameraPoint = end.cameraPoint;
    r_point.link1 = end.source;
}

void LRecombiner::Consider(int32_t b, int32_t e) noexcept {
    const End& end = m_ends[e];
    if (end.link != kFree || !CanJoin(*m_baseStart, *m_baseColor, SegmentStart(e), ColorOf(e))) {
        return;
    }
    const double q = DistanceSq(m_ends[b].position, end.position);
    if (q <= m_2d2) {
        m_cluster[m_clusterCount++] = {e, e ^ 1, false, q <= m_d2};
    }
}

void LRecombiner::CollectCluster(int32_t b) noexcept {
    const LVector3Dt<double>& base = m_ends[b].position;
    m_baseStart = &SegmentStart(b);
    m_baseColor = &ColorOf(b);
    m_cluster[0] = {b, b ^ 1, false, true};
    m_clusterCount = 1;
    // Every end within 2d of b lies in a cell of the range around b (cells are about 4d wide,
    // so the range is at most 3 x 3 cells). Each cell lists its ends in ascending order: the
    // ends above b come from the top of each list, merged highest first.
    int32_t x0 = 0;
    int32_t x1 = 0;
    int32_t y0 = 0;
    int32_t y1 = 0;
    m_grid->CellRangeAround(base, m_2d, x0, x1, y0, y1);
    const int32_t columns = m_grid->GetColumns();
    constexpr int32_t kMaxCursors = 9;
    int32_t top[kMaxCursors];
    int32_t bottom[kMaxCursors];
    int32_t cursors = 0;
    const int64_t range = static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
    if (range > kMaxCursors) {
        // Never for cells at least 2d wide; taken the slow way all the same: the next end below
        // the last one taken, searched in every cell.
        for (int32_t last = INT32_MAX; m_clusterCount < kRecombinerMaxCluster;) {
            int32_t next = -1;
            for (int32_t y = y0; y <= y1; ++y) {
                for (int32_t x = x0; x <= x1; ++x) {
                    const int32_t c = y * columns + x;
                    const int32_t* members = m_members.GetData();
                    const int32_t* first = members + m_cellStart[c];
                    const int32_t* below =
                        std::lower_bound(first, members + m_cellStart[c + 1], last);
                    if (below != first) {
                        next = std::max(next, below[-1]);
                    }
                }
            }
            if (next <= b) {
                return;
            }
            Consider(b, next);
            last = next;
        }
        return;
    }
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t c = y * columns + x;
            if (m_cellStart[c + 1] > m_cellStart[c]) {
                top[cursors] = m_cellStart[c + 1] - 1;
                bottom[cursors] = m_cellStart[c];
                ++cursors;
            }
        }
    }
    while (m_clusterCount < kRecombinerMaxCluster) {
        int32_t best = -1;
        for (int32_t k = 0; k < cursors; ++k) {
            if (top[k] >= bottom[k] && (best < 0 || m_members[top[k]] > m_members[top[best]])) {
                best = k;
            }
        }
        if (best < 0 || m_members[top[best]] <= b) {
            return;
        }
        Consider(b, m_members[top[best]--]);
    }
}

void LRecombiner::ScoreCluster() noexcept {
    const int32_t n = m_clusterCount;
    bool anyZero = false;
    bool nearPositive = false;
    for (int32_t r = 0; r < n; ++r) {
        const Candidate& c = m_cluster[r];
        const End& own = m_ends[c.end];
        const End& partner = m_ends[c.partner];
        m_position[r] = own.position;
        m_inward[r] = partner.position - own.position;
        m_length[r] = m_inward[r].Length();
        m_has3d[r] = m_setup.check3dAngle && own.HasCameraPoint() && partner.HasCameraPoint();
        if (m_has3d[r]) {
            m_inward3d[r] = partner.cameraPoint - own.cameraPoint;
            m_length3d[r] = m_inward3d[r].Length();
        }
        if (m_setup.checkEdgeKind) {
            m_edgeClass[r] = SegmentStart(c.end).attributes & LPicPoint::kAttrEdgeClassMask;
        }
        // A segment with a coordinate that is not finite has no length, but it is no dot: both
        // its ends stay.
        if (m_length[r] == 0.0) {
            anyZero = true;
        } else if (c.near) {
            nearPositive = true;
        }
    }

    // Zero-length segments (dots) join nothing: a dot near a real end is dropped, and of several
    // coincident dots only the first is kept.
    if (anyZero) {
        bool keptZero = false;
        for (int32_t r = 0; r < n; ++r) {
            Candidate& c = m_cluster[r];
            if (m_length[r] != 0.0) {
                continue;
            }
            c.used = true;
            ++m_working.used;
            if (!c.near) {
                m_working.untouched[m_working.untouchedCount++] = c.end;
            } else if (!nearPositive && !keptZero) {
                m_working.kept[m_working.keptCount++] = c.end;
                keptZero = true;
            } else {
                m_working.dropped[m_working.droppedCount++] = c.end;
            }
        }
    }

    // The depth factor: camera depths of the unused ends spread over 0 .. 1.
    bool depthActive = false;
    double depthScale = 0.0;
    if (m_setup.use3dDepth) {
        double zmin = 0.0;
        double zmax = 0.0;
        bool any = false;
        for (int32_t r = 0; r < n; ++r) {
            const End& own = m_ends[m_cluster[r].end];
            if (m_cluster[r].used || !own.HasCameraPoint()) {
                continue;
            }
            const double z = own.cameraPoint.z;
            zmin = any ? std::min(zmin, z) : z;
            zmax = any ? std::max(zmax, z) : z;
            any = true;
        }
        if (any && zmax - zmin > kRecombinerMinDepthRange) {
            depthActive = true;
            depthScale = 1.0 / (zmax - zmin);
        }
    }

    for (int32_t r = 0; r < n; ++r) {
        if (m_cluster[r].used) {
            continue;
        }
        const End& a = m_ends[m_cluster[r].end];
        for (int32_t p = r + 1; p < n; ++p) {
            if (m_cluster[p].used) {
                continue;
            }
            const End& b = m_ends[m_cluster[p].end];
            double s = 1.0;
            if (m_setup.checkEdgeKind && m_edgeClass[r] != m_edgeClass[p]) {
                s = m_setup.strictEdgeKind ? -1.0 : kRecombinerEdgeKindScore;
            }
            if (s >= 0.0 && depthActive && a.HasCameraPoint() && b.HasCameraPoint()) {
                // Ends at similar depths join more readily. The depth term is multiplied by the
                // join distance d, not by the depth weight: this is the established weighting,
                // which the tuned parameter sets rely on, and it is kept on purpose. The value
                // replaces the edge-class factor.
                const double g = (a.cameraPoint.z - b.cameraPoint.z) * depthScale;
                s = std::clamp((1.0 - m_setup.depthWeight) + (1.0 - g * g) * m_d, 0.0, 1.0);
            }
            if (s >= 0.0) {
                const double q = DistanceSq(m_position[r], m_position[p]);
                if (q > m_d2) {
                    // JoinScore's answer for ends farther apart than d, whatever the angle.
                    s *= -1.0;
                } else {
                    // A zero-length 3-D vector makes c NaN: the pair then cannot be joined.
                    const double c =
                        m_has3d[r] && m_has3d[p]
                            ? m_inward3d[r].Dot(m_inward3d[p]) / (m_length3d[r] * m_length3d[p])
                            : m_inward[r].Dot(m_inward[p]) / (m_length[r] * m_length[p]);
                    s *= JoinScore(c, m_length[r], m_length[p], q);
                }
            }
            Score(r, p) = s;
            Score(p, r) = s;
        }
    }
}

inline bool LRecombiner::Joinable(int32_t i, int32_t j) const noexcept {
    const Candidate& a = m_cluster[i];
    const Candidate& b = m_cluster[j];
    return (a.near || b.near) && a.partner != b.end && Score(i, j) >= 0.0;
}

void LRecombiner::SearchMatchings() noexcept {
    // The depth is at most kRecombinerSearchLimit: one level per decided candidate.
    int32_t j = 0;
    while (j < m_clusterCount && m_cluster[j].used) {
        ++j;
    }
    if (j == m_clusterCount) {
        if (m_best.score < m_working.score) {
            m_best.Assign(m_working);
        }
        return;
    }
    Candidate& cj = m_cluster[j];
    cj.used = true;
    ++m_working.used;

    // j stays unpaired: a stroke end when it is near, untouched when it is far.
    int32_t& listCount = cj.near ? m_working.keptCount : m_working.untouchedCount;
    int32_t* list = cj.near ? m_working.kept : m_working.untouched;
    list[listCount++] = cj.end;
    SearchMatchings();
    --listCount;

    for (int32_t i = j + 1; i < m_clusterCount; ++i) {
        Candidate& ci = m_cluster[i];
        if (ci.used || !Joinable(j, i)) {
            continue;
        }
        ci.used = true;
        ++m_working.used;
        const double before = m_working.score;
        m_working.score += Score(j, i);
        m_working.pairs[m_working.pairCount][0] = cj.end;
        m_working.pairs[m_working.pairCount][1] = ci.end;
        ++m_working.pairCount;
        SearchMatchings();
        --m_working.pairCount;
        m_working.score = before;
        --m_working.used;
        ci.used = false;
    }
    --m_working.used;
    cj.used = false;
}

void LRecombiner::GreedyMatching() noexcept {
    int32_t count = 0;
    for (int32_t i = 0; i < m_clusterCount; ++i) {
        if (m_cluster[i].used) {
            continue;
        }
        for (int32_t j = i + 1; j < m_clusterCount; ++j) {
            if (!m_cluster[j].used && Joinable(i, j)) {
                m_pairs[count++] = {Score(i, j), i, j};
            }
        }
    }
    // The pairs in the order best score first, then by first and second candidate, each taken
    // while both are unused. Scores of joinable pairs are 0 or more (never NaN), so the order is
    // strict. A small list (an ordinary cluster, which takes only a few pairs) is not sorted:
    // the first pair of that order whose candidates are both unused is the best pair left (the
    // list keeps its ascending (first, second) order, so the first best wins), and the pairs it
    // makes unusable leave the list. A large one (a crowded spot) is sorted once.
    const auto take = [this](const ScoredPair& pair) {
        Candidate& a = m_cluster[pair.first];
        Candidate& b = m_cluster[pair.second];
        a.used = true;
        b.used = true;
        m_working.used += 2;
        m_working.score += pair.score;
        m_working.pairs[m_working.pairCount][0] = a.end;
        m_working.pairs[m_working.pairCount][1] = b.end;
        ++m_working.pairCount;
    };
    const auto unusable = [this](const ScoredPair& pair) {
        return m_cluster[pair.first].used || m_cluster[pair.second].used;
    };
    if (count > kRecombinerGreedySortPairs) {
        std::sort(m_pairs, m_pairs + count, [](const ScoredPair& a, const ScoredPair& b) {
            if (a.score != b.score) {
                return a.score > b.score;
            }
            if (a.first != b.first) {
                return a.first < b.first;
            }
            return a.second < b.second;
        });
        for (int32_t k = 0; k < count; ++k) {
            if (!unusable(m_pairs[k])) {
                take(m_pairs[k]);
            }
        }
    } else {
        while (count > 0) {
            int32_t best = 0;
            for (int32_t k = 1; k < count; ++k) {
                if (m_pairs[k].score > m_pairs[best].score) {
                    best = k;
                }
            }
            take(m_pairs[best]);
            count =
                static_cast<int32_t>(std::remove_if(m_pairs, m_pairs + count, unusable) - m_pairs);
        }
    }
    for (int32_t r = 0; r < m_clusterCount; ++r) {
        const Candidate& c = m_cluster[r];
        if (!c.used && c.near) {
            m_working.kept[m_working.keptCount++] = c.end;
        }
    }
    m_best.Assign(m_working);
}

int32_t LRecombiner::ApplyBest() noexcept {
    for (int32_t k = 0; k < m_best.droppedCount; ++k) {
        m_ends[m_best.dropped[k]].link = kConsumed;
    }
    for (int32_t k = 0; k < m_best.keptCount; ++k) {
        m_ends[m_best.kept[k]].link = kClosed;
    }
    for (int32_t k = 0; k < m_best.pairCount; ++k) {
        const int32_t ia = m_best.pairs[k][0];
        const int32_t ib = m_best.pairs[k][1];
        End& a = m_ends[ia];
        End& b = m_ends[ib];
        a.link = ib;
        b.link = ia;
        a.position.x = b.position.x = (a.position.x + b.position.x) * 0.5;
        a.position.y = b.position.y = (a.position.y + b.position.y) * 0.5;
        a.position.z = b.position.z = (a.position.z + b.position.z) * 0.5;
        if (a.HasCameraPoint() && b.HasCameraPoint()) {
            a.cameraPoint = b.cameraPoint = (a.cameraPoint + b.cameraPoint) * 0.5;
        }
        a.repeat = b.repeat = std::max(a.repeat, b.repeat);
        MergeRepeatRange(a.flags, b.flags);
    }
    return m_best.pairCount;
}

int32_t LRecombiner::Run() noexcept {
    int32_t joins = 0;
    const int32_t count = m_ends.GetCount();
    for (int32_t b = 0; b < count; ++b) {
        if (m_ends[b].link != kFree) {
            continue;
        }
        m_working.Reset(0.0);
        m_best.Reset(-1.0);
        if (m_context.IsAborted()) {
            return joins;
        }
        CollectCluster(b);
        ScoreCluster();
        if (m_clusterCount <= kRecombinerSearchLimit) {
            SearchMatchings();
        } else {
            GreedyMatching();
        }
        joins += ApplyBest();
    }
    return joins;
}

int32_t LRecombiner::WalkChains(int32_t* links, LPicPoint* out) const noexcept {
    const int32_t count = m_ends.GetCount();
    int32_t written = 0;
    // The position of the last point written (a dry walk writes none).
    LVector3Dt<double> last;
    const auto write = [&](int32_t e) {
        if (out != nullptr) {
            WritePoint(e, out[written]);
        }
        last = m_ends[e].position;
        ++written;
    };
    for (int32_t pos = 0; pos < count; pos += 2) {
        if (links[pos] == kConsumed) {
            continue;
        }
        // The head of the chain: joins and segments followed backwards from pos.
        int32_t h = pos;
        while (links[h] >= 0) {
            h = links[h] ^ 1;
            if (h == pos) {
                break;
            }
        }
        if (links[h] >= 0) {
            // A closed loop: opened at h, whose joint then ends it too.
            links[links[h]] = kConsumed;
        }
        write(h);
        int32_t points = 1;
        while (h >= 0) {
            // Along the segment to its other end.
            links[h] = kConsumed;
            h ^= 1;
            const End& far = m_ends[h];
            if (Moves(last, far.position)) {
                if (out != nullptr) {
                    // The move is drawn with the segment's attributes.
                    const LPicPoint& segment = SegmentStart(h);
                    LPicPoint& previous = out[written - 1];
                    previous.attributes = segment.attributes;
                    if (!segment.ColorInterpolates()) {
                        previous.color = segment.color;
                    }
                }
                write(h);
                ++points;
            } else if (out != nullptr) {
                LPicPoint& previous = out[written - 1];
                previous.repeat = std::max(previous.repeat, far.repeat);
                uint32_t farFlags = far.flags;
                MergeRepeatRange(previous.flags, farFlags);
            }
            // Across the join to the next segment; its end lies on the joint.
            const int32_t next = links[h];
            links[h] = kConsumed;
            h = next;
            if (h >= 0 && Moves(last, m_ends[h].position)) {
                write(h);
                ++points;
            }
        }
        if (points == 1) {
            // A lone end: doubled into a dot.
            if (out != nullptr) {
                out[written] = out[written - 1];
            }
            ++written;
        }
        if (out != nullptr) {
            out[written - 1].blank = true;
        }
    }
    return written;
}

bool LRecombiner::GetResult(LPic& r_picture) noexcept {
    const int32_t count = m_ends.GetCount();
    XArray<int32_t> links;
    if (!links.Reset(count, 0)) {
        return false;
    }
    const auto copyLinks = [&] {
        for (int32_t e = 0; e < count; ++e) {
            links[e] = m_ends[e].link;
        }
    };
    // A dry walk counts the points, so the result is made at its size once and written in
    // place.
    copyLinks();
    const int32_t total = WalkChains(links.GetData(), nullptr);
    LPic out;
    // The walk writes every point of the result.
    if (!out.SetSizeForOverwrite(total, LPic::kDefaultGrowStep)) {
        return false;
    }
    out.CopyHeader(m_header);
    copyLinks();
    [[maybe_unused]] const int32_t written = WalkChains(links.GetData(), out.GetPoints());
    assert(written == total);
    for (int32_t e = 0; e < count; ++e) {
        m_ends[e].link = links[e];
    }
    r_picture = std::move(out);
    return true;
}

LRecombiner* AllocRecombiner(XRef<LRecombiner>& r_block, const LCvtCtx& context) noexcept {
    LRecombiner* recombiner = r_block.NewUnconstructed(&DestroyElements<LRecombiner>);
    if (recombiner != nullptr) {
        ::new (recombiner) LRecombiner(context);
    }
    return recombiner;
}
