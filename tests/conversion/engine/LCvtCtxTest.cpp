// The conversion context: copies, the stop-after tests of the stage reports, and the result
// context that keeps the final picture and hands it to the Super Preview.

#include "conversion/passes/LCvtCtx.h"

#include "conversion/engine/LCvtCtxResult.h"
#include "conversion/picture/LPic.h"
#include "tests/conversion/engine/EngineFakes.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A result context that also wants the pictures and values of other stages, and records them.
class RecordingCtx : public LCvtCtxResult {
public:
    bool WantsPicture(int32_t stage) const override { return stage == 1 || stage == kFinalStage; }
    bool WantsInfo(int32_t /*stage*/) const override { return true; }
    void StageResult(int32_t stage, const LPic& picture) override {
        stages.push_back(stage);
        if (stage != kFinalStage) {
            staged.push_back(LPic(picture));
        }
        LCvtCtxResult::StageResult(stage, picture);
    }
    void StageInfo(int32_t stage, int32_t value, const XAString<char>& text) override {
        infos.push_back({stage, value, text.CStr()});
    }

    struct Info {
        int32_t stage;
        int32_t value;
        std::string text;
    };
    std::vector<int32_t> stages;
    std::vector<LPic> staged;
    std::vector<Info> infos;
};

class TextSource : public LCvtStageTextSourceInterface {
public:
    XAString<char> GetStageText(bool second, bool /*flag*/) const override {
        return XAString<char>(second ? "second" : "");
    }
};

LPic TwoPoints() {
    return MakePicture({Pt(0.1, 0.2, 0.0, Rgb(10, 20, 30)), Pt(0.5, 0.5, 0.0, Rgb(200, 0, 0))});
}

TEST(LCvtCtxTest, CopiesShareThePicturesAndTexts) {
    LCvtCtxResult a;
    a.o_scale = 3.5;
    a.SetAbort();
    a.GetError().SetError("first", 4);
    XRef<LPic> previous;
    ASSERT_NE(previous.New(), nullptr);
    a.SetPreviousPicture(previous);
    a.SetInfoText(XAString<char>("info"));
    a.SetAspect(1.0f, 0.5f);
    LPic final = TwoPoints();
    a.StageResult(LCvtCtx::kFinalStage, final);

    const LCvtCtxResult copied(a);
    LCvtCtxResult assigned;
    assigned = a;
    for (const LCvtCtxResult* c : {&copied, static_cast<const LCvtCtxResult*>(&assigned)}) {
        EXPECT_EQ(c->o_scale, 3.5);
        EXPECT_TRUE(c->IsAborted());
        EXPECT_STREQ(c->GetError().GetErrorText().CStr(), "first");
        EXPECT_EQ(c->GetPreviousPicture().Get(), previous.Get());
        EXPECT_EQ(c->GetInfoText().CStr(), a.GetInfoText().CStr());
        EXPECT_EQ(c->GetResultPicture().Get(), a.GetResultPicture().Get());
        EXPECT_EQ(c->GetPointCount(), 2);
        EXPECT_EQ(c->GetAspectY(), 0.5f);
        // The anchor arrays point into the copy, not into the source.
        EXPECT_EQ(c->anchor_a_angle[2], &c->o_anchor_a2_angle);
    }
    EXPECT_EQ(previous.GetRefCount(), 4);
}

// o_stop_after_ps raises the abort flag once a reported stage reaches it.
TEST(LCvtCtxTest, StopAfterPictureStage) {
    struct Case {
        int32_t stopAfter;
        int32_t stage;
        bool aborts;
    };
    const Case cases[] = {
        {0, 1, false}, {0, 3, false}, {1, 1, true},  {1, 3, true},
        {2, 1, false}, {2, 3, true},  {3, 1, false}, {3, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stop after " << c.stopAfter << ", stage " << c.stage);
        RecordingCtx ctx;
        ctx.o_stop_after_ps = c.stopAfter;
        LPic picture = TwoPoints();
        ctx.ReportPicture(c.stage, picture);
        EXPECT_EQ(ctx.IsAborted(), c.aborts);
        // The picture was delivered before the flag went up.
        EXPECT_EQ(ctx.stages, std::vector<int32_t>{c.stage});
        // Once aborted, reports do nothing.
        ctx.SetAbort();
        ctx.ReportPicture(c.stage, picture);
        ctx.ReportStage(c.stage, 5);
        EXPECT_EQ(ctx.stages.size(), 1u);
        EXPECT_TRUE(ctx.infos.empty());
    }
}

TEST(LCvtCtxTest, StageValuesAndTexts) {
    RecordingCtx ctx;
    ctx.o_stop_after_bs = 2;
    ctx.ReportStage(1, 7);
    EXPECT_FALSE(ctx.IsAborted());
    ctx.ReportStageText(1, TextSource(), false, false); // no text: nothing passed on
    ctx.ReportStageText(1, TextSource(), true, false);
    ASSERT_EQ(ctx.infos.size(), 2u);
    EXPECT_EQ(ctx.infos[0].value, 7);
    EXPECT_EQ(ctx.infos[1].text, "second");
    ctx.ReportStageText(2, TextSource(), false, false);
    EXPECT_TRUE(ctx.IsAborted());

    // The plain context wants nothing; its stop test still acts.
    LCvtCtx plain;
    plain.o_stop_after_bs = 1;
    plain.ReportStage(1, 0);
    EXPECT_TRUE(plain.IsAborted());
}

// A stage other than 3 gets a coloured copy; the reported picture itself stays as it is.
TEST(LCvtCtxTest, IntermediatePicturesAreColouredCopies) {
    RecordingCtx ctx;
    ctx.o_color_none = true;
    ctx.o_ilda_palette = true;
    LPic picture = TwoPoints();
    ctx.ReportPicture(LCvtCtx::kInputStage, picture);
    ASSERT_EQ(ctx.staged.size(), 1u);
    EXPECT_EQ(ctx.staged[0][0].color.r, 255);
    EXPECT_EQ(ctx.staged[0][0].color.g, 255);
    EXPECT_EQ(picture[0].color.r, 10);
    // No final picture was kept for stage 1.
    EXPECT_FALSE(ctx.GetResultPicture());
}

TEST(LCvtCtxTest, ResultKeepsACopyAndHandsItOn) {
    struct Case {
        const char* name;
        LPic picture;
        int32_t estimate;
        bool display;
        int32_t count;
        bool counted; // the estimate comes from CountOutputPoints
    };
    LPic empty;
    Case cases[] = {
        {"estimate counted", TwoPoints(), 0, true, 2, true},
        {"own estimate kept", TwoPoints(), 321, true, 2, false},
        {"no Super Preview", TwoPoints(), 0, false, 2, true},
        {"empty picture", empty, 0, true, 0, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHandOff handOff;
        LCvtCtxResult ctx;
        ctx.o_display_in_super_preview = c.display;
        ctx.SetAspect(1.0f, 0.75f);
        c.picture.SetPointEstimate(c.estimate);
        ctx.ReportPicture(LCvtCtx::kFinalStage, c.picture);
        ASSERT_TRUE(ctx.GetResultPicture());
        const LPic& kept = *ctx.GetResultPicture();
        EXPECT_NE(&kept, &c.picture);
        EXPECT_EQ(kept.GetGrowStep(), 0);
        EXPECT_EQ(kept.GetCount(), c.count);
        EXPECT_EQ(ctx.GetPointCount(), c.count);
        EXPECT_EQ(ctx.GetPointEstimate(),
                  c.counted ? c.picture.CountOutputPoints(ctx) : c.estimate);
        ASSERT_EQ(handOff.pictures.size(), c.display ? 1u : 0u);
        if (c.display) {
            EXPECT_EQ(handOff.pictures[0].Get(), ctx.GetResultPicture().Get());
            EXPECT_EQ(handOff.aspects[0], std::make_pair(1.0f, 0.75f));
        }
    }
}

// A picture handed over as the final one: the result takes its points instead of copying them,
// and keeps no slack; the job's picture is left empty. Without memory for the result picture the
// handed picture stays whole and only the counts are stored.
TEST(LCvtCtxTest, ResultTakesAHandedOverPicture) {
    const LPic expected = TwoPoints();
    for (const bool slack : {false, true}) {
        SCOPED_TRACE(slack ? "with slack" : "without slack");
        RecordingHandOff handOff;
        LCvtCtxResult ctx;
        ctx.o_display_in_super_preview = true;
        LPic picture = TwoPoints();
        if (slack) {
            ASSERT_TRUE(picture.Reserve(100));
        } else {
            picture.SetGrowStep(0);
        }
        const LPicPoint* points = picture.GetPoints();
        ctx.ReportFinalPicture(picture);
        ASSERT_TRUE(ctx.GetResultPicture());
        const LPic& kept = *ctx.GetResultPicture();
        EXPECT_TRUE(picture.IsEmpty());
        EXPECT_EQ(kept.GetGrowStep(), 0);
        EXPECT_TRUE(SamePoints(kept, expected));
        // Points without slack stay where they were (the trim of a block with slack may move
        // them or not, as the allocator decides).
        if (!slack) {
            EXPECT_EQ(kept.GetPoints(), points);
        }
        EXPECT_EQ(ctx.GetPointCount(), 2);
        EXPECT_EQ(ctx.GetPointEstimate(), expected.CountOutputPoints(ctx));
        ASSERT_EQ(handOff.pictures.size(), 1u);
        EXPECT_EQ(handOff.pictures[0].Get(), ctx.GetResultPicture().Get());
    }
    LCvtCtxResult ctx;
    LPic picture = TwoPoints();
    picture.SetPointEstimate(9);
    {
        ScopedAllocationFailure failure(0);
        ctx.ReportFinalPicture(picture);
        EXPECT_TRUE(failure.Failed());
    }
    EXPECT_FALSE(ctx.GetResultPicture());
    EXPECT_TRUE(SamePoints(picture, expected));
    EXPECT_EQ(ctx.GetPointCount(), 2);
    EXPECT_EQ(ctx.GetPointEstimate(), 9);
}

// Without memory for the copy there is no result picture and nothing is handed on, but the
// counts are stored.
TEST(LCvtCtxTest, ResultWithoutMemory) {
    // The block of the picture fails, or the block of its points.
    for (const int32_t failing : {0, 1}) {
        SCOPED_TRACE(failing);
        RecordingHandOff handOff;
        LCvtCtxResult ctx;
        LPic picture = TwoPoints();
        picture.SetPointEstimate(9);
        {
            ScopedAllocationFailure failure(failing);
            ctx.ReportPicture(LCvtCtx::kFinalStage, picture);
            EXPECT_TRUE(failure.Failed());
        }
        EXPECT_FALSE(ctx.GetResultPicture());
        EXPECT_TRUE(handOff.pictures.empty());
        EXPECT_EQ(ctx.GetPointCount(), 2);
        EXPECT_EQ(ctx.GetPointEstimate(), 9);
    }
}

} // namespace
