// The per-picture job and its pass pipeline: the order of the passes under their switches (over a
// table of recording stubs), the abort flag between passes, "Exception!", the stop after a stage,
// the watchdog on a hand-moved clock, auto-scaling and the range report, and the pieces the
// passes take from the pipeline (recombiner arguments, the optimiser loop).

#include "conversion/engine/CvtPassTable.h"
#include "conversion/engine/LCvtCtxResult.h"
#include "conversion/engine/LDxfParser.h"
#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/LPathOptimizer.h"
#include "conversion/passes/LRecombiner.h"
#include "conversion/passes/SmartInterpolation.h"
#include "conversion/picture/LPic.h"
#include "tests/conversion/engine/EngineFakes.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Every pass on, each of its kind once (the ordering by the first path optimisation).
void AllOn(LCvtPars& p) {
    p.o_map_black_to_white = false;
    p.o_map_black_to_blanking = true;
    p.o_clip_explicit = true;
    p.o_overlap_removal = true;
    p.o_overlap_passes_vec = 1;
    p.o_overlap_recombine = true;
    p.o_overlap_isplitup = true;
    p.o_recombine = true;
    p.o_recombine2 = true;
    p.o_recombine_ignore_color = true;
    p.o_touchup_blanks_enable_vec = true;
    p.o_to_dot = true;
    p.o_dist_thin = true;
    p.o_straighten = true;
    p.o_keep_right = true;
    p.o_smoothing = true;
    p.o_smoothing_steps = 2;
    p.o_smoothing_restraighten = true;
    p.o_deanchor_by_angle = true;
    p.o_anchor3d_by_angle = true;
    p.o_anchor_by_angle = true;
    p.o_anchor_a1_en = false;
    p.o_anchor_a2_en = true;
    p.o_anchor_a3_en = true;
    p.o_anchor_a3_repeat = 0;
    p.o_anchor_by_scansim = true;
    p.o_anchor_s0_scale = 2.0;
    p.o_anchor_s1_r = 0;
    p.o_max_anchor_min_max = true;
    p.o_reshuffle_cc = true;
    p.o_straighten_late = true;
    p.o_optimize_blanking = true;
    p.o_check_grp = false;
    p.o_reshuffle_pic = true;
    p.o_overlap_cc = true;
    p.o_smart_interpolate = true;
    p.o_softblank = true;
    p.o_point_limit_min = true;
    p.o_point_limit_min_pts = 600;
}

const Strings kAllOnTrace = {"MapBlackToBlanking",
                             "Scale x1",
                             "ClipToBox",
                             "Recombine 1",
                             "FindOverlaps",
                             "RemoveOverlaps",
                             "Recombine 2",
                             "Recombine 3",
                             "Recombine 4",
                             "TouchUpBlanks",
                             "ToDot",
                             "DistanceThin",
                             "Straighten 1",
                             "KeepRight",
                             "Smooth",
                             "Smooth",
                             "Straighten 0",
                             "DeanchorByAngle",
                             "Anchor3DByAngle",
                             "AnchorByAngle 1/0",
                             "AnchorByAngle 1/2",
                             "Scale x2",
                             "AnchorByScannerSimulation 1/0",
                             "AnchorByScannerSimulation 0/0",
                             "Scale x0.5",
                             "ClampRepeats",
                             "ReshuffleClosedContours",
                             "Straighten 2",
                             "OptimizePath 1",
                             "ReshufflePicture",
                             "ClosedContourOverlap 1",
                             "SmartInterpolate",
                             "SoftBlank",
                             "CountOutputPoints",
                             "PadToMinimumPoints 500"};

const Strings kQuietTrace = {"Scale x1", "ClosedContourOverlap 0", "CountOutputPoints"};

LPic TwoStrokes() {
    return MakePicture({Pt(0.0, 0.0, 0.0), Pt(0.5, 0.5, 0.0, Rgb(255, 255, 255), true),
                        Pt(-0.5, 0.0, 0.0), Pt(-0.5, 0.5, 0.0, Rgb(255, 255, 255), true)});
}

// The job over recording stubs, a hand-moved clock and a fake controller; outputs off. A job
// that writes picture files writes them into the test's own folder (drive Q:).
class PipelineTest : public testing::Test {
protected:
    PipelineTest() : m_link(m_controller) {
        m_env.link = &m_link;
        m_env.clock = &m_clock;
        m_env.passes = &m_stubs.Table();
        SetQuietPars(m_ctx);
        InTestFolder(m_ctx);
    }

    void SetUp() override {
        ASSERT_FALSE(m_temp.Path().empty());
        setenv("VORPANE_DRIVE_Q", m_temp.Path().c_str(), 1);
    }

    void TearDown() override { unsetenv("VORPANE_DRIVE_Q"); }

    static void InTestFolder(LCvtPars& p) { p.o_dest_dir = XAString<char>("Q:\\Out"); }

    CError Run(const LPic& input) {
        return ConvertAndOutput(m_ctx, input, XAFsName<char>(), m_env);
    }

    // Runs a job with every pass on (AllOn, then `more`) over `stubs`, whose `onCall` runs in
    // the stub of the call with index `at` (0 for the first call); CountOutputPoints answers 100.
    CError RunAllOn(StubPasses& stubs, LCvtCtxResult& ctx, std::size_t at,
                    const std::function<void(LCvtPassCall&)>& onCall,
                    const std::function<void(LCvtPars&)>& more) {
        stubs.SetResult(LCvtPass::CountOutputPoints, 100);
        stubs.action = [&stubs, at, &onCall](LCvtPassCall& call) {
            if (stubs.calls.size() == at + 1) {
                onCall(call);
            }
        };
        m_env.passes = &stubs.Table();
        SetQuietPars(ctx);
        AllOn(ctx);
        InTestFolder(ctx);
        more(ctx);
        return ConvertAndOutput(ctx, TwoStrokes(), XAFsName<char>(), m_env);
    }

    TempFolder m_temp;

    FakeCvtClock m_clock;
    FakeController m_controller;
    FakeLink m_link;
    StubPasses m_stubs;
    LCvtJobEnvironment m_env;
    LCvtCtxResult m_ctx;
};

TEST_F(PipelineTest, PassOrder) {
    using Switches = std::function<void(LCvtPars&)>;
    struct Case {
        const char* name;
        Switches set;
        Strings trace;
        // Results of the stubs other than 0, an empty input picture.
        std::vector<std::pair<LCvtPass, int32_t>> results = {};
        bool empty = false;
    };
    const Case cases[] = {
        {.name = "quiet", .set = [](LCvtPars&) {}, .trace = kQuietTrace},
        {.name = "all on",
         .set = AllOn,
         .trace = kAllOnTrace,
         .results = {{LCvtPass::CountOutputPoints, 100}}},
        // Overlap passes go on while a pass removes something, up to the count.
        {.name = "overlap passes",
         .set =
             [](LCvtPars& p) {
                 p.o_overlap_removal = true;
                 p.o_overlap_passes_vec = 2;
                 p.o_overlap_recombine = false;
                 p.o_overlap_isplitup = false;
             },
         .trace = {"Scale x1", "RemoveOverlaps", "RemoveOverlaps", "ClosedContourOverlap 0",
                   "CountOutputPoints"},
         .results = {{LCvtPass::RemoveOverlaps, 1}}},
        {.name = "no overlap pass",
         .set =
             [](LCvtPars& p) {
                 p.o_overlap_removal = true;
                 p.o_overlap_passes_vec = 0;
             },
         .trace = kQuietTrace},
        // Run 4 only under one of the two recombinations.
        {.name = "ignoring colours alone",
         .set = [](LCvtPars& p) { p.o_recombine_ignore_color = true; },
         .trace = kQuietTrace},
        {.name = "second recombination",
         .set =
             [](LCvtPars& p) {
                 p.o_recombine2 = true;
                 p.o_recombine_ignore_color = true;
             },
         .trace = {"Scale x1", "Recombine 3", "Recombine 4", "ClosedContourOverlap 0",
                   "CountOutputPoints"}},
        // Steps that need points are skipped on an empty picture; the second optimisation is not.
        {.name = "empty picture",
         .set = AllOn,
         .trace = {"MapBlackToBlanking",
                   "Scale x1",
                   "ClipToBox",
                   "Recombine 1",
                   "FindOverlaps",
                   "RemoveOverlaps",
                   "TouchUpBlanks",
                   "DistanceThin",
                   "Smooth",
                   "Smooth",
                   "Straighten 0",
                   "DeanchorByAngle",
                   "Anchor3DByAngle",
                   "AnchorByAngle 1/0",
                   "AnchorByAngle 1/2",
                   "Scale x2",
                   "AnchorByScannerSimulation 1/0",
                   "AnchorByScannerSimulation 0/0",
                   "Scale x0.5",
                   "ClampRepeats",
                   "ReshuffleClosedContours",
                   "ReshufflePicture",
                   "OptimizePath 2",
                   "ClosedContourOverlap 1",
                   "SmartInterpolate",
                   "SoftBlank",
                   "CountOutputPoints",
                   "PadToMinimumPoints 600"},
         .empty = true},
        // Grouped optimisation keeps the reshuffle from breaking up the groups.
        {.name = "grouped optimisation",
         .set =
             [](LCvtPars& p) {
                 p.o_optimize_blanking = true;
                 p.o_check_grp = true;
                 p.o_optimize_bl_check_grp = true;
                 p.o_reshuffle_pic = true;
             },
         .trace = {"Scale x1", "ListStrokesByGroup", "OptimizePath 1", "ClosedContourOverlap 0",
                   "CountOutputPoints"}},
        // Correlation without a match: the second optimisation.
        {.name = "correlation, no match",
         .set =
             [](LCvtPars& p) {
                 p.o_optimize_blanking = true;
                 p.o_animation_korrelation = true;
                 p.o_check_grp = true;
                 p.o_animation_korr_check_grp = true;
                 p.o_optimize_bl_check_grp = false;
                 p.o_reshuffle_pic = true;
             },
         .trace = {"Scale x1", "ListStrokesByGroup", "MatchPreviousFrame", "OptimizePath 2",
                   "ClosedContourOverlap 0", "CountOutputPoints"}},
        {.name = "correlation matched",
         .set =
             [](LCvtPars& p) {
                 p.o_optimize_blanking = true;
                 p.o_animation_korrelation = true;
                 p.o_sort_to_ref = true;
                 p.o_reshuffle_pic = true;
             },
         .trace = {"Scale x1", "ReshufflePicture", "MatchPreviousFrame", "ClosedContourOverlap 0",
                   "CountOutputPoints"},
         .results = {{LCvtPass::MatchPreviousFrame, 1}}},
        // Sorting to the reference point keeps every path optimisation off.
        {.name = "sort to reference",
         .set =
             [](LCvtPars& p) {
                 p.o_optimize_blanking = true;
                 p.o_sort_to_ref = true;
                 p.o_check_grp = true;
                 p.o_sort_to_ref_check_grp = true;
                 p.o_reshuffle_pic = true;
             },
         .trace = {"Scale x1", "SortToReference", "ClosedContourOverlap 0", "CountOutputPoints"}},
        // A scanner-simulation class whose scale is not above 0 is skipped: scaling by it and
        // back would leave every coordinate NaN.
        {.name = "scanner-simulation scales not above 0",
         .set =
             [](LCvtPars& p) {
                 p.o_anchor_by_scansim = true;
                 p.o_anchor_s0_scale = 0.0;
                 p.o_anchor_s1_scale = -3.0;
             },
         .trace = kQuietTrace},
        {.name = "scanner-simulation scale NaN, second class on",
         .set =
             [](LCvtPars& p) {
                 p.o_anchor_by_scansim = true;
                 p.o_anchor_s0_scale = std::numeric_limits<double>::quiet_NaN();
                 p.o_anchor_s1_scale = 4.0;
             },
         .trace = {"Scale x1", "Scale x4", "AnchorByScannerSimulation 1/1",
                   "AnchorByScannerSimulation 0/1", "Scale x0.25", "ClosedContourOverlap 0",
                   "CountOutputPoints"}},
        // A picture with enough points is not padded, and its estimate is counted at the end;
        // one that outputs enough points is not padded, and that count is its estimate.
        {.name = "enough points",
         .set =
             [](LCvtPars& p) {
                 p.o_point_limit_min = true;
                 p.o_point_limit_min_pts = 4;
             },
         .trace = kQuietTrace},
        {.name = "enough output points",
         .set =
             [](LCvtPars& p) {
                 p.o_point_limit_min = true;
                 p.o_point_limit_min_pts = 600;
             },
         .trace = kQuietTrace,
         .results = {{LCvtPass::CountOutputPoints, 700}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StubPasses stubs;
        for (const auto& [pass, result] : c.results) {
            stubs.SetResult(pass, result);
        }
        m_env.passes = &stubs.Table();
        LCvtCtxResult ctx;
        SetQuietPars(ctx);
        c.set(ctx);
        const CError error =
            ConvertAndOutput(ctx, c.empty ? LPic() : TwoStrokes(), XAFsName<char>(), m_env);
        EXPECT_FALSE(error.IsError()) << error.GetErrorText().CStr();
        EXPECT_EQ(stubs.Trace(), c.trace);
        ASSERT_TRUE(ctx.GetResultPicture());
    }
}

// The estimate of the minimum point count: padded to the minimum, and not counted again.
TEST_F(PipelineTest, PaddedEstimate) {
    AllOn(m_ctx);
    m_stubs.SetResult(LCvtPass::CountOutputPoints, 100);
    ASSERT_FALSE(Run(TwoStrokes()).IsError());
    EXPECT_EQ(m_ctx.GetPointEstimate(), 600);
}

// An abort raised inside a pass (a cancel, not the watchdog) is seen at the next abort check: the
// passes of that step run to its end, nothing after it runs, and the conversion ends without an
// error, without a notice and without output.
TEST_F(PipelineTest, AbortBetweenPasses) {
    // The steps that hold several passes before their check: the clip (with the two passes before
    // it), the scanner-simulation block and the minimum point count.
    const auto stepEnd = [](std::size_t i) -> std::size_t {
        if (i <= 2) {
            return 2;
        }
        if (i >= 21 && i <= 24) {
            return 24;
        }
        if (i >= 33) {
            return 34;
        }
        return i;
    };
    for (std::size_t i = 0; i < kAllOnTrace.size(); ++i) {
        SCOPED_TRACE(kAllOnTrace[i]);
        StubPasses stubs;
        LCvtCtxResult ctx;
        m_controller.SetReachable({""});
        const CError error = RunAllOn(
            stubs, ctx, i, [](LCvtPassCall& call) { call.context.SetAbort(); },
            [](LCvtPars& p) { p.o_local_write = true; });
        EXPECT_EQ(error.GetState(), CError::kNone) << error.GetText().CStr();
        const Strings trace = stubs.Trace();
        EXPECT_EQ(trace, Strings(kAllOnTrace.begin(), kAllOnTrace.begin() + stepEnd(i) + 1));
        EXPECT_FALSE(ctx.GetResultPicture());
    }
    EXPECT_TRUE(m_controller.Frames().empty());
}

// An abort after the last pass stops the output: nothing goes out and the job ends "Aborted!".
TEST_F(PipelineTest, AbortAfterThePasses) {
    m_ctx.o_local_write = true;
    m_controller.SetReachable({""});
    m_stubs.action = [this](LCvtPassCall& call) {
        if (m_stubs.calls.back().pass == LCvtPass::CountOutputPoints) {
            call.context.SetAbort();
        }
    };
    m_stubs.SetResult(LCvtPass::CountOutputPoints, 5);
    const CError error = Run(TwoStrokes());
    EXPECT_STREQ(error.GetErrorText().CStr(), "Aborted!");
    EXPECT_TRUE(m_controller.Frames().empty());
    EXPECT_FALSE(m_ctx.GetResultPicture());
}

TEST_F(PipelineTest, ExceptionFromAPass) {
    for (const std::size_t i : {std::size_t{0}, std::size_t{14}, kAllOnTrace.size() - 1}) {
        SCOPED_TRACE(kAllOnTrace[i]);
        StubPasses stubs;
        LCvtCtxResult ctx;
        const CError error = RunAllOn(
            stubs, ctx, i,
            [](LCvtPassCall& call) {
                call.context.GetError().SetError("pass error", 3);
                throw std::runtime_error("thrown by a pass");
            },
            [](LCvtPars& p) { p.o_time_limit_en = true; });
        EXPECT_STREQ(error.GetErrorText().CStr(), "Exception!");
        EXPECT_EQ(error.GetCode(), 0);
        EXPECT_STREQ(ctx.GetError().GetErrorText().CStr(), "Exception!");
        EXPECT_EQ(stubs.Trace().size(), i + 1);
        EXPECT_FALSE(ctx.GetResultPicture());
    }
    // The job was destroyed normally: every watchdog cancelled.
    EXPECT_EQ(m_clock.PendingTimers(), 0);
    EXPECT_EQ(m_clock.Cancels(), 3);
}

TEST_F(PipelineTest, StopAfterPictureStage) {
    struct Case {
        int32_t stopAfter;
        Strings trace;
        const char* error;
        bool result;
    };
    const Case cases[] = {
        {0, kQuietTrace, "", true},
        // Right after the stage-1 report: no pass runs.
        {1, {}, "", false},
        // After the final picture was kept.
        {2, kQuietTrace, "Aborted!", true},
        {3, kQuietTrace, "Aborted!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAfter);
        StubPasses stubs;
        m_env.passes = &stubs.Table();
        RecordingHandOff handOff;
        LCvtCtxResult ctx;
        SetQuietPars(ctx);
        ctx.o_stop_after_ps = c.stopAfter;
        const CError error = ConvertAndOutput(ctx, TwoStrokes(), XAFsName<char>(), m_env);
        EXPECT_STREQ(error.GetErrorText().CStr(), c.error);
        EXPECT_EQ(stubs.Trace(), c.trace);
        EXPECT_EQ(static_cast<bool>(ctx.GetResultPicture()), c.result);
        EXPECT_EQ(handOff.pictures.size(), c.result ? 1u : 0u);
    }
}

TEST(WatchdogDelayTest, TicksOfATimeLimit) {
    struct Case {
        double seconds;
        int32_t ticks;
    };
    const Case cases[] = {
        {0.01, 1},
        {2.0, 200},
        {10.0, 1000},
        {0.126, 13},
        {1000.0, 100000},
        {0.004, 1},
        {0.0, 1},
        {-5.0, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1},
        {1e12, std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(GetWatchdogDelay(c.seconds), c.ticks);
    }
}

// The watchdog on the hand-moved clock: due o_time_limit seconds after the job was built, it
// raises the abort flag, and the passes stop at the next check.
TEST_F(PipelineTest, Watchdog) {
    struct Case {
        int32_t advance;
        bool aborted;
    };
    for (const Case& c : {Case{199, false}, Case{200, true}}) {
        SCOPED_TRACE(c.advance);
        FakeCvtClock clock;
        StubPasses stubs;
        stubs.action = [&](LCvtPassCall& call) {
            if (stubs.calls.back().pass == LCvtPass::KeepRight) {
                clock.Advance(c.advance);
                EXPECT_EQ(call.context.IsAborted(), c.aborted);
            }
        };
        m_env.clock = &clock;
        m_env.passes = &stubs.Table();
        LCvtCtxResult ctx;
        SetQuietPars(ctx);
        ctx.o_keep_right = true;
        ctx.o_smart_interpolate = true;
        ctx.o_time_limit_en = true;
        ctx.o_time_limit = 2.0;
        const CError error = ConvertAndOutput(ctx, TwoStrokes(), XAFsName<char>(), m_env);
        EXPECT_FALSE(error.IsError());
        EXPECT_EQ(clock.Delays(), std::vector<int32_t>{200});
        const Strings trace = stubs.Trace();
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back(), c.aborted ? "KeepRight" : "CountOutputPoints");
        EXPECT_EQ(static_cast<bool>(ctx.GetResultPicture()), !c.aborted);
        // Destroying the job cancelled a watchdog that had not fired.
        EXPECT_EQ(clock.PendingTimers(), 0);
    }
}

// Without a connection from the link the job converts nothing: "Out of memory!", no watchdog.
TEST_F(PipelineTest, NoConnection) {
    m_link.failConnections = true;
    m_ctx.o_time_limit_en = true;
    m_ctx.o_zdv_addr_or_name = XAString<char>("Laser 1");
    const CError error = Run(TwoStrokes());
    EXPECT_STREQ(error.GetErrorText().CStr(), "Out of memory!");
    EXPECT_TRUE(m_stubs.calls.empty());
    EXPECT_TRUE(m_clock.Delays().empty());
    EXPECT_EQ(m_controller.Events(), Strings{"get Laser 1"});
}

// The context's error from before the job does not reach its result.
TEST_F(PipelineTest, EarlierErrorIsCleared) {
    m_ctx.GetError().SetError("old", 1);
    EXPECT_FALSE(Run(TwoStrokes()).IsError());
    EXPECT_EQ(m_stubs.Trace(), kQuietTrace);
}

// With correlation on, the ordered picture before the closing passes becomes the previous
// picture; a conversion abandoned before that keeps the one it was given.
TEST_F(PipelineTest, PreviousPictureForCorrelation) {
    XRef<LPic> given;
    ASSERT_NE(given.New(), nullptr);
    m_ctx.o_animation_korrelation = true;
    m_ctx.SetPreviousPicture(given);
    // The closed-contour pass, after the copy, marks the picture.
    m_stubs.action = [this](LCvtPassCall& call) {
        if (m_stubs.calls.back().pass == LCvtPass::ClosedContourOverlap) {
            call.picture[0].x = 42.0;
        }
    };
    m_ctx.o_overlap_cc = true;
    ASSERT_FALSE(Run(TwoStrokes()).IsError());
    const XRef<LPic>& kept = m_ctx.GetPreviousPicture();
    ASSERT_TRUE(kept);
    EXPECT_NE(kept.Get(), given.Get());
    ASSERT_EQ(kept->GetCount(), 4);
    EXPECT_EQ((*kept)[0].x, 0.0);
    EXPECT_EQ((*m_ctx.GetResultPicture())[0].x, 42.0);

    m_ctx.SetPreviousPicture(given);
    m_stubs.action = [this](LCvtPassCall& call) {
        if (m_stubs.calls.back().pass == LCvtPass::MatchPreviousFrame) {
            call.context.SetAbort();
        }
    };
    EXPECT_FALSE(Run(TwoStrokes()).IsError());
    EXPECT_EQ(m_ctx.GetPreviousPicture().Get(), given.Get());
}

// A context that records the range and the stage-1 picture.
class RangeCtx : public LCvtCtxResult {
public:
    bool WantsPicture(int32_t stage) const override { return stage == kInputStage || stage == 3; }
    void StageResult(int32_t stage, const LPic& picture) override {
        if (stage == kInputStage) {
            input = LPic(picture);
        }
        LCvtCtxResult::StageResult(stage, picture);
    }
    bool WantsRange() const override { return true; }
    void ReportRange(double xmin, double xmax, double ymin, double ymax, double zmin,
                     double zmax) override {
        range = {xmin, xmax, ymin, ymax, zmin, zmax};
    }
    std::vector<double> range;
    LPic input;
};

TEST_F(PipelineTest, AutoScalingAndRange) {
    struct Case {
        const char* name;
        bool maximize;
        bool clip;
        LPic picture;
        std::vector<double> box;      // the explicit clip box given
        std::vector<double> range;    // reported
        std::vector<double> first;    // x, y of the first two points of the stage-1 picture
        std::vector<double> movedBox; // the box the clip pass got
    };
    Case cases[] = {
        {"off",
         false,
         true,
         MakePicture({Pt(0.5, 0.0, 0.0), Pt(2.0, 1.0, 0.0)}),
         {-1, 1, -1, 1},
         {-2, 2, -1, 1, 0, 0},
         {0.5, 0.0, 2.0, 1.0},
         {-1, 1, -1, 1}},
        {"centred and scaled",
         true,
         false,
         MakePicture({Pt(2.0, 3.0, 0.0), Pt(4.0, 7.0, 0.0)}),
         {},
         {-0.5, 0.5, -1, 1, 0, 0},
         {-0.5, -1.0, 0.5, 1.0},
         {}},
        {"one point",
         true,
         false,
         MakePicture({Pt(3.0, 3.0, 1.0), Pt(3.0, 3.0, 1.0)}),
         {},
         {0, 0, 0, 0, 0, 0},
         {0.0, 0.0, 0.0, 0.0},
         {}},
        {"empty", true, false, LPic(), {}, {0, 0, 0, 0, 0, 0}, {}, {}},
        // Only the part inside the box counts, and the box moves with the picture.
        {"inside the clip box",
         true,
         true,
         MakePicture({Pt(0.0, 0.0, 0.0), Pt(4.0, 4.0, 0.0)}),
         {0, 2, 0, 2},
         {-3, 3, -3, 3, 0, 0},
         {-1.0, -1.0, 3.0, 3.0},
         {-1, 1, -1, 1}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        StubPasses stubs;
        LCvtClipBox clipped{};
        stubs.action = [&](LCvtPassCall& call) {
            if (stubs.calls.back().pass == LCvtPass::ClipToBox) {
                clipped = call.clipBox;
            }
        };
        m_env.passes = &stubs.Table();
        RangeCtx ctx;
        SetQuietPars(ctx);
        ctx.o_auto_maximize = c.maximize;
        ctx.o_clip_explicit = c.clip;
        if (c.clip) {
            ctx.o_clip_xmin = c.box[0];
            ctx.o_clip_xmax = c.box[1];
            ctx.o_clip_ymin = c.box[2];
            ctx.o_clip_ymax = c.box[3];
        }
        EXPECT_FALSE(ConvertAndOutput(ctx, c.picture, XAFsName<char>(), m_env).IsError());
        EXPECT_EQ(ctx.range, c.range);
        ASSERT_EQ(ctx.input.GetCount(), static_cast<int32_t>(c.first.size() / 2));
        for (std::size_t i = 0; i < c.first.size() / 2; ++i) {
            EXPECT_DOUBLE_EQ(ctx.input[static_cast<int32_t>(i)].x, c.first[2 * i]);
            EXPECT_DOUBLE_EQ(ctx.input[static_cast<int32_t>(i)].y, c.first[2 * i + 1]);
        }
        if (c.clip) {
            EXPECT_EQ((std::vector<double>{clipped.xmin, clipped.xmax, clipped.ymin, clipped.ymax}),
                      c.movedBox);
        }
    }
}

// The built passes: scaling and clipping run, the closed-contour pass always runs, the estimate
// is counted, and every pass that runs is heard by the observer.
TEST_F(PipelineTest, BuiltPasses) {
    class Observer final : public LCvtPassObserverInterface {
    public:
        void BeforePass(LCvtPass pass, const LCvtPassArgs& /*args*/) override {
            heard.push_back(std::string("+") + GetCvtPassName(pass));
        }
        void AfterPass(LCvtPass pass, const LCvtPassArgs& /*args*/) override {
            heard.push_back(std::string("-") + GetCvtPassName(pass));
        }
        Strings heard;
    } observer;
    m_env.passes = &GetBuiltCvtPasses();
    m_env.observer = &observer;
    m_ctx.o_scale = 2.0;
    m_ctx.o_clip_explicit = true;
    m_ctx.o_overlap_cc = true;
    const LPic input =
        MakePicture({Pt(0.0, 0.0, 0.0), Pt(0.4, 0.4, 0.0, Rgb(255, 255, 255), true),
                     Pt(0.3, 0.0, 0.0), Pt(0.9, 0.0, 0.0, Rgb(255, 255, 255), true)});
    ASSERT_FALSE(Run(input).IsError());
    EXPECT_EQ(observer.heard,
              (Strings{"+Scale", "-Scale", "+ClipToBox", "-ClipToBox", "+ClosedContourOverlap",
                       "-ClosedContourOverlap", "+CountOutputPoints", "-CountOutputPoints"}));
    ASSERT_TRUE(m_ctx.GetResultPicture());
    const LPic& result = *m_ctx.GetResultPicture();
    ASSERT_EQ(result.GetCount(), 4);
    EXPECT_DOUBLE_EQ(result[1].x, 0.8);
    EXPECT_DOUBLE_EQ(result[2].x, 0.6);
    EXPECT_DOUBLE_EQ(result[3].x, 1.0);
    EXPECT_GT(result.GetPointEstimate(), 0);
    EXPECT_EQ(result.GetPointEstimate(), m_ctx.GetPointEstimate());
}

// Every pass of the built table runs, in the pipeline's order, under the switches that run each
// kind once: the same calls as over the recording stubs (the padding's amount is the built
// count's).
TEST_F(PipelineTest, BuiltPassesInOrder) {
    class Recorder final : public LCvtPassObserverInterface {
    public:
        void BeforePass(LCvtPass pass, const LCvtPassArgs& args) override {
            heard.push_back(StubPasses::Describe({pass, args}));
        }
        void AfterPass(LCvtPass /*pass*/, const LCvtPassArgs& /*args*/) override {}
        Strings heard;
    } recorder;
    m_env.passes = &GetBuiltCvtPasses();
    m_env.observer = &recorder;
    AllOn(m_ctx);
    ASSERT_FALSE(Run(TwoStrokes()).IsError());
    ASSERT_EQ(recorder.heard.size(), kAllOnTrace.size());
    for (std::size_t i = 0; i + 1 < kAllOnTrace.size(); ++i) {
        EXPECT_EQ(recorder.heard[i], kAllOnTrace[i]) << i;
    }
    EXPECT_EQ(recorder.heard.back().rfind("PadToMinimumPoints ", 0), 0U);
    for (int32_t pass = 0; pass < kCvtPassCount; ++pass) {
        EXPECT_NE(GetBuiltCvtPasses()[static_cast<std::size_t>(pass)], nullptr) << pass;
    }
}

// The built orientation, anchor and order passes under their switches as the real-time set has
// them: two counter-clockwise squares and a line come out whole, the squares clockwise, their
// corners anchored, the line's ends anchored only by the closed-contour pass (1 repeat, none at
// the picture's first point).
TEST_F(PipelineTest, BuiltAnchorsAndOrder) {
    m_env.passes = &GetBuiltCvtPasses();
    m_ctx.o_keep_right = true;
    m_ctx.o_anchor_by_angle = true;
    m_ctx.o_anchor_by_scansim = true;
    m_ctx.o_max_anchor_min_max = true;
    m_ctx.o_reshuffle_cc = true;
    m_ctx.o_optimize_blanking = true;
    m_ctx.o_reshuffle_pic = true;
    LPic input;
    for (const double at : {-0.6, 0.3}) {
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {0.3, 0.0}, {0.3, 0.3}, {0.0, 0.3}}) {
            ASSERT_TRUE(input.Append(Pt(at + x, at + y, 0.0)));
        }
        ASSERT_TRUE(input.Append(Pt(at, at, 0.0, Rgb(255, 255, 255), true)));
    }
    ASSERT_TRUE(input.Append(Pt(-0.8, 0.8, 0.0)));
    ASSERT_TRUE(input.Append(Pt(-0.2, 0.8, 0.0, Rgb(255, 255, 255), true)));
    ASSERT_FALSE(Run(input).IsError());
    ASSERT_TRUE(m_ctx.GetResultPicture());
    const LPic& result = *m_ctx.GetResultPicture();
    ASSERT_EQ(result.GetCount(), input.GetCount());
    int32_t squares = 0;
    int32_t lines = 0;
    for (int32_t first = 0; first < result.GetCount();) {
        int32_t last = first;
        while (!result[last].blank) {
            ++last;
        }
        if (last - first == 4) {
            ++squares;
            double area = 0.0;
            for (int32_t i = first; i < last; ++i) {
                area += result[i].x * result[i + 1].y - result[i + 1].x * result[i].y;
                EXPECT_GT(result[i].repeat, 0) << "corner " << i;
            }
            EXPECT_LT(area, 0.0) << "clockwise";
            EXPECT_EQ(result[first].repeat, result[last].repeat);
        } else {
            ++lines;
            ASSERT_EQ(last - first, 1);
            EXPECT_EQ(result[first].repeat, first == 0 ? 0 : 1);
            EXPECT_EQ(result[last].repeat, 1);
        }
        first = last + 1;
    }
    EXPECT_EQ(squares, 2);
    EXPECT_EQ(lines, 1);
}

// The overlap block over the built passes, pass after pass: the first pass blanks the second
// copy of a stroke drawn twice, the second removes nothing and ends the block before the third.
TEST_F(PipelineTest, BuiltOverlapBlock) {
    class Counter final : public LCvtPassObserverInterface {
    public:
        void BeforePass(LCvtPass pass, const LCvtPassArgs& /*args*/) override {
            runs[static_cast<std::size_t>(pass)] += 1;
        }
        void AfterPass(LCvtPass /*pass*/, const LCvtPassArgs& /*args*/) override {}
        std::vector<int32_t> runs = std::vector<int32_t>(kCvtPassCount, 0);
    } counter;
    m_env.passes = &GetBuiltCvtPasses();
    m_env.observer = &counter;
    m_ctx.o_overlap_removal = true;
    m_ctx.o_overlap_isplitup = true;
    m_ctx.o_overlap_passes_vec = 3;
    // Without the block's recombiner run, which would split the strokes at their corner.
    m_ctx.o_overlap_recombine = false;
    const LPicPoint stroke[] = {Pt(-0.5, 0.0, 0.0), Pt(0.0, 0.25, 0.0),
                                Pt(0.5, 0.0, 0.0, Rgb(255, 255, 255), true)};
    const LPic input =
        MakePicture({stroke[0], stroke[1], stroke[2], stroke[0], stroke[1], stroke[2]});
    ASSERT_FALSE(Run(input).IsError());
    EXPECT_EQ(counter.runs[static_cast<std::size_t>(LCvtPass::FindOverlaps)], 2);
    EXPECT_EQ(counter.runs[static_cast<std::size_t>(LCvtPass::RemoveOverlaps)], 2);
    ASSERT_TRUE(m_ctx.GetResultPicture());
    const LPic& result = *m_ctx.GetResultPicture();
    ASSERT_EQ(result.GetCount(), 6);
    for (int32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(result[k].blank, k >= 2) << k;
    }
}

// Animation correlation over the built passes, frame after frame: the second frame, its strokes
// shuffled and one turned, comes out in the first frame's order, also when the correlation does
// not resample (a step of 0).
TEST_F(PipelineTest, BuiltCorrelationAcrossFrames) {
    m_env.passes = &GetBuiltCvtPasses();
    m_ctx.o_animation_korrelation = true;
    const std::vector<std::vector<std::pair<double, double>>> strokes = {
        {{-0.8, -0.8}, {-0.4, -0.7}, {-0.3, -0.3}, {-0.6, -0.2}},
        {{0.1, 0.5}, {0.4, 0.6}, {0.7, 0.5}, {0.8, 0.2}},
        {{0.3, -0.6}, {0.6, -0.6}, {0.6, -0.3}, {0.3, -0.3}},
    };
    const auto frame = [&strokes](std::initializer_list<int32_t> order) {
        LPic pic;
        for (const int32_t k : order) {
            const auto& s = strokes[static_cast<std::size_t>(k)];
            for (std::size_t i = 0; i < s.size(); ++i) {
                EXPECT_TRUE(pic.Append(
                    Pt(s[i].first, s[i].second, 0.0, Rgb(255, 255, 255), i + 1 == s.size())));
            }
        }
        return pic;
    };
    for (const double step : {0.07, 0.0}) {
        SCOPED_TRACE(step);
        m_ctx.o_animation_maxdist_d = step;
        m_ctx.SetPreviousPicture(XRef<LPic>());
        const LPic first = frame({0, 1, 2});
        ASSERT_FALSE(Run(first).IsError());
        LPic second = frame({2, 0, 1});
        second.ReverseRange(4, 7);
        ASSERT_FALSE(Run(second).IsError());
        ASSERT_TRUE(m_ctx.GetResultPicture());
        const LPic& result = *m_ctx.GetResultPicture();
        ASSERT_EQ(result.GetCount(), first.GetCount());
        for (int32_t i = 0; i < result.GetCount(); ++i) {
            EXPECT_DOUBLE_EQ(result[i].x, first[i].x) << i;
            EXPECT_DOUBLE_EQ(result[i].y, first[i].y) << i;
        }
    }
}

// The closing passes over the built passes: a picture scaled far beyond the stage is not
// interpolated into billions of points (a notice, not a failure: the picture goes out as it is,
// and the job is done), and a picture below the minimum output points is padded up to it.
TEST_F(PipelineTest, BuiltClosingPasses) {
    m_env.passes = &GetBuiltCvtPasses();
    const LPic input =
        MakePicture({Pt(-0.5, 0.0, 0.0), Pt(0.5, 0.0, 0.0, Rgb(255, 255, 255), true),
                     Pt(0.5, 0.5, 0.0), Pt(-0.5, 0.5, 0.0, Rgb(255, 255, 255), true)});
    m_ctx.o_smart_interpolate = true;
    m_ctx.o_scale = 1.0e9;
    const CError error = Run(input);
    EXPECT_FALSE(error.IsError());
    EXPECT_STREQ(error.GetMessageText().CStr(), kSmartInterpolationCapNotice);
    ASSERT_TRUE(m_ctx.GetResultPicture());
    EXPECT_EQ(m_ctx.GetResultPicture()->GetCount(), input.GetCount());

    m_ctx.ResetError();
    m_ctx.o_scale = 1.0;
    ASSERT_FALSE(Run(input).IsError());
    ASSERT_TRUE(m_ctx.GetResultPicture());
    const int32_t interpolated = m_ctx.GetResultPicture()->GetCount();
    EXPECT_GT(interpolated, input.GetCount());

    m_ctx.o_point_limit_min = true;
    m_ctx.o_point_limit_min_pts = 4000;
    ASSERT_FALSE(Run(input).IsError());
    ASSERT_TRUE(m_ctx.GetResultPicture());
    const LPic& padded = *m_ctx.GetResultPicture();
    EXPECT_EQ(padded.GetPointEstimate(), 4000);
    EXPECT_GT(padded.GetCount(), interpolated);
    EXPECT_TRUE(padded[padded.GetCount() - 1].blank);
    EXPECT_EQ(padded[padded.GetCount() - 1].x, -0.5);
}

// The stroke passes over the built table as the real-time set has them: the renderer's two-point
// strokes of a square, in any order and direction, are joined into one closed stroke from the
// first listed start round to it, whose midpoints straightening removes; a speck far from it
// becomes a dot.
TEST_F(PipelineTest, BuiltStrokePasses) {
    m_env.passes = &GetBuiltCvtPasses();
    m_ctx.o_recombine = true;
    m_ctx.o_recombine2 = true;
    m_ctx.o_to_dot = true;
    m_ctx.o_straighten = true;
    const LZdvXColor white = Rgb(255, 255, 255);
    const double segments[][4] = {
        {0.0, 0.0, 0.2, 0.0}, {0.4, 0.2, 0.4, 0.4}, {0.0, 0.4, 0.2, 0.4}, {0.4, 0.0, 0.4, 0.2},
        {0.0, 0.2, 0.0, 0.0}, {0.4, 0.0, 0.2, 0.0}, {0.2, 0.4, 0.4, 0.4}, {0.0, 0.4, 0.0, 0.2},
    };
    LPic input;
    for (const auto& g : segments) {
        ASSERT_TRUE(input.Append(Pt(g[0], g[1], 0.0, white)));
        ASSERT_TRUE(input.Append(Pt(g[2], g[3], 0.0, white, true)));
    }
    ASSERT_TRUE(input.Append(Pt(-0.5, -0.5, 0.0, white)));
    ASSERT_TRUE(input.Append(Pt(-0.502, -0.5, 0.0, white, true)));
    ASSERT_FALSE(Run(input).IsError());
    ASSERT_TRUE(m_ctx.GetResultPicture());
    const LPic& result = *m_ctx.GetResultPicture();
    ASSERT_EQ(result.GetCount(), 7);
    const double corners[][2] = {{0.0, 0.0}, {0.4, 0.0}, {0.4, 0.4}, {0.0, 0.4}, {0.0, 0.0}};
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(result[i].x, corners[i][0], 1e-12);
        EXPECT_NEAR(result[i].y, corners[i][1], 1e-12);
        EXPECT_EQ(result[i].blank, i == 4);
    }
    EXPECT_NEAR(result[5].x, -0.501, 1e-12);
    EXPECT_EQ(result[5].repeat, 1);
    EXPECT_TRUE(result[6].blank);
}

TEST(RecombinerSetupTest, FourRuns) {
    LCvtPars p;
    p.o_overlap_recombine_epsilon = 0.1;
    p.o_overlap_recombine_minangle = 11.0;
    p.o_overlap_recombine_ign_color = true;
    p.o_overlap_recombine_color_tol = 21;
    p.o_overlap_recombine_check_grp = true;
    p.o_recombine_epsilon = 0.2;
    p.o_recombine_minangle = 12.0;
    p.o_recombine2_epsilon = 0.3;
    p.o_recombine2_minangle = 13.0;
    p.o_recombine_color_tolerance = 22;
    p.o_recombine_check_grp = false;
    p.o_recombine_ignore_color = true;
    p.o_check_grp = true;
    p.o_hidden_line = true;
    p.o_max_recombine_edge_type = true;
    p.o_max_recombine_3d_angle = true;
    p.o_max_recombine_3d_dist = false;
    p.o_max_recombine_3d_epsilon = 0.7;

    struct Case {
        int32_t run;
        bool recombine2;
        bool second;
        int32_t mode;
        bool keep;
        double distance;
        double angle;
        bool ignore;
        int32_t tolerance;
        bool group;
        bool strict;
        bool tags;
    };
    const Case cases[] = {
        {kRecombineOverlap, false, false, 1, false, 0.1, 11.0, true, 21, true, true, false},
        {kRecombineOverlap, false, true, 1, false, 0.1, 11.0, true, 21, true, true, true},
        {kRecombineFirst, false, false, 2, false, 0.2, 12.0, false, 22, false, false, false},
        {kRecombineSecond, false, false, 2, true, 0.3, 13.0, false, 22, false, false, false},
        {kRecombineIgnoreColor, true, false, 0, true, 0.3, 13.0, true, 22, false, false, false},
        {kRecombineIgnoreColor, false, false, 0, true, 0.2, 12.0, true, 22, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "run " << c.run << " recombine2 " << c.recombine2
                                        << " second " << c.second);
        p.o_recombine2 = c.recombine2;
        const LRecombinerSetup s = MakeRecombinerSetup(p, c.run, true, c.second);
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.keepStrokes, c.keep);
        EXPECT_EQ(s.distance, c.distance);
        EXPECT_EQ(s.minAngle, c.angle);
        EXPECT_EQ(s.ignoreColor, c.ignore);
        EXPECT_EQ(s.colorTolerance, c.tolerance);
        EXPECT_EQ(s.checkGroup, c.group);
        EXPECT_EQ(s.strictEdgeKind, c.strict);
        EXPECT_EQ(s.checkSourceTags, c.tags);
        EXPECT_TRUE(s.checkEdgeKind);
        EXPECT_TRUE(s.check3dAngle);
        EXPECT_FALSE(s.use3dDepth);
        EXPECT_EQ(s.depthWeight, 0.7);
    }
}

// An optimiser whose cost follows a script; each round may move the clock.
class ScriptedOptimizer final : public LCvtPathOptimizerInterface {
public:
    ScriptedOptimizer(std::vector<double> costs, FakeCvtClock& clock, int32_t ticksPerRound)
        : m_costs(std::move(costs)), m_clock(clock), m_ticks(ticksPerRound) {}

    bool Load(const LPic& picture) override {
        m_loaded = picture.GetCount();
        m_cost = m_costs.at(0);
        return loads;
    }
    void Round(int32_t round) override {
        rounds.push_back(round);
        m_cost = rounds.size() < m_costs.size() ? m_costs[rounds.size()] : m_costs.back();
        m_clock.Advance(m_ticks);
        if (onRound) {
            onRound();
        }
    }
    double GetCost() const override { return m_cost; }
    LPic GetResult() override {
        LPic result;
        EXPECT_TRUE(result.SetSize(m_loaded + 1, 16));
        return result;
    }

    std::vector<int32_t> rounds;
    std::function<void()> onRound;
    bool loads = true;

private:
    std::vector<double> m_costs;
    FakeCvtClock& m_clock;
    int32_t m_ticks;
    double m_cost = 0.0;
    int32_t m_loaded = 0;
};

TEST(PathOptimizerLoopTest, Budget) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> costs; // after loading, then after each round
        int32_t fails;
        int32_t timeout;
        int32_t ticksPerRound;
        int32_t mode;
        std::vector<int32_t> rounds;
    };
    const Case cases[] = {
        // 90 < 99 improves; 89.5 and 89 are not below 0.99 times the cost before them.
        {"two fails", {100, 90, 89.5, 89, 10}, 2, 6000, 0, kOptimizeFirst, {0, 1, 2}},
        {"at least one round", {100, 1}, 0, 6000, 0, kOptimizeFirst, {0}},
        {"time budget", {100, 50, 25, 12, 6, 3}, 2, 5, 2, kOptimizeFirst, {0, 1, 2}},
        {"NaN is no improvement", {100, nan, nan, 1}, 2, 6000, 0, kOptimizeFirst, {0, 1}},
        {"second optimisation", {100, 90, 89.5, 89}, 2, 6000, 0, kOptimizeSecond, {10, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCvtClock clock;
        LCvtCtx ctx;
        ctx.o_optimize_fails = c.fails;
        ctx.o_optimize_timeout = c.timeout;
        ctx.o_optimize_improvement = 0.99;
        ScriptedOptimizer optimizer(c.costs, clock, c.ticksPerRound);
        LPic picture = TwoStrokes();
        EXPECT_EQ(RunPathOptimizer(optimizer, picture, ctx, c.mode, clock),
                  static_cast<int32_t>(c.rounds.size()));
        EXPECT_EQ(optimizer.rounds, c.rounds);
        EXPECT_EQ(picture.GetCount(), 5);
    }

    // A raised abort flag ends the loop after the round that saw it.
    FakeCvtClock clock;
    LCvtCtx ctx;
    ScriptedOptimizer optimizer({100, 50, 25, 12, 6}, clock, 0);
    optimizer.onRound = [&] {
        if (optimizer.rounds.size() == 2) {
            ctx.SetAbort();
        }
    };
    LPic picture = TwoStrokes();
    EXPECT_EQ(RunPathOptimizer(optimizer, picture, ctx, kOptimizeFirst, clock), 2);

    // An optimiser that cannot take the picture runs no round and leaves the picture alone.
    ScriptedOptimizer refusing({100, 50}, clock, 0);
    refusing.loads = false;
    LPic kept = TwoStrokes();
    EXPECT_EQ(RunPathOptimizer(refusing, kept, ctx, kOptimizeFirst, clock), 0);
    EXPECT_TRUE(refusing.rounds.empty());
    EXPECT_TRUE(SamePoints(kept, TwoStrokes()));
}

} // namespace
