// Interpolation between neighbouring points, copies and cuts of point ranges, and reversal.

#include "conversion/picture/LPic.h"

#include <algorithm>
#include <cstdint>

namespace {

// The attributes of a move, stored in the point where the move starts.
struct MoveAttributes {
    bool blank;
    uint32_t attributes;
    LZdvXColor color;
};

MoveAttributes MoveOf(const LPicPoint& p) noexcept {
    return {p.blank, p.attributes, p.color};
}

// A lit move along which the colour interpolates: its colour belongs to its end points.
bool IsLitAndInterpolating(const LPicPoint& p) noexcept {
    return !p.blank && p.ColorInterpolates();
}

void TakeMove(LPicPoint& p, const MoveAttributes& move, bool keepOwnColor) noexcept {
    p.blank = move.blank;
    p.attributes = move.attributes;
    if (!keepOwnColor) {
        p.color = move.color;
    }
}

// Reverses the n >= 1 points at `points` in place with the move attributes shifted onto the new
// start points. First every point k takes the move of point k - 1 (point 0 that of point n - 1),
// walking down from the end so that point k - 1 still holds its own move when point k reads it;
// then the order is reversed. Point k keeps its own colour when its own move (k < n - 1) or the
// arriving one (k > 0) is lit and interpolates, judged on the moves as they were.
void ReverseInPlace(LPicPoint* points, int32_t n) noexcept {
    const MoveAttributes lastMove = MoveOf(points[n - 1]);
    for (int32_t k = n - 1; k >= 1; --k) {
        const bool keepOwnColor =
            (k < n - 1 && IsLitAndInterpolating(points[k])) || IsLitAndInterpolating(points[k - 1]);
        TakeMove(points[k], MoveOf(points[k - 1]), keepOwnColor);
    }
    TakeMove(points[0], lastMove, n > 1 && IsLitAndInterpolating(points[0]));
    std::reverse(points, points + n);
}

} // namespace

LZdvXColor InterpolateColor(const LPicPoint& a, const LPicPoint& b, double t) noexcept {
    if (!(t > 0.0)) {
        return a.color;
    }
    if (t >= 1.0) {
        return b.color;
    }
    return a.ColorInterpolates() ? a.color.Lerp(b.color, static_cast<float>(t)) : a.color;
}

LPicPoint InterpolatePoint(const LPicPoint& a, const LPicPoint& b, double t) noexcept {
    LPicPoint p;
    InterpolatePoint(a, b, t, p);
    return p;
}

void InterpolatePoint(const LPicPoint& a, const LPicPoint& b, double t,
                      LPicPoint& r_point) noexcept {
    if (!(t > 0.0)) {
        r_point = a;
        return;
    }
    if (t >= 1.0) {
        r_point = b;
        return;
    }
    // Everything is worked out before r_point (which may be a or b) is written; the point is
    // then written in place, field by field over the copy of a.
    const double s = 1.0 - t;
    const double x = a.x * s + b.x * t;
    const double y = a.y * s + b.y * t;
    const double z = a.z * s + b.z * t;
    const bool camera = a.HasCameraPoint() && b.HasCameraPoint();
    const LVector3Dt<double> cameraPoint =
        camera ? a.cameraPoint * s + b.cameraPoint * t : a.cameraPoint;
    const LZdvXColor color = InterpolateColor(a, b, t);
    r_point = a;
    r_point.x = x;
    r_point.y = y;
    r_point.z = z;
    r_point.cameraPoint = cameraPoint;
    r_point.color = color;
    r_point.repeat = 0;
}

LPicPoint LPic::InterpolateAt(int32_t i, double t) const noexcept {
    LPicPoint p;
    InterpolateAt(i, t, p);
    return p;
}

void LPic::InterpolateAt(int32_t i, double t, LPicPoint& r_point) const noexcept {
    if (i < 0 || i >= m_count) {
        r_point = LPicPoint();
    } else if (t >= 0.0 && t <= 1.0 && i + 1 < m_count) {
        InterpolatePoint(m_data[i], m_data[i + 1], t, r_point);
    } else {
        r_point = m_data[i];
    }
}

int32_t LPic::ClampRange(int32_t& a, int32_t& b) const noexcept {
    a = std::max(a, 0);
    b = std::min(b, m_count - 1);
    return b - a + 1;
}

LPic LPic::SubPicture(int32_t a, int32_t b) const noexcept {
    LPic result;
    const int32_t n = ClampRange(a, b);
    if (a == 0 && n >= m_count) {
        result.CopyHeader(*this);
    }
    if (n > 0 && result.SetCountByStepForCopy(n)) {
        CopyElements(m_data + a, result.m_data, n);
    }
    return result;
}

void LPic::RemoveRange(int32_t a, int32_t b) noexcept {
    const int32_t n = ClampRange(a, b);
    if (n <= 0) {
        return;
    }
    MovePoints(m_data + b + 1, m_count - b - 1, m_data + a);
    static_cast<void>(SetCountWithSlack(m_count - n));
}

LPic LPic::CutRange(int32_t a, int32_t b) noexcept {
    LPic cut = SubPicture(a, b);
    const int32_t n = ClampRange(a, b);
    if (n > 0 && cut.m_count != n) {
        return LPic();
    }
    RemoveRange(a, b);
    return cut;
}

void LPic::SetPointsReversed(const LPicPoint* source, int32_t n, int32_t pos) noexcept {
    if (n <= 0 || pos < 0 || pos > m_count - n) {
        return;
    }
    // Copying first (overlap-safe) turns every case into a reversal in place.
    MovePoints(source, n, m_data + pos);
    ReverseInPlace(m_data + pos, n);
}

bool LPic::AppendPointsReversed(const LPicPoint* source, int32_t n) noexcept {
    const int32_t oldCount = m_count;
    if (!AppendPoints(source, n)) {
        return false;
    }
    if (n > 0) {
        ReverseInPlace(m_data + oldCount, n);
    }
    return true;
}

LPic LPic::Reversed() const noexcept {
    LPic result;
    if (m_count > 0 && result.SetCountByStepForCopy(m_count)) {
        CopyElements(m_data, result.m_data, m_count);
        ReverseInPlace(result.m_data, m_count);
    }
    result.CopyHeader(*this);
    return result;
}

void LPic::ReverseRange(int32_t a, int32_t b) noexcept {
    const int32_t n = ClampRange(a, b);
    if (n > 0) {
        ReverseInPlace(m_data + a, n);
    }
}
