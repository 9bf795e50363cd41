// Neighbour searches over runs: the buckets of the run index, the membership of a point in a run
// from the strokes' index ranges, and the k-d tree of the nearest point of a run.

#include "conversion/passes/RunSearch.h"

#include "conversion/passes/LOverlapRule.h"
#include "conversion/passes/LProximityGrid.h"
#include "conversion/passes/PassesInternal.h"
#include "conversion/picture/Geometry.h"
#include "conversion/record/CvtTolerances.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The buckets of the run index: at most this many per point, and at least kMinBuckets in all
// when the box allows.
constexpr int64_t kBucketsPerPoint = 1;
constexpr int64_t kMinBuckets = 1024;
// Cells this many radii wide: a query looks at the cells that p -+ radius touches, mostly two
// by two.
constexpr double kRunIndexCellsPerRadius = 2.0;
// What a query's reach adds to the radius, in cells, for the rounding of the cell coordinates
// (a few units in the last place of at most 512).
constexpr double kRunIndexReachMargin = 1e-9;

double Axis(const LVector3Dt<double>& p, int32_t axis) noexcept {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// Cells along an axis of extent `extent` that are at least `cell` wide, 1 to 512.
int32_t BucketCount(double extent, double cell) noexcept {
    const double q = extent / cell;
    if (!(q >= 1.0)) {
        return 1;
    }
    return q >= LProximityGrid::kMaxCells ? LProximityGrid::kMaxCells : static_cast<int32_t>(q);
}

bool Matches(const LPicPoint& x, const LPicPoint& p, double d2, const LOverlapRule* rule) noexcept {
    return DistanceSq(x, p) <= d2 && (rule == nullptr || rule->Test(x, p));
}

} // namespace

int32_t CountRun(const LPic& picture, int32_t from, int32_t to) noexcept {
    int32_t count = 0;
    WalkRun(picture, from, to, LRunDirection::Forward, [&count](int32_t) {
        ++count;
        return true;
    });
    return count;
}

bool AnyPointOfRunNear(const LPic& picture, const LPicPoint& p, int32_t lo, int32_t hi, double d2,
                       const LOverlapRule* rule) noexcept {
    return FindPointOfRunNear(picture, p, lo, hi, d2, rule) >= 0;
}

int32_t FindPointOfRunNear(const LPic& picture, const LPicPoint& p, int32_t lo, int32_t hi,
                           double d2, const LOverlapRule* rule) noexcept {
    int32_t found = -1;
    WalkRun(picture, lo, hi, LRunDirection::Forward, [&](int32_t x) {
        if (Matches(picture[x], p, d2, rule)) {
            found = x;
        }
        return found < 0;
    });
    return found;
}

// --- LRunSearch ---

bool LRunSearch::Prepare(double radius) noexcept {
    m_prepared = false;
    if (m_tuning.minIndexedRun == INT32_MAX || !(radius >= 0.0) || !std::isfinite(radius)) {
        return false;
    }
    const int32_t n = m_picture.GetCount();
    if (!m_strokeFirst.Reset(n, 0) || !m_strokeLast.Reset(n, 0) || !m_next.Reset(n, 0) ||
        !m_prev.Reset(n, 0) || !m_cell.Reset(n, 0) || !m_home.Reset(n, 0) ||
        !m_members.Reset(n, 0)) {
        return false;
    }
    // The strokes as LinkStrokes made them: index ranges whose inner points link to their
    // neighbours.
    for (int32_t first = 0; first < n;) {
        int32_t last = first;
        while (last + 1 < n && m_picture[last].link1 == last + 1) {
            ++last;
        }
        for (int32_t i = first; i <= last; ++i) {
            m_strokeFirst[i] = first;
            m_strokeLast[i] = last;
        }
        first = last + 1;
    }
    // The box of the finite points and cells at least the radius wide.
    bool any = false;
    double xmax = 0.0;
    double ymax = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const LPicPoint& p = m_picture[i];
        if (!IsFinitePoint(p)) {
            continue;
        }
        if (!any) {
            any = true;
            m_xmin = xmax = p.x;
            m_ymin = ymax = p.y;
        }
        m_xmin = std::min(m_xmin, p.x);
        xmax = std::max(xmax, p.x);
        m_ymin = std::min(m_ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    double cell = kRunIndexCellsPerRadius * radius * (1.0 + kRunIndexCellSlack) + kRunIndexMinCell;
    const double xext = xmax - m_xmin;
    const double yext = ymax - m_ymin;
    m_nx = BucketCount(xext, cell);
    m_ny = BucketCount(yext, cell);
    // Wider cells only add candidates outside the run, which the queries never look at: the
    // buckets stay in proportion to the points.
    const int64_t budget = std::max(kMinBuckets, n * kBucketsPerPoint);
    for (int32_t k = 0; k < 64 && static_cast<int64_t>(m_nx) * m_ny > budget; ++k) {
        cell *= 1.25;
        m_nx = BucketCount(xext, cell);
        m_ny = BucketCount(yext, cell);
    }
    m_perUnitX = xext > 0.0 ? m_nx / xext : 0.0;
    m_perUnitY = yext > 0.0 ? m_ny / yext : 0.0;
    m_radius = radius;
    m_radiusSq = radius * radius;
    const int32_t buckets = m_nx * m_ny;
    if (!m_heads.Reset(buckets, 0) || !m_start.Reset(buckets + 1, 0)) {
        return false;
    }
    std::fill(m_heads.begin(), m_heads.end(), -1);
    // The members of every bucket in index order: counted, then placed.
    std::fill(m_start.begin(), m_start.end(), 0);
    for (int32_t i = 0; i < n; ++i) {
        m_home[i] = m_cell[i] = BucketOf(i);
        m_next[i] = m_prev[i] = -1;
        if (m_home[i] >= 0) {
            ++m_start[m_home[i] + 1];
        }
    }
    for (int32_t b = 0; b < buckets; ++b) {
        m_start[b + 1] += m_start[b];
    }
    for (int32_t i = 0; i < n; ++i) {
        if (m_home[i] >= 0) {
            m_members[m_start[m_home[i]]++] = i;
        }
    }
    // Placing moved every start to the next bucket's: back by one bucket.
    for (int32_t b = buckets; b > 0; --b) {
        m_start[b] = m_start[b - 1];
    }
    m_start[0] = 0;
    m_prepared = true;
    return true;
}

bool LRunSearch::GetStroke(int32_t i, int32_t& r_first, int32_t& r_last) const noexcept {
    if (!m_prepared || i < 0 || i >= m_strokeFirst.GetCount()) {
        return false;
    }
    r_first = m_strokeFirst[i];
    r_last = m_strokeLast[i];
    return true;
}

int32_t LRunSearch::CellOf(const LVector3Dt<double>& p) const noexcept {
    const int32_t x = LProximityGrid::CellIndex(p.x, m_xmin, m_perUnitX, m_nx - 1);
    const int32_t y = LProximityGrid::CellIndex(p.y, m_ymin, m_perUnitY, m_ny - 1);
    return y * m_nx + x;
}

int32_t LRunSearch::BucketOf(int32_t i) const noexcept {
    const LPicPoint& p = m_picture[i];
    // A point that is not finite is never within a finite distance of anything.
    return IsFinitePoint(p) ? CellOf(p) : -1;
}

void LRunSearch::Link(int32_t i) noexcept {
    m_prev[i] = -1;
    m_next[i] = -1;
    const int32_t cell = BucketOf(i);
    m_cell[i] = cell;
    // At home the point is among its bucket's members; elsewhere a newcomer.
    if (cell < 0 || cell == m_home[i]) {
        return;
    }
    m_next[i] = m_heads[cell];
    if (m_heads[cell] >= 0) {
        m_prev[m_heads[cell]] = i;
    }
    m_heads[cell] = i;
}

void LRunSearch::Unlink(int32_t i) noexcept {
    const int32_t cell = m_cell[i];
    m_cell[i] = -1;
    if (cell < 0 || cell == m_home[i]) {
        return;
    }
    if (m_prev[i] >= 0) {
        m_next[m_prev[i]] = m_next[i];
    } else {
        m_heads[cell] = m_next[i];
    }
    if (m_next[i] >= 0) {
        m_prev[m_next[i]] = m_prev[i];
    }
}

void LRunSearch::Moved(int32_t i) noexcept {
    if (!m_prepared || i < 0 || i >= m_cell.GetCount()) {
        return;
    }
    Unlink(i);
    Link(i);
}

bool LRunSearch::InRun(int32_t x, int32_t lo, int32_t hi) const noexcept {
    if (x < m_strokeFirst[lo] || x > m_strokeLast[lo]) {
        return false;
    }
    return lo <= hi ? x >= lo && x <= hi : x >= lo || x <= hi;
}

void LRunSearch::ReachOnAxis(double v, double min, double perUnit, int32_t count, int32_t& r_first,
                             int32_t& r_last) const noexcept {
    // Measured in cells, as the points' cells are: the radius is less than a cell, so only the
    // neighbour on a side that the radius reaches (with a margin for rounding) is added. A
    // coordinate beyond the box sits in an edge cell, and every point within the radius of it
    // lies there or in the cell next to it.
    const int32_t cell = LProximityGrid::CellIndex(v, min, perUnit, count - 1);
    const double within = (v - min) * perUnit - cell;
    const double reach = m_radius * perUnit * (1.0 + kRunIndexCellSlack) + kRunIndexReachMargin;
    r_first = within >= reach ? cell : std::max(cell - 1, 0);
    r_last = within + reach < 1.0 ? cell : std::min(cell + 1, count - 1);
}

int32_t LRunSearch::FindInRange(int32_t cell, int32_t first, int32_t last, const LPicPoint& p,
                                double d2, const LOverlapRule* rule) const noexcept {
    const int32_t* begin = m_members.GetData() + m_start[cell];
    const int32_t* end = m_members.GetData() + m_start[cell + 1];
    for (const int32_t* k = std::lower_bound(begin, end, first); k != end && *k <= last; ++k) {
        // A member that has moved away is listed where it is now.
        if (m_cell[*k] == cell && Matches(m_picture[*k], p, d2, rule)) {
            return *k;
        }
    }
    return -1;
}

bool LRunSearch::AnyNear(const LPicPoint& p, int32_t lo, int32_t hi, int32_t count, double d2,
                         const LOverlapRule* rule) const noexcept {
    return FindNear(p, lo, hi, count, d2, rule) >= 0;
}

bool LRunSearch::AnyNearFrom(const LPicPoint& p, int32_t lo, int32_t hi, int32_t count, double d2,
                             const LOverlapRule* rule, int32_t& r_hint) const noexcept {
    const int32_t n = m_picture.GetCount();
    const int32_t hint = r_hint;
    if (m_prepared && hint >= 0 && hint < n && lo >= 0 && lo < n && hi >= 0 && hi < n) {
        // The run as index ranges of its stroke (`InRun`), worked out once: lo .. hi, or,
        // wrapping round the stroke, lo to its end and its start to hi, which is the run's walk
        // only when the stroke is closed.
        const int32_t first = m_strokeFirst[lo];
        const int32_t last = m_strokeLast[lo];
        const bool wraps = lo > hi;
        const auto onWalk = [first, last, lo, hi, wraps](int32_t x) {
            return x >= first && x <= last && (wraps ? x >= lo || x <= hi : x >= lo && x <= hi);
        };
        if ((!wraps || m_picture[last].link1 == first) && onWalk(hint)) {
            // The hint, then the points after and before it in index order, one and two away,
            // where they are on the run too: its neighbours along the stroke.
            static constexpr int32_t kAround[] = {0, 1, -1, 2, -2};
            for (const int32_t offset : kAround) {
                const int32_t x = hint + offset;
                if (onWalk(x) && Matches(m_picture[x], p, d2, rule)) {
                    r_hint = x;
                    return true;
                }
            }
        }
    }
    const int32_t found = FindNear(p, lo, hi, count, d2, rule);
    if (found < 0) {
        return false;
    }
    r_hint = found;
    return true;
}

int32_t LRunSearch::FindNear(const LPicPoint& p, int32_t lo, int32_t hi, int32_t count, double d2,
                             const LOverlapRule* rule) const noexcept {
    const int32_t n = m_picture.GetCount();
    if (!m_prepared || count < m_tuning.minIndexedRun || !(d2 <= m_radiusSq) || lo < 0 || lo >= n ||
        hi < 0 || hi >= n) {
        return FindPointOfRunNear(m_picture, p, lo, hi, d2, rule);
    }
    // Within a finite distance of a point that is not finite lies nothing.
    if (!IsFinitePoint(p)) {
        return -1;
    }
    // The run's points as index ranges (InRun): lo .. hi within the stroke, or, wrapping around
    // a closed stroke, lo to the stroke's end and its start to hi.
    const int32_t strokeLast = m_strokeLast[lo];
    int32_t ranges[2][2] = {{lo, std::min(hi, strokeLast)}, {0, -1}};
    if (lo > hi) {
        ranges[0][1] = strokeLast;
        ranges[1][0] = m_strokeFirst[lo];
        ranges[1][1] = hi;
    }
    int32_t x0 = 0;
    int32_t x1 = 0;
    int32_t y0 = 0;
    int32_t y1 = 0;
    ReachOnAxis(p.x, m_xmin, m_perUnitX, m_nx, x0, x1);
    ReachOnAxis(p.y, m_ymin, m_perUnitY, m_ny, y0, y1);
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t cell = y * m_nx + x;
            for (const auto& range : ranges) {
                const int32_t found =
                    range[0] <= range[1] ? FindInRange(cell, range[0], range[1], p, d2, rule) : -1;
                if (found >= 0) {
                    return found;
                }
            }
            for (int32_t k = m_heads[cell]; k >= 0; k = m_next[k]) {
                if (InRun(k, lo, hi) && Matches(m_picture[k], p, d2, rule)) {
                    return k;
                }
            }
        }
    }
    return -1;
}

// --- LRunNearest ---

LRunNearest::LRunNearest(const LPic& picture, int32_t from, int32_t to, LRunEnd end,
                         LRunDirection direction, int32_t queries,
                         const LOverlapSearchTuning& tuning) noexcept
    : m_picture(picture), m_from(from), m_to(to), m_end(end), m_direction(direction) {
    int32_t count = 0;
    WalkRun(picture, from, to, end, direction, [&count](int32_t) {
        ++count;
        return true;
    });
    const int64_t work = static_cast<int64_t>(count) * std::max(queries, 0);
    const int64_t minimum = tuning.minIndexedRun;
    if (count < tuning.minIndexedRun || work < minimum * minimum || !m_nodes.Reset(count, 0)) {
        return;
    }
    int32_t order = 0;
    int32_t size = 0;
    WalkRun(picture, from, to, end, direction, [&](int32_t x) {
        // A point that is not finite is never nearer than infinity: it stays out of the tree.
        if (IsFinitePoint(picture[x])) {
            m_nodes[size++] = Node{picture[x], order, x, 0};
        }
        ++order;
        return true;
    });
    if (!m_nodes.SetSize(size)) {
        return;
    }
    Build(0, size);
    m_tree = true;
}

void LRunNearest::Build(int32_t lo, int32_t hi) noexcept {
    if (hi - lo <= 1) {
        return;
    }
    // Split on the axis of the largest spread, at the median.
    double lower[3] = {kInfinity, kInfinity, kInfinity};
    double upper[3] = {-kInfinity, -kInfinity, -kInfinity};
    for (int32_t k = lo; k < hi; ++k) {
        for (int32_t axis = 0; axis < 3; ++axis) {
            lower[axis] = std::min(lower[axis], Axis(m_nodes[k].p, axis));
            upper[axis] = std::max(upper[axis], Axis(m_nodes[k].p, axis));
        }
    }
    int32_t axis = 0;
    for (int32_t a = 1; a < 3; ++a) {
        if (upper[a] - lower[a] > upper[axis] - lower[axis]) {
            axis = a;
        }
    }
    const int32_t mid = lo + (hi - lo) / 2;
    Node* nodes = m_nodes.GetData();
    std::nth_element(nodes + lo, nodes + mid, nodes + hi, [axis](const Node& a, const Node& b) {
        return Axis(a.p, axis) < Axis(b.p, axis);
    });
    nodes[mid].axis = axis;
    Build(lo, mid);
    Build(mid + 1, hi);
}

void LRunNearest::Search(const LVector3Dt<double>& q, int32_t lo, int32_t hi, double& r_best,
                         int32_t& r_order, int32_t& r_index) const noexcept {
    if (lo >= hi) {
        return;
    }
    const int32_t mid = lo + (hi - lo) / 2;
    const Node& node = m_nodes[mid];
    const double d = DistanceSq(q, node.p);
    if (d < r_best || (d == r_best && r_order >= 0 && node.order < r_order)) {
        r_best = d;
        r_order = node.order;
        r_index = node.index;
    }
    // Every point beyond the splitting plane is at least the plane's distance away in that axis,
    // and a rounded squared distance is never below the rounded square of one of its terms, so
    // the far side can only tie or win when that square is not above the best.
    const double diff = Axis(q, node.axis) - Axis(node.p, node.axis);
    const bool leftFirst = diff < 0.0;
    Search(q, leftFirst ? lo : mid + 1, leftFirst ? mid : hi, r_best, r_order, r_index);
    if (diff * diff <= r_best) {
        Search(q, leftFirst ? mid + 1 : lo, leftFirst ? hi : mid, r_best, r_order, r_index);
    }
}

int32_t LRunNearest::Find(const LVector3Dt<double>& q, double& r_distanceSq) const noexcept {
    double best = kInfinity;
    int32_t index = m_from;
    if (m_tree) {
        int32_t order = -1;
        Search(q, 0, m_nodes.GetCount(), best, order, index);
    } else {
        WalkRun(m_picture, m_from, m_to, m_end, m_direction, [&](int32_t x) {
            const double d = DistanceSq(q, m_picture[x]);
            if (d < best) {
                best = d;
                index = x;
            }
            return true;
        });
    }
    r_distanceSq = best;
    return index;
}

int32_t LRunNearest::Find(const LVector3Dt<double>& q) const noexcept {
    double d = 0.0;
    return Find(q, d);
}
