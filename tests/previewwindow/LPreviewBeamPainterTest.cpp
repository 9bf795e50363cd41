// The beam painter: the channel records around a picture drawn with its own extents, and on the
// real driver, on a window's context, the exact geometry and colours of its passes read back in GL
// feedback mode, the projector dots and the extents a picture draws with.

#include "previewwindow/LPreviewBeamPainter.h"

#include "previewwindow/LPreviewFrameClock.h"
#include "previewwindow/LPreviewGl.h"
#include "previewwindow/LPreviewParameterLink.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LVectorSymbolTable.h"
#include "tests/previewwindow/PreviewImageBuilder.h"
#include "tests/previewwindow/PreviewWindowFixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using namespace preview_window_test;

constexpr uint32_t kPainterRed = 0xFF0000;
constexpr uint32_t kPainterGreen = 0x00FF00;
constexpr uint32_t kPainterWhite = 0xFFFFFF;
// The default projector (0.02 of the fitted view) in window coordinates at 640 x 480.
constexpr float kPainterProjectorX = 320.0F + 0.015F * 320.0F;
constexpr float kPainterProjectorY = 240.0F + 0.015F * 320.0F;

class LPreviewBeamPainterGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ManualTicks() = 1000;
        m_preview = MakePreview();
        m_painter.emplace(*m_preview);
        ASSERT_TRUE(OpenForBeams(*m_preview));
    }
    void TearDown() override {
        m_painter.reset();
        m_preview.reset();
    }

    LSuperPreviewPars& Pars() { return m_preview->Pars(); }
    LPreviewBeamPainter& Beams() { return m_painter->Beams(); }

    // The model transform of a frame, then `draw` in feedback mode.
    static std::vector<FeedbackPrimitive> InFrame(const std::function<void()>& draw) {
        return Feedback([&] {
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glTranslatef(0.0F, 0.0F, -1.0F);
            draw();
        });
    }
    // `image` drawn with the own table.
    std::vector<FeedbackPrimitive> DrawFeedback(const TestImage& image) {
        return InFrame([&] { Beams().DrawImages(image.Image(), nullptr); });
    }

    std::unique_ptr<LSuperPreview> m_preview;
    std::optional<WindowBeamPainter> m_painter;
};

// --- Geometry in feedback mode ---

TEST_F(LPreviewBeamPainterGlTest, SingleLitSampleIsAHorizontalDotOneLineWidthWide) {
    Pars().o_fog_force = 0;
    for (const float width : {1.0F, 4.0F}) {
        SCOPED_TRACE(width);
        Pars().o_line_width = width;
        TestImage image;
        image.Point(0.2, 0.2, 0, true);
        image.Point(0.2, 0.2, kPainterRed);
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

TEST_F(LPreviewBeamPainterGlTest, ABeamNeedsOneSampleMoreThanTheRepeatThreshold) {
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
        image.Point(0.3, 0.1, kPainterWhite);
        image.Hold(row.litSamples - 1);
        const auto primitives = DrawFeedback(image);
        ASSERT_EQ(CountPrimitives(primitives, false), row.beams);
        if (row.beams == 1) {
            // From the projector towards the viewer through the resting spot.
            const auto& line =
                std::find_if(primitives.begin(), primitives.end(), [](const auto& p) {
                    return !p.polygon;
                })->vertices;
            EXPECT_NEAR(line[0].x, kPainterProjectorX, 0.05F);
            EXPECT_NEAR(line[0].y, kPainterProjectorY, 0.05F);
            EXPECT_GT(line[1].x, line[0].x);
        }
    }
}

TEST_F(LPreviewBeamPainterGlTest, FogForceZeroDrawsNeitherSheetsNorBeams) {
    Pars().o_graphics_force = 0;
    Pars().o_beam_detect_force = 1;
    TestImage image;
    image.Point(-0.5, 0.0, 0, true);
    image.Point(0.5, 0.0, kPainterRed);
    image.Point(0.5, 0.0, kPainterRed);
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

TEST_F(LPreviewBeamPainterGlTest, FogSheetsOnePrimitiveASegmentFromTheProjector) {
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
        image.Point(0.5, 0.0, kPainterRed);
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

TEST_F(LPreviewBeamPainterGlTest, BeamTableEntriesBySymbolIndex) {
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
        LLaserPreviewChannelPars record = *Beams().ChannelTable().GetRecord(0, 0);
        record.gfx[0].beamTabSymbolSet = row.selector;
        ASSERT_TRUE(Beams().ChannelTable().SetRecord(0, 0, record));
        TestImage image;
        image.Entry(row.value, 0.5, 0.5, kPainterGreen);
        const auto primitives = DrawFeedback(image);
        ASSERT_EQ(CountPrimitives(primitives, false), row.lines);
        if (row.toEntry) {
            const FeedbackVertex& a = primitives[0].vertices[0];
            const FeedbackVertex& b = primitives[0].vertices[1];
            EXPECT_NEAR(a.x, kPainterProjectorX, 0.05F);
            EXPECT_NEAR(a.y, kPainterProjectorY, 0.05F);
            // The entry's position in view units on the projector plane.
            EXPECT_NEAR(b.x, 320.0F + 0.5F * 320.0F, 0.05F);
            EXPECT_NEAR(b.y, 240.0F + 0.5F * 320.0F, 0.05F);
            EXPECT_NEAR(a.g, 0.7F, 0.01F);
        }
    }
}

TEST_F(LPreviewBeamPainterGlTest, DataEntriesBeyondTheBufferAreNotDrawn) {
    Pars().o_graphics_force = 0;
    Pars().o_fog_force = 0;
    Pars().o_beam_tab_force = 1;
    TestImage image;
    for (int i = 0; i < LPreviewBeamPainter::kMaxDataEntries + 100; ++i) {
        image.Entry(-1, 0.5, 0.001 * i, kPainterGreen);
    }
    EXPECT_EQ(CountPrimitives(DrawFeedback(image), false), LPreviewBeamPainter::kMaxDataEntries);
}

TEST_F(LPreviewBeamPainterGlTest, RunsOutsideTheTableUseTheFirstRecord) {
    Pars().o_fog_force = 0;
    // The first record draws at half the width; group 1's record keeps the defaults.
    LLaserPreviewChannelPars record = *Beams().ChannelTable().GetRecord(0, 0);
    record.gfx[0].graphicsSizeX = 0.5F;
    ASSERT_TRUE(Beams().ChannelTable().SetRecord(0, 0, record));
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
        image.Point(0.5, 0.0, kPainterRed);
        const auto primitives = DrawFeedback(image);
        ASSERT_EQ(primitives.size(), 1U);
        EXPECT_NEAR(primitives[0].vertices[1].x - primitives[0].vertices[0].x, row.length, 0.1F);
    }
}

TEST_F(LPreviewBeamPainterGlTest, ChannelsOnOneProjectorShareTheBrighterDot) {
    Pars().o_fog_force = 1;
    Pars().o_beam_detect_force = 0;
    Pars().o_graphics_force = 0;
    Pars().o_draw_scanner = true;
    // Group 2's projector stands elsewhere.
    LLaserPreviewChannelPars record = *Beams().ChannelTable().GetRecord(2, 0);
    record.gfx[0].scannerPositionX = 0.5F;
    ASSERT_TRUE(Beams().ChannelTable().SetRecord(2, 0, record));
    TestImage image;
    image.Channel(0, 0);
    image.Point(-0.5, 0.0, 0, true);
    image.Point(0.5, 0.0, kPainterRed);
    image.Channel(1, 0);
    image.Point(-0.5, 0.2, 0, true);
    image.Point(0.5, 0.2, 0x008000);
    image.Channel(2, 0);
    image.Point(-0.5, 0.4, 0, true);
    image.Point(0.5, 0.4, 0x0000FF);
    static_cast<void>(DrawFeedback(image));
    const LProjectorDotList& dots = Beams().GetProjectorDots();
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
    const auto drawn = InFrame([&] { Beams().DrawProjectorDots(); });
    ASSERT_EQ(CountPrimitives(drawn, true), 8);
    EXPECT_NEAR(drawn[0].vertices[0].r, 0.7F, 0.01F);
    EXPECT_NEAR(drawn[0].vertices[0].g, 0.35F, 0.01F);
    EXPECT_NEAR(drawn[0].vertices[0].b, 0.35F, 0.01F);
    EXPECT_EQ(Beams().GetProjectorDots().Count(), 0);
}

TEST_F(LPreviewBeamPainterGlTest, EmptyImageDrawsNothingAndKeepsTheDuration) {
    Pars().o_fog_force = 1;
    Pars().o_beam_tab_force = 1;
    TestImage empty;
    m_preview->BeginFrame(-1);
    EXPECT_TRUE(DrawFeedback(empty).empty());
    EXPECT_EQ(m_preview->FrameClock().GetImageDuration(), 0.0F);
}

TEST_F(LPreviewBeamPainterGlTest, APicturesExtentsApplyOnlyWhileItIsDrawn) {
    Pars().o_fog_force = 0;
    TestImage image;
    image.Point(-0.5, 0.0, 0, true);
    image.Point(0.5, 0.0, kPainterRed);
    // A 4:3 and a 16:9 render map -1..1 across the whole width (the own extents: 200..440).
    for (const float halfY : {0.75F, 0.5625F}) {
        SCOPED_TRACE(halfY);
        const auto primitives =
            InFrame([&] { Beams().DrawImagesWithExtents(image.Image(), 1.0F, halfY); });
        ASSERT_EQ(primitives.size(), 1U);
        EXPECT_NEAR(primitives[0].vertices[0].x, 160.0F, 0.1F);
        EXPECT_NEAR(primitives[0].vertices[1].x, 480.0F, 0.1F);
        // The own extents stay.
        for (const LLaserPreviewChannelPars* record :
             {&Beams().DefaultChannel(), static_cast<const LLaserPreviewChannelPars*>(
                                             Beams().ChannelTable().GetRecord(0, 0))}) {
            EXPECT_EQ(record->viewExtentsXMin, -1.0F);
            EXPECT_EQ(record->viewExtentsXMax, 1.0F);
            EXPECT_EQ(record->viewExtentsYMin, -1.0F);
            EXPECT_EQ(record->viewExtentsYMax, 1.0F);
        }
    }
}

} // namespace

// A picture's extents hold only while it is drawn: the caller's edits of the own table and the
// default record's extents are there again afterwards (an image without words draws nothing, so
// no OpenGL context is needed); a reset returns the table to the defaults.
TEST(LPreviewBeamPainterTest, PictureExtentsLeaveTheEditedTableAsItWas) {
    LPreviewParameterLink parameters;
    const PreviewViewExtents view;
    LPreviewFrameClock clock;
    const LPreviewGl gl;
    LPreviewBeamPainter beams(parameters, view, clock, gl);
    LLaserPreviewChannelPars edited = *beams.ChannelTable().GetRecord(1, 5);
    edited.viewExtentsXMin = -2.0F;
    edited.viewExtentsYMax = 3.0F;
    edited.gfx[1].enabled = true;
    ASSERT_TRUE(beams.ChannelTable().SetRecord(1, 5, edited));

    const LLaserPreviewImage image{};
    beams.DrawImagesWithExtents(image, 0.5F, 0.25F);
    const LLaserPreviewChannelPars* kept = beams.ChannelTable().GetRecord(1, 5);
    EXPECT_EQ(kept->viewExtentsXMin, -2.0F);
    EXPECT_EQ(kept->viewExtentsXMax, 1.0F);
    EXPECT_EQ(kept->viewExtentsYMax, 3.0F);
    EXPECT_TRUE(kept->gfx[1].enabled);
    EXPECT_EQ(beams.DefaultChannel().viewExtentsXMin, -1.0F);
    EXPECT_EQ(beams.DefaultChannel().viewExtentsYMax, 1.0F);

    beams.ResetChannelDefaults();
    EXPECT_EQ(beams.ChannelTable().GetRecord(1, 5)->viewExtentsXMin, -1.0F);
    EXPECT_FALSE(beams.ChannelTable().GetRecord(1, 5)->gfx[1].enabled);
}
