// The Super Preview's parts on their own: the display modes the window goes through and what
// leaving full screen returns to, the frame clock's step, rates, fog offsets and edit time, and
// the beam painter's channel records around a picture drawn with its own extents.

#include "platform/user/Window.h"
#include "previewwindow/LPreviewBeamPainter.h"
#include "previewwindow/LPreviewDisplay.h"
#include "previewwindow/LPreviewFrameClock.h"
#include "previewwindow/LPreviewGl.h"
#include "previewwindow/LPreviewParameterLink.h"
#include "previewwindow/PreviewTolerances.h"
#include "stream/LLaserPreviewImage.h"

#include <gtest/gtest.h>

namespace {

int g_componentsTicks = 0;

int ComponentsTicks() {
    return g_componentsTicks;
}

HWND ComponentsHandle(uintptr_t n) {
    return reinterpret_cast<HWND>(n);
}

} // namespace

// Full screen keeps the mode it was entered from: a child returns to its parent, a pop-up to no
// child parent, and the placement stays the windowed one.
TEST(LPreviewDisplayTest, FullScreenReturnsToTheWindowedModeItLeft) {
    const HWND host = ComponentsHandle(0x10);
    const HWND other = ComponentsHandle(0x20);
    const RECT childPlace{1, 2, 101, 82};
    const RECT popupPlace{10, 20, 330, 260};
    struct Row {
        const char* name;
        DWORD style;
        RECT placement;
        LPreviewWindowMode returnMode;
        HWND childParent;
    };
    const Row rows[] = {
        {"child", WS_CHILD, childPlace, LPreviewWindowMode::Child, host},
        {"pop-up", WS_POPUP | WS_OVERLAPPEDWINDOW, popupPlace, LPreviewWindowMode::Popup, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LPreviewDisplay display;
        EXPECT_EQ(display.GetMode(), LPreviewWindowMode::Popup);
        display.EnterWindowed(host, 11, row.style, row.placement);
        EXPECT_EQ(display.GetMode(), row.returnMode);
        EXPECT_TRUE(display.KeepsWindowed(host));
        EXPECT_FALSE(display.KeepsWindowed(other));

        display.EnterFullScreen(other, 11, 640, 480);
        EXPECT_TRUE(display.IsFullScreen());
        EXPECT_FALSE(display.KeepsWindowed(other));
        EXPECT_TRUE(display.KeepsFullScreen(other, 640, 480));
        EXPECT_FALSE(display.KeepsFullScreen(other, 800, 600));
        EXPECT_EQ(display.GetReturnMode(), row.returnMode);
        EXPECT_EQ(display.GetChildParent(), row.childParent);
        EXPECT_EQ(display.GetPlacement().right, row.placement.right);
        EXPECT_EQ(display.GetParent(), other);
    }
}

// Full screen at a size the display did not change to keeps that size in the middle of a larger
// client area; a smaller client area, or another mode, takes all of it.
TEST(LPreviewDisplayTest, UnchangedDisplayCentresTheAskedSize) {
    LPreviewDisplay display;
    display.EnterFullScreen(nullptr, 11, 640, 480);
    int left = -1;
    int bottom = -1;
    int width = 1280;
    int height = 1024;
    display.FitViewport(left, bottom, width, height);
    EXPECT_EQ(left, 320);
    EXPECT_EQ(bottom, 272);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    width = 600;
    height = 1024;
    display.FitViewport(left, bottom, width, height);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(width, 600);
    display.EnterWindowed(nullptr, 11, WS_POPUP, RECT{0, 0, 100, 100});
    width = 1280;
    height = 1024;
    display.FitViewport(left, bottom, width, height);
    EXPECT_EQ(width, 1280);
}

// The first frame does not move; a step is at most the longest step whatever the pause; the
// rates never pass the highest rate; the fog offsets stay in [0, 1) at any speed; an edit shows
// for its ticks and then ends.
TEST(LPreviewFrameClockTest, StepsRatesFogAndEditTimeKeepTheirBounds) {
    LPreviewFrameClock clock;
    clock.SetTickSource(&ComponentsTicks);
    g_componentsTicks = 1000;
    clock.BeginFrame(-1);
    EXPECT_EQ(clock.GetFrameStep(), 0.0F);
    EXPECT_EQ(clock.GetPcRate(), 1.0F / 10.0F);
    clock.BeginFrame(-1); // the same tick: the interval is below the shortest one
    EXPECT_EQ(clock.GetPcRate(), kPreviewHighestRate);
    g_componentsTicks += 100000;
    clock.BeginFrame(-1);
    EXPECT_EQ(clock.GetFrameStep(), kPreviewLongestFrameStep);
    for (const float speed : {0.3F, 7.5F, -123.0F, 1e6F}) {
        SCOPED_TRACE(speed);
        g_componentsTicks += 37;
        clock.BeginFrame(-1);
        clock.AdvanceFog(0.7F, 2.1F, speed);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_GE(clock.GetFogOffset()[axis], 0.0F);
            EXPECT_LT(clock.GetFogOffset()[axis], 1.0F);
        }
    }
    clock.RaiseImageDuration(1e-9F);
    g_componentsTicks += kPreviewRateWindowTicks + 1;
    clock.BeginFrame(-1);
    clock.RaiseImageDuration(1e-9F);
    clock.AccumulateLaserRate();
    EXPECT_EQ(clock.GetLaserRate(), kPreviewHighestRate);

    clock.MarkEdit();
    g_componentsTicks += kPreviewEditShowTicks;
    clock.ExpireEdit();
    EXPECT_TRUE(clock.IsEditShown());
    g_componentsTicks += 1;
    clock.ExpireEdit();
    EXPECT_FALSE(clock.IsEditShown());

    clock.SetGlInfoLevel(7);
    EXPECT_EQ(clock.GetGlInfoLevel(), 2);
    clock.SetGlInfoLevel(-1);
    EXPECT_EQ(clock.GetGlInfoLevel(), 0);
}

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
