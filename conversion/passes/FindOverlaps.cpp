// Overlap detection: the crossings of lit segments, found cell by cell in a proximity grid built
// from the segments, and the insertion of split points into a picture.

#include "conversion/passes/FindOverlaps.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/LOverlapRule.h"
#include "conversion/passes/LProximityGrid.h"
#include "conversion/passes/PassArrays.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "system/base/XRef.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>

bool PositionBitsLess(const LVector3Dt<double>& a, const LVector3Dt<double>& b) noexcept {
    const auto key = [](const LVector3Dt<double>& p) {
        return std::array<uint64_t, 3>{std::bit_cast<uint64_t>(p.x), std::bit_cast<uint64_t>(p.y),
                                       std::bit_cast<uint64_t>(p.z)};
    };
    return key(a) < key(b);
}

bool SamePositionBits(const LVector3Dt<double>& a, const LVector3Dt<double>& b) noexcept {
    return !PositionBitsLess(a, b) && !PositionBitsLess(b, a);
}

namespace {

// An entry of the cell being searched: its segment and its place in the cell's list.
struct CellSegment {
    int32_t segment;
    int32_t order;
};

// The crossing search of one pass: every pair of segments listed in one cell.
class CrossingSearch {
public:
    CrossingSearch(const LPic& picture, const LCvtCtx& context, LSplitList& splits) noexcept
        : m_p(picture), m_rule(LOverlapRule::FromPars(context)),
          m_same2(context.o_overlap_same * context.o_overlap_same), m_splits(splits) {}

    // Tests every pair of the cell's segments once, the earlier entry of the cell's list as the
    // first segment. Segments that start at the same place are never cut by each other (their
    // lines meet exactly at that start, which lies at an end of both), so the cell's segments
    // are sorted by their starts and only pairs of different starts are tested. False when
    // memory is short.
    bool SearchCell(CellSegment* cell, int32_t n) noexcept {
        std::sort(cell, cell + n, [this](const CellSegment& a, const CellSegment& b) {
            return PositionBitsLess(m_p[a.segment], m_p[b.segment]) ||
                   (SamePositionBits(m_p[a.segment], m_p[b.segment]) && a.order < b.order);
        });
        for (int32_t a = 0, groupEnd = 0; a < n; ++a) {
            if (groupEnd <= a) {
                groupEnd = a + 1;
                while (groupEnd < n &&
                       SamePositionBits(m_p[cell[a].segment], m_p[cell[groupEnd].segment])) {
                    ++groupEnd;
                }
            }
            for (int32_t b = groupEnd; b < n; ++b) {
                const bool aFirst = cell[a].order < cell[b].order;
                if (!TestPair(aFirst ? cell[a].segment : cell[b].segment,
                              aFirst ? cell[b].segment : cell[a].segment)) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    // Segments i and j: when they are compatible, share no end and cross, the crossing cuts each
    // segment it does not lie near an end of. False when memory is short.
    bool TestPair(int32_t i, int32_t j) noexcept {
        const LPicPoint* p = m_p.GetPoints();
        if (!m_rule.Test(p[i], p[j])) {
            return true;
        }
        // Segments that share an end are not cut (only their two starts may meet).
        if (!(DistanceSq(p[i], p[j + 1]) > m_same2 && DistanceSq(p[i + 1], p[j]) > m_same2 &&
              DistanceSq(p[i + 1], p[j + 1]) > m_same2)) {
            return true;
        }
        double tA = 0.0;
        double tB = 0.0;
        LVector3Dt<double> x;
        if (!IntersectLinesXY2(p[i], p[i + 1], p[j], p[j + 1], tA, tB, x, kIntersectAnyDistance) ||
            !(tA >= 0.0 && tA <= 1.0 && tB >= 0.0 && tB <= 1.0)) {
            return true;
        }
        // A crossing near an end of a segment does not cut that segment.
        if (DistanceSq(x, p[i]) > m_same2 && DistanceSq(x, p[i + 1]) > m_same2 &&
            !AppendGrowing(m_splits, LSplitPoint{x, i, j, tA})) {
            return false;
        }
        return !(DistanceSq(x, p[j]) > m_same2 && DistanceSq(x, p[j + 1]) > m_same2) ||
               AppendGrowing(m_splits, LSplitPoint{x, j, i, tB});
    }

    const LPic& m_p;
    const LOverlapRule m_rule;
    const double m_same2;
    LSplitList& m_splits;
};

} // namespace

int32_t FindOverlaps(LPic& picture, const LCvtCtx& context) noexcept {
    if (picture.GetCount() <= 0) {
        return 0;
    }
    XRef<LProximityGrid> grid;
    if (grid.New() == nullptr) {
        return 0;
    }
    grid->BuildFromSegments(picture, context.o_overlap_same);

    // Cell by cell: the walk over all cells gathers each cell's segments (every listed entry
    // starts a segment piece), then every pair of them is tested. A crossing is found once for
    // every cell both segments pass through.
    LSplitList splits;
    CrossingSearch search(picture, context, splits);
    XArray<CellSegment> cell;
    LProximityGridWalk walk(*grid);
    walk.StartAll();
    while (!walk.IsDone()) {
        // A dense cell makes the search quadratic in its entries: the abort flag stops it, and
        // nothing has changed yet.
        if (context.IsAborted()) {
            return 0;
        }
        const int32_t x = walk.GetX();
        const int32_t y = walk.GetY();
        int32_t used = 0;
        for (; !walk.IsDone() && walk.GetX() == x && walk.GetY() == y; walk.Next()) {
            if (used == cell.GetCount() && !AppendCountGrowing(cell, 1)) {
                return 0;
            }
            cell[used] = CellSegment{walk.GetEntry().index, used};
            ++used;
        }
        if (!search.SearchCell(cell.GetData(), used)) {
            return 0;
        }
    }
    grid.Reset();
    return InsertSplitPoints(picture, splits, context.o_overlap_same);
}

int32_t InsertSplitPoints(LPic& picture, LSplitList& splits, double same) noexcept {
    const int32_t k = splits.GetCount();
    if (k <= 0 || picture.GetCount() <= 0) {
        return 0;
    }
    std::sort(splits.begin(), splits.end(),
              [](const LSplitPoint& a, const LSplitPoint& b) { return CompareSplitPoints(a, b); });
    const double same2 = same * same;
    const int32_t n = picture.GetCount();
    // A split point within the same-point distance of an end of its segment adds nothing.
    const auto inserts = [&picture, n, same2](const LSplitPoint& s) {
        const int32_t i = s.segment;
        return i >= 0 && i < n && DistanceSq(picture[i], s.position) > same2 &&
               (i == n - 1 || DistanceSq(picture[i + 1], s.position) > same2);
    };
    const int32_t inserted =
        static_cast<int32_t>(std::count_if(splits.begin(), splits.end(), inserts));
    if (inserted == 0 || inserted > INT32_MAX - n) {
        return 0;
    }
    // The rebuilt picture is made beside this one and takes its place in one step, so that a
    // shortage of memory loses no point.
    // Every slot is written below, each once.
    LPic result;
    if (!result.SetSizeForOverwrite(n + inserted, LPic::kDefaultGrowStep)) {
        return 0;
    }
    result.CopyHeader(picture);
    int32_t out = 0;
    int32_t s = 0;
    for (int32_t i = 0; i < n; ++i) {
        result[out++] = picture[i];
        while (s < k && splits[s].segment < i) {
            ++s;
        }
        for (; s < k && splits[s].segment == i; ++s) {
            if (inserts(splits[s])) {
                result[out++] = picture.InterpolateAt(i, splits[s].t);
            }
        }
    }
    picture = std::move(result);
    return inserted;
}
