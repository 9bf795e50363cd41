// Smart interpolation: the plan of every move first (how many points, where), counted in 64 bits,
// then the picture built once beside the old one.

#include "conversion/passes/SmartInterpolation.h"

#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <utility>

LSmartInterpolation LSmartInterpolation::FromPars(const LCvtPars& pars) noexcept {
    LSmartInterpolation how;
    how.includeMarked = true;
    how.normal = pars.o_smart_normal;
    how.maxdist = pars.o_smart_maxdist_d;
    how.normal2 = pars.o_smart_normal2;
    how.maxdist2Thresh = pars.o_smart_maxdist2_thresh;
    how.maxdist2 = pars.o_smart_maxdist2_d;
    how.maxdist2MaxPts = pars.o_smart_maxdist2_maxpts;
    how.guards = pars.o_smart_guards;
    how.guardDist = pars.o_smart_guard_dist;
    how.guardMinRepeat = pars.o_smart_guard_min_repeat;
    return how;
}

LSmartInterpolation LSmartInterpolation::Resampling(double step) noexcept {
    LSmartInterpolation how;
    how.normal = true;
    how.maxdist = step;
    return how;
}

namespace {

// The smallest length of a handled move when no step or guard is enabled: nothing is that long.
constexpr double kNoMinimumLength = 1000000.0;
// A subdivision count past every cap (it is compared with caps and the picture's limit only), so
// that a quotient too large for an integer needs no conversion.
constexpr double kHugeSubdivision = 1099511627776.0; // 2^40

// The points one move gets.
struct MovePlan {
    // Parameters along the move of the guard points; a guard that is absent is not above 0.
    double startGuard = 0.0;
    double endGuard = 0.0;
    // Subdivision points at first + k * step for k = 1 .. count.
    int64_t count = 0;
    double first = 0.0;
    double step = 0.0;

    [[nodiscard]] int64_t Points() const noexcept {
        return count + (startGuard > 0.0 ? 1 : 0) + (endGuard > 0.0 ? 1 : 0);
    }
};

class Planner {
public:
    Planner(const LPic& picture, const LSmartInterpolation& how) noexcept
        : m_p(picture), m_how(how), m_minLength(MinimumLength(how)) {}

    // The plan of the move from point t to t + 1 (t < count - 1); false when it gets no points.
    bool Plan(int32_t t, MovePlan& r_plan) const noexcept {
        r_plan = MovePlan();
        const LPicPoint& a = m_p[t];
        const LPicPoint& b = m_p[t + 1];
        if (a.blank && !(m_how.includeMarked && a.softBlankOffMark)) {
            return false;
        }
        const double length = Distance(a, b);
        if (!(length > m_minLength) || !(length > 0.0) || !std::isfinite(length)) {
            return false;
        }
        double step = m_how.maxdist;
        int64_t cap = INT32_MAX;
        bool fine = false;
        if (m_how.normal2 && (a.attributes & LPicPoint::kAttrFineInterpolationOff) == 0 &&
            length < m_how.maxdist2Thresh) {
            fine = true;
            step = m_how.maxdist2;
            cap = std::max(m_how.maxdist2MaxPts, 0);
        }

        double e = 0.0;
        double f = 0.0;
        if (m_how.guards && m_how.guardDist < step) {
            const double g = m_how.guardDist;
            if (t == 0 || (a.repeat > 0 &&
                           (a.blank != m_p[t - 1].blank || a.repeat >= m_how.guardMinRepeat))) {
                e = g;
            }
            if (b.repeat > 0 && (b.blank != a.blank || b.repeat >= m_how.guardMinRepeat)) {
                f = g;
            }
            // A move too short for its guards and one step shares its length among them.
            const double limit = length - (e + f) > step ? e + f + step : e + f + g;
            if (length < limit) {
                e *= length / limit;
                f *= length / limit;
            }
            e = e > 0.0 ? e : 0.0;
            f = f > 0.0 ? f : 0.0;
        }
        r_plan.startGuard = e / length;
        r_plan.endGuard = f / length;

        if ((m_how.normal || fine) && step > 0.0) {
            const double h = length - e - f;
            if (h > step) {
                const double q = h / step;
                int64_t n = 0;
                if (q < kHugeSubdivision) {
                    // The fewest equal parts from trunc(q) on that are not longer than the step.
                    n = std::max<int64_t>(static_cast<int64_t>(q), 1);
                    while (h / static_cast<double>(n) > step) {
                        ++n;
                    }
                } else {
                    n = static_cast<int64_t>(kHugeSubdivision);
                }
                if (n - 1 > cap) {
                    n = cap + 1;
                }
                r_plan.count = n - 1;
                r_plan.first = r_plan.startGuard;
                r_plan.step = (h / static_cast<double>(n)) / length;
            }
        }
        return r_plan.Points() > 0;
    }

private:
    static double MinimumLength(const LSmartInterpolation& how) noexcept {
        double m = kNoMinimumLength;
        if (how.guards && how.guardDist < m) {
            m = how.guardDist;
        }
        if (how.normal && how.maxdist < m) {
            m = how.maxdist;
        }
        if (how.normal2 && how.maxdist2 < m) {
            m = how.maxdist2;
        }
        return m;
    }

    const LPic& m_p;
    const LSmartInterpolation& m_how;
    const double m_minLength;
};

} // namespace

LPointGrowth SmartInterpolate(LPic& picture, const LSmartInterpolation& how,
                              LSmartInterpolationCounts* r_counts) noexcept {
    if (r_counts != nullptr) {
        *r_counts = LSmartInterpolationCounts();
    }
    const Planner planner(picture, how);
    MovePlan plan;
    LSmartInterpolationCounts counts;
    int64_t total = picture.GetCount();
    for (int32_t t = 0; t + 1 < picture.GetCount(); ++t) {
        if (!planner.Plan(t, plan)) {
            continue;
        }
        counts.subdivisions += plan.count;
        counts.guards += plan.Points() - plan.count;
        total += plan.Points();
        if (total > LPic::kMaxOutputPoints) {
            return LPointGrowth::OverCap;
        }
    }
    if (total == picture.GetCount()) {
        return LPointGrowth::Done;
    }

    LPic result;
    // The loop below writes every point of the result, one after the other.
    if (!result.SetSizeForOverwrite(static_cast<int32_t>(total), LPic::kDefaultGrowStep)) {
        return LPointGrowth::OutOfMemory;
    }
    result.CopyHeader(picture);
    int32_t out = 0;
    for (int32_t t = 0; t < picture.GetCount(); ++t) {
        result[out++] = picture[t];
        if (t + 1 >= picture.GetCount() || !planner.Plan(t, plan)) {
            continue;
        }
        if (plan.startGuard > 0.0) {
            picture.InterpolateAt(t, plan.startGuard, result[out++]);
        }
        for (int64_t k = 1; k <= plan.count; ++k) {
            picture.InterpolateAt(t, plan.first + static_cast<double>(k) * plan.step,
                                  result[out++]);
        }
        if (plan.endGuard > 0.0) {
            picture.InterpolateAt(t, 1.0 - plan.endGuard, result[out++]);
        }
    }
    assert(out == total);
    picture = std::move(result);
    if (r_counts != nullptr) {
        *r_counts = counts;
    }
    return LPointGrowth::Done;
}
