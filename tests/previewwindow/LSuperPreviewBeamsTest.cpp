// The beam and image drawing on the real driver: exact geometry and colours read back in GL
// feedback mode, whole frames by their pixels, and the live-picture hand-off from a picture to
// the drawn frame.

#include "conversion/passes/LCvtCtx.h"
#include "platform/user/MessageQueue.h"
#include "previewwindow/LSuperPreview.h"
#include "stream/LVectorSymbolTable.h"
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

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kWhite = 0xFFFFFF;
// The default projector (0.02 of the fitted view) in window coordinates at 640 x 480.
constexpr float kProjectorX = 320.0F + 0.015F * 320.0F;
constexpr float kProjectorY = 240.0F + 0.015F * 320.0F;

class SuperPreviewBeamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ManualTicks() = 1000;
        m_preview = MakePreview();
        LSuperPreviewPars& pars = m_preview->Pars();
        // Exact positions and plain lines; each test switches on the passes it looks at.
        pars.o_simulate = false;
        pars.o_enhanced_lines = false;
        pars.o_enhanced_lines_beam = false;
        pars.o_beam_profile = false;
        pars.o_beam_tab_force = 0;
        pars.o_draw_scanner = false;
        m_preview->FrameClock().ShowInfos(false, false, false);
        ASSERT_TRUE(OpenClient(*m_preview, 640, 480));
        ASSERT_TRUE(m_preview->MakeGlCurrent());
        m_preview->InitGlState();
    }
    void TearDown() override { m_preview.reset(); }

    LSuperPreviewPars& Pars() { return m_preview->Pars(); }

    // The model transform of a frame, then `image` drawn with the own table in feedback mode.
    std::vector<FeedbackPrimitive> DrawFeedback(const TestImage& image) {
        return Feedback([&] {
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glTranslatef(0.0F, 0.0F, -1.0F);
            m_preview->Beams().DrawImages(image.Image(), nullptr);
        });
    }

    PreviewPicture Frame() {
        m_preview->RedrawNow();
        return Capture(*m_preview);
    }

    std::unique_ptr<LSuperPreview> m_preview;
};

// Lit pixels of a frame and their bounding box.
struct LitBox {
    int count = 0;
    int left = 1 << 20;
    int right = -1;
    int top = 1 << 20;
    int bottom = -1;
};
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

// --- Geometry in feedback mode ---

TEST_F(SuperPreviewBeamsTest, SingleLitSampleIsAHorizontalDotOneLineWidthWide) {
    Pars().o_fog_force = 0;
    for (const float width : {1.0F, 4.0F}) {
        SCOPED_TRACE(width);
        Pars().o_line_width = width;
        TestImage image;
        image.Point(0.2, 0.2, 0, true);
        image.Point(0.2, 0.2, kRed);
        image.Point(0.2, 0.2, 0, true);
        const auto primitives = DrawFeedback(image);
        ASSERT_EQ(primitives.size(), 1U);
        ASSERT_FALSE(primitives[0].polygon);
        const FeedbackVertex& a = primitives[0].vertices[0];
        const FeedbackVertex& b = primitives[0].vertices[1];
        // The sample sits at 0.2 x 0.75 of the half width right of and above the centre.
        const float x = 320.0F + 0.2F * 0.75F * 320.0F;
        EXPECT_NEAR(std::fabs(b.x - a.x), width, 0.01F);
        EXPECT_NEAR((a.x + b.x) / 2.0F, x, 0.05F);
        EXPECT_NEAR(a.y, 240.0F + 0.2F * 0.75F * 320.0F, 0.05F);
        EXPECT_FLOAT_EQ(a.y, b.y);
        // Red at the channel's intensity 0.7 (window 1).
        EXPECT_NEAR(a.r, 0.7F, 0.01F);
        EXPECT_NEAR(b.r, 0.7F, 0.01F);
        EXPECT_EQ(a.g, 0.0F);
    }
}

TEST_F(SuperPreviewBeamsTest, ABeamNeedsOneSampleMoreThanTheRepeatThreshold) {
    Pars().o_fog_force = 1;
    Pars().o_beam_detect_force = 1;
    Pars().o_graphics_force = 0;
    struct Row {
        int extraRepeat; // o_beam_detect_repeat; the channel's own count is 5
        int litSamples;
        int beams;
    };
    for (const Row row : {Row{0, 5, 0}, Row{0, 6, 1}, Row{2, 7, 0}, Row{2, 8, 1}}) {
        SCOPED_TRACE(row.litSamples);
        Pars().o_beam_detect_repeat = row.extraRepeat;
        TestImage image;
        image.Point(0.3, 0.1, 0, true);
        image.Point(0.3, 0.1, kWhite);
        image.Hold(row.litSamples - 1);
        const auto primitives = DrawFeedback(image);
        ASSERT_EQ(CountPrimitives(primitives, false), row.beams);
        if (row.beams == 1) {
            // From the projector towards the viewer through the resting spot.
            const auto& line =
                std::find_if(primitives.begin(), primitives.end(), [](const auto& p) {
                    return !p.polygon;
                })->vertices;
            EXPECT_NEAR(line[0].x, kProjectorX, 0.05F);
            EXPECT_NEAR(line[0].y, kProjectorY, 0.05F);
            EXPECT_GT(line[1].x, line[0].x);
        }
    }
}

TEST_F(SuperPreviewBeamsTest, FogForceZeroDrawsNeitherSheetsNorBeams) {
    Pars().o_graphics_force = 0;
    Pars().o_beam_detect_force = 1;
    TestImage image;
    image.Point(-0.5, 0.0, 0, true);
    image.Point(0.5, 0.0, kRed);
    image.Point(0.5, 0.0, kRed);
    image.Hold(20);
    for (const int fogForce : {0, 1, 2}) {
        SCOPED_TRACE(fogForce);
        Pars().o_fog_force = fogForce;
        const auto primitives = DrawFeedback(image);
        // 2 asks for the channel's own fog flag, which the default set leaves off.
        EXPECT_EQ(primitives.empty(), fogForce != 1);
        if (fogForce == 1) {
            EXPECT_GT(CountPrimitives(primitives, true), 0);
            EXPECT_EQ(CountPrimitives(primitives, false), 1); // the beam where it rests
        }
    }
}

TEST_F(SuperPreviewBeamsTest, FogSheetsOnePrimitiveASegmentFromTheProjector) {
    Pars().o_graphics_force = 0;
    Pars().o_beam_detect_force = 0;
    Pars().o_fog_force = 1;
    struct Row {
        int oversample;
        bool quads;
    };
    for (const Row row : {Row{1, false}, Row{4, false}, Row{1, true}}) {
        SCOPED_TRACE(row.oversample * 10 + (row.quads ? 1 : 0));
        Pars().o_fog_oversample = row.oversample;
        Pars().o_fog_draw_quads = row.quads;
        TestImage image;
        image.Point(-0.5, 0.0, 0, true);
        image.Point(0.5, 0.0, kRed);
        // The sheets reach the eye plane, where the perspective view would cut them into
        // pieces: a parallel view keeps every primitive whole.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(-2.0, 2.0, -1.5, 1.5, -10.0, 10.0);
        const auto primitives = DrawFeedback(image);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        // Equal start and end intensities are never cut into steps; the driver hands a quad
        // back as two triangles.
        ASSERT_EQ(CountPrimitives(primitives, true), row.quads ? 2 : 1);
        ASSERT_EQ(primitives.size(), row.quads ? 2U : 1U);
        const FeedbackVertex& projector = primitives[0].vertices[0];
        EXPECT_NEAR(projector.x, (0.015F + 2.0F) / 4.0F * 640.0F, 0.05F);
        EXPECT_NEAR(projector.y, (0.015F + 1.5F) / 3.0F * 480.0F, 0.05F);
    }
}

TEST_F(SuperPreviewBeamsTest, BeamTableEntriesBySymbolIndex) {
    Pars().o_graphics_force = 0;
    Pars().o_fog_force = 0;
    Pars().o_beam_tab_force = 1;
    LVectorSymbolTable first;
    BuildVectorSymbolTable(first, 1);
    ASSERT_GT(first.symbolCount, 0);
    // The segments symbol 0 of the first table draws: each following index while both are points.
    int symbolSegments = 0;
    for (int j = 1, i = first.symbols[0][0];
         i != 0 && j < LVectorSymbolTable::kSymbolEntries && first.symbols[0][j] != 0; ++j) {
        const int to = first.symbols[0][j];
        symbolSegments += (i < first.pointCount && to < first.pointCount) ? 1 : 0;
        i = to;
    }
    struct Row {
        int value;
        int selector;
        int lines;
        bool toEntry; // one line from the projector to the entry's own position
    };
    const Row rows[] = {
        {-1, 1, 1, true},
        {-7, 2, 1, true},
        {3, 0, 1, true},
        {first.symbolCount, 1, 0, false},
        {0, 1, symbolSegments, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value * 10 + row.selector);
        LLaserPreviewChannelPars record = *m_preview->Beams().ChannelTable().GetRecord(0, 0);
        record.gfx[0].beamTabSymbolSet = row.selector;
        ASSERT_TRUE(m_preview->Beams().ChannelTable().SetRecord(0, 0, record));
        TestImage image;
        image.Entry(row.value, 0.5, 0.5, kGreen);
        const auto primitives = DrawFeedback(image);
        ASSERT_EQ(CountPrimitives(primitives, false), row.lines);
        if (row.toEntry) {
            const FeedbackVertex& a = primitives[0].vertices[0];
            const FeedbackVertex& b = primitives[0].vertices[1];
            EXPECT_NEAR(a.x, kProjectorX, 0.05F);
            EXPECT_NEAR(a.y, kProjectorY, 0.05F);
            // The entry's position in view units on the projector plane.
            EXPECT_NEAR(b.x, 320.0F + 0.5F * 320.0F, 0.05F);
            EXPECT_NEAR(b.y, 240.0F + 0.5F * 320.0F, 0.05F);
            EXPECT_NEAR(a.g, 0.7F, 0.01F);
        }
    }
}

TEST_F(SuperPreviewBeamsTest, DataEntriesBeyondTheBufferAreNotDrawn) {
    Pars().o_graphics_force = 0;
    Pars().o_fog_force = 0;
    Pars().o_beam_tab_force = 1;
    TestImage image;
    for (int i = 0; i < LPreviewBeamPainter::kMaxDataEntries + 100; ++i) {
        image.Entry(-1, 0.5, 0.001 * i, kGreen);
    }
    EXPECT_EQ(CountPrimitives(DrawFeedback(image), false), LPreviewBeamPainter::kMaxDataEntries);
}

TEST_F(SuperPreviewBeamsTest, RunsOutsideTheTableUseTheFirstRecord) {
    Pars().o_fog_force = 0;
    // The first record draws at half the width; group 1's record keeps the defaults.
    LLaserPreviewChannelPars record = *m_preview->Beams().ChannelTable().GetRecord(0, 0);
    record.gfx[0].graphicsSizeX = 0.5F;
    ASSERT_TRUE(m_preview->Beams().ChannelTable().SetRecord(0, 0, record));
    struct Row {
        int group;
        int channel;
        float length; // pixels
    };
    for (const Row row : {Row{0, 0, 120.0F}, Row{4, 0, 120.0F}, Row{0, 24, 120.0F},
                          Row{200, 100, 120.0F}, Row{1, 0, 240.0F}}) {
        SCOPED_TRACE(row.group * 100 + row.channel);
        TestImage image;
        image.Channel(row.group, row.channel);
        image.Point(-0.5, 0.0, 0, true);
        image.Point(0.5, 0.0, kRed);
        const auto primitives = DrawFeedback(image);
        ASSERT_EQ(primitives.size(), 1U);
        EXPECT_NEAR(primitives[0].vertices[1].x - primitives[0].vertices[0].x, row.length, 0.1F);
    }
}

TEST_F(SuperPreviewBeamsTest, ChannelsOnOneProjectorShareTheBrighterDot) {
    Pars().o_fog_force = 1;
    Pars().o_beam_detect_force = 0;
    Pars().o_graphics_force = 0;
    Pars().o_draw_scanner = true;
    // Group 2's projector stands elsewhere.
    LLaserPreviewChannelPars record = *m_preview->Beams().ChannelTable().GetRecord(2, 0);
    record.gfx[0].scannerPositionX = 0.5F;
    ASSERT_TRUE(m_preview->Beams().ChannelTable().SetRecord(2, 0, record));
    TestImage image;
    image.Channel(0, 0);
    image.Point(-0.5, 0.0, 0, true);
    image.Point(0.5, 0.0, kRed);
    image.Channel(1, 0);
    image.Point(-0.5, 0.2, 0, true);
    image.Point(0.5, 0.2, 0x008000);
    image.Channel(2, 0);
    image.Point(-0.5, 0.4, 0, true);
    image.Point(0.5, 0.4, 0x0000FF);
    static_cast<void>(DrawFeedback(image));
    const LProjectorDotList& dots = m_preview->Beams().GetProjectorDots();
    ASSERT_GE(dots.Count(), 2);
    // Entry 0 also holds the default projector of the window's own set-ups.
    const LProjectorDot& shared = dots.At(0);
    EXPECT_NEAR(shared.colour[0], 0.7F, 0.001F);
    EXPECT_NEAR(shared.colour[1], 0.7F * 128.0F / 255.0F, 0.001F);
    EXPECT_EQ(shared.colour[2], 0.0F);
    int used = 0;
    for (int i = 0; i < dots.Count(); ++i) {
        used += dots.At(i).used ? 1 : 0;
    }
    EXPECT_EQ(used, 2);

    // Each used dot is two triangles drawn twice, its weaker components raised to half.
    const auto drawn = Feedback([&] {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0F, 0.0F, -1.0F);
        m_preview->Beams().DrawProjectorDots();
    });
    ASSERT_EQ(CountPrimitives(drawn, true), 8);
    EXPECT_NEAR(drawn[0].vertices[0].r, 0.7F, 0.01F);
    EXPECT_NEAR(drawn[0].vertices[0].g, 0.35F, 0.01F);
    EXPECT_NEAR(drawn[0].vertices[0].b, 0.35F, 0.01F);
    EXPECT_EQ(m_preview->Beams().GetProjectorDots().Count(), 0);
}

TEST_F(SuperPreviewBeamsTest, EmptyImageDrawsNothingAndKeepsTheDuration) {
    Pars().o_fog_force = 1;
    Pars().o_beam_tab_force = 1;
    TestImage empty;
    m_preview->BeginFrame(-1);
    EXPECT_TRUE(DrawFeedback(empty).empty());
    EXPECT_EQ(m_preview->FrameClock().GetImageDuration(), 0.0F);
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
            const double r = std::hypot(x + 0.5 - 320.0, y + 0.5 - 240.0);
            ASSERT_NEAR(r, 240.0, 2.0) << x << "," << y;
            const uint8_t* p = picture.At(x, y);
            ASSERT_GT(p[2], 200) << x << "," << y; // red
            ASSERT_GT(p[1], 200) << x << "," << y; // green
            ASSERT_LT(p[0], 40) << x << "," << y;  // blue
        }
    }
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
        const LitBox box = FindLit(Frame());
        EXPECT_GT(box.count, 300);
        EXPECT_NEAR(box.left, 160, 2);
        EXPECT_NEAR(box.right, 480, 2);
        EXPECT_GE(box.top, 238);
        EXPECT_LE(box.bottom, 241);
        // The window's own extents stay.
        for (const LLaserPreviewChannelPars* record :
             {static_cast<const LLaserPreviewChannelPars*>(&m_preview->Beams().DefaultChannel()),
              m_preview->Beams().ChannelTable().GetRecord(0, 0)}) {
            EXPECT_EQ(record->viewExtentsXMin, -1.0F);
            EXPECT_EQ(record->viewExtentsXMax, 1.0F);
            EXPECT_EQ(record->viewExtentsYMin, -1.0F);
            EXPECT_EQ(record->viewExtentsYMax, 1.0F);
        }
    }
}

TEST_F(SuperPreviewBeamsTest, HalfExtentsThatAreNotPositiveAndFiniteCountAsOne) {
    Pars().o_fog_force = 0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float half : {nan, inf, 0.0F, -1.0F}) {
        SCOPED_TRACE(half);
        m_preview->LivePicture().SetPendingPicture(
            MakeTestPicture({{-0.5, 0.0, 0, true}, {0.5, 0.0, kRed, false}}),
            LLivePictureValues{half, half, 30000.0F, 0, 0.0F, 0.0F});
        // A square view: 0.75 of the half width.
        const LitBox box = FindLit(Frame());
        EXPECT_NEAR(box.left, 200, 2);
        EXPECT_NEAR(box.right, 440, 2);
        EXPECT_EQ(m_preview->LivePicture().Values().halfX, 1.0F);
    }
}

TEST_F(SuperPreviewBeamsTest, CrossingLinesAddUpUnlessBlendingIsOff) {
    Pars().o_fog_force = 0;
    Pars().o_graphics_intensity = 2.0F; // full colours (0.7 + 1)
    m_preview->LivePicture().SetPendingPicture(
        MakeTestPicture({{-0.5, 0.0, 0, true},
                         {0.5, 0.0, kRed, false},
                         {0.0, -0.5, 0, true},
                         {0.0, 0.5, kGreen, false}}),
        LLivePictureValues{1.0F, 1.0F, 30000.0F, 0, 0.0F, 0.0F});
    for (const bool noBlending : {false, true}) {
        SCOPED_TRACE(noBlending);
        Pars().o_no_blending = noBlending;
        m_preview->InitGlState();
        const PreviewPicture picture = Frame();
        int yellow = 0;
        int green = 0;
        for (int y = 236; y <= 244; ++y) {
            for (int x = 316; x <= 324; ++x) {
                const uint8_t* p = picture.At(x, y);
                yellow += (p[2] > 200 && p[1] > 200) ? 1 : 0;
                green += (p[2] < 40 && p[1] > 200) ? 1 : 0;
            }
        }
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
    m_preview->LivePicture().SetPendingPicture(
        MakeTestPicture({{-0.5, -0.5, 0, true}, {0.5, -0.5, kGreen, false}}), values);
    LitBox box = FindLit(Frame());
    EXPECT_GT(box.count, 100);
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
    for (const Row row : {Row{0.5, 1.0}, Row{300.0, 255.9}, Row{30.0, 30.0}}) {
        SCOPED_TRACE(row.asked);
        const float asked = durationAt(row.asked);
        ASSERT_GT(asked, 0.0F);
        EXPECT_FLOAT_EQ(asked, durationAt(row.drawnAs));
    }
}

TEST_F(SuperPreviewBeamsTest, TheRedrawMessageDrawsTheHandedPicture) {
    Pars().o_fog_force = 0;
    ASSERT_EQ(FindLit(Frame()).count, 0);
    m_preview->SetLivePicturePending(true);
    m_preview->LivePicture().SetPendingPicture(
        MakeTestPicture({{-0.5, 0.0, 0, true}, {0.5, 0.0, kRed, false}}),
        LLivePictureValues{1.0F, 1.0F, 30000.0F, 0, 0.0F, 0.0F});
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        DispatchMessageA(&message);
    }
    EXPECT_TRUE(m_preview->LivePicture().Current());
    EXPECT_GT(FindLit(Capture(*m_preview)).count, 100);
}

TEST_F(SuperPreviewBeamsTest, APictureHandedWithoutAWindowIsDrawnOnceItExists) {
    Pars().o_fog_force = 0;
    m_preview->DestroyOrHide(true);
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
    static_cast<void>(Frame()); // the picture is taken over
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool drawn = false;
    std::thread holder([&] {
        SystemLockGuard lock;
        std::unique_lock<std::mutex> guard(mutex);
        held = true;
        changed.notify_all();
        changed.wait(guard, [&] { return drawn; });
    });
    {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait(guard, [&] { return held; });
    }
    // Encoding and drawing the current picture while the worker side holds the lock.
    const auto primitives = Feedback([&] { m_preview->LivePicture().DrawPendingPicture(); });
    {
        std::lock_guard<std::mutex> guard(mutex);
        drawn = true;
    }
    changed.notify_all();
    holder.join();
    EXPECT_EQ(primitives.size(), 1U);
}

} // namespace
