// The stroke order passes: where closed contours start, strokes sorted into blocks of their
// group, the stroke nearest a reference point first, and the greedy order by distance to a
// reference point.

#include "conversion/passes/StrokeOrder.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/PassesInternal.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/LVector3Dt.h"
#include "system/base/XArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// A stroke of the picture: its points first .. first + count - 1.
struct StrokeEntry {
    int32_t first = 0;
    int32_t count = 0;
    int32_t group = 0;
    // SortToReference: the stroke has been moved to the new picture.
    bool taken = false;
};

// Lists the strokes of `pic` in picture order into `r_strokes`; false when memory is short.
bool ListStrokes(LPic& pic, const LCvtCtx& context, XArray<StrokeEntry>& r_strokes) noexcept {
    pic.SetClosedEpsilon(context);
    int32_t n = 0;
    ForEachStroke(pic, [&n](int32_t /*first*/, int32_t /*last*/) {
        ++n;
        return true;
    });
    if (!r_strokes.Reset(n, 0)) {
        return false;
    }
    int32_t k = 0;
    ForEachStroke(pic, [&](int32_t first, int32_t last) {
        r_strokes[k++] = StrokeEntry{first, last - first + 1, pic[first].group, false};
        return true;
    });
    return true;
}

// Builds a picture in which the strokes follow one another: `next(i)` gives the stroke to write
// i-th. Every stroke but the last written ends with the blank flag, so that a stroke that ended
// the source picture without it does not join the next. The result has the source's header and
// grow step 4096; false when memory is short (`r_result` is then empty).
template <class Next>
bool BuildInOrder(const LPic& source, int32_t strokes, Next next, LPic& r_result) noexcept {
    if (!r_result.SetSize(source.GetCount(), LPic::kDefaultGrowStep)) {
        return false;
    }
    int32_t pos = 0;
    for (int32_t i = 0; i < strokes; ++i) {
        const StrokeEntry& s = next(i);
        MovePoints(&source[s.first], s.count, &r_result[pos]);
        pos += s.count;
        if (i + 1 < strokes) {
            r_result[pos - 1].blank = true;
        }
    }
    r_result.CopyHeader(source);
    return true;
}

LVector3Dt<double> Reference(double x, double y, double z) noexcept {
    return LVector3Dt<double>(x, y, z);
}

// The choice of the nearest point among points that leave one by one, as a scan in order over
// the remaining ones makes it: the first point sets the best distance, and a later one replaces
// it only when its distance is smaller. So a first point whose distance is not a number is
// chosen, and otherwise the first point of the smallest distance that is a number. A tournament
// tree over the points (leaves in scan order) keeps, for every range, its first remaining leaf
// and its first remaining leaf of the smallest distance that is a number, so each choice and
// each removal costs log n instead of a scan over every remaining point.
class NearestPointChoice {
public:
    // Over the points `points[0 .. count)` of `picture`, in that order, with their distances in
    // scratch1. False when memory is short.
    bool Build(const LPic& picture, const int32_t* points, int32_t count) noexcept {
        m_size = 1;
        while (m_size < count) {
            m_size *= 2;
        }
        if (!m_points.Reset(count, 0) || !m_distances.Reset(count, 0) ||
            !m_nodes.Reset(2 * m_size, 0)) {
            return false;
        }
        for (int32_t k = 0; k < count; ++k) {
            m_points[k] = points[k];
            m_distances[k] = picture[points[k]].scratch1;
        }
        for (int32_t k = 0; k < m_size; ++k) {
            Node& leaf = m_nodes[m_size + k];
            leaf.first = k < count ? k : -1;
            leaf.best = k < count && !std::isnan(m_distances[k]) ? k : -1;
        }
        for (int32_t node = m_size - 1; node >= 1; --node) {
            m_nodes[node] = Combine(m_nodes[2 * node], m_nodes[2 * node + 1]);
        }
        return true;
    }

    // Leaf k leaves the choice.
    void Remove(int32_t k) noexcept {
        int32_t node = m_size + k;
        m_nodes[node] = Node{};
        for (node /= 2; node >= 1; node /= 2) {
            m_nodes[node] = Combine(m_nodes[2 * node], m_nodes[2 * node + 1]);
        }
    }

    // The point the scan over the remaining leaves lo .. hi - 1 chooses; -1 when none remains.
    [[nodiscard]] int32_t Choose(int32_t lo, int32_t hi) const noexcept {
        const Node range = Query(1, 0, m_size, lo, hi);
        if (range.first < 0) {
            return -1;
        }
        return m_points[std::isnan(m_distances[range.first]) ? range.first : range.best];
    }

private:
    // Leaf positions; -1 for none.
    struct Node {
        int32_t first = -1;
        int32_t best = -1;
    };

    [[nodiscard]] Node Combine(const Node& a, const Node& b) const noexcept {
        Node c;
        c.first = a.first >= 0 ? a.first : b.first;
        c.best = a.best < 0 || (b.best >= 0 && m_distances[b.best] < m_distances[a.best]) ? b.best
                                                                                          : a.best;
        return c;
    }

    [[nodiscard]] Node Query(int32_t node, int32_t nodeLo, int32_t nodeHi, int32_t lo,
                             int32_t hi) const noexcept {
        if (hi <= nodeLo || nodeHi <= lo) {
            return Node{};
        }
        if (lo <= nodeLo && nodeHi <= hi) {
            return m_nodes[node];
        }
        const int32_t mid = nodeLo + (nodeHi - nodeLo) / 2;
        return Combine(Query(2 * node, nodeLo, mid, lo, hi),
                       Query(2 * node + 1, mid, nodeHi, lo, hi));
    }

    int32_t m_size = 1;
    XArray<int32_t> m_points;
    XArray<double> m_distances;
    XArray<Node> m_nodes;
};

} // namespace

int32_t ReshuffleClosedContours(LPic& picture, const LCvtCtx& context) noexcept {
    const LVector3Dt<double> ref = Reference(
        context.o_reshuffle_cc_ref_x, context.o_reshuffle_cc_ref_y, context.o_reshuffle_cc_ref_z);
    const int32_t minRepeat = context.o_reshuffle_cc_swrepeat;
    picture.SetClosedEpsilon(context);
    int32_t moved = 0;
    ForEachStroke(picture, [&](int32_t f, int32_t l) {
        // A triangle with its closing point is the smallest contour that has a choice.
        if (!picture.IsStrokeClosed() || l - f <= 2) {
            return true;
        }
        // The most repeated point that reaches the minimum, the nearer of equal ones; else the
        // nearest point. The last point repeats the first and takes no part.
        int32_t s = -1;
        double sDistance = 0.0;
        for (int32_t i = f; i < l; ++i) {
            const LPicPoint& p = picture[i];
            if (p.repeat < minRepeat) {
                continue;
            }
            const double d = DistanceSq(ref, p);
            if (s < 0 || p.repeat > picture[s].repeat ||
                (p.repeat == picture[s].repeat && d < sDistance)) {
                s = i;
                sDistance = d;
            }
        }
        if (s < 0) {
            for (int32_t i = f; i < l; ++i) {
                const double d = DistanceSq(ref, picture[i]);
                if (s < 0 || d < sDistance) {
                    s = i;
                    sDistance = d;
                }
            }
        }
        if (s != f) {
            // s .. l - 1, then f .. s: rotated in place, the new start repeated at the end.
            std::rotate(picture.GetPoints() + f, picture.GetPoints() + s, picture.GetPoints() + l);
            picture[l] = picture[f];
            picture[l].blank = true;
            ++moved;
        }
        return true;
    });
    return moved;
}

int32_t ListStrokesByGroup(LPic& picture, const LCvtCtx& context) noexcept {
    if (picture.GetCount() == 0) {
        return 0;
    }
    XArray<StrokeEntry> strokes;
    if (!ListStrokes(picture, context, strokes)) {
        return -1;
    }
    const int32_t n = strokes.GetCount();
    StrokeEntry tmp;
    QuickSort(strokes.GetData(), tmp, 0, n - 1, [](const StrokeEntry& a, const StrokeEntry& b) {
        return a.group < b.group || (a.group == b.group && a.first < b.first);
    });
    LPic sorted;
    if (!BuildInOrder(
            picture, n, [&](int32_t i) -> const StrokeEntry& { return strokes[i]; }, sorted)) {
        return -1;
    }
    picture = std::move(sorted);
    // A group begins wherever the group number changes; the first stroke is compared with -1.
    int32_t groups = 0;
    int32_t previous = -1;
    for (const StrokeEntry& s : strokes) {
        if (s.group != previous) {
            ++groups;
        }
        previous = s.group;
    }
    return groups;
}

int32_t ReshufflePicture(LPic& picture, const LCvtCtx& context) noexcept {
    const LVector3Dt<double> ref =
        Reference(context.o_reshuffle_pic_ref_x, context.o_reshuffle_pic_ref_y,
                  context.o_reshuffle_pic_ref_z);
    picture.SetClosedEpsilon(context);
    int32_t s = -1;
    double sDistance = 0.0;
    ForEachStroke(picture, [&](int32_t f, int32_t /*l*/) {
        const double d = DistanceSq(ref, picture[f]);
        if (s < 0 || d < sDistance) {
            s = f;
            sDistance = d;
        }
        return true;
    });
    if (s <= 0) {
        return 0;
    }
    // The last point comes to lie before the old first one: it ends its stroke.
    picture[picture.GetCount() - 1].blank = true;
    std::rotate(picture.GetPoints(), picture.GetPoints() + s,
                picture.GetPoints() + picture.GetCount());
    return s;
}

bool SortToReference(LPic& picture, const LCvtCtx& context) noexcept {
    const LVector3Dt<double> ref =
        Reference(context.o_sort_to_ref_x, context.o_sort_to_ref_y, context.o_sort_to_ref_z);
    const bool byGroup = context.o_check_grp && context.o_sort_to_ref_check_grp;
    for (LPicPoint& p : picture) {
        p.scratch1 = DistanceSq(ref, p);
    }
    if (picture.GetCount() == 0) {
        return true;
    }
    XArray<StrokeEntry> strokes;
    if (!ListStrokes(picture, context, strokes)) {
        return false;
    }
    // The stroke that holds the nearest remaining point (the first of equal ones, in picture
    // order), among the points of a group while restricted: every point in picture order for
    // the one, and the points ordered by group, then index, for the other, whose group's points
    // are a range of it.
    const int32_t n = picture.GetCount();
    XArray<int32_t> order;
    XArray<int32_t> strokeOf;
    XArray<int32_t> groupLeaf;
    XArray<int32_t> leafGroup;
    if (!order.Reset(n, 0) || !strokeOf.Reset(n, 0) ||
        (byGroup && (!groupLeaf.Reset(n, 0) || !leafGroup.Reset(n, 0)))) {
        return false;
    }
    for (int32_t k = 0; k < strokes.GetCount(); ++k) {
        std::fill_n(strokeOf.GetData() + strokes[k].first, strokes[k].count, k);
    }
    for (int32_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    NearestPointChoice all;
    NearestPointChoice byGroups;
    if (!all.Build(picture, order.GetData(), n)) {
        return false;
    }
    if (byGroup) {
        std::stable_sort(order.begin(), order.end(), [&picture](int32_t a, int32_t b) {
            return picture[a].group < picture[b].group;
        });
        for (int32_t k = 0; k < n; ++k) {
            groupLeaf[order[k]] = k;
            leafGroup[k] = picture[order[k]].group;
        }
        if (!byGroups.Build(picture, order.GetData(), n)) {
            return false;
        }
    }
    // The points of `group` are the leaves lo .. hi - 1 of byGroups.
    const auto groupRange = [&](int32_t group, int32_t& r_lo, int32_t& r_hi) {
        const auto range = std::equal_range(leafGroup.begin(), leafGroup.end(), group);
        r_lo = static_cast<int32_t>(range.first - leafGroup.begin());
        r_hi = static_cast<int32_t>(range.second - leafGroup.begin());
    };
    bool restricted = false;
    int32_t group = 0;
    const auto next = [&](int32_t /*i*/) -> const StrokeEntry& {
        int32_t point = -1;
        if (restricted) {
            int32_t lo = 0;
            int32_t hi = 0;
            groupRange(group, lo, hi);
            point = byGroups.Choose(lo, hi);
        }
        if (point < 0) {
            // The current group has no points left.
            point = all.Choose(0, n);
        }
        StrokeEntry& s = strokes[strokeOf[point]];
        s.taken = true;
        for (int32_t i = s.first; i < s.first + s.count; ++i) {
            all.Remove(i);
            if (byGroup) {
                byGroups.Remove(groupLeaf[i]);
            }
        }
        group = picture[s.first].group;
        restricted = byGroup;
        return s;
    };
    LPic sorted;
    if (!BuildInOrder(picture, strokes.GetCount(), next, sorted)) {
        return false;
    }
    picture = std::move(sorted);
    return true;
}
