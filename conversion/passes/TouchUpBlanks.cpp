// Touch-up of stroke ends: the ends listed, paired within the epsilon, and the strokes written
// chain by chain.

#include "conversion/passes/TouchUpBlanks.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/PassesInternal.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/base/XArray.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace {

// One stroke end. The start end of a stroke holds its own finish end in link A, the finish end
// its own start end in link B; the other link receives a join (-1: none). An end with both links
// set is joined; a consumed end has point -1 and both links -1.
struct TouchUpEnd {
    int32_t point = -1;
    int32_t linkA = -1;
    int32_t linkB = -1;
    // The stroke of the end, first .. last, as listed.
    int32_t first = 0;
    int32_t last = 0;

    [[nodiscard]] bool IsOpen() const noexcept { return linkA < 0 || linkB < 0; }
    [[nodiscard]] int32_t& FreeLink() noexcept { return linkA < 0 ? linkA : linkB; }
};

// The length of the stroke from `first` towards the point `target`, as the test for closing a
// stroke onto itself measures it: segment after segment until the target is reached, the sum
// reaches `minLen`, the picture ends, or the next segment would end on a blank point (so such a
// segment counts only as the first). A stroke of one point measures no segment.
double ClosingLength(const LPic& w, int32_t first, int32_t target, double minLen) noexcept {
    if (first == target) {
        return 0.0;
    }
    const int32_t count = w.GetCount();
    int32_t k = first + 1;
    double sum = Distance(w[first], w[k]);
    while (k != target && sum < minLen && k + 1 < count && !w[k + 1].blank) {
        sum += Distance(w[k], w[k + 1]);
        ++k;
    }
    return sum;
}

} // namespace

int32_t TouchUpBlanks(LPic& picture, const LCvtCtx& context) noexcept {
    if (picture.GetCount() == 0) {
        return 0;
    }
    LPic w;
    if (!w.Assign(picture)) {
        return -1;
    }
    XArray<TouchUpEnd> ends;
    if (!ends.SetSize(kTouchUpEndTable)) {
        return -1;
    }
    w.SetClosedEpsilon(context);
    const double eps = context.o_touchup_epsilon;
    const double eps2 = eps * eps;
    const double minLen = context.o_touchup_minlenf * eps + context.o_touchup_minlena;
    const double same2 = context.o_touchup_same * context.o_touchup_same;
    const bool checkGroup = context.o_check_grp && context.o_touchup_check_grp;
    const bool checkColor = !context.o_touchup_ignore_color;
    const int32_t colorTolSq = SquaredColorTolerance(context.o_touchup_color_tol);

    // Pass 1: the ends, stroke by stroke.
    int32_t n = 0;
    for (int32_t pos = 0; pos < w.GetCount();) {
        if (context.IsAborted()) {
            return 0;
        }
        w.FindStroke(pos);
        const int32_t f = w.GetStrokeFirst();
        const int32_t l = w.GetStrokeLast();
        if (n >= kTouchUpEndTable - 2) {
            return 0;
        }
        ends[n] = {f, n + 1, -1, f, l};
        ends[n + 1] = {l, -1, n, f, l};
        n += 2;
        pos = l + 1;
    }

    // Pass 2: every end paired with the nearest later open end. Joined ends of a stroke's last
    // point lose their blank flag in W, so the stroke runs lit into the joined one.
    int32_t joins = 0;
    for (int32_t e = 0; e < n; ++e) {
        if (context.IsAborted()) {
            return 0;
        }
        if (!ends[e].IsOpen()) {
            continue;
        }
        const LPicPoint& p = w[ends[e].point];
        int32_t chosen = -1;
        double chosenD2 = 0.0;
        for (int32_t c = e + 1; c < n; ++c) {
            const TouchUpEnd& candidate = ends[c];
            if (!candidate.IsOpen()) {
                continue;
            }
            const LPicPoint& q = w[candidate.point];
            if ((checkGroup && p.group != q.group) ||
                (checkColor && !p.color.IsNear(q.color, colorTolSq))) {
                continue;
            }
            const double d2 = DistanceSq(p, q);
            if (!(d2 < eps2) || (chosen >= 0 && !(d2 < chosenD2))) {
                continue;
            }
            // A stroke closes onto itself only when it is long enough.
            if (ends[e].linkA == c &&
                !(ClosingLength(w, ends[e].first, candidate.point, minLen) >= minLen)) {
                continue;
            }
            chosen = c;
            chosenD2 = d2;
        }
        if (chosen < 0) {
            continue;
        }
        ends[e].FreeLink() = chosen;
        ends[chosen].FreeLink() = e;
        for (const int32_t joined : {e, chosen}) {
            if (ends[joined].point == ends[joined].last) {
                w[ends[joined].point].blank = false;
            }
        }
        ++joins;
    }

    // Pass 3: every chain from its first end, stroke after stroke.
    LPic out;
    out.CopyHeader(picture);
    const auto blankLast = [&out] {
        if (!out.IsEmpty() && !out[out.GetCount() - 1].blank) {
            out[out.GetCount() - 1].blank = true;
        }
    };
    for (int32_t s = 0; s < n; ++s) {
        if (context.IsAborted()) {
            return 0;
        }
        if (ends[s].point < 0) {
            continue;
        }
        // The chain's first end: backwards from s through its join, never straight back.
        int32_t c0 = s;
        for (int32_t prev = s, x = ends[s].linkB; x >= 0 && x != s;) {
            const int32_t onward = ends[x].linkA == prev ? ends[x].linkB : ends[x].linkA;
            if (onward < 0) {
                c0 = x;
                break;
            }
            prev = x;
            x = onward;
        }
        const int32_t p0 = ends[c0].point;
        bool closed = false;
        for (int32_t e = c0; e >= 0;) {
            const int32_t f = ends[e].first;
            const int32_t l = ends[e].last;
            // Entered at its last point when e is the stroke's finish end (of a one-point stroke
            // the end whose link A does not lead to its own finish end).
            const bool reversed = ends[e].point != f ||
                                  (f == l && (ends[e].linkA < 0 || ends[ends[e].linkA].linkB != e));
            const bool appended = reversed ? out.AppendPointsReversed(&w[f], l - f + 1)
                                           : out.AppendPoints(&w[f], l - f + 1);
            if (!appended) {
                return -1;
            }
            const int32_t own = reversed ? ends[e].linkB : ends[e].linkA;
            const int32_t next = own < 0 ? -1 : (reversed ? ends[own].linkB : ends[own].linkA);
            if (next >= 0) {
                // The stroke runs lit into the joined one. A stroke written reversed ends on its
                // first point, which took the blank flag of its last: lit when the last point was
                // joined, but a join at its first point alone left it blank.
                out[out.GetCount() - 1].blank = false;
            }
            for (const int32_t passed : {e, own}) {
                if (passed >= 0) {
                    ends[passed].point = -1;
                    ends[passed].linkA = -1;
                    ends[passed].linkB = -1;
                }
            }
            if (next == c0) {
                closed = true;
                break;
            }
            e = next;
        }
        if (closed && !out[out.GetCount() - 1].blank) {
            // A closed chain ends on its first point again.
            if (DistanceSq(out[out.GetCount() - 1], w[p0]) <= same2) {
                out[out.GetCount() - 1].blank = true;
            } else {
                if (!out.Append(w[p0])) {
                    return -1;
                }
                out[out.GetCount() - 1].blank = true;
            }
        }
        blankLast();
    }
    blankLast();
    picture = std::move(out);
    return joins;
}
