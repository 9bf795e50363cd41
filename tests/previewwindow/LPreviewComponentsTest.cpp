// The Super Preview's parts on their own: the display modes the window goes through and what
// leaving full screen returns to, the frame clock's step, rates, fog offsets and edit time, the
// texture building without a context and the live picture's hand-offs (the beam painter and the
// pointer: LPreviewBeamPainterTest.cpp, LPreviewPointerTest.cpp).

#include "conversion/picture/LPic.h"
#include "platform/user/Input.h"
#include "platform/user/Window.h"
#include "preview/LSuperPreviewPars.h"
#include "previewwindow/LPreviewBeamPainter.h"
#include "previewwindow/LPreviewDisplay.h"
#include "previewwindow/LPreviewFrameClock.h"
#include "previewwindow/LPreviewGl.h"
#include "previewwindow/LPreviewLivePicture.h"
#include "previewwindow/LPreviewParameterLink.h"
#include "previewwindow/LPreviewTextures.h"
#include "previewwindow/PreviewTolerances.h"
#include "previewwindow/PreviewWindowMath.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <limits>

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

// The live picture on its own: a hand-off is taken at the next frame with its half extents made
// drawable (not positive or not finite: 1), the latest hand-off wins, Clear hands over an empty
// picture and keeps the values, and Drop forgets the waiting picture and the announcement.
TEST(LPreviewLivePictureTest, TheLatestHandOffIsTakenAndDropForgetsIt) {
    LPreviewParameterLink parameters;
    const PreviewViewExtents view;
    LPreviewFrameClock clock;
    const LPreviewGl gl;
    LPreviewBeamPainter beams(parameters, view, clock, gl);
    LPreviewDisplay display;
    LPreviewLivePicture live(display, beams);
    XRef<LPic> first;
    XRef<LPic> second;
    ASSERT_NE(first.New(), nullptr);
    ASSERT_NE(second.New(), nullptr);
    LLivePictureValues values;
    values.halfX = -1.0F;
    values.halfY = std::numeric_limits<float>::quiet_NaN();
    live.SetPendingPicture(first, values);
    values.halfX = 0.5F;
    values.halfY = std::numeric_limits<float>::infinity();
    live.SetPendingPicture(second, values);
    EXPECT_TRUE(live.Current().IsNull()) << "taken over only by a frame";

    live.DrawPendingPicture();
    EXPECT_EQ(live.Current().Get(), second.Get());
    EXPECT_EQ(live.Values().halfX, 0.5F);
    EXPECT_EQ(live.Values().halfY, 1.0F);

    live.ClearLivePicture();
    live.DrawPendingPicture();
    EXPECT_TRUE(live.Current().IsNull());
    EXPECT_EQ(live.Values().halfX, 0.5F);

    live.SetArrived(true);
    live.SetPendingPicture(first, values);
    live.Drop();
    EXPECT_FALSE(live.TakeArrived());
    live.DrawPendingPicture();
    EXPECT_TRUE(live.Current().IsNull());
}

// Without ready OpenGL resources nothing builds (but the empty slot 0) and no build is counted,
// so no slot claims a texture that was never made. A stream's bitmaps go together with their
// slots; with no context to make current the slots' names are forgotten, not kept for another
// context.
TEST(LPreviewTexturesTest, NothingBuildsWithoutAContextAndStreamBitmapsGoWithTheirSlots) {
    LPreviewGl gl;
    LSuperPreviewPars pars;
    const PreviewViewExtents view;
    const LPreviewDisplay display;
    LPreviewTextures textures(gl, pars, view, display);
    EXPECT_TRUE(textures.BuildTexture(0));
    for (int slot = 1; slot < kSuperPreviewTextureSlots; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_FALSE(textures.BuildTexture(slot));
        EXPECT_FALSE(gl.Slot(slot).valid);
        EXPECT_EQ(gl.Slot(slot).builds, 0);
    }

    PngSpec grey;
    grey.rows = {200, 200, 200};
    const XAString<char> png = archive_bytes::StringOf(EncodePng(grey));
    ASSERT_FALSE(textures.StreamBitmap(0).LoadFile("s.png", &png, 1, 1, 0, 0, 1).IsError());
    textures.SetStreamBitmapInfo(1, 1);
    // Slot 6 as a context that is gone left it.
    gl.Slot(6).name = 5;
    gl.Slot(6).valid = true;
    *pars.bgMode[0] = 0;
    EXPECT_EQ(textures.GetBackgroundTextureSlot(0), 6) << "protected: shown whatever the mode";
    textures.DeleteStreamTextures();
    EXPECT_FALSE(textures.StreamBitmap(0).HasData());
    EXPECT_EQ(gl.Slot(6).name, 0u);
    EXPECT_FALSE(gl.Slot(6).valid);
    EXPECT_EQ(textures.GetBackgroundTextureSlot(0), 0);
}
