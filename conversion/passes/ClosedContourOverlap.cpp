// Closed-contour overlap: closed contours entered along their own tail in the dark, drawn once
// round and a little further, and left along the contour in the dark; every other stroke gets
// its ends anchored.
//
// Along a treated contour [F, last] with n = last - F moves, Q(j) is the point at the wrapped
// index F + (j mod n): Q(0) the start, Q(-1) the point before the closing point, Q(n + 1) the
// second point again.
//
//     run-in (dark)        contour (lit)          drawn overlap (lit)    run-out (dark)
//     R Q(j+1) .. Q(-1) -> Q(0) Q(1) .. Q(n) -> Q(1) .. Q(k-1) E E' -> Q(k+1) .. Q(m-1) X

#include "conversion/passes/ClosedContourOverlap.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/PassesInternal.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/LVector3Dt.h"

#include <cstdint>
#include <utility>

namespace {

// The o_overlap_cc_ parameters.
struct ContourOverlapPars {
    double preDist;
    int32_t prePoints;
    int32_t preRepeat;
    double drawDist;
    int32_t drawPoints;
    double postDist;
    int32_t postPoints;
    int32_t postRepeat;
    int32_t swRepeat;

    explicit ContourOverlapPars(const LCvtPars& p) noexcept
        : preDist(p.o_overlap_cc_pre_dist), prePoints(p.o_overlap_cc_pre_points),
          preRepeat(p.o_overlap_cc_pre_repeat), drawDist(p.o_overlap_cc_draw_dist),
          drawPoints(p.o_overlap_cc_draw_points), postDist(p.o_overlap_cc_post_dist),
          postPoints(p.o_overlap_cc_post_points), postRepeat(p.o_overlap_cc_post_repeat),
          swRepeat(p.o_overlap_cc_swrepeat) {}
};

// Gives `p` the position `at` (only the position).
void PlaceAt(LPicPoint& p, const LVector3Dt<double>& at) noexcept {
    p.x = at.x;
    p.y = at.y;
    p.z = at.z;
}

// Moves `p` by `fraction` of the vector from it to `towards` (only the position).
void MoveTowards(LPicPoint& p, const LVector3Dt<double>& towards, double fraction) noexcept {
    PlaceAt(p, p + (towards - p) * fraction);
}

class ContourWriter {
public:
    ContourWriter(const LPic& picture, const ContourOverlapPars& pars, LPic& out) noexcept
        : m_p(picture), m_pars(pars), m_out(out) {}

    [[nodiscard]] bool Ok() const noexcept { return m_ok; }

    // Writes the treated contour [f, last], the picture's cached closed stroke.
    void Contour(int32_t f, int32_t last) noexcept {
        m_first = f;
        RunIn();
        LPicPoint start = m_p[f];
        const int32_t r = start.repeat;
        if (r > 0) {
            start.repeat = 0;
            Emit(start);
            start.repeat = r - 1;
        }
        Emit(start);
        for (int32_t i = f + 1; i <= last; ++i) {
            Emit(m_p[i]);
        }
        double acc = 0.0;
        int32_t k = 0;
        DrawnOverlap(acc, k);
        RunOut(acc, k);
    }

    // Writes the stroke [f, last] with its ends anchored.
    void Ends(int32_t f, int32_t last) noexcept {
        for (int32_t i = f; i <= last; ++i) {
            LPicPoint p = m_p[i];
            p.softBlankOffMark = false;
            if (i == f || i == last) {
                Anchor(i, p);
            }
            Emit(p);
        }
    }

private:
    // The end-point rule: the picture's first point repeat 0; its last point blank, with repeat 1
    // after a lit move; elsewhere repeat 1 where the blank flag changes.
    void Anchor(int32_t k, LPicPoint& p) const noexcept {
        if (k == 0) {
            p.repeat = 0;
        } else if (k == m_p.GetCount() - 1) {
            p.blank = true;
            if (!m_p[k - 1].blank) {
                p.repeat = 1;
            }
        } else if (m_p[k].blank != m_p[k - 1].blank) {
            p.repeat = 1;
        }
    }

    const LPicPoint& Q(int32_t j) const noexcept { return m_p[m_p.WrapIndex(m_first + j)]; }

    void Emit(const LPicPoint& p) noexcept { m_ok = m_ok && m_out.Append(p); }

    // The dark approach along the contour's tail, ending before its start.
    void RunIn() noexcept {
        double acc = 0.0;
        int32_t j = 0;
        while (acc < m_pars.preDist && -j < m_pars.prePoints) {
            acc += Distance(Q(j), Q(j - 1));
            --j;
        }
        if (j >= 0) {
            return;
        }
        LPicPoint r = Q(j);
        if (acc > m_pars.preDist) {
            // Back towards Q(j + 1), so that the run-in measures exactly its length.
            const LVector3Dt<double> back = r - Q(j + 1);
            const double d = back.Length();
            PlaceAt(r, Q(j + 1) + back * ((m_pars.preDist - (acc - d)) / d));
        }
        r.blank = true;
        r.repeat = m_pars.preRepeat;
        Emit(r);
        for (int32_t k = j + 1; k <= -1; ++k) {
            LPicPoint p = Q(k);
            p.blank = true;
            Emit(p);
        }
    }

    // The lit continuation over the contour's first moves; leaves its length and moves.
    void DrawnOverlap(double& r_acc, int32_t& r_k) noexcept {
        double acc = 0.0;
        int32_t k = 0;
        while (acc < m_pars.drawDist && k < m_pars.drawPoints) {
            acc += Distance(Q(k + 1), Q(k));
            ++k;
        }
        r_acc = 0.0;
        r_k = 0;
        if (!m_ok) {
            return;
        }
        // The copy of the closing point; emitting may move the output, so it is changed first.
        LPicPoint& end = m_out[m_out.GetCount() - 1];
        if (k == 0) {
            // The closing point's repeats after a copy without them.
            if (end.repeat > 0) {
                LPicPoint again = end;
                again.repeat = end.repeat - 1;
                end.repeat = 0;
                Emit(again);
            }
            r_acc = acc;
            r_k = k;
            return;
        }
        end.blank = false;
        for (int32_t q = 1; q < k; ++q) {
            Emit(Q(q));
        }
        LPicPoint e = Q(k);
        if (acc > m_pars.drawDist) {
            const double d = Distance(Q(k - 1), e);
            MoveTowards(e, Q(k - 1), (acc - m_pars.drawDist) / d);
            --k;
            acc = m_pars.drawDist;
        }
        if (e.repeat > 0) {
            LPicPoint held = e;
            held.repeat = e.repeat - 1;
            Emit(held);
        }
        e.repeat = 0;
        e.blank = true;
        Emit(e);
        r_acc = acc;
        r_k = k;
    }

    // The dark continuation after the drawn overlap (from the contour's end without one).
    void RunOut(double acc, int32_t k) noexcept {
        const double limit = acc + m_pars.postDist;
        const int64_t limitPoints = static_cast<int64_t>(k) + m_pars.postPoints;
        double a = 0.0;
        int32_t m = 0;
        while (a < limit && m < limitPoints) {
            a += Distance(Q(m + 1), Q(m));
            ++m;
        }
        if (!(m > k && a > acc)) {
            return;
        }
        for (int32_t q = k + 1; q < m; ++q) {
            LPicPoint p = Q(q);
            p.blank = true;
            Emit(p);
        }
        LPicPoint x = Q(m);
        if (a > limit) {
            const double d = Distance(Q(m - 1), x);
            MoveTowards(x, Q(m - 1), (a - limit) / d);
        }
        x.blank = true;
        x.repeat = m_pars.postRepeat;
        Emit(x);
    }

    const LPic& m_p;
    const ContourOverlapPars& m_pars;
    LPic& m_out;
    int32_t m_first = 0;
    bool m_ok = true;
};

} // namespace

int32_t ClosedContourOverlap(LPic& picture, LContourOverlapMode mode,
                             const LCvtCtx& context) noexcept {
    if (picture.GetCount() == 0) {
        return 0;
    }
    const ContourOverlapPars pars(context);
    LPic out;
    out.CopyHeader(picture);
    picture.SetClosedEpsilon(context);
    ContourWriter writer(picture, pars, out);
    int32_t treated = 0;
    const bool whole = ForEachStroke(picture, [&](int32_t f, int32_t last) {
        const int32_t s0 = out.GetCount();
        if (mode == LContourOverlapMode::Overlap && picture.IsStrokeClosed() && last - f >= 3 &&
            picture[f].repeat < pars.swRepeat && picture[last].repeat < pars.swRepeat) {
            writer.Contour(f, last);
            if (!writer.Ok()) {
                return false;
            }
            // The contour's points carry the mark, its last point not.
            for (int32_t i = s0; i < out.GetCount(); ++i) {
                out[i].softBlankOffMark = i + 1 < out.GetCount();
            }
            ++treated;
        } else {
            writer.Ends(f, last);
        }
        return writer.Ok();
    });
    if (!whole) {
        return -1;
    }
    picture = std::move(out);
    return treated;
}
