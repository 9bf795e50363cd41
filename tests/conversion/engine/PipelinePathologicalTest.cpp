// The whole conversion pipeline on hostile pictures (PipelinePictures.h): one dense cell, a long
// stroke drawn twice, tens of thousands of tiny strokes, sorting to a reference, two frames
// correlated, a long closed contour through the scanner simulation, straightening's worst case,
// one point far outside the stage, NaN and infinite coordinates. Each case must finish (the
// path optimiser's work is bounded by rounds, not by time: the clock moves one round's budget
// per reading), lose no point that was drawn, spread no NaN and estimate an output it can make.
// One hostile picture is bounded only by the job's time limit; its test fires the limit.
//
// The sizes here are a fraction of the hostile sizes, so that the sanitizer builds run the suite
// in seconds; the benchmarks (bench/PipelineBench.cpp) run every case at its full size.

#include "conversion/LCvtPars.h"
#include "conversion/engine/CvtPassTable.h"
#include "conversion/engine/LCvtCtx.h"
#include "conversion/engine/LDxfParser.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/archive/CError.h"
#include "system/files/Random.h"
#include "system/files/XAFsName.h"
#include "tests/conversion/engine/EngineFakes.h"
#include "tests/conversion/engine/PipelinePictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace pp = pipeline_pictures;

// The share of a case's hostile size that the test converts.
constexpr int32_t kSizeDivisor = 5;

int32_t TestSize(const pp::HostileCase& c) {
    if (const char* full = std::getenv("VP_HOSTILE_FULL"); full != nullptr && *full != '\0') {
        return c.fullSize;
    }
    // The mesh detail of the non-finite cases is small already.
    return c.fullSize < 1000 ? c.fullSize : c.fullSize / kSizeDivisor;
}

// Counts the runs of each pass.
class PassCounter final : public LCvtPassObserverInterface {
public:
    void BeforePass(LCvtPass pass, const LCvtPassArgs& /*args*/) override {
        runs[static_cast<std::size_t>(pass)] += 1;
    }
    void AfterPass(LCvtPass /*pass*/, const LCvtPassArgs& /*args*/) override {}
    [[nodiscard]] int32_t Runs(LCvtPass pass) const { return runs[static_cast<std::size_t>(pass)]; }
    std::vector<int32_t> runs = std::vector<int32_t>(kCvtPassCount, 0);
};

// The length of the lit moves between finite points.
double LitLength(const LPic& pic) {
    double length = 0.0;
    for (int32_t i = 0; i + 1 < pic.GetCount(); ++i) {
        if (!pic[i].blank && pp::IsFinite(pic[i]) && pp::IsFinite(pic[i + 1])) {
            length += std::hypot(pic[i + 1].x - pic[i].x, pic[i + 1].y - pic[i].y);
        }
    }
    return length;
}

// Converts `input` as the next frame of `ctx` and checks what every case must show.
void ConvertAndCheck(LCvtCtxResult& ctx, const LPic& input, LCvtJobEnvironment& env) {
    const CError error = ConvertAndOutput(ctx, input, XAFsName<char>(), env);
    ASSERT_FALSE(error.IsError()) << error.GetErrorText().CStr();
    ASSERT_TRUE(ctx.GetResultPicture());
    const LPic& result = *ctx.GetResultPicture();
    // Points without a place are carried or copied (a stroke end written twice), never spread
    // into their neighbours.
    EXPECT_LE(pp::CountNonFinite(result), 2 * pp::CountNonFinite(input)) << "NaN spread";
    // Joined ends move by up to the recombination distance; a stroke whose extent is below the
    // dot size becomes a dot at its middle, and a dot within o_dot_del_dist of a line is
    // deleted; straightening keeps every point within its epsilon of a line.
    const double tolerance = ctx.o_recombine2_epsilon + ctx.o_to_dot_size * std::sqrt(0.5) +
                             ctx.o_dot_del_dist + ctx.o_straighten_epsilon + 1e-9;
    const std::vector<int32_t> lost = pp::UncoveredPoints(input, result, tolerance);
    EXPECT_TRUE(lost.empty()) << lost.size() << " input points lost, the first at index "
                              << (lost.empty() ? -1 : lost.front()) << " ("
                              << (lost.empty() ? 0.0 : input[lost.front()].x) << ", "
                              << (lost.empty() ? 0.0 : input[lost.front()].y) << ")";
    // An estimate the output can make (a move to a point without a place once counted the
    // largest number of travel points).
    EXPECT_GT(result.GetPointEstimate(), 0);
    EXPECT_LE(result.GetPointEstimate(), LPic::kMaxOutputPoints);
}

class PipelinePathologicalTest : public testing::TestWithParam<pp::HostileCase> {};

TEST_P(PipelinePathologicalTest, FinishesAndLosesNothing) {
    const pp::HostileCase& c = GetParam();
    const LPic input = c.picture(TestSize(c));
    LCvtCtxResult ctx;
    ctx.Assign(pp::DefaultSet(c.set), LCvtPars::AllGroups);
    if (c.tune != nullptr) {
        c.tune(ctx);
    }
    // Each reading of the clock ends an optimiser round after one sweep, and the pipeline's
    // optimiser loop after two rounds.
    pp::SteppingCvtClock clock(ctx.o_optimize_timeout_step);
    PassCounter first;
    LCvtJobEnvironment env;
    env.clock = &clock;
    env.observer = &first;
    ResetRandom();
    ConvertAndCheck(ctx, input, env);
    if (c.check == pp::HostileCheck::DrawnOnce) {
        // The second copy goes dark (a little of it may stay lit where the copies are cut).
        EXPECT_LT(LitLength(*ctx.GetResultPicture()), 0.55 * LitLength(input));
    }
    if (c.check == pp::HostileCheck::Anchored) {
        int32_t anchored = 0;
        for (const LPicPoint& p : *ctx.GetResultPicture()) {
            anchored += p.repeat > 0 ? 1 : 0;
        }
        EXPECT_GT(anchored, 0);
    }
    if (c.check == pp::HostileCheck::Correlated) {
        PassCounter second;
        env.observer = &second;
        ConvertAndCheck(ctx, pp::NextFrame(input, 0.002, 5), env);
        EXPECT_EQ(first.Runs(LCvtPass::OptimizePath), 1) << "the first frame is optimised";
        EXPECT_EQ(second.Runs(LCvtPass::MatchPreviousFrame), 1);
        EXPECT_EQ(second.Runs(LCvtPass::OptimizePath), 0) << "the second frame follows the first";
    }
}

// The render set's overlap removal on the spiral of straightening's worst case: every long move
// passes near many corners and is cut at each, a number of points that grows with the square
// of the spiral's length, so only the job's time limit bounds it. Here the limit runs out as
// overlap removal starts: the pass stops at its next check, no pass after it runs, and the job
// ends without a picture and without an error, as an aborted conversion does, but with the
// notice that names the time limit, so that the frame is not lost in silence.
TEST(PipelineTimeLimitTest, StopsOverlapRemovalOfASpiral) {
    const LPic input = pp::SpiralPicture(10000);
    LCvtCtxResult ctx;
    ctx.Assign(pp::DefaultSet(1), LCvtPars::AllGroups);
    ASSERT_TRUE(ctx.o_time_limit_en);
    FakeCvtClock clock;
    class LimitAtOverlapRemoval final : public LCvtPassObserverInterface {
    public:
        LimitAtOverlapRemoval(FakeCvtClock& clock, int32_t delay)
            : m_clock(clock), m_delay(delay) {}
        void BeforePass(LCvtPass pass, const LCvtPassArgs& /*args*/) override {
            heard.push_back(pass);
            if (pass == LCvtPass::RemoveOverlaps) {
                m_clock.Advance(m_delay);
            }
        }
        void AfterPass(LCvtPass /*pass*/, const LCvtPassArgs& /*args*/) override {}
        std::vector<LCvtPass> heard;

    private:
        FakeCvtClock& m_clock;
        int32_t m_delay;
    } limit(clock, GetWatchdogDelay(ctx.o_time_limit));
    LCvtJobEnvironment env;
    env.clock = &clock;
    env.observer = &limit;
    const CError error = ConvertAndOutput(ctx, input, XAFsName<char>(), env);
    EXPECT_FALSE(error.IsError()) << error.GetErrorText().CStr();
    EXPECT_EQ(error.GetState(), CError::kNotice);
    EXPECT_STREQ(error.GetMessageText().CStr(),
                 "The conversion stopped at its time limit of 10.00 s: the frame has no laser "
                 "picture.");
    EXPECT_TRUE(ctx.IsAborted());
    EXPECT_FALSE(ctx.GetResultPicture());
    ASSERT_FALSE(limit.heard.empty());
    EXPECT_EQ(limit.heard.back(), LCvtPass::RemoveOverlaps);
}

INSTANTIATE_TEST_SUITE_P(HostilePictures, PipelinePathologicalTest,
                         testing::ValuesIn(pp::kHostileCases),
                         [](const testing::TestParamInfo<pp::HostileCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
