// Distance thinning and straightening: two point-reduction passes that build the reduced picture
// beside the old one and replace it in one step.

#include "conversion/passes/ThinningAndStraightening.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/PassArrays.h"
#include "conversion/passes/PassesInternal.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/base/XArray.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// A run a .. b of the source still to be straightened.
struct RunSpan {
    int32_t a = 0;
    int32_t b = 0;
};

// The tolerances of one straightening, squared.
struct StraightenLimits {
    double epsilon2 = 0.0;
    bool ignoreColor = false;
    int32_t colorTolSq = 0;
    double colorMinDist2 = 0.0;
};

// Where the run a .. b of `src` is to be split: the first point farthest from the segment a-b
// when it lies more than the epsilon off it; else, when colours count, the inner point whose
// colour departs most from the colour interpolated along the run, when that exceeds the
// tolerance. -1 when the run stays one segment. An inner point whose deviation is not a number
// (it, or an end of the run, has a NaN or infinite coordinate) counts as infinitely far: the
// run splits at the first such point, so that no point is dropped on a deviation that cannot
// be measured.
int32_t FindSplit(const LPic& src, int32_t a, int32_t b, const StraightenLimits& lim) noexcept {
    const LPicPoint& pa = src[a];
    const LPicPoint& pb = src[b];
    const LVector3Dt<double> ab = pb - pa;
    const double q = ab.LengthSq();
    // v scaled so that t is the projection parameter along a-b.
    LVector3Dt<double> v = ab;
    if (q > 0.0) {
        v = {v.x / q, v.y / q, v.z / q};
    }
    int32_t farthest = a;
    double largest = 0.0;
    for (int32_t p = a; p < b; ++p) {
        const LVector3Dt<double> ap = src[p] - pa;
        const double t = ap.Dot(v);
        double deviation;
        if (t <= 0.0) {
            deviation = ap.LengthSq();
        } else if (t >= 1.0) {
            deviation = DistanceSq(src[p], pb);
        } else {
            deviation = ab.Cross(ap).LengthSq() / q;
        }
        if (deviation > largest) {
            largest = deviation;
            farthest = p;
        } else if (std::isnan(deviation) && p > a) {
            return p;
        }
    }
    if (largest > lim.epsilon2) {
        return farthest;
    }

    const int32_t n = b - a;
    if (lim.ignoreColor || n <= 1 || !(DistanceSq(pa, pb) > lim.colorMinDist2)) {
        return -1;
    }
    // u advances only for the points that are compared.
    const double du = 1.0 / n;
    double u = 0.0;
    int32_t best = -1;
    int32_t bestDiff = -1;
    for (int32_t p = a + 1; p < b; ++p) {
        const LPicPoint& point = src[p];
        if (!(DistanceSq(pa, point) >= lim.colorMinDist2) ||
            !(DistanceSq(pb, point) >= lim.colorMinDist2)) {
            continue;
        }
        u += du;
        const int32_t diff = InterpolateColor(pa, pb, u).DistanceSq(point.color);
        if (diff > bestDiff) {
            best = p;
            bestDiff = diff;
        }
    }
    return bestDiff > lim.colorTolSq ? best : -1;
}

} // namespace

int32_t DistanceThin(LPic& picture, const LCvtCtx& context, double epsilon) noexcept {
    if (picture.GetCount() == 0) {
        return 0;
    }
    LPic out;
    out.CopyHeader(picture);
    picture.SetClosedEpsilon(context);
    int32_t dropped = 0;
    bool ok = true;
    ForEachStroke(picture, [&](int32_t f, int32_t l) {
        int32_t kept = f;
        ok = out.Append(picture[f]);
        double acc = 0.0;
        for (int32_t k = f + 1; ok && k <= l; ++k) {
            // The distance from the last kept point, not the length of the segment. A distance
            // that is not a number (a point without a place) keeps the point, so that the
            // points after it are measured afresh.
            acc += Distance(picture[kept], picture[k]);
            if (!(acc < epsilon)) {
                ok = out.Append(picture[k]);
                kept = k;
                acc = 0.0;
            } else {
                ++dropped;
            }
        }
        // The stroke ends at its last point, in place of the last point kept.
        if (ok) {
            out[out.GetCount() - 1] = picture[l];
        }
        return ok;
    });
    if (!ok) {
        return -1;
    }
    picture = std::move(out);
    return dropped;
}

int32_t Straighten(LPic& picture, int32_t /*mode*/, const LCvtCtx& context, double epsilon,
                   bool ignoreColor, int32_t colorTol, double colorMinDist) noexcept {
    if (picture.GetCount() == 0) {
        return 0;
    }
    LPic out;
    out.CopyHeader(picture);
    if (!out.Append(picture[0])) {
        return -1;
    }
    // Runs end at anchors and where the blank flag changes, so those points stay.
    const int32_t last = picture.GetCount() - 1;
    for (int32_t s = 0; s < last;) {
        if (context.IsAborted()) {
            return 0;
        }
        int32_t e = s + 1;
        while (e < last && picture[e].blank == picture[s].blank && picture[e].repeat == 0) {
            ++e;
        }
        if (!StraightenRun(out, picture, s, e, epsilon, ignoreColor, colorTol, colorMinDist)) {
            return -1;
        }
        s = e;
    }
    const int32_t removed = picture.GetCount() - out.GetCount();
    picture = std::move(out);
    return removed;
}

bool StraightenRun(LPic& picture, const LPic& source, int32_t a, int32_t b, double epsilon,
                   bool ignoreColor, int32_t colorTol, double colorMinDist) noexcept {
    if (a < 0 || b >= source.GetCount() || b < a) {
        return true;
    }
    const StraightenLimits lim{epsilon * epsilon, ignoreColor, SquaredColorTolerance(colorTol),
                               colorMinDist * colorMinDist};
    // The runs split off to the right wait on a stack, so the left part of every split is done
    // first and the kept points come out in order, as the recursive scheme gives them; the stack
    // holds at most one run per kept inner point.
    XArray<RunSpan> pending;
    int32_t waiting = 0;
    RunSpan run{a, b};
    for (;;) {
        const int32_t split = FindSplit(source, run.a, run.b, lim);
        if (split >= 0) {
            const RunSpan right{split, run.b};
            if (waiting < pending.GetCount()) {
                pending[waiting] = right;
            } else if (!AppendGrowing(pending, right)) {
                return false;
            }
            ++waiting;
            run.b = split;
            continue;
        }
        if (run.a != run.b && !picture.Append(source[run.b])) {
            return false;
        }
        if (waiting == 0) {
            return true;
        }
        run = pending[--waiting];
    }
}
