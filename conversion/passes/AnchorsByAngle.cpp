// Anchors by angle and repeat clamping: repeats (anchors) at sharp corners, taken away from
// shallow bends, and every point's repeat count brought into its own range.

#include "conversion/passes/AnchorsByAngle.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/PassesInternal.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/LVector3Dt.h"

#include <cmath>
#include <cstdint>

namespace {

// The corner at a point P between its neighbours A and B: u = A - P, w = B - P.
struct Corner {
    double lu = 0.0;
    double lw = 0.0;
    // Lu Lw; 0 when a neighbour coincides with P.
    double h = 0.0;
    // u.w
    double dot = 0.0;

    Corner(const LVector3Dt<double>& a, const LVector3Dt<double>& p,
           const LVector3Dt<double>& b) noexcept {
        const LVector3Dt<double> u = a - p;
        const LVector3Dt<double> w = b - p;
        lu = u.Length();
        lw = w.Length();
        h = lu * lw;
        dot = u.Dot(w);
    }

    // Sharper than the angle whose cosine is `cosAngle`.
    [[nodiscard]] bool SharperThan(double cosAngle) const noexcept {
        return h > 0.0 && dot > h * cosAngle;
    }
};

// Calls `visit(i, a, b)` for every eligible point i of the picture with the indices of its two
// neighbours: every point of a closed stroke (neighbours across the closure), the inner points
// of an open one. Returns the number of visits that returned true.
template <class Visit>
int32_t ForEachEligiblePoint(LPic& pic, const LCvtCtx& context, Visit visit) {
    pic.SetClosedEpsilon(context);
    int32_t changed = 0;
    ForEachStroke(pic, [&](int32_t f, int32_t l) {
        const bool closed = pic.IsStrokeClosed();
        const int32_t from = closed ? f : f + 1;
        const int32_t to = closed ? l : l - 1;
        for (int32_t i = from; i <= to; ++i) {
            if (visit(i, pic.WrapIndex(i - 1), pic.WrapIndex(i + 1))) {
                ++changed;
            }
        }
        return true;
    });
    return changed;
}

} // namespace

int32_t DeanchorByAngle(LPic& picture, const LCvtCtx& context, double angle, double minLength,
                        int32_t repeat) noexcept {
    const double cosAngle = std::cos(DegreesToRadians(angle));
    return ForEachEligiblePoint(picture, context, [&](int32_t i, int32_t a, int32_t b) {
        LPicPoint& p = picture[i];
        if (p.repeat <= repeat) {
            return false;
        }
        const Corner c(picture[a], p, picture[b]);
        if (c.h <= 0.0 || (c.lu < minLength && c.lw < minLength) || c.dot <= c.h * cosAngle) {
            p.repeat = repeat;
            return true;
        }
        return false;
    });
}

int32_t AnchorByAngle(LPic& picture, const LCvtCtx& context, double angle, double minLength,
                      int32_t repeat) noexcept {
    const double cosAngle = std::cos(DegreesToRadians(angle));
    return ForEachEligiblePoint(picture, context, [&](int32_t i, int32_t a, int32_t b) {
        LPicPoint& p = picture[i];
        if (p.repeat >= repeat) {
            return false;
        }
        const Corner c(picture[a], p, picture[b]);
        if (c.SharperThan(cosAngle) && (c.lu >= minLength || c.lw >= minLength)) {
            p.repeat = repeat;
            return true;
        }
        return false;
    });
}

int32_t Anchor3DByAngle(LPic& picture, const LCvtCtx& context, double angle,
                        int32_t repeat) noexcept {
    const double cosAngle = std::cos(DegreesToRadians(angle));
    return ForEachEligiblePoint(picture, context, [&](int32_t i, int32_t a, int32_t b) {
        LPicPoint& p = picture[i];
        const LPicPoint& pa = picture[a];
        const LPicPoint& pb = picture[b];
        if (p.repeat >= repeat || !p.HasCameraPoint() || !pa.HasCameraPoint() ||
            !pb.HasCameraPoint()) {
            return false;
        }
        if (Corner(pa.cameraPoint, p.cameraPoint, pb.cameraPoint).SharperThan(cosAngle)) {
            p.repeat = repeat;
            return true;
        }
        return false;
    });
}

int32_t ClampRepeats(LPic& picture) noexcept {
    int32_t changed = 0;
    for (LPicPoint& p : picture) {
        int32_t c = p.repeat <= p.MaxRepeat() ? p.repeat : p.MaxRepeat();
        if (c < p.MinRepeat()) {
            c = p.MinRepeat();
        }
        if (c != p.repeat) {
            p.repeat = c;
            ++changed;
        }
    }
    return changed;
}
