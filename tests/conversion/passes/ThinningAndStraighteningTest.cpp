// Distance thinning and straightening: the kept points, anchors and blank changes as run ends,
// the colour splits, the order of the iterative scheme against the recursive one on a deep
// spiral, memory shortage and the pass table's entries.

#include "conversion/passes/ThinningAndStraightening.h"

#include "conversion/engine/CvtPassTable.h"
#include "conversion/passes/LCvtCtx.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "tests/conversion/passes/PassTesting.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace {

using Flags = std::vector<bool>;

class ThinningTest : public testing::Test {
protected:
    LCvtCtx m_ctx;
};

TEST_F(ThinningTest, DistanceThin) {
    const struct {
        const char* name;
        std::function<void(LPic&)> build;
        double epsilon;
        int32_t dropped;
        std::vector<XY> positions;
        Flags blanks;
    } rows[] = {
        // Only the second (blank) point is left.
        {"two points closer than epsilon",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.005, 0}});
         },
         0.01,
         1,
         {{0.005, 0}},
         {true}},
        // After a kept point the sum is 0.004, then 0.004 + 0.008 = 0.012: every second point
        // stays, and the stroke still ends at its last point.
        {"evenly spaced",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.004, 0}, {0.008, 0}, {0.012, 0}, {0.016, 0}, {0.02, 0}});
         },
         0.01,
         3,
         {{0, 0}, {0.008, 0}, {0.02, 0}},
         {false, false, true}},
        // Inner anchors are no protection; every stroke is thinned on its own.
        {"two strokes, an anchor",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.003, 0}, {0.5, 0}});
             p[1].repeat = 5;
             AddStroke(p, {{0.6, 0}, {0.9, 0}});
         },
         0.01,
         1,
         {{0, 0}, {0.5, 0}, {0.6, 0}, {0.9, 0}},
         {false, true, false, true}},
        {"epsilon 0 keeps every point",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0, 0}, {0.1, 0}});
         },
         0.0,
         0,
         {{0, 0}, {0, 0}, {0.1, 0}},
         {false, false, true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LPic pic;
        row.build(pic);
        EXPECT_EQ(DistanceThin(pic, m_ctx, row.epsilon), row.dropped);
        EXPECT_EQ(Positions(pic), row.positions);
        EXPECT_EQ(BlankFlags(pic), row.blanks);
    }
    LPic empty;
    EXPECT_EQ(DistanceThin(empty, m_ctx, 0.01), 0);
}

TEST_F(ThinningTest, Straighten) {
    const struct {
        const char* name;
        std::function<void(LPic&)> build;
        double epsilon;
        int32_t removed;
        std::vector<XY> positions;
    } rows[] = {
        {"straight stroke",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.1, 0}, {0.2, 0}, {0.3, 0}});
         },
         0.001,
         2,
         {{0, 0}, {0.3, 0}}},
        {"an anchor splits the runs",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.1, 0}, {0.2, 0}, {0.3, 0}, {0.4, 0}});
             p[2].repeat = 1;
         },
         0.001,
         2,
         {{0, 0}, {0.2, 0}, {0.4, 0}}},
        // 1 x 2 - 0.5 x 0 ... the deviation is exactly 0.25 = epsilon squared: removed.
        {"exactly epsilon off",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {1, 0.5}, {2, 0}});
         },
         0.5,
         1,
         {{0, 0}, {2, 0}}},
        {"more than epsilon off",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {1, 0.5}, {2, 0}});
         },
         0.4999,
         0,
         {{0, 0}, {1, 0.5}, {2, 0}}},
        // The farthest point splits; both halves are straightened on.
        {"corner",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}});
         },
         0.001,
         2,
         {{0, 0}, {1, 0}, {1, 1}}},
        // Beyond the ends of the chord the deviation is the distance to the nearer end.
        {"overshoot",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {1.5, 0}, {1, 0}});
         },
         0.4,
         0,
         {{0, 0}, {1.5, 0}, {1, 0}}},
        {"one segment",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {1, 1}});
         },
         0.5,
         0,
         {{0, 0}, {1, 1}}},
        // Blank travel is straightened like lit runs (the lone blank point at 0.3 goes); the
        // points where the blank flag changes stay.
        {"blank travel",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.1, 0}, {0.2, 0}});
             ASSERT_TRUE(p.Append(Pt(0.3, 0, 0, Rgb(255, 255, 255), true)));
             AddStroke(p, {{0.4, 0}, {0.5, 0}, {0.6, 0}});
         },
         0.001,
         3,
         {{0, 0}, {0.2, 0}, {0.4, 0}, {0.6, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LPic pic;
        row.build(pic);
        EXPECT_EQ(Straighten(pic, 1, m_ctx, row.epsilon, true, 16, 0.01), row.removed);
        EXPECT_EQ(Positions(pic), row.positions);
    }
    LPic empty;
    EXPECT_EQ(Straighten(empty, 0, m_ctx, 0.001, false, 16, 0.01), 0);
}

// A point without a place (a NaN coordinate) cannot be measured: straightening keeps it and
// splits the run there, thinning keeps it and measures afresh after it, so the points around it
// stay. (Both once dropped the finite points of such a run: every comparison with NaN failed.)
TEST_F(ThinningTest, PointsWithoutPlace) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto xs = [](const LPic& pic) {
        std::vector<double> x;
        for (const LPicPoint& p : pic) {
            x.push_back(p.x);
        }
        return x;
    };
    {
        SCOPED_TRACE("straightening, NaN at the start");
        LPic pic = StrokePicture({{0, nan}, {0.1, 0}, {0.2, 0}, {0.3, 0}});
        EXPECT_EQ(Straighten(pic, 1, m_ctx, 0.001, true, 16, 0.01), 1);
        EXPECT_EQ(xs(pic), (std::vector<double>{0, 0.1, 0.3}));
    }
    {
        SCOPED_TRACE("straightening, NaN inside");
        LPic pic = StrokePicture({{0, 0}, {0.1, 0}, {0.2, nan}, {0.3, 0}, {0.4, 0}});
        EXPECT_EQ(Straighten(pic, 1, m_ctx, 0.001, true, 16, 0.01), 0);
        EXPECT_EQ(xs(pic), (std::vector<double>{0, 0.1, 0.2, 0.3, 0.4}));
    }
    {
        SCOPED_TRACE("thinning");
        LPic pic =
            StrokePicture({{0, 0}, {0.004, 0}, {0.008, nan}, {0.012, 0}, {0.016, 0}, {0.02, 0}});
        EXPECT_EQ(DistanceThin(pic, m_ctx, 0.01), 2);
        EXPECT_EQ(xs(pic), (std::vector<double>{0, 0.008, 0.012, 0.02}));
    }
}

// A colour change on a straight run keeps the point that departs most from the run's colour when
// it exceeds the tolerance; points near the ends are not compared.
TEST_F(ThinningTest, StraightenColours) {
    const LZdvXColor white = Rgb(255, 255, 255);
    const LZdvXColor red = Rgb(255, 0, 0);
    const struct {
        const char* name;
        bool ignoreColor;
        int32_t tolerance;
        double minDist;
        std::vector<XY> positions;
    } rows[] = {
        // Split at the first red point, then at the first white one after the red.
        {"colour splits", false, 16, 0.01, {{0, 0}, {0.3, 0}, {0.7, 0}, {1, 0}}},
        {"colours ignored", true, 16, 0.01, {{0, 0}, {1, 0}}},
        {"within the tolerance", false, 400, 0.01, {{0, 0}, {1, 0}}},
        // Every inner point lies within 0.55 of an end.
        {"too near the ends", false, 16, 0.55, {{0, 0}, {1, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // White, then three red points, then white again, along a straight line.
        LPic pic = MakePicture({Pt(0, 0, 0, white), Pt(0.1, 0, 0, white), Pt(0.3, 0, 0, red),
                                Pt(0.4, 0, 0, red), Pt(0.5, 0, 0, red), Pt(0.7, 0, 0, white),
                                Pt(1, 0, 0, white, true)});
        Straighten(pic, 0, m_ctx, 0.001, row.ignoreColor, row.tolerance, row.minDist);
        EXPECT_EQ(Positions(pic), row.positions);
    }
}

// Straightening one run, as the recursive scheme defines it.
void StraightenRecursive(const LPic& src, int32_t a, int32_t b, double eps, int32_t depth,
                         std::vector<int32_t>& r_kept, int32_t& r_depth) {
    r_depth = std::max(r_depth, depth);
    const LVector3Dt<double> ab = src[b] - src[a];
    const double q = ab.LengthSq();
    int32_t farthest = a;
    double largest = 0.0;
    for (int32_t p = a; p < b; ++p) {
        const LVector3Dt<double> ap = src[p] - src[a];
        const double t = q > 0.0 ? ap.Dot(ab) / q : 0.0;
        const double d = t <= 0.0   ? ap.LengthSq()
                         : t >= 1.0 ? DistanceSq(src[p], src[b])
                                    : ab.Cross(ap).LengthSq() / q;
        if (d > largest) {
            largest = d;
            farthest = p;
        }
    }
    if (largest > eps * eps) {
        StraightenRecursive(src, a, farthest, eps, depth + 1, r_kept, r_depth);
        StraightenRecursive(src, farthest, b, eps, depth + 1, r_kept, r_depth);
        return;
    }
    if (a != b) {
        r_kept.push_back(b);
    }
}

// A tight spiral, wound inwards with about three points per turn: each split peels off a point
// or two, so the splits nest about two thirds as deep as the spiral is long. The iterative form
// keeps the same points in the same order as the recursive scheme.
TEST_F(ThinningTest, StraightenSpiral) {
    const int32_t n = 3000;
    LPic pic;
    for (int32_t k = 0; k < n; ++k) {
        const double r = 1.0 - 0.9 * k / n;
        const double a = k * (kTurn / 3.0 + 0.001);
        ASSERT_TRUE(
            pic.Append(Pt(r * std::cos(a), r * std::sin(a), 0, Rgb(255, 255, 255), k == n - 1)));
    }
    for (const double eps : {1e-9, 0.001, 0.05, 0.3}) {
        SCOPED_TRACE(eps);
        std::vector<int32_t> kept = {0};
        int32_t depth = 0;
        StraightenRecursive(pic, 0, n - 1, eps, 0, kept, depth);
        if (eps < 1e-6) {
            EXPECT_GT(depth, n / 2);
        }
        LPic out(pic);
        EXPECT_EQ(Straighten(out, 2, m_ctx, eps, true, 16, 0.01),
                  n - static_cast<int32_t>(kept.size()));
        ASSERT_EQ(out.GetCount(), static_cast<int32_t>(kept.size()));
        for (std::size_t i = 0; i < kept.size(); ++i) {
            ASSERT_TRUE(SamePoint(out[static_cast<int32_t>(i)], pic[kept[i]])) << i;
        }
    }
}

// The abort flag leaves the picture unstraightened; a heap short at any allocation leaves it
// whole: unchanged, with the shortage reported.
TEST_F(ThinningTest, AbortAndShortOfMemory) {
    LPic input;
    AddStroke(input, {{0, 0}, {0.1, 0}, {0.2, 0}, {0.2, 0.1}, {0.2, 0.2}, {0.3, 0.3}});
    {
        LCvtCtx ctx;
        ctx.SetAbort();
        LPic pic(input);
        EXPECT_EQ(Straighten(pic, 1, ctx, 0.001, true, 16, 0.01), 0);
        EXPECT_TRUE(SamePoints(pic, input));
    }
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t index = 0;; ++index) {
            SCOPED_TRACE(index);
            LPic pic(input);
            ScopedAllocationFailure failure(index);
            const int32_t result = pass == 0 ? Straighten(pic, 1, m_ctx, 0.001, true, 16, 0.01)
                                             : DistanceThin(pic, m_ctx, 0.15);
            if (!failure.Failed()) {
                EXPECT_GT(result, 0);
                break;
            }
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(SamePoints(pic, input));
        }
    }
}

// The pass table's entries: straightening takes the late epsilon at its late call site and the
// early one elsewhere; thinning takes its epsilon.
TEST_F(ThinningTest, PassTableEntries) {
    m_ctx.o_straighten_epsilon = 0.001;
    m_ctx.o_straighten_late_epsilon = 0.2;
    m_ctx.o_dist_thin_epsilon = 0.15;
    const LPic input = StrokePicture({{0, 0}, {0.5, 0.1}, {1, 0}});
    const struct {
        LCvtPass pass;
        int32_t mode;
        int32_t result;
    } rows[] = {
        {LCvtPass::Straighten, kStraightenEarly, 0},
        {LCvtPass::Straighten, kStraightenAfterSmoothing, 0},
        {LCvtPass::Straighten, kStraightenLate, 1},
        {LCvtPass::DistanceThin, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(GetCvtPassName(row.pass));
        SCOPED_TRACE(row.mode);
        LPic pic(input);
        EXPECT_EQ(RunBuiltPass(row.pass, pic, m_ctx, {.mode = row.mode}), row.result);
        EXPECT_EQ(pic.GetCount(), input.GetCount() - row.result);
    }
    m_ctx.o_dist_thin_epsilon = 0.6;
    LPic pic(input);
    EXPECT_EQ(RunBuiltPass(LCvtPass::DistanceThin, pic, m_ctx), 1);
    EXPECT_EQ(Positions(pic), (std::vector<XY>{{0, 0}, {1, 0}}));
}

} // namespace
