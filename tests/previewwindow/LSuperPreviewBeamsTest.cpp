// The window's beams and images on the real driver: whole frames by their pixels, and the
// live-picture hand-off from a picture to the drawn frame (the painter's own geometry:
// LPreviewBeamPainterTest.cpp).

#include "conversion/passes/LCvtCtx.h"
#include "platform/user/MessageQueue.h"
#include "previewwindow/LSuperPreview.h"
#include "system/tasks/LMutex.h"
#include "tests/previewwindow/PreviewImageBuilder.h"
#include "tests/previewwindow/PreviewWindowFixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace {

using namespace preview_window_test;

// Colours are 0xRRGGBB, so red is the high byte; in a captured pixel it is p[2], with green in
// p[1] and blue in p[0].
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;

// Each test gets its own preview, opened for drawing at the same tick value of 1000. A failed
// ASSERT in SetUp makes gtest skip the test body, so the tests use m_preview without checking it.
class SuperPreviewBeamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ManualTicks() = 1000;
        m_preview = MakePreview();
        ASSERT_TRUE(OpenForBeams(*m_preview));
    }
    void TearDown() override { m_preview.reset(); }

    LSuperPreviewPars& Pars() { return m_preview->Pars(); }

    // Draws synchronously and then reads the pixels back. A test that must not cause a redraw
    // itself calls Capture directly instead.
    PreviewPicture Frame() {
        m_preview->RedrawNow();
        return Capture(*m_preview);
    }

    std::unique_ptr<LSuperPreview> m_preview;
};

// Lit pixels of a frame and their bounding box.
struct LitBox {
    // The bounds start inverted, beyond any frame coordinate, so the first lit pixel sets all
    // four. With nothing lit, left stays at 1048576 and right at -1, which fails the position
    // checks instead of passing by chance.
    int count = 0;
    int left = 1 << 20;
    int right = -1;
    int top = 1 << 20;
    int bottom = -1;
};
// The bounds are inclusive, and rows count downwards, so a larger top is lower in the frame.
LitBox FindLit(const PreviewPicture& picture) {
    LitBox box;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.Lit(x, y)) {
                ++box.count;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

// --- Whole frames ---

TEST_F(SuperPreviewBeamsTest, TestCircleIsAYellowRingOfRadius240) {
    Pars().o_draw_circle = true;
    Pars().o_fog_intensity = 0.0F; // the ring alone, no fog fan
    const PreviewPicture picture = Frame();
    int lit = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (!picture.Lit(x, y)) {
                continue;
            }
            ++lit;
            // Distances are taken from the pixel's centre, hence the 0.5, to the middle of the 640
            // by 480 frame.
            const double r = std::hypot(x + 0.5 - 320.0, y + 0.5 - 240.0);
            ASSERT_NEAR(r, 240.0, 2.0) << x << "," << y;
            const uint8_t* p = picture.At(x, y);
            ASSERT_GT(p[2], 200) << x << "," << y; // red
            ASSERT_GT(p[1], 200) << x << "," << y; // green
            ASSERT_LT(p[0], 40) << x << "," << y;  // blue
        }
    }
    // A one-pixel line takes one pixel per step of its longer axis, so a full ring has about 8 *
    // 240 / sqrt(2) = 1358 pixels. The limit lies just below that and fails a ring with a sizeable
    // gap.
    EXPECT_GT(lit, 1300); // a one-pixel ring of radius 240
    EXPECT_FALSE(picture.Lit(320, 240));
    EXPECT_FALSE(picture.Lit(0, 0));
    EXPECT_FALSE(picture.Lit(639, 479));
}

TEST_F(SuperPreviewBeamsTest, LivePictureUsesItsOwnExtents) {
    Pars().o_fog_force = 0;
    // 4:3 and 16:9 renders map -1..1 across the whole width (a square view would give 200..440).
    for (const float halfY : {0.75F, 0.5625F}) {
        SCOPED_TRACE(halfY);
        m_preview->LivePicture().SetPendingPicture(
            MakeTestPicture({{-0.5, 0.0, 0, true}, {0.5, 0.0, kRed, false}}),
            LLivePictureValues{1.0F, halfY, 30000.0F, 0, 0.0F, 0.0F});
        // One unit of x is the half width of 320 pixels, so the line runs from 320 - 160 = 160 to
        // 320 + 160 = 480. At y 0 it falls on the boundary between rows 239 and 240, hence the
        // range of 238 to 241.
        const LitBox box = FindLit(Frame());
        EXPECT_GT(box.count, 300);
        EXPECT_NEAR(box.left, 160, 2);
        EXPECT_NEAR(box.right, 480, 2);
        EXPECT_GE(box.top, 238);
        EXPECT_LE(box.bottom, 241);
    }
}

TEST_F(SuperPreviewBeamsTest, HalfExtentsThatAreNotPositiveAndFiniteCountAsOne) {
    Pars().o_fog_force = 0;
    // NaN compares false with everything, so a test for values of 0 or less alone would let it
    // through; infinity passes such a test too.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float half : {nan, inf, 0.0F, -1.0F}) {
        SCOPED_TRACE(half);
        m_preview->LivePicture().SetPendingPicture(
            MakeTestPicture({{-0.5, 0.0, 0, true}, {0.5, 0.0, kRed, false}}),
            LLivePictureValues{half, half, 30000.0F, 0, 0.0F, 0.0F});
        // A square view: 0.75 of the half width.
        const LitBox box = FindLit(Frame());
        // One unit is 0.75 * 320 = 240 pixels here, so the ends lie 120 pixels either side of 320.
        EXPECT_NEAR(box.left, 200, 2);
        EXPECT_NEAR(box.right, 440, 2);
        // The stored value itself is corrected, not just the view, so later readers of Values()
        // get 1 as well.
        EXPECT_EQ(m_preview->LivePicture().Values().halfX, 1.0F);
    }
}

TEST_F(SuperPreviewBeamsTest, CrossingLinesAddUpUnlessBlendingIsOff) {
    Pars().o_fog_force = 0;
    Pars().o_graphics_intensity = 2.0F; // full colours (0.7 + 1)
    // Two lines crossing at the centre. The third point is blank, so the beam moves to the second
    // line's start without drawing a stroke between them. The picture is handed over once and
    // stays current for both passes below.
    m_preview->LivePicture().SetPendingPicture(
        MakeTestPicture({{-0.5, 0.0, 0, true},
                         {0.5, 0.0, kRed, false},
                         {0.0, -0.5, 0, true},
                         {0.0, 0.5, kGreen, false}}),
        LLivePictureValues{1.0F, 1.0F, 30000.0F, 0, 0.0F, 0.0F});
    for (const bool noBlending : {false, true}) {
        SCOPED_TRACE(noBlending);
        Pars().o_no_blending = noBlending;
        // Runs after the flag has changed and before the frame, so that the frame is drawn with GL
        // state set up for this pass.
        m_preview->InitGlState();
        const PreviewPicture picture = Frame();
        int yellow = 0;
        int green = 0;
        // A 9 by 9 pixel window around the crossing at (320, 240).
        for (int y = 236; y <= 244; ++y) {
            for (int x = 316; x <= 324; ++x) {
                const uint8_t* p = picture.At(x, y);
                yellow += (p[2] > 200 && p[1] > 200) ? 1 : 0;
                green += (p[2] < 40 && p[1] > 200) ? 1 : 0;
            }
        }
        // Red and green add up to yellow only where the lines meet. The green count covers the
        // vertical line beside the crossing, which keeps its own colour in both passes and shows
        // that the line was drawn at all.
        EXPECT_EQ(yellow > 0, !noBlending);
        EXPECT_GT(green, 0);
    }
}

// --- The hand-off ---

TEST_F(SuperPreviewBeamsTest, OnlyTheLatestHandOffIsDrawnAndAnEmptyOneClears) {
    Pars().o_fog_force = 0;
    const LLivePictureValues values{1.0F, 1.0F, 30000.0F, 0, 0.0F, 0.0F};
    // Lines at y 0.5 (first) and -0.5 (second), 90 pixels above and below the centre.
    m_preview->LivePicture().SetPendingPicture(
        MakeTestPicture({{-0.5, 0.5, 0, true}, {0.5, 0.5, kRed, false}}), values);
    // No frame is drawn between the two hand-offs, so this one replaces the first before it was
    // ever shown.
    m_preview->LivePicture().SetPendingPicture(
        MakeTestPicture({{-0.5, -0.5, 0, true}, {0.5, -0.5, kGreen, false}}), values);
    LitBox box = FindLit(Frame());
    EXPECT_GT(box.count, 100);
    // The first picture's line would lie above the centre and pull the top below 240, so this also
    // proves that it was not drawn.
    EXPECT_GE(box.top, 240 + 88);
    // Kept and drawn again at the next frame.
    EXPECT_EQ(FindLit(Frame()).count, box.count);
    struct Row {
        const char* name;
        void (*clear)(LSuperPreview&);
    };
    const Row rows[] = {
        {"empty hand-off",
         [](LSuperPreview& p) {
             p.LivePicture().SetPendingPicture(XRef<LPic>(), LLivePictureValues{});
         }},
        {"Clear", [](LSuperPreview& p) { p.LivePicture().ClearLivePicture(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Handed over anew for each row, since the previous row cleared it; the ASSERT after it
        // makes sure there is something to clear.
        m_preview->LivePicture().SetPendingPicture(
            MakeTestPicture({{-0.5, 0.5, 0, true}, {0.5, 0.5, kRed, false}}), values);
        ASSERT_GT(FindLit(Frame()).count, 100);
        row.clear(*m_preview);
        EXPECT_EQ(FindLit(Frame()).count, 0);
        EXPECT_FALSE(m_preview->LivePicture().Current());
    }
}

TEST_F(SuperPreviewBeamsTest, ShowPictureTakesTheScanRateInKiloPointsClamped) {
    Pars().o_fog_force = 0;
    const XRef<LPic> picture =
        MakeTestPicture({{-0.5, 0.0, 0, true}, {0.5, 0.0, kRed, false}, {0.5, 0.5, kRed, false}});
    // The image's duration at a rate, as the frame measures it.
    const auto durationAt = [&](double kiloPoints) {
        // Returns the duration after checking that the stored scan rate is the asked one times
        // 1000, unclamped: 0.5 is kept as 500. The limits therefore show only in the measured
        // duration.
        LCvtCtx context;
        context.o_scp_freq = kiloPoints;
        m_preview->SetLivePicturePending(true);
        m_preview->ShowPicture(context, picture, 1.0F, 0.75F);
        m_preview->RedrawNow();
        EXPECT_FLOAT_EQ(m_preview->LivePicture().Values().scanRate,
                        static_cast<float>(kiloPoints) * 1000.0F);
        EXPECT_EQ(m_preview->LivePicture().Values().halfY, 0.75F);
        return m_preview->FrameClock().GetImageDuration();
    };
    struct Row {
        double asked;
        double drawnAs;
    };
    // Rates outside the limits must last as long as the limit itself: 0.5 like 1.0 and 300 like
    // 255.9. The 30 row lies inside them and must simply give the same duration twice.
    for (const Row row : {Row{0.5, 1.0}, Row{300.0, 255.9}, Row{30.0, 30.0}}) {
        SCOPED_TRACE(row.asked);
        const float asked = durationAt(row.asked);
        // Without this, two durations of 0 would compare equal and the row would prove nothing.
        ASSERT_GT(asked, 0.0F);
        EXPECT_FLOAT_EQ(asked, durationAt(row.drawnAs));
    }
}

TEST_F(SuperPreviewBeamsTest, TheRedrawMessageDrawsTheHandedPicture) {
    Pars().o_fog_force = 0;
    // The frame starts out dark, so pixels found later come from the handed picture.
    ASSERT_EQ(FindLit(Frame()).count, 0);
    m_preview->SetLivePicturePending(true);
    m_preview->LivePicture().SetPendingPicture(
        MakeTestPicture({{-0.5, 0.0, 0, true}, {0.5, 0.0, kRed, false}}),
        LLivePictureValues{1.0F, 1.0F, 30000.0F, 0, 0.0F, 0.0F});
    MSG message{};
    MessagePass pass;
    while (pass.Next(&message) != FALSE) {
        DispatchMessageA(&message);
    }
    EXPECT_TRUE(m_preview->LivePicture().Current());
    // Captures without Frame(), whose own RedrawNow would draw the picture even if no message had
    // done so.
    EXPECT_GT(FindLit(Capture(*m_preview)).count, 100);
}

TEST_F(SuperPreviewBeamsTest, APictureHandedWithoutAWindowIsDrawnOnceItExists) {
    Pars().o_fog_force = 0;
    m_preview->DestroyOrHide(true);
    // The picture must be handed over while there is no window, so the test stops here if one is
    // left.
    ASSERT_EQ(m_preview->GetHandleCopy(), nullptr);
    LCvtCtx context;
    m_preview->SetLivePicturePending(true);
    m_preview->ShowPicture(
        context, MakeTestPicture({{-0.5, 0.0, 0, true}, {0.5, 0.0, kRed, false}}), 1.0F, 1.0F);
    ASSERT_TRUE(OpenClient(*m_preview, 640, 480));
    ASSERT_TRUE(m_preview->MakeGlCurrent());
    EXPECT_GT(FindLit(Frame()).count, 100);
}

TEST_F(SuperPreviewBeamsTest, DrawingNeverWaitsForTheSystemLock) {
    Pars().o_fog_force = 0;
    m_preview->LivePicture().SetPendingPicture(
        MakeTestPicture({{-0.5, 0.0, 0, true}, {0.5, 0.0, kRed, false}}),
        LLivePictureValues{1.0F, 1.0F, 30000.0F, 0, 0.0F, 0.0F});
    // Done before the other thread takes the lock, so that only drawing an already current picture
    // is tested.
    static_cast<void>(Frame()); // the picture is taken over
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool drawn = false;
    // Sets held only once it owns the system lock, then keeps that lock until drawn is set;
    // waiting on the condition releases just the local mutex. If drawing needed the system lock,
    // both threads would wait for each other and the test would hang instead of failing.
    std::thread holder([&] {
        SystemLockGuard lock;
        std::unique_lock<std::mutex> guard(mutex);
        held = true;
        changed.notify_all();
        changed.wait(guard, [&] { return drawn; });
    });
    {
        std::unique_lock<std::mutex> guard(mutex);
        // The predicate covers a notification sent before this wait began.
        changed.wait(guard, [&] { return held; });
    }
    // Encoding and drawing the current picture while the worker side holds the lock.
    const auto primitives = Feedback([&] { m_preview->LivePicture().DrawPendingPicture(); });
    {
        std::lock_guard<std::mutex> guard(mutex);
        drawn = true;
    }
    changed.notify_all();
    // Nothing between the thread's start and this join may return early, so no ASSERT belongs
    // there: destroying a joinable std::thread ends the process.
    holder.join();
    // A blank point and a lit one make a single line, so exactly one primitive is expected.
    EXPECT_EQ(primitives.size(), 1U);
}

} // namespace
