// The Super Preview's parts on their own: the display modes the window goes through and what
// leaving full screen returns to, the frame clock's step, rates, fog offsets and edit time, the
// pointer's buttons, drag, cursor and modal nesting, the texture building without a context,
// the beam painter's channel records around a picture drawn with its own extents, and the live
// picture's hand-offs.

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
#include "previewwindow/LPreviewPointer.h"
#include "previewwindow/LPreviewTextures.h"
#include "previewwindow/PreviewInput.h"
#include "previewwindow/PreviewTolerances.h"
#include "previewwindow/PreviewWindowMath.h"
#include "stream/LLaserPreviewImage.h"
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

// A press becomes a drag after kPreviewDragDistance pixels or kPreviewDragDelay ms, counted from
// the first button's press (a second button takes neither its place nor its time), also where
// the message clock wraps; once dragging, each step is the move since the last one.
TEST(LPreviewPointerTest, DragStartsFromTheFirstPressAfterDistanceOrDelay) {
    struct Row {
        const char* name;
        LONG pressTime;
        int second; // a second button pressed 50 ms and 40 px later (0: none)
        LONG after; // ms from the first press to the move
        int dx, dy; // the move from the first press
        bool started;
    };
    constexpr LONG kLate = std::numeric_limits<LONG>::max() - 100;
    const Row rows[] = {
        {"15 px at 333 ms", 1000, 0, 333, 15, -15, false},
        {"16 px at once", 1000, 0, 0, 0, -16, true},
        {"1 px at 334 ms", 1000, 0, 334, 1, 0, true},
        {"across the clock's wrap, early", kLate, 0, 300, 3, 3, false},
        {"across the clock's wrap, late", kLate, 0, 400, 3, 3, true},
        {"the second press keeps the first one's place", 1000, kPreviewButtonMiddle, 60, 20, 0,
         true},
        {"and its time", 1000, kPreviewButtonMiddle, 340, 1, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LPreviewPointer pointer;
        pointer.Press(kPreviewButtonLeft, POINT{100, 100}, row.pressTime);
        if (row.second != 0) {
            pointer.Press(row.second, POINT{140, 100}, row.pressTime + 50);
        }
        const auto at =
            static_cast<LONG>(static_cast<DWORD>(row.pressTime) + static_cast<DWORD>(row.after));
        POINT step{-1, -1};
        EXPECT_EQ(pointer.DragTo(POINT{100 + row.dx, 100 + row.dy}, at, step), row.started);
        EXPECT_EQ(pointer.IsDragStarted(), row.started);
        if (row.started) {
            EXPECT_EQ(step.x, row.dx);
            EXPECT_EQ(step.y, row.dy);
            ASSERT_TRUE(pointer.DragTo(POINT{105 + row.dx, 99 + row.dy}, at + 1, step));
            EXPECT_EQ(step.x, 5);
            EXPECT_EQ(step.y, -1);
        }
    }
}

// The left and middle buttons hold the capture while either is down, the right one never; a
// release the set did not hold answers false; buttons the move's key flags no longer show are
// dropped; drag-started stays after the release until the next first press.
TEST(LPreviewPointerTest, ButtonsCaptureReleaseAndStayStartedUntilTheNextPress) {
    LPreviewPointer pointer;
    EXPECT_FALSE(pointer.PressTakesCapture(kPreviewButtonRight));
    EXPECT_TRUE(pointer.PressTakesCapture(kPreviewButtonLeft));
    pointer.Press(kPreviewButtonLeft, POINT{0, 0}, 0);
    EXPECT_FALSE(pointer.PressTakesCapture(kPreviewButtonMiddle)) << "the left one holds it";
    pointer.Press(kPreviewButtonMiddle, POINT{0, 0}, 0);
    pointer.Press(kPreviewButtonRight, POINT{0, 0}, 0);
    EXPECT_EQ(pointer.GetPressedButtons(),
              kPreviewButtonLeft | kPreviewButtonMiddle | kPreviewButtonRight);
    EXPECT_FALSE(pointer.ReleaseEndsCapture(kPreviewButtonLeft)) << "the middle one holds it";
    EXPECT_FALSE(pointer.ReleaseEndsCapture(kPreviewButtonRight));
    EXPECT_TRUE(pointer.Release(kPreviewButtonLeft));
    EXPECT_FALSE(pointer.Release(kPreviewButtonLeft));
    EXPECT_TRUE(pointer.ReleaseEndsCapture(kPreviewButtonMiddle));

    POINT step{};
    ASSERT_TRUE(pointer.DragTo(POINT{50, 0}, 0, step));
    pointer.KeepHeld(MK_RBUTTON | MK_SHIFT); // the middle one went up elsewhere
    EXPECT_EQ(pointer.GetPressedButtons(), kPreviewButtonRight);
    EXPECT_FALSE(pointer.ReleaseEndsCapture(kPreviewButtonRight));
    EXPECT_TRUE(pointer.Release(kPreviewButtonRight));
    EXPECT_EQ(pointer.GetPressedButtons(), 0);
    EXPECT_TRUE(pointer.IsDragStarted()) << "the right release after a scrub must tell";
    pointer.Press(kPreviewButtonRight, POINT{0, 0}, 10);
    EXPECT_FALSE(pointer.IsDragStarted());
}

// The cursor lowers the system's display count once however often it is hidden and raises it
// once when shown; a shown cursor hides only at its deadline; a hidden one answers jitter with
// nothing and a larger move with a reveal. The nesting count never goes below 0, and with a
// menu open the pointer is over no focused window.
TEST(LPreviewPointerTest, CursorCountsOncePerChangeAndNestingStaysAtOrAboveZero) {
    LPreviewPointer pointer;
    const int shown = CursorDisplayCount();
    pointer.SetCursorHidden(true);
    pointer.SetCursorHidden(true);
    EXPECT_EQ(CursorDisplayCount(), shown - 1);
    pointer.ShowForAWhile(1000);
    pointer.ShowForAWhile(1001);
    EXPECT_EQ(CursorDisplayCount(), shown);
    pointer.HideWhenDue(1000 + kPreviewCursorHideDelay);
    EXPECT_FALSE(pointer.IsCursorHidden()) << "the second show re-armed it";
    pointer.HideWhenDue(1001 + kPreviewCursorHideDelay);
    EXPECT_TRUE(pointer.IsCursorHidden());

    EXPECT_EQ(pointer.TrackMove(POINT{kPreviewCursorReveal, 0}, 1300), LPreviewCursorStep::None);
    EXPECT_EQ(pointer.TrackMove(POINT{0, kPreviewCursorReveal + 1}, 1301),
              LPreviewCursorStep::ShowForAWhile);
    pointer.ShowForAWhile(1301);
    EXPECT_EQ(pointer.TrackMove(POINT{kPreviewCursorJitter, kPreviewCursorReveal - 1}, 1302),
              LPreviewCursorStep::AutoHide);
    EXPECT_EQ(pointer.TrackMove(POINT{kPreviewCursorJitter + 3, 0}, 1303),
              LPreviewCursorStep::ShowForAWhile);
    pointer.SetCursorHidden(false);
    EXPECT_EQ(CursorDisplayCount(), shown);

    pointer.LowerModalNesting();
    EXPECT_EQ(pointer.GetModalNesting(), 0);
    pointer.RaiseModalNesting();
    EXPECT_EQ(pointer.GetModalNesting(), 1);
    EXPECT_FALSE(pointer.IsOverFocusedWindow(ComponentsHandle(0x10), true));
    pointer.LowerModalNesting();
    EXPECT_EQ(pointer.GetModalNesting(), 0);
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
