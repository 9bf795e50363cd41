// The pointer over the Super Preview window on its own: its buttons and their drag, the cursor's
// hiding through the system's display count, and the modal nesting.

#include "previewwindow/LPreviewPointer.h"

#include "platform/user/Input.h"
#include "previewwindow/PreviewInput.h"
#include "previewwindow/PreviewTolerances.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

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
    EXPECT_FALSE(pointer.IsOverFocusedWindow(reinterpret_cast<HWND>(uintptr_t{0x10}), true));
    pointer.LowerModalNesting();
    EXPECT_EQ(pointer.GetModalNesting(), 0);
}
