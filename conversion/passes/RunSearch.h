#pragma once

// Neighbour searches over the runs of a linked picture (see LPic.h, "The linked picture of
// overlap removal"): whether a run passes near a point, and which point of a run is nearest to a
// point. Overlap removal asks the first while it grows a pair of runs and when it checks the
// overshooting ends of a pair; resolution asks the second when the kept run takes over the
// anchors and colours of the dropped one, and for the nearest pair of two runs.
//
// Every search gives exactly the answer of walking the run point by point in its order: the
// indexes only skip points that cannot be the answer. Short runs are walked; long runs go
// through an index, so growing two runs along a long stroke drawn twice and merging them cost
// about n log n instead of n squared:
//
//     LRunSearch    whether a point of a run lies within the overlap distance: one bucket per
//                   cell of the picture's xy box, cells at least twice the distance wide (wider
//                   where the box would have more cells than the picture has points), each
//                   point in the bucket of its current position (kept up to date when a point
//                   moves); the cells that the distance around the query reaches, the query's
//                   own and at most one more on each axis, hold every candidate. A run is one or
//                   two index ranges of its stroke, and a bucket lists the points that were in it
//                   when it was made in ascending index order, so a query looks only at the
//                   points of the run in those cells (found by binary search), however crowded
//                   the cells are; a point that has moved to another bucket since is skipped
//                   there and listed in its new bucket's short list of newcomers.
//     LRunNearest   the nearest point of one run, built per run: a k-d tree over the run's
//                   finite points, searched with ties going to the earlier point in run order.
//
// A run that grows asks about the next point of a stroke, then the one after it, against the same
// other run: the point that matched the last question, or one a point or two beside it, mostly
// matches the next one too (`AnyNearFrom` looks there first), so only the question that ends a
// growth goes through the buckets or the walk.
//
// Failures: an index that cannot be allocated is not used; the searches then walk the runs and
// give the same answers.

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/LVector3Dt.h"
#include "system/base/XArray.h"

#include <cstdint>

struct LOverlapRule;

/// The direction in which a run is walked: along next links (`link1`) or previous links.
enum class LRunDirection {
    Forward,
    Backward,
};

/// Whether the last point named belongs to a run.
enum class LRunEnd {
    Included,
    /// The run stops before it; a run whose first and last point are the same holds that point.
    Excluded,
};

/// The number of points from which a run is searched through an index rather than walked.
inline constexpr int32_t kMinIndexedRun = 24;

/// How the overlap searches choose between walking and indexing. The answers never depend on it;
/// tests compare the two ways.
struct LOverlapSearchTuning {
    /// Runs of fewer points are walked; 0 indexes every run, INT32_MAX none.
    int32_t minIndexedRun = kMinIndexedRun;
    /// Whether overlap removal's pair search passes over the candidates that lie farther than
    /// the overlap distance in x and y alone without reading their points; false reads every one.
    bool passOverFar = true;
    /// Whether it leaves a pair ungrown when the run of the point asking cannot grow (the point
    /// after it cannot follow it, or lies farther than the overlap distance from every point of
    /// the other stroke); false grows every pair.
    bool passOverStuck = true;
};

/// Calls `visit(i)` for the points of the run from `from` to `to` (both included) in
/// `direction`, until `visit` returns false; stops at the end of a chain (-1), at an index
/// outside the picture, and after as many steps as the picture has points, so a run whose end is
/// not reachable ends there. Returns false when `visit` stopped the walk.
template <class Visit>
bool WalkRun(const LPic& picture, int32_t from, int32_t to, LRunDirection direction,
             Visit&& visit) {
    const int32_t n = picture.GetCount();
    int32_t x = from;
    for (int32_t steps = 0; steps < n && x >= 0 && x < n; ++steps) {
        if (!visit(x)) {
            return false;
        }
        if (x == to) {
            break;
        }
        x = direction == LRunDirection::Forward ? picture[x].link1 : picture[x].link2;
    }
    return true;
}

/// `WalkRun` of the run from `from` to `to`, with `end` deciding whether `to` is visited.
template <class Visit>
bool WalkRun(const LPic& picture, int32_t from, int32_t to, LRunEnd end, LRunDirection direction,
             Visit&& visit) {
    if (end == LRunEnd::Included || from == to) {
        return WalkRun(picture, from, to, direction, visit);
    }
    bool stopped = false;
    WalkRun(picture, from, to, direction, [&](int32_t x) {
        if (x == to) {
            return false;
        }
        stopped = !visit(x);
        return !stopped;
    });
    return !stopped;
}

/// The number of points of the run from `from` to `to` (walked as `WalkRun` does).
[[nodiscard]] int32_t CountRun(const LPic& picture, int32_t from, int32_t to) noexcept;

/// Whether a point x of the run lo..hi (walked forward) lies within the squared distance `d2` of
/// `p` and, with a rule, `rule->Test(x, p)` holds. Walks the run.
[[nodiscard]] bool AnyPointOfRunNear(const LPic& picture, const LPicPoint& p, int32_t lo,
                                     int32_t hi, double d2, const LOverlapRule* rule) noexcept;

/// The first point x of the run lo..hi (walked forward) for which `AnyPointOfRunNear` holds, -1
/// for none.
[[nodiscard]] int32_t FindPointOfRunNear(const LPic& picture, const LPicPoint& p, int32_t lo,
                                         int32_t hi, double d2, const LOverlapRule* rule) noexcept;

/// Whether a run of a linked picture passes near a point; see the top of this file. Borrows the
/// picture, which must not change its count while the search lives; positions may change when
/// each moved point is reported (`Moved`).
class LRunSearch {
public:
    LRunSearch(const LPic& picture, const LOverlapSearchTuning& tuning) noexcept
        : m_picture(picture), m_tuning(tuning) {}

    LRunSearch(const LRunSearch&) = delete;
    LRunSearch& operator=(const LRunSearch&) = delete;

    /// Records the strokes of the freshly linked picture (`LinkStrokes`) and indexes its
    /// points for searches within `radius`. Returns false, and searches then walk the runs, when
    /// the tuning indexes no run, the radius is negative or not finite, or memory is short.
    bool Prepare(double radius) noexcept;

    /// The first and the last point of the stroke that `LinkStrokes` made through point `i`.
    /// False (nothing written) when the search is not prepared.
    bool GetStroke(int32_t i, int32_t& r_first, int32_t& r_last) const noexcept;

    /// Point `i` has moved: its bucket follows its position.
    void Moved(int32_t i) noexcept;

    /// `AnyPointOfRunNear` of the run lo..hi of `count` points: through the buckets when the
    /// search is prepared, the run is long enough, `d2` is within the prepared radius and the
    /// query's cells are not crowded; otherwise by walking the run.
    [[nodiscard]] bool AnyNear(const LPicPoint& p, int32_t lo, int32_t hi, int32_t count, double d2,
                               const LOverlapRule* rule) const noexcept;

    /// `AnyNear` that first looks at the point `r_hint` and the points up to two away from it in
    /// index order (its neighbours on its stroke), as far as they lie on the run, and writes the
    /// point that matched to `r_hint` (untouched when none did). The answer is `AnyNear`'s: only
    /// the order of the points looked at differs, so a caller that asks about the next point of a
    /// stroke against the same run, with the point that matched the last one as the hint, mostly
    /// finds its match at once. A hint that is not on the run (-1 for none) is passed over; without
    /// a prepared search it is not used.
    [[nodiscard]] bool AnyNearFrom(const LPicPoint& p, int32_t lo, int32_t hi, int32_t count,
                                   double d2, const LOverlapRule* rule,
                                   int32_t& r_hint) const noexcept;

private:
    // Whether point x lies on the run lo..hi (a range of the stroke's indices, wrapping around a
    // closed stroke).
    bool InRun(int32_t x, int32_t lo, int32_t hi) const noexcept;
    // A point of the run lo..hi that matches, -1 for none: `AnyNear` for its answer.
    int32_t FindNear(const LPicPoint& p, int32_t lo, int32_t hi, int32_t count, double d2,
                     const LOverlapRule* rule) const noexcept;
    // A point of bucket `cell` with an index in first..last that matches, -1 for none.
    int32_t FindInRange(int32_t cell, int32_t first, int32_t last, const LPicPoint& p, double d2,
                        const LOverlapRule* rule) const noexcept;
    // The bucket of a finite position.
    int32_t CellOf(const LVector3Dt<double>& p) const noexcept;
    // The first and last cell on an axis (of `count` cells from `min`, `perUnit` per unit) that
    // hold a point within the radius of the finite coordinate `v`.
    void ReachOnAxis(double v, double min, double perUnit, int32_t count, int32_t& r_first,
                     int32_t& r_last) const noexcept;
    // The bucket of point i's position (-1 when a coordinate is not finite).
    int32_t BucketOf(int32_t i) const noexcept;
    void Link(int32_t i) noexcept;
    void Unlink(int32_t i) noexcept;

    const LPic& m_picture;
    LOverlapSearchTuning m_tuning;
    bool m_prepared = false;
    // The stroke of every point: first and last index.
    XArray<int32_t> m_strokeFirst;
    XArray<int32_t> m_strokeLast;
    // The buckets: the points of bucket b at Prepare are m_members[m_start[b] .. m_start[b + 1])
    // in ascending order, each point's bucket then in m_home; per point its bucket now (-1 for a
    // point with a coordinate that is not finite, which is in none). A point whose bucket is not
    // its home is a newcomer: listed from the head of its bucket (columns x rows heads) through
    // the next and previous links.
    double m_radius = 0.0;
    double m_radiusSq = 0.0;
    double m_xmin = 0.0;
    double m_ymin = 0.0;
    double m_perUnitX = 0.0;
    double m_perUnitY = 0.0;
    int32_t m_nx = 0;
    int32_t m_ny = 0;
    XArray<int32_t> m_start;
    XArray<int32_t> m_members;
    XArray<int32_t> m_home;
    XArray<int32_t> m_heads;
    XArray<int32_t> m_next;
    XArray<int32_t> m_prev;
    XArray<int32_t> m_cell;
};

/// The point of one run nearest to a query; see the top of this file. Borrows the picture, whose
/// positions must not change while it lives.
class LRunNearest {
public:
    /// Over the run from `from` to `to` (`end`) in `direction`, for about `queries` searches: a
    /// tree when the run has at least the tuning's points and the searches make one worthwhile,
    /// else (and when memory is short) every search walks the run.
    LRunNearest(const LPic& picture, int32_t from, int32_t to, LRunEnd end, LRunDirection direction,
                int32_t queries, const LOverlapSearchTuning& tuning) noexcept;

    LRunNearest(const LRunNearest&) = delete;
    LRunNearest& operator=(const LRunNearest&) = delete;

    /// The point of the run nearest to `q`: the smallest `DistanceSq`, the first in run order on
    /// a tie; the run's first point when no squared distance is below infinity (a query or
    /// points that are not finite). `r_distanceSq` gets that distance (infinity then).
    [[nodiscard]] int32_t Find(const LVector3Dt<double>& q, double& r_distanceSq) const noexcept;

    /// `Find` for the point alone.
    [[nodiscard]] int32_t Find(const LVector3Dt<double>& q) const noexcept;

private:
    struct Node {
        LVector3Dt<double> p;
        // The position in run order and the picture index.
        int32_t order;
        int32_t index;
        // The axis the node splits on (0 x, 1 y, 2 z).
        int32_t axis;
    };

    void Build(int32_t lo, int32_t hi) noexcept;
    void Search(const LVector3Dt<double>& q, int32_t lo, int32_t hi, double& r_best,
                int32_t& r_order, int32_t& r_index) const noexcept;

    const LPic& m_picture;
    int32_t m_from;
    int32_t m_to;
    LRunEnd m_end;
    LRunDirection m_direction;
    bool m_tree = false;
    // The implicit tree: the node of a range lo..hi - 1 is at its middle, the left half before it
    // and the right half after it.
    XArray<Node> m_nodes;
};
