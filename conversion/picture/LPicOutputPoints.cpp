// The output points of a picture: how many points the controller outputs for it, and the
// expanded stream itself.
//
// Model of the controller, per source point i (moves stored at the point where they start):
//
//     travel   k = trunc(|P[i-1] P[i]| / m) points on the move into i, when it is longer than
//              m (o_scp_maxdist_b after a blank point, o_scp_maxdist_d after a lit one)
//     no switch       repeat + 1 copies of the point
//     switch off      repeat + vbon lit copies, then nbon blank ones (lit -> blank)
//     switch on       vboff blank copies, then repeat + nboff lit ones (blank -> lit)
//
// plus tsp blank points at the start of the picture. The count and the expansion follow this
// model; they differ where the count adds o_scp_additional, at the first and last point (the
// expansion takes the last point as blank) and for the empty picture.
//
// Robustness: negative repeat counts and negative parameters count as 0 in both, so every source
// point yields at least one output point; a maximum distance that is not above 0 (or NaN) puts no
// travel points; a move yields at most INT32_MAX travel points. The count runs in 64 bits and
// saturates to the 32-bit range; the expansion first counts its exact length with the same
// steps (`StreamCounter`) and allocates once.

#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/record/LCvtPars.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The output parameters, negative values taken as 0.
struct OutputParams {
    double maxLit;
    double maxBlank;
    int64_t tsp;
    int64_t vbon;
    int64_t nbon;
    int64_t vboff;
    int64_t nboff;
    int64_t additional;

    explicit OutputParams(const LCvtPars& pars) noexcept
        : maxLit(pars.o_scp_maxdist_d), maxBlank(pars.o_scp_maxdist_b),
          tsp(std::max(pars.o_scp_tsp, 0)), vbon(std::max(pars.o_scp_vbon, 0)),
          nbon(std::max(pars.o_scp_nbon, 0)), vboff(std::max(pars.o_scp_vboff, 0)),
          nboff(std::max(pars.o_scp_nboff, 0)), additional(std::max(pars.o_scp_additional, 0)) {}
};

// The most travel points one move gets.
constexpr double kMaxTravelPoints = INT32_MAX;

// The travel points of the move from `p` to `q`: trunc(|pq| / m) when |pq| > m, m being the
// maximum distance of the move's kind; none for a move not longer than m, none when m is not
// above 0, and none for a move to or from a point with a NaN or infinite coordinate, which has
// no place to travel to. (A move between far finite points may still saturate.)
int64_t TravelPoints(const LPicPoint& p, const LPicPoint& q, const OutputParams& params) noexcept {
    const double m = p.blank ? params.maxBlank : params.maxLit;
    const double d2 = DistanceSq(p, q);
    if (!(m > 0.0) || !(d2 > m * m) || !IsFinitePoint(p) || !IsFinitePoint(q)) {
        return 0;
    }
    const double k = std::sqrt(d2) / m;
    return k < kMaxTravelPoints ? static_cast<int64_t>(k) : static_cast<int64_t>(kMaxTravelPoints);
}

// A repeat count as the model takes it.
int64_t RepeatOf(const LPicPoint& p) noexcept {
    return std::max(p.repeat, 0);
}

// a + b, held inside the 64-bit range.
int64_t AddSaturating(int64_t a, int64_t b) noexcept {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? INT64_MAX : INT64_MIN;
    }
    return sum;
}

// A copy of `p` as an output point: repeat 0, both marks clear.
LPicPoint OutputCopy(const LPicPoint& p) noexcept {
    LPicPoint q = p;
    q.repeat = 0;
    q.softBlankOffMark = false;
    q.softBlankOnMark = false;
    return q;
}

// Counts the stream that `Expand` emits. It keeps the last point emitted, because the steps that
// change the last point decide by it; travel points are counted only, since a source point's
// copies (at least one) always follow them.
class StreamCounter {
public:
    void Emit(const LPicPoint& p, int64_t times) noexcept {
        if (times > 0) {
            m_count = AddSaturating(m_count, times);
            m_last = p;
            m_any = true;
        }
    }
    void Travel(const LPicPoint& /*from*/, const LPicPoint& /*to*/, int64_t k) noexcept {
        m_count = AddSaturating(m_count, k);
    }
    LPicPoint* Last() noexcept { return m_any ? &m_last : nullptr; }
    [[nodiscard]] int64_t Count() const noexcept { return m_count; }

private:
    int64_t m_count = 0;
    LPicPoint m_last;
    bool m_any = false;
};

// Writes the stream into storage that `StreamCounter` has sized.
class StreamWriter {
public:
    explicit StreamWriter(LPicPoint* out) noexcept : m_out(out) {}

    void Emit(const LPicPoint& p, int64_t times) noexcept {
        for (int64_t j = 0; j < times; ++j) {
            m_out[m_count++] = p;
        }
    }
    void Travel(const LPicPoint& from, const LPicPoint& to, int64_t k) noexcept {
        // t advances by 1 / (k + 1) per point and stays below 1.
        const double step = 1.0 / static_cast<double>(k + 1);
        double t = 0.0;
        for (int64_t j = 0; j < k; ++j) {
            t += step;
            LPicPoint& p = m_out[m_count++];
            p = InterpolatePoint(from, to, t);
            p.softBlankOffMark = false;
            p.softBlankOnMark = false;
        }
    }
    LPicPoint* Last() noexcept { return m_count > 0 ? &m_out[m_count - 1] : nullptr; }

private:
    LPicPoint* m_out;
    int64_t m_count = 0;
};

// The expansion of the `n` points at `points` (n >= 0), emitted into `out`.
template <class Emitter>
void Expand(const LPicPoint* points, int32_t n, const OutputParams& params, Emitter& out) noexcept {
    if (n == 0) {
        LPicPoint origin;
        origin.blank = true;
        out.Emit(origin, std::max<int64_t>(params.tsp, 1));
        return;
    }

    // Start: the first point, dark, tsp times; then the first point itself.
    const LPicPoint& first = points[0];
    LPicPoint c = OutputCopy(first);
    c.blank = true;
    out.Emit(c, params.tsp);
    if (!first.blank) {
        if (LPicPoint* last = out.Last()) {
            last->blank = false;
        }
        c.blank = false;
        out.Emit(c, RepeatOf(first) + params.nboff + 1);
    } else {
        out.Emit(c, RepeatOf(first) + 1);
    }

    for (int32_t i = 1; i < n; ++i) {
        const LPicPoint& p = points[i - 1];
        const LPicPoint& q = points[i];
        out.Travel(p, q, TravelPoints(p, q, params));

        // The last point is taken as blank; a lit move into it is a switch-off point with at
        // least one repeat.
        const bool lastPoint = i == n - 1;
        const bool qBlank = q.blank || lastPoint;
        int64_t r = RepeatOf(q);
        if (lastPoint && r < 1 && !p.blank) {
            r = 1;
        }
        const bool switches = p.blank != qBlank;

        LPicPoint copy = OutputCopy(q);
        if (switches && r >= 1 && qBlank) {
            // Switch off: lit in the move's colour up to the switch, then dark.
            copy.color = p.color;
            copy.blank = false;
            out.Emit(copy, r + params.vbon);
            LPicPoint* last = out.Last();
            last->color = q.color;
            last->blank = true;
            last->softBlankOffMark = true;
            copy.color = q.color;
            copy.blank = true;
            out.Emit(copy, params.nbon);
        } else if (switches && r >= 1) {
            // Switch on: dark in the move's colour, then lit from the switch on.
            copy.color = p.color;
            copy.blank = true;
            out.Emit(copy, params.vboff);
            copy.color = q.color;
            copy.blank = false;
            copy.softBlankOffMark = true;
            out.Emit(copy, 1);
            copy.softBlankOffMark = false;
            out.Emit(copy, r + params.nboff - 1);
        } else if (switches) {
            // A switch on a point without repeats.
            copy.softBlankOnMark = true;
            out.Emit(copy, 1);
            copy.softBlankOnMark = false;
            out.Emit(copy, r);
        } else {
            out.Emit(copy, r + 1);
        }
    }

    // End: a lit stream is switched off at its last point.
    LPicPoint* last = out.Last();
    if (last != nullptr && !last->blank) {
        last->blank = true;
        last->softBlankOffMark = true;
        const LPicPoint tail = OutputCopy(*last);
        out.Emit(tail, params.nbon);
    }
}

} // namespace

int32_t LPic::CountOutputPoints(const LCvtPars& pars) const noexcept {
    const OutputParams params(pars);
    const int32_t n = m_count;
    int64_t result = params.tsp + n + params.additional;
    if (n > 0) {
        bool previousBlank = true;
        for (int32_t i = 0; i < n; ++i) {
            const LPicPoint& p = m_data[i];
            const int64_t r = RepeatOf(p);
            int64_t add = 0;
            if (r > 0) {
                if (p.blank && !previousBlank) {
                    add = r - 1 + params.vbon + params.nbon;
                } else if (!p.blank && previousBlank) {
                    add = r - 1 + params.vboff + params.nboff;
                } else {
                    add = r;
                }
            }
            if (i < n - 1) {
                add += TravelPoints(p, m_data[i + 1], params);
            }
            result = AddSaturating(result, add);
            previousBlank = p.blank;
        }
        if (!m_data[0].blank) {
            result =
                AddSaturating(result, RepeatOf(m_data[0]) > 0 ? 2 - params.vboff : params.nboff);
        }
        if (!m_data[n - 1].blank) {
            result = AddSaturating(result, params.nbon);
        }
    }
    return static_cast<int32_t>(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
}

LPic LPic::MakeOutputPoints(const LCvtPars& pars) const noexcept {
    const OutputParams params(pars);
    StreamCounter counter;
    Expand(m_data, m_count, params, counter);

    LPic result;
    if (counter.Count() <= kMaxOutputPoints &&
        result.SetSize(static_cast<int32_t>(counter.Count()), kDefaultGrowStep)) {
        StreamWriter writer(result.m_data);
        Expand(m_data, m_count, params, writer);
    } else {
        static_cast<void>(result.SetSize(0, kDefaultGrowStep));
    }
    result.CopyHeader(*this);
    return result;
}
