// Stroke orientation and smoothing: every stroke turned clockwise, and the smoothing step that
// pulls free points towards their neighbours.

#include "conversion/passes/OrientationAndSmoothing.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/PassesInternal.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/record/CvtTolerances.h"

#include <cmath>
#include <cstdint>

namespace {

bool SamePoint(const LPicPoint& a, const LPicPoint& b) noexcept {
    return DistanceSq(a, b) <= kKeepRightSamePointSq;
}

// The signed turn at r of the path q -> r -> s in the x-y plane, in radians: positive to the
// left (counter-clockwise, y up).
double TurnXY(const LPicPoint& q, const LPicPoint& r, const LPicPoint& s) noexcept {
    const double ux = r.x - q.x;
    const double uy = r.y - q.y;
    const double wx = s.x - r.x;
    const double wy = s.y - r.y;
    return std::atan2(ux * wy - uy * wx, ux * wx + uy * wy);
}

// The sum of the turns of the cached stroke [f..l]. Each turn is taken at a vertex r between
// the last distinct point q before it and the next distinct point s after it; a closed stroke is
// followed past its last point (wrapping) until the turn at its closing point is in.
double StrokeTurn(const LPic& pic, int32_t f, int32_t l) noexcept {
    const LPicPoint* q = &pic[f];
    int32_t p = f + 1;
    while (p <= l && SamePoint(pic[p], *q)) {
        ++p;
    }
    if (p > l) {
        return 0.0;
    }
    const LPicPoint* r = &pic[p];
    int32_t v = p;
    const int32_t e = pic.IsStrokeClosed() ? l + (l - f) : l;
    double sum = 0.0;
    while (v <= l && p <= e) {
        ++p;
        while (p <= e && SamePoint(pic[pic.WrapIndex(p)], *r)) {
            ++p;
        }
        if (p > e) {
            break;
        }
        const LPicPoint* s = &pic[pic.WrapIndex(p)];
        sum += TurnXY(*q, *r, *s);
        q = r;
        v = p;
        r = s;
    }
    return sum;
}

} // namespace

int32_t KeepRight(LPic& picture, const LCvtCtx& context) noexcept {
    picture.SetClosedEpsilon(context);
    int32_t reversed = 0;
    ForEachStroke(picture, [&](int32_t f, int32_t l) {
        if (StrokeTurn(picture, f, l) > 0.0) {
            picture.ReverseRange(f, l);
            ++reversed;
        }
        return true;
    });
    return reversed;
}

bool Smooth(LPic& picture, const LCvtCtx& context) noexcept {
    if (picture.GetCount() == 0) {
        return true;
    }
    // Every neighbour is read as it was before this step, from the copy, whose stroke finder
    // also gives the strokes.
    LPic before;
    if (!before.Assign(picture)) {
        return false;
    }
    before.SetClosedEpsilon(context);
    ForEachStroke(before, [&](int32_t f, int32_t l) {
        const bool closed = before.IsStrokeClosed();
        for (int32_t i = f; i <= l; ++i) {
            const LPicPoint& p = before[i];
            if (p.repeat != 0) {
                continue;
            }
            int32_t ia = i - 1;
            int32_t ib = i + 1;
            if (closed) {
                ia = before.WrapIndex(i - 1);
                ib = before.WrapIndex(i + 1);
            } else if (i == f || i == l) {
                continue;
            }
            const LPicPoint& a = before[ia];
            const LPicPoint& b = before[ib];
            LPicPoint& out = picture[i];
            out.x = 0.25 * a.x + 0.5 * p.x + 0.25 * b.x;
            out.y = 0.25 * a.y + 0.5 * p.y + 0.25 * b.y;
            out.z = 0.25 * a.z + 0.5 * p.z + 0.25 * b.z;
            if (p.HasCameraPoint() && a.HasCameraPoint() && b.HasCameraPoint()) {
                out.cameraPoint = 0.25 * b.cameraPoint + 0.5 * p.cameraPoint + 0.25 * a.cameraPoint;
            }
        }
        return true;
    });
    return true;
}
