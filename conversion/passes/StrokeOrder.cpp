// The stroke order passes: where closed contours start, strokes sorted into blocks of their
// group, the stroke nearest a reference point first, and the greedy order by distance to a
// reference point.

#include "conversion/engine/LCvtCtx.h"
#include "conversion/passes/PassesInternal.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/LVector3Dt.h"
#include "system/defines/XArray.h"

#include <algorithm>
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

} // namespace

int32_t LPic::ReshuffleClosedContours(const LCvtCtx& context) noexcept {
    const LVector3Dt<double> ref = Reference(
        context.o_reshuffle_cc_ref_x, context.o_reshuffle_cc_ref_y, context.o_reshuffle_cc_ref_z);
    const int32_t minRepeat = context.o_reshuffle_cc_swrepeat;
    SetClosedEpsilon(context);
    int32_t moved = 0;
    ForEachStroke(*this, [&](int32_t f, int32_t l) {
        // A triangle with its closing point is the smallest contour that has a choice.
        if (!IsStrokeClosed() || l - f <= 2) {
            return true;
        }
        // The most repeated point that reaches the minimum, the nearer of equal ones; else the
        // nearest point. The last point repeats the first and takes no part.
        int32_t s = -1;
        double sDistance = 0.0;
        for (int32_t i = f; i < l; ++i) {
            const LPicPoint& p = m_data[i];
            if (p.repeat < minRepeat) {
                continue;
            }
            const double d = DistanceSq(ref, p);
            if (s < 0 || p.repeat > m_data[s].repeat ||
                (p.repeat == m_data[s].repeat && d < sDistance)) {
                s = i;
                sDistance = d;
            }
        }
        if (s < 0) {
            for (int32_t i = f; i < l; ++i) {
                const double d = DistanceSq(ref, m_data[i]);
                if (s < 0 || d < sDistance) {
                    s = i;
                    sDistance = d;
                }
            }
        }
        if (s != f) {
            // s .. l - 1, then f .. s: rotated in place, the new start repeated at the end.
            std::rotate(m_data + f, m_data + s, m_data + l);
            m_data[l] = m_data[f];
            m_data[l].blank = true;
            ++moved;
        }
        return true;
    });
    return moved;
}

int32_t LPic::ListStrokesByGroup(const LCvtCtx& context) noexcept {
    if (m_count == 0) {
        return 0;
    }
    XArray<StrokeEntry> strokes;
    if (!ListStrokes(*this, context, strokes)) {
        return -1;
    }
    const int32_t n = strokes.GetCount();
    StrokeEntry tmp;
    QuickSort(strokes.GetData(), tmp, 0, n - 1, [](const StrokeEntry& a, const StrokeEntry& b) {
        return a.group < b.group || (a.group == b.group && a.first < b.first);
    });
    LPic sorted;
    if (!BuildInOrder(
            *this, n, [&](int32_t i) -> const StrokeEntry& { return strokes[i]; }, sorted)) {
        return -1;
    }
    *this = std::move(sorted);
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

int32_t LPic::ReshufflePicture(const LCvtCtx& context) noexcept {
    const LVector3Dt<double> ref =
        Reference(context.o_reshuffle_pic_ref_x, context.o_reshuffle_pic_ref_y,
                  context.o_reshuffle_pic_ref_z);
    SetClosedEpsilon(context);
    int32_t s = -1;
    double sDistance = 0.0;
    ForEachStroke(*this, [&](int32_t f, int32_t /*l*/) {
        const double d = DistanceSq(ref, m_data[f]);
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
    m_data[m_count - 1].blank = true;
    std::rotate(m_data, m_data + s, m_data + m_count);
    return s;
}

bool LPic::SortToReference(const LCvtCtx& context) noexcept {
    const LVector3Dt<double> ref =
        Reference(context.o_sort_to_ref_x, context.o_sort_to_ref_y, context.o_sort_to_ref_z);
    const bool byGroup = context.o_check_grp && context.o_sort_to_ref_check_grp;
    for (LPicPoint& p : *this) {
        p.scratch1 = DistanceSq(ref, p);
    }
    if (m_count == 0) {
        return true;
    }
    XArray<StrokeEntry> strokes;
    if (!ListStrokes(*this, context, strokes)) {
        return false;
    }
    // The stroke that holds the nearest remaining point (the first of equal ones, in picture
    // order), among the points of `group` while `restricted`; -1 when there is none.
    const auto nearest = [&](bool restricted, int32_t group) {
        int32_t found = -1;
        double best = 0.0;
        bool any = false;
        for (int32_t k = 0; k < strokes.GetCount(); ++k) {
            const StrokeEntry& s = strokes[k];
            if (s.taken) {
                continue;
            }
            for (int32_t i = s.first; i < s.first + s.count; ++i) {
                const LPicPoint& p = m_data[i];
                if (restricted && p.group != group) {
                    continue;
                }
                if (!any || p.scratch1 < best) {
                    any = true;
                    best = p.scratch1;
                    found = k;
                }
            }
        }
        return found;
    };
    bool restricted = false;
    int32_t group = 0;
    const auto next = [&](int32_t /*i*/) -> const StrokeEntry& {
        int32_t k = nearest(restricted, group);
        if (k < 0) {
            // The current group has no points left.
            restricted = false;
            k = nearest(false, 0);
        }
        StrokeEntry& s = strokes[k];
        s.taken = true;
        group = m_data[s.first].group;
        restricted = byGroup;
        return s;
    };
    LPic sorted;
    if (!BuildInOrder(*this, strokes.GetCount(), next, sorted)) {
        return false;
    }
    *this = std::move(sorted);
    return true;
}
