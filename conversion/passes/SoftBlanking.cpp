// Soft blanking: the free ends of open strokes switch on and off inside the stroke. The crossing
// lines that keep an end hard come from the one grid cell that holds the end.

#include "conversion/passes/SoftBlanking.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/LProximityGrid.h"
#include "conversion/passes/PassesInternal.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/LVector3Dt.h"
#include "system/base/XRef.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

LSoftBlankPars LSoftBlankPars::FromPars(const LCvtPars& p) noexcept {
    LSoftBlankPars pars;
    pars.mindist = p.o_soft_mindist;
    pars.minlen = p.o_soft_minlen;
    pars.minangle = p.o_soft_minangle;
    pars.checkGroup = p.o_check_grp && p.o_soft_mindist_grp;
    pars.checkBound = false;
    pars.vboffDist = p.o_soft_vboff_dist;
    pars.vboffRep = p.o_soft_vboff_rep;
    pars.nboffDist = p.o_soft_nboff_dist;
    pars.nboffRep = p.o_soft_nboff_rep;
    pars.vbonDist = p.o_soft_vbon_dist;
    pars.vbonRep = p.o_soft_vbon_rep;
    pars.nbonDist = p.o_soft_nbon_dist;
    pars.nbonRep = p.o_soft_nbon_rep;
    return pars;
}

double PathLength(const LPic& picture, int32_t a, int32_t b) noexcept {
    a = std::max(a, 0);
    b = std::min(b, picture.GetCount() - 1);
    double length = 0.0;
    for (int32_t k = a; k < b; ++k) {
        length += Distance(picture[k], picture[k + 1]);
    }
    return length;
}

bool PositionFromStart(const LPic& picture, int32_t first, int32_t last, double lo, double hi,
                       int32_t& r_index, double& r_fraction) noexcept {
    r_fraction = 0.0;
    if (first < 0 || last >= picture.GetCount() || last < first) {
        r_index = first;
        return false;
    }
    const double target = (lo + hi) / 2.0;
    int32_t a = first;
    double acc = 0.0;
    double segment = 0.0;
    while (acc < lo) {
        if (a + 1 > last) {
            r_index = last;
            return false;
        }
        segment = Distance(picture[a], picture[a + 1]);
        acc += segment;
        ++a;
    }
    if (acc > hi && segment > 0.0) {
        r_index = a - 1;
        r_fraction = 1.0 - (acc - target) / segment;
    } else {
        r_index = a;
    }
    return true;
}

bool PositionFromEnd(const LPic& picture, int32_t first, int32_t last, double lo, double hi,
                     int32_t& r_index, double& r_fraction) noexcept {
    r_fraction = 0.0;
    if (first < 0 || last >= picture.GetCount() || last < first) {
        r_index = first;
        return false;
    }
    const double target = (lo + hi) / 2.0;
    int32_t b = last;
    double acc = 0.0;
    double segment = 0.0;
    while (acc < lo) {
        if (b - 1 < first) {
            r_index = first;
            return false;
        }
        segment = Distance(picture[b - 1], picture[b]);
        acc += segment;
        --b;
    }
    r_index = b;
    if (acc > hi && segment > 0.0) {
        r_fraction = (acc - target) / segment;
    }
    return true;
}

namespace {

// The tolerance of the position searches: an existing point within 5 % of the target is taken.
constexpr double kPositionLow = 0.95;
constexpr double kPositionHigh = 1.05;

// A position along a stroke: the point at `fraction` of the move from point `index` on.
struct StrokePosition {
    int32_t index = 0;
    double fraction = 0.0;
};

class SoftBlanker {
public:
    SoftBlanker(const LPic& picture, const LProximityGrid& grid, const LSoftBlankPars& pars,
                LPic& out) noexcept
        : m_p(picture), m_grid(grid), m_pars(pars), m_out(out),
          m_cos(std::cos(DegreesToRadians(pars.minangle))),
          m_mindist2(pars.mindist * pars.mindist) {}

    // Writes the stroke first .. last (the picture's cached stroke) to the output, softened at
    // the ends that qualify. Returns the number of ends softened; -1 when memory is short.
    int32_t Stroke(int32_t first, int32_t last, bool closed) noexcept {
        bool startSoft = false;
        bool endSoft = false;
        const LPicPoint& head = m_p[first];
        if (!closed && !head.blank) {
            const bool allow = (head.attributes & LPicPoint::kAttrAllowSoftblank) != 0;
            const LPicPoint& tail = m_p[last];
            const bool startCandidate = (first == 0 || head.repeat > 0) && InBox(head) && allow;
            const bool endCandidate =
                first < last && !m_p[last - 1].blank &&
                (last >= m_p.GetCount() - 1 || (tail.blank && tail.repeat > 0)) && InBox(tail) &&
                allow;
            startSoft = startCandidate && !StartBlocked(first, last);
            endSoft = endCandidate && !EndBlocked(first, last);
        }
        Write(first, last, startSoft, endSoft);
        if (!m_ok) {
            return -1;
        }
        return (startSoft ? 1 : 0) + (endSoft ? 1 : 0);
    }

private:
    bool InBox(const LPicPoint& p) const noexcept {
        if (!m_pars.checkBound) {
            return true;
        }
        const double d = m_pars.mindist;
        return p.x >= m_pars.xmin + d && p.x <= m_pars.xmax - d && p.y >= m_pars.ymin + d &&
               p.y <= m_pars.ymax - d && p.z >= m_pars.zmin + d && p.z <= m_pars.zmax - d;
    }

    // A line near the start at a steep angle; the stroke's own first minlen of path takes no part.
    bool StartBlocked(int32_t first, int32_t last) const noexcept {
        int32_t kStart = first;
        for (double acc = 0.0; kStart < last && acc < m_pars.minlen; ++kStart) {
            acc += Distance(m_p[kStart], m_p[kStart + 1]);
        }
        int32_t k = first;
        while (k < last && DistanceSq(m_p[first], m_p[k]) <= 0.0) {
            ++k;
        }
        return Blocked(first, m_p[first] - m_p[k], first, kStart);
    }

    // The mirror of StartBlocked at the end.
    bool EndBlocked(int32_t first, int32_t last) const noexcept {
        int32_t kEnd = last;
        for (double acc = 0.0; kEnd > first && acc < m_pars.minlen; --kEnd) {
            acc += Distance(m_p[kEnd], m_p[kEnd - 1]);
        }
        int32_t j = last;
        while (j > first && DistanceSq(m_p[last], m_p[j]) <= 0.0) {
            --j;
        }
        return Blocked(last, m_p[last] - m_p[j], kEnd, last);
    }

    // True when a segment piece of the cell that holds point `end`, lying wholly at or before
    // position `lo` or wholly at or after `hi`, crosses the outward direction `dir` steeply,
    // belongs to the end's group when groups count, and passes within mindist of the end.
    bool Blocked(int32_t end, const LVector3Dt<double>& dir, double lo, double hi) const noexcept {
        const LPicPoint& e = m_p[end];
        LProximityGridWalk walk(m_grid);
        for (walk.StartAround(e, 0.0); !walk.IsDone(); walk.Next()) {
            const LProximityGrid::Entry& entry = walk.GetEntry();
            const double p1 = entry.Position();
            const LVector3Dt<double>& e1 = m_grid.GetPoint(entry);
            double p2 = p1;
            const LVector3Dt<double>* e2 = &e1;
            if (entry.segment) {
                const LProximityGrid::Entry& partner = walk.GetPartner();
                p2 = partner.Position();
                e2 = &m_grid.GetPoint(partner);
            }
            if (!((p1 <= lo && p2 <= lo) || (p1 >= hi && p2 >= hi))) {
                continue;
            }
            const int32_t s = entry.index;
            if (s < 0 || s + 1 >= m_p.GetCount()) {
                continue;
            }
            const double cosAngle = dir.CosAngle(m_p[s + 1] - m_p[s]);
            if (-m_cos <= cosAngle && cosAngle <= m_cos &&
                (!m_pars.checkGroup || m_p[s].group == e.group) &&
                SegmentDistanceSq(e, e1, *e2) < m_mindist2) {
                return true;
            }
        }
        return false;
    }

    StrokePosition FromStart(int32_t first, int32_t last, double target) const noexcept {
        StrokePosition at;
        PositionFromStart(m_p, first, last, kPositionLow * target, kPositionHigh * target, at.index,
                          at.fraction);
        return at;
    }

    StrokePosition FromEnd(int32_t first, int32_t last, double target) const noexcept {
        StrokePosition at;
        PositionFromEnd(m_p, first, last, kPositionLow * target, kPositionHigh * target, at.index,
                        at.fraction);
        return at;
    }

    // A copy of the point at `at`: the point itself, or, inside a move, a copy of its start moved
    // onto the move (only the position changes).
    LPicPoint PointAt(const StrokePosition& at) const noexcept {
        LPicPoint p = m_p[at.index];
        if (at.fraction > 0.0 && at.index + 1 < m_p.GetCount()) {
            const LPicPoint& q = m_p[at.index + 1];
            const double f = at.fraction;
            p.x = (1.0 - f) * p.x + f * q.x;
            p.y = (1.0 - f) * p.y + f * q.y;
            p.z = (1.0 - f) * p.z + f * q.z;
        }
        return p;
    }

    // The points k from `k` up to the position `at` (the point at.index itself only when the
    // position lies inside its move), blanked when `blank`; returns the index after them.
    int32_t Through(int32_t k, const StrokePosition& at, bool blank) noexcept {
        for (; k < at.index || (k == at.index && at.fraction > 0.0); ++k) {
            LPicPoint p = m_p[k];
            p.blank = p.blank || blank;
            Emit(p);
        }
        return k;
    }

    void Emit(const LPicPoint& p) noexcept { m_ok = m_ok && m_out.Append(p); }

    void Write(int32_t first, int32_t last, bool startSoft, bool endSoft) noexcept {
        double s = startSoft ? m_pars.vboffDist : 0.0;
        double u = startSoft ? m_pars.nboffDist : 0.0;
        double v = endSoft ? m_pars.vbonDist : 0.0;
        double w = endSoft ? m_pars.nbonDist : 0.0;
        const double length = PathLength(m_p, first, last);
        const double total = s + 2.0 * u + 2.0 * v + w;
        if (total > length) {
            const double f = length / total;
            s *= f;
            u *= f;
            v *= f;
            w *= f;
        }
        StrokePosition a{first, 0.0};
        StrokePosition b = a;
        StrokePosition c{last, 0.0};
        StrokePosition d = c;
        if (startSoft) {
            a = FromStart(first, last, s);
            b = FromStart(first, last, s + u);
        }
        if (endSoft) {
            c = FromEnd(first, last, v + w);
            d = FromEnd(first, last, w);
        }

        int32_t k = first;
        if (startSoft) {
            // Dark from the stroke's first point to the switch-on point.
            LPicPoint p = m_p[first];
            p.blank = true;
            p.repeat = m_pars.vboffRep;
            Emit(p);
            k = Through(first + 1, a, true);
            LPicPoint on = PointAt(a);
            on.repeat = 0;
            on.blank = false;
            Emit(on);
            k = a.index + 1;
            if (m_pars.nboffDist > 0.0 || m_pars.nboffRep > 0) {
                k = Through(k, b, false);
                LPicPoint after = PointAt(b);
                after.repeat = m_pars.nboffRep;
                after.blank = false;
                Emit(after);
                k = b.index + 1;
            }
        }
        k = Through(k, c, false);
        if (!endSoft) {
            Emit(m_p[last]);
            return;
        }
        if (m_pars.vbonDist > 0.0 || m_pars.vbonRep > 0) {
            LPicPoint before = PointAt(c);
            before.repeat = m_pars.vbonRep;
            before.blank = false;
            Emit(before);
        }
        Through(c.index + 1, d, false);
        // The switch-off point; a point with repeats keeps them after a first copy without.
        LPicPoint off = PointAt(d);
        off.blank = true;
        if (d.fraction > 0.0 || d.index >= last) {
            off.repeat = 0;
        }
        const int32_t r = off.repeat;
        if (r > 0) {
            off.repeat = 0;
            Emit(off);
            off.repeat = r - 1;
        }
        Emit(off);
        for (k = d.index + 1; k < last; ++k) {
            LPicPoint p = m_p[k];
            p.blank = true;
            Emit(p);
        }
        LPicPoint end = m_p[last];
        end.repeat = m_pars.nbonRep;
        Emit(end);
    }

    const LPic& m_p;
    const LProximityGrid& m_grid;
    const LSoftBlankPars& m_pars;
    LPic& m_out;
    // The crossing range [-cos(minangle), cos(minangle)].
    const double m_cos;
    const double m_mindist2;
    bool m_ok = true;
};

} // namespace

int32_t SoftBlank(LPic& picture, const LCvtCtx& context, const LSoftBlankPars& pars) noexcept {
    if (picture.GetCount() == 0) {
        return 0;
    }
    XRef<LProximityGrid> grid;
    if (grid.New() == nullptr) {
        return -1;
    }
    grid->BuildFromSegments(picture, pars.mindist);
    LPic out;
    out.CopyHeader(picture);
    picture.SetClosedEpsilon(context);
    SoftBlanker blanker(picture, *grid, pars, out);
    int32_t softened = 0;
    const bool whole = ForEachStroke(picture, [&](int32_t first, int32_t last) {
        const int32_t n = blanker.Stroke(first, last, picture.IsStrokeClosed());
        softened += std::max(n, 0);
        return n >= 0;
    });
    if (!whole) {
        return -1;
    }
    picture = std::move(out);
    return softened;
}
