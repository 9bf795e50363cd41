// The passes that the golden frames never run (they use the two default sets alone), each switched
// on in a default set and run through the whole pipeline on a renderer's picture. The pass's
// input and output inside the pipeline are taken around the built pass, and both they and the
// converted picture are checked against what the passes promise, not against the code's own
// earlier output: touch-up adds only short lit moves, thinning drops only points near the last
// kept one, smoothing moves free points to the weighted mean of their neighbours, de-anchoring
// only lowers repeats and 3-D anchors only raise them, at the corners their tests name,
// straightening drops only points within its epsilon of the kept chord, sorting to a reference
// takes the nearest stroke next, soft blanking adds its ramp points near stroke ends only,
// minimum points pads to the count, auto-maximise centres the drawing at full size, and the
// explicit clip leaves nothing outside its box.

#include "conversion/engine/CvtPassTable.h"
#include "conversion/engine/LCvtCtxResult.h"
#include "conversion/engine/LDxfParser.h"
#include "conversion/passes/ScalingAndClipping.h"
#include "conversion/passes/SoftBlanking.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/record/LCvtPars.h"
#include "system/files/Random.h"
#include "system/files/XAFsName.h"
#include "tests/conversion/engine/PipelinePictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace pp = pipeline_pictures;

// Every call of one pass in a conversion: the picture before and after it, and its arguments.
struct PassCalls {
    LCvtPass pass = LCvtPass::Scale;
    std::vector<LPic> before;
    std::vector<LPic> after;
    std::vector<LCvtPassArgs> args;
    std::vector<int32_t> results;
};

PassCalls* g_calls = nullptr;

// The built pass, with what it saw and left.
int32_t RecordingPass(LCvtPassCall& call) {
    const LCvtPassFunction built = GetBuiltCvtPasses()[static_cast<std::size_t>(g_calls->pass)];
    g_calls->before.push_back(call.picture);
    g_calls->args.push_back(call.args);
    const int32_t result = built(call);
    g_calls->after.push_back(call.picture);
    g_calls->results.push_back(result);
    return result;
}

// A conversion with one pass recorded.
struct Conversion {
    PassCalls calls;
    LPic result;
    CError error;
    LCvtCtxResult ctx;
};

// The strokes of a picture as the passes find them: runs of points up to the first blank one.
std::vector<std::pair<int32_t, int32_t>> Strokes(const LPic& pic) {
    std::vector<std::pair<int32_t, int32_t>> strokes;
    for (int32_t first = 0; first < pic.GetCount();) {
        int32_t last = first;
        while (last + 1 < pic.GetCount() && !pic[last].blank) {
            ++last;
        }
        strokes.emplace_back(first, last);
        first = last + 1;
    }
    return strokes;
}

bool SamePlace(const LVector3Dt<double>& a, const LVector3Dt<double>& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The lit moves of a picture as pairs of positions.
std::vector<std::pair<LVector3Dt<double>, LVector3Dt<double>>> LitMoves(const LPic& pic) {
    std::vector<std::pair<LVector3Dt<double>, LVector3Dt<double>>> moves;
    for (int32_t i = 0; i + 1 < pic.GetCount(); ++i) {
        if (!pic[i].blank) {
            moves.emplace_back(pic[i], pic[i + 1]);
        }
    }
    return moves;
}

bool HasMove(const std::vector<std::pair<LVector3Dt<double>, LVector3Dt<double>>>& moves,
             const LVector3Dt<double>& a, const LVector3Dt<double>& b) {
    return std::any_of(moves.begin(), moves.end(), [&](const auto& m) {
        return (SamePlace(m.first, a) && SamePlace(m.second, b)) ||
               (SamePlace(m.first, b) && SamePlace(m.second, a));
    });
}

// For each point of `after`, its index in `before` when the points of `after` are points of
// `before` in the same order (matched by position); empty when they are not.
std::vector<int32_t> Subsequence(const LPic& before, const LPic& after) {
    std::vector<int32_t> at;
    int32_t j = 0;
    for (int32_t i = 0; i < after.GetCount(); ++i) {
        while (j < before.GetCount() && !SamePlace(before[j], after[i])) {
            ++j;
        }
        if (j == before.GetCount()) {
            return {};
        }
        at.push_back(j++);
    }
    return at;
}

// A renderer's picture: the silhouettes of a torus and a sphere, cut into short strokes.
LPic Silhouette() {
    return pp::SilhouettePicture(24);
}

// Each case converts a picture with default set 1 and one pass switched on, the built passes with
// that pass recorded, and checks what it saw and left.
class PipelinePassPicturesTest : public testing::Test {
protected:
    // Converts `input` as `tune` changes the set, `pass` recorded; fails the case when the
    // conversion fails or the pass did not run.
    void Run(const LPic& input, LCvtPass pass, const std::function<void(LCvtPars&)>& tune) {
        c.ctx.Assign(pp::DefaultSet(1), LCvtPars::AllGroups);
        tune(c.ctx);
        c.calls.pass = pass;
        LCvtPassTable passes = GetBuiltCvtPasses();
        passes[static_cast<std::size_t>(pass)] = &RecordingPass;
        pp::SteppingCvtClock clock;
        LCvtJobEnvironment env;
        env.clock = &clock;
        env.passes = &passes;
        g_calls = &c.calls;
        ResetRandom();
        c.error = ConvertAndOutput(c.ctx, input, XAFsName<char>(), env);
        g_calls = nullptr;
        if (c.ctx.GetResultPicture()) {
            c.result = *c.ctx.GetResultPicture();
        }
        ASSERT_FALSE(c.error.IsError()) << c.error.GetErrorText().CStr();
        ASSERT_FALSE(c.calls.before.empty()) << "the pass did not run";
    }

    // The picture before and after the pass's first call.
    [[nodiscard]] const LPic& Before() const { return c.calls.before[0]; }
    [[nodiscard]] const LPic& After() const { return c.calls.after[0]; }

    Conversion c;
};

// Touch-up keeps every lit move and adds lit moves only between stroke ends less than its
// epsilon apart.
TEST_F(PipelinePassPicturesTest, TouchUpJoinsOnlyNearEnds) {
    ASSERT_NO_FATAL_FAILURE(Run(Silhouette(), LCvtPass::TouchUpBlanks, [](LCvtPars& p) {
        p.o_touchup_blanks_enable_vec = true;
        p.o_touchup_epsilon = 0.03;
    }));
    const LPic& before = Before();
    const LPic& after = After();
    ASSERT_GT(c.calls.results[0], 0) << "the picture has ends to join";
    const auto beforeMoves = LitMoves(before);
    const auto afterMoves = LitMoves(after);
    for (const auto& [a, b] : beforeMoves) {
        ASSERT_TRUE(HasMove(afterMoves, a, b)) << "a drawn move was lost";
    }
    int32_t added = 0;
    for (const auto& [a, b] : afterMoves) {
        if (!HasMove(beforeMoves, a, b)) {
            EXPECT_LT(Distance(a, b), 0.03);
            ++added;
        }
    }
    EXPECT_GE(added, 1);
    EXPECT_LT(Strokes(after).size(), Strokes(before).size());
}

// Distance thinning keeps the strokes' ends and drops only points within its epsilon of the
// point kept before them.
TEST_F(PipelinePassPicturesTest, ThinningDropsOnlyNearPoints) {
    ASSERT_NO_FATAL_FAILURE(Run(Silhouette(), LCvtPass::DistanceThin, [](LCvtPars& p) {
        p.o_dist_thin = true;
        p.o_dist_thin_epsilon = 0.02;
    }));
    const LPic& before = Before();
    const LPic& after = After();
    ASSERT_GT(c.calls.results[0], 0);
    EXPECT_EQ(Strokes(after).size(), Strokes(before).size());
    const std::vector<int32_t> at = Subsequence(before, after);
    ASSERT_EQ(at.size(), static_cast<std::size_t>(after.GetCount()));
    for (const auto& [first, last] : Strokes(before)) {
        // The kept points of this stroke, in order.
        std::vector<int32_t> kept;
        for (const int32_t j : at) {
            if (j >= first && j <= last) {
                kept.push_back(j);
            }
        }
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.back(), last) << "a stroke ends at its last point";
        EXPECT_TRUE(kept.front() == first || kept.size() == 1) << "a stroke keeps its start";
        for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
            // The last point takes the place of the last point kept before it: in the stroke's
            // last gap one point may lie farther, and the points after it lie near it.
            int32_t far = k + 2 == kept.size() ? 1 : 0;
            int32_t from = kept[k];
            for (int32_t d = kept[k] + 1; d < kept[k + 1]; ++d) {
                if (!(Distance(before[from], before[d]) < 0.02)) {
                    EXPECT_GE(--far, 0) << "dropped point " << d << " lies far from " << from;
                    from = d;
                }
            }
        }
    }
}

// Each smoothing step moves every free point to a quarter of each neighbour and half itself (as
// they were before the step) and keeps anchors and the ends of open strokes.
TEST_F(PipelinePassPicturesTest, SmoothingMovesFreePointsToTheirNeighboursMean) {
    ASSERT_NO_FATAL_FAILURE(Run(Silhouette(), LCvtPass::Smooth, [](LCvtPars& p) {
        p.o_smoothing = true;
        p.o_smoothing_steps = 2;
        p.o_smoothing_restraighten = false;
    }));
    ASSERT_EQ(c.calls.before.size(), 2u);
    int32_t moved = 0;
    for (std::size_t step = 0; step < 2; ++step) {
        LPic before = c.calls.before[step];
        const LPic& after = c.calls.after[step];
        ASSERT_EQ(after.GetCount(), before.GetCount());
        before.SetClosedEpsilon(c.ctx);
        for (int32_t i = 0; i < before.GetCount();) {
            before.FindStroke(i);
            const int32_t f = before.GetStrokeFirst();
            const int32_t l = before.GetStrokeLast();
            const bool closed = before.IsStrokeClosed();
            for (int32_t k = f; k <= l; ++k) {
                const bool free = before[k].repeat == 0 && (closed || (k > f && k < l));
                if (!free) {
                    EXPECT_TRUE(SamePlace(after[k], before[k])) << "kept point " << k;
                    continue;
                }
                const LPicPoint& a = before[before.WrapIndex(k - 1)];
                const LPicPoint& b = before[before.WrapIndex(k + 1)];
                EXPECT_NEAR(after[k].x, 0.25 * a.x + 0.5 * before[k].x + 0.25 * b.x, 1e-12);
                EXPECT_NEAR(after[k].y, 0.25 * a.y + 0.5 * before[k].y + 0.25 * b.y, 1e-12);
                moved += SamePlace(after[k], before[k]) ? 0 : 1;
            }
            i = l + 1;
        }
    }
    EXPECT_GT(moved, 0);
}

// The corner test of the anchor passes at point P between A and B.
bool SharperThan(const LVector3Dt<double>& a, const LVector3Dt<double>& p,
                 const LVector3Dt<double>& b, double degrees) {
    const LVector3Dt<double> u = a - p;
    const LVector3Dt<double> w = b - p;
    const double h = u.Length() * w.Length();
    return h > 0.0 && u.Dot(w) > h * std::cos(degrees * 3.1415926535897394 / 180.0);
}

// A renderer's picture whose inner points carry anchors of 6 repeats (every third point).
LPic AnchoredSilhouette() {
    LPic pic = Silhouette();
    for (int32_t i = 0; i < pic.GetCount(); i += 3) {
        pic[i].repeat = 6;
    }
    return pic;
}

// The points whose repeat count the anchor pass of `c` changed, after checking what every anchor
// pass keeps: positions, and the repeats of the ends of open strokes. Calls `check(before, k)`
// for each changed point k, `before` being the pass's input with its stroke k found.
int32_t ChangedAnchors(const Conversion& c, const std::function<void(LPic&, int32_t)>& check) {
    LPic before = c.calls.before[0];
    const LPic& after = c.calls.after[0];
    EXPECT_EQ(after.GetCount(), before.GetCount());
    int32_t changed = 0;
    before.SetClosedEpsilon(c.ctx);
    for (int32_t i = 0; i < before.GetCount() && i < after.GetCount();) {
        before.FindStroke(i);
        const int32_t f = before.GetStrokeFirst();
        const int32_t l = before.GetStrokeLast();
        for (int32_t k = f; k <= l; ++k) {
            EXPECT_TRUE(SamePlace(after[k], before[k]));
            if (after[k].repeat != before[k].repeat) {
                EXPECT_TRUE(before.IsStrokeClosed() || (k > f && k < l)) << "an open end " << k;
                check(before, k);
                ++changed;
            }
        }
        i = l + 1;
    }
    return changed;
}

// De-anchoring lowers anchors to its repeat only where the test names no real corner, and
// raises nothing; positions stay.
TEST_F(PipelinePassPicturesTest, DeanchoringLowersOnlyShallowAnchors) {
    ASSERT_NO_FATAL_FAILURE(Run(AnchoredSilhouette(), LCvtPass::DeanchorByAngle, [](LCvtPars& p) {
        p.o_deanchor_by_angle = true;
        p.o_deanchor_angle = 175.0;
        p.o_deanchor_minlen = 0.0;
        p.o_deanchor_repeat = 1;
    }));
    const LPic& after = After();
    EXPECT_GT(ChangedAnchors(c,
                             [&after](LPic& before, int32_t k) {
                                 EXPECT_EQ(after[k].repeat, 1) << k;
                                 EXPECT_GT(before[k].repeat, 1) << k;
                                 EXPECT_FALSE(SharperThan(before[before.WrapIndex(k - 1)],
                                                          before[k],
                                                          before[before.WrapIndex(k + 1)], 175.0))
                                     << "a corner lost its anchor at " << k;
                             }),
              0);
}

// 3-D anchors raise repeats to theirs only at points whose camera-space corner is sharper than
// the angle, and lower nothing.
TEST_F(PipelinePassPicturesTest, ThreeDAnchorsAtCameraSpaceCorners) {
    ASSERT_NO_FATAL_FAILURE(
        Run(pp::WireframePicture(16), LCvtPass::Anchor3DByAngle, [](LCvtPars& p) {
            p.o_anchor3d_by_angle = true;
            p.o_anchor3d_a0_en = true;
            p.o_anchor3d_a0_angle = 150.0;
            p.o_anchor3d_a0_repeat = 7;
        }));
    const LPic& after = After();
    EXPECT_GT(ChangedAnchors(c,
                             [&after](LPic& before, int32_t k) {
                                 EXPECT_EQ(after[k].repeat, 7) << k;
                                 EXPECT_LT(before[k].repeat, 7) << k;
                                 EXPECT_TRUE(SharperThan(
                                     before[before.WrapIndex(k - 1)].cameraPoint,
                                     before[k].cameraPoint,
                                     before[before.WrapIndex(k + 1)].cameraPoint, 150.0))
                                     << k;
                             }),
              0);
}

// Late straightening keeps anchors and the points where the blank flag changes, and drops only
// points within its epsilon of the chord between the points kept around them.
TEST_F(PipelinePassPicturesTest, LateStraighteningDropsOnlyPointsNearTheChord) {
    constexpr double kEpsilon = 0.004;
    ASSERT_NO_FATAL_FAILURE(Run(Silhouette(), LCvtPass::Straighten, [](LCvtPars& p) {
        p.o_straighten = false;
        p.o_smoothing = false;
        p.o_straighten_late = true;
        p.o_straighten_late_epsilon = kEpsilon;
        p.o_straighten_ignore_color = true;
    }));
    ASSERT_EQ(c.calls.args[0].mode, kStraightenLate);
    const LPic& before = Before();
    const LPic& after = After();
    ASSERT_GT(c.calls.results[0], 0);
    const std::vector<int32_t> at = Subsequence(before, after);
    ASSERT_EQ(at.size(), static_cast<std::size_t>(after.GetCount()));
    for (std::size_t k = 0; k + 1 < at.size(); ++k) {
        for (int32_t d = at[k] + 1; d < at[k + 1]; ++d) {
            EXPECT_EQ(before[d].repeat, 0) << "an anchor dropped at " << d;
            EXPECT_EQ(before[d].blank, before[at[k]].blank) << "a blank change dropped at " << d;
            EXPECT_LE(SegmentDistanceSq(before[d], before[at[k]], before[at[k + 1]]),
                      kEpsilon * kEpsilon * (1.0 + 1e-9))
                << d;
        }
    }
}

// Sorting to a reference point takes next the stroke with the nearest remaining point, so the
// strokes' nearest distances to the reference never fall; every point stays.
TEST_F(PipelinePassPicturesTest, SortToReferenceTakesTheNearestStrokeNext) {
    const LVector3Dt<double> reference(0.3, -0.8, 0.0);
    ASSERT_NO_FATAL_FAILURE(Run(Silhouette(), LCvtPass::SortToReference, [&reference](LCvtPars& p) {
        p.o_sort_to_ref = true;
        p.o_sort_to_ref_x = reference.x;
        p.o_sort_to_ref_y = reference.y;
        p.o_sort_to_ref_z = reference.z;
        p.o_check_grp = false;
    }));
    const LPic& before = Before();
    const LPic& after = After();
    ASSERT_EQ(after.GetCount(), before.GetCount());
    double previous = -1.0;
    for (const auto& [first, last] : Strokes(after)) {
        double nearest = DistanceSq(after[first], reference);
        for (int32_t k = first; k <= last; ++k) {
            nearest = std::min(nearest, DistanceSq(after[k], reference));
        }
        EXPECT_GE(nearest, previous) << "stroke at " << first;
        previous = nearest;
    }
}

// Soft blanking keeps every point in its place and order and adds points only on the drawn
// path within its ramp lengths of a stroke's end; a stroke that does not allow it (or that is
// closed) stays as it was.
TEST_F(PipelinePassPicturesTest, SoftBlankingAddsRampPointsNearStrokeEndsOnly) {
    // Short strokes, most of which allow soft blanking (a crossing line keeps some ends hard).
    LPic input = pp::ScatteredStrokes(300, 0.2, 11);
    for (int32_t k = 0; k < input.GetCount(); ++k) {
        if (k % 10 != 0) {
            input[k].attributes |= LPicPoint::kAttrAllowSoftblank;
        }
    }
    ASSERT_NO_FATAL_FAILURE(Run(input, LCvtPass::SoftBlank, [](LCvtPars& p) {
        p.o_softblank = true;
        p.o_soft_vboff_dist = 0.03;
        p.o_soft_nbon_dist = 0.02;
    }));
    const LPic& before = Before();
    const LPic& after = After();
    ASSERT_GT(c.calls.results[0], 0) << "ends were softened";
    // Walk both pictures together: each point of `before` comes again, in order; what comes
    // between is added.
    int32_t j = 0;
    int32_t added = 0;
    for (const auto& [first, last] : Strokes(before)) {
        const bool allows = (before[first].attributes & LPicPoint::kAttrAllowSoftblank) != 0;
        for (int32_t k = first; k <= last; ++k) {
            while (j < after.GetCount() && !SamePlace(after[j], before[k])) {
                ASSERT_TRUE(allows) << "a point added to stroke " << first;
                // On the move before k, within a ramp of either end of the stroke.
                ASSERT_GT(k, first);
                EXPECT_LE(SegmentDistanceSq(after[j], before[k - 1], before[k]), 1e-24);
                const double fromStart =
                    PathLength(before, first, k - 1) + Distance(before[k - 1], after[j]);
                const double toEnd = PathLength(before, first, last) - fromStart;
                EXPECT_TRUE(fromStart <= 0.03 * 1.05 + 1e-12 || toEnd <= 0.02 * 1.05 + 1e-12)
                    << "added at path length " << fromStart << " of stroke " << first;
                ++added;
                ++j;
            }
            ASSERT_LT(j, after.GetCount()) << "point " << k << " lost";
            ++j;
        }
    }
    EXPECT_GT(added, 0);
}

// The minimum point count pads a picture that outputs too few points up to it, with blank
// points on its last point, and takes the count as its estimate.
TEST_F(PipelinePassPicturesTest, MinimumPointsPadToTheCount) {
    LPic small;
    pp::AddSegment(small, -0.5, 0.0, 0.5, 0.0);
    pp::AddSegment(small, -0.5, 0.5, 0.5, 0.5);
    ASSERT_NO_FATAL_FAILURE(Run(small, LCvtPass::PadToMinimumPoints, [](LCvtPars& p) {
        p.o_point_limit_min = true;
        p.o_point_limit_min_pts = 900;
    }));
    const LPic& before = Before();
    const LPic& after = After();
    ASSERT_GT(after.GetCount(), before.GetCount());
    const LVector3Dt<double> last = before[before.GetCount() - 1];
    for (int32_t k = before.GetCount(); k < after.GetCount(); ++k) {
        EXPECT_TRUE(after[k].blank);
        EXPECT_TRUE(SamePlace(after[k], last));
        EXPECT_LE(after[k].repeat, 15);
    }
    EXPECT_EQ(c.result.GetPointEstimate(), 900);
    EXPECT_GE(c.result.CountOutputPoints(c.ctx), 900);
}

// Auto-maximise brings the drawn content to the centre at full size: the passes see it
// centred on the origin with its largest half-extent 1.
TEST_F(PipelinePassPicturesTest, AutoMaximiseCentresAtFullSize) {
    LPic input = Silhouette();
    Scale(input, 0.3);
    Translate(input, 0.4, -0.2, 0.0);
    ASSERT_NO_FATAL_FAILURE(Run(input, LCvtPass::Scale, [](LCvtPars& p) {
        p.o_auto_maximize = true;
        p.o_scale = 1.0;
    }));
    // x min, x max, y min, y max, z min, z max of the drawn segments.
    double box[6] = {};
    Before().GetBounds(box[0], box[1], box[2], box[3], box[4], box[5], LPicBoundsMode::LitPoints);
    EXPECT_NEAR(box[0] + box[1], 0.0, 1e-12);
    EXPECT_NEAR(box[2] + box[3], 0.0, 1e-12);
    EXPECT_NEAR(std::max({box[1], box[3], box[5]}), 1.0, 1e-12);
}

// The explicit clip leaves no drawn move outside its box, and keeps the moves inside it.
TEST_F(PipelinePassPicturesTest, ExplicitClipKeepsOnlyWhatLiesInTheBox) {
    ASSERT_NO_FATAL_FAILURE(Run(Silhouette(), LCvtPass::ClipToBox, [](LCvtPars& p) {
        p.o_clip_explicit = true;
        p.o_clip_xmin = -0.4;
        p.o_clip_xmax = 0.3;
        p.o_clip_ymin = -0.5;
        p.o_clip_ymax = 0.2;
        p.o_auto_maximize = false;
    }));
    const LPic& before = Before();
    const LPic& after = After();
    const auto inside = [](const LVector3Dt<double>& q) {
        return q.x >= -0.4 - 1e-12 && q.x <= 0.3 + 1e-12 && q.y >= -0.5 - 1e-12 &&
               q.y <= 0.2 + 1e-12;
    };
    for (const auto& [a, b] : LitMoves(after)) {
        EXPECT_TRUE(inside(a) && inside(b));
    }
    const auto afterMoves = LitMoves(after);
    int32_t kept = 0;
    for (const auto& [a, b] : LitMoves(before)) {
        if (inside(a) && inside(b)) {
            EXPECT_TRUE(HasMove(afterMoves, a, b));
            ++kept;
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_LT(afterMoves.size(), LitMoves(before).size());
    // What the clip left is what the conversion drew: nothing outside the box later either.
    for (const auto& [a, b] : LitMoves(c.result)) {
        EXPECT_TRUE(inside(a) && inside(b));
    }
}

} // namespace
