// Dots: small strokes become dots, then dots are deleted by the delete rules. The segments near a
// point are found through a proximity grid of the picture's lit segments.

#include "conversion/passes/Dots.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/LProximityGrid.h"
#include "conversion/passes/PassesInternal.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/record/CvtTolerances.h"
#include "system/base/XRef.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

namespace {

constexpr double kNoiseFilterFactors[] = {0.0, 0.1, 0.25, 0.5, 0.75, 1.0,  1.5,  2.0,
                                          3.0, 4.0, 5.0,  7.0, 10.0, 15.0, 20.0, 40.0};

// The lit segments of a picture that may lie within `reach` of a point, for a test that decides
// each segment exactly. Through a proximity grid of the segments, made on the first question:
// every segment within reach of the point has a piece in a cell of the range the walk covers, so
// the test sees every segment a scan would see (some more than once, and some farther ones), and
// any answer is the scan's. When the grid cannot be made the segments are scanned.
class SegmentSearch {
public:
    SegmentSearch(const LPic& picture, double reach) noexcept
        : m_picture(picture), m_reach(reach) {}

    // True when `test(j)` holds for a lit segment j -> j + 1 near `p`.
    template <class Test>
    bool Any(const LVector3Dt<double>& p, Test test) noexcept {
        if (!m_ready) {
            m_ready = true;
            m_scan = !Build();
        }
        if (m_scan) {
            for (int32_t j = 0; j + 1 < m_picture.GetCount(); ++j) {
                if (!m_picture[j].blank && test(j)) {
                    return true;
                }
            }
            return false;
        }
        // The cut points of the pieces carry rounding, so a point that lies on a cell border
        // within it could be listed one cell over: the range is widened by a trace beyond the
        // reach (more candidates only).
        const double slack = kGridQuerySlack * (m_grid->GetCellSizeX() + m_grid->GetCellSizeY() +
                                                std::fabs(p.x) + std::fabs(p.y));
        LProximityGridWalk walk(*m_grid);
        for (walk.StartAround(p, m_reach + slack); !walk.IsDone(); walk.Next()) {
            if (test(walk.GetEntry().index)) {
                return true;
            }
        }
        return false;
    }

private:
    // Lists every lit segment; false when memory is short for the grid or its lists.
    bool Build() noexcept {
        if (m_grid.New() == nullptr) {
            return false;
        }
        m_grid->Init(m_picture, m_reach, LPicBoundsMode::AllPoints);
        for (int32_t j = 0; j + 1 < m_picture.GetCount(); ++j) {
            if (!m_picture[j].blank && !m_grid->AddSegment(j, m_picture[j], m_picture[j + 1])) {
                m_grid.Reset();
                return false;
            }
        }
        return true;
    }

    const LPic& m_picture;
    double m_reach;
    XRef<LProximityGrid> m_grid;
    bool m_ready = false;
    bool m_scan = false;
};

// The colour and group tests of a candidate line against a point.
struct LineFilter {
    bool checkGroup = false;
    bool checkColor = false;
    int32_t colorTolSq = 0;

    [[nodiscard]] bool Passes(const LPicPoint& line, const LPicPoint& p) const noexcept {
        return (!checkGroup || line.group == p.group) &&
               (!checkColor || line.color.IsNear(p.color, colorTolSq));
    }
};

// Appends points first .. last of `from` to `to` with their marks cleared.
bool AppendUnmarked(LPic& to, const LPic& from, int32_t first, int32_t last) noexcept {
    const int32_t start = to.GetCount();
    if (!to.AppendPoints(&from[first], last - first + 1)) {
        return false;
    }
    for (int32_t k = start; k < to.GetCount(); ++k) {
        to[k].softBlankOffMark = false;
    }
    return true;
}

} // namespace

double NoiseFilterFactor(int32_t level) noexcept {
    return level >= 0 && level < static_cast<int32_t>(std::size(kNoiseFilterFactors))
               ? kNoiseFilterFactors[level]
               : 0.0;
}

bool ToDot(LPic& picture, const LCvtCtx& context, int32_t& r_dotCount,
           int32_t& r_deletedCount) noexcept {
    r_dotCount = 0;
    r_deletedCount = 0;
    if (picture.GetCount() == 0) {
        return true;
    }
    const double size = context.o_to_dot_size;
    const double touch = context.o_to_dot_dist0 ? 0.0 : context.o_to_dot_dist;
    const double touch2 = touch * touch;
    const LineFilter touchFilter{context.o_check_grp && context.o_to_dot_check_grp,
                                 !context.o_to_dot_ignore_color,
                                 SquaredColorTolerance(context.o_to_dot_color_tol)};

    // Phase 1: small strokes become dots.
    LPic out;
    out.CopyHeader(picture);
    picture.SetClosedEpsilon(context);
    SegmentSearch touching(picture, touch);
    bool levelDotMade = false;
    int32_t dots = 0;
    bool aborted = false;
    // The result has about the points of the picture (a kept stroke keeps its points, a dot has
    // two): room for them once its first points are in (an empty picture holds no room), so that
    // it does not grow block after block. Without that memory it grows as it appends.
    bool roomMade = false;
    const auto makeRoom = [&] {
        if (!roomMade) {
            roomMade = true;
            static_cast<void>(out.Reserve(picture.GetCount()));
        }
        return true;
    };
    const bool made = ForEachStroke(picture, [&](int32_t f, int32_t l) {
        if (context.IsAborted()) {
            aborted = true;
            return false;
        }
        bool dot = false;
        bool fromLevel = false;
        LVector3Dt<double> lo = picture[f];
        LVector3Dt<double> hi = picture[f];
        if (f < l) {
            int32_t level = 0;
            for (int32_t k = f; k <= l; ++k) {
                const LPicPoint& p = picture[k];
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
                level = std::max(level, p.NoiseFilterLevel());
            }
            const double ext = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
            if (level > 0 && size * NoiseFilterFactor(level) >= ext) {
                dot = true;
                fromLevel = true;
            } else if (ext <= size) {
                // A stroke that touches another line is part of a drawing, not a speck.
                dot = true;
                for (int32_t k = f; dot && touch2 > 0.0 && k <= l; ++k) {
                    const LPicPoint& p = picture[k];
                    dot = !touching.Any(p, [&](int32_t j) {
                        return (j < f || j > l) && touchFilter.Passes(picture[j], p) &&
                               SegmentDistanceSq(p, picture[j], picture[j + 1]) < touch2;
                    });
                }
            }
        }
        if (!dot) {
            return AppendUnmarked(out, picture, f, l) && makeRoom();
        }
        LPicPoint d = picture[f];
        d.x = (lo.x + hi.x) * 0.5;
        d.y = (lo.y + hi.y) * 0.5;
        d.z = (lo.z + hi.z) * 0.5;
        d.softBlankOffMark = true;
        d.softBlankOnMark = fromLevel;
        d.repeat = 1;
        d.blank = false;
        if (!out.Append(d)) {
            return false;
        }
        d.blank = true;
        if (!out.Append(d)) {
            return false;
        }
        makeRoom();
        ++dots;
        levelDotMade = levelDotMade || fromLevel;
        return true;
    });
    if (aborted) {
        return true;
    }
    if (!made) {
        return false;
    }
    picture = std::move(out);
    r_dotCount = dots;

    // Phase 2: dots are deleted: all of them, those a level made, and those near a line.
    const double del = context.o_dot_del_dist_en ? context.o_dot_del_dist : -1.0;
    if (!levelDotMade && !(del >= 0.0) && !context.o_dot_del_all) {
        return true;
    }
    // Only a positive distance deletes by distance: -1 stands for "no distance".
    const double del2 = del > 0.0 ? del * del : 0.0;
    const LineFilter delFilter{context.o_check_grp && context.o_dot_del_check_grp,
                               !context.o_dot_del_ignore_color,
                               SquaredColorTolerance(context.o_dot_del_color_tol)};
    LPic kept;
    kept.CopyHeader(picture);
    picture.SetClosedEpsilon(context);
    SegmentSearch lines(picture, del);
    int32_t deleted = 0;
    const bool copied = ForEachStroke(picture, [&](int32_t f, int32_t l) {
        if (context.IsAborted()) {
            aborted = true;
            return false;
        }
        const LPicPoint& first = picture[f];
        if (!first.softBlankOffMark) {
            return kept.AppendPoints(&picture[f], l - f + 1);
        }
        bool remove = context.o_dot_del_all || first.softBlankOnMark;
        if (!remove && del2 > 0.0) {
            remove = lines.Any(first, [&](int32_t j) {
                const LPicPoint& line = picture[j];
                return !line.softBlankOffMark && delFilter.Passes(line, first) &&
                       SegmentDistanceSq(first, line, picture[j + 1]) < del2;
            });
        }
        if (remove) {
            ++deleted;
            return true;
        }
        // A dot that stays is no longer marked.
        return AppendUnmarked(kept, picture, f, l);
    });
    if (aborted) {
        return true;
    }
    if (!copied) {
        return false;
    }
    picture = std::move(kept);
    r_dotCount = dots - deleted;
    r_deletedCount = deleted;
    return true;
}
