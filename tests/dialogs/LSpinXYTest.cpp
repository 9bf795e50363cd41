/*
 * Plays simulated mouse and keyboard gestures on a two-axis spinner and checks what its two values
 * receive, where they end and how the control is drawn. A test registers the values under two
 * paths, sets those paths and the mode on a page, and then creates the page, which ties the
 * control to the values. Input goes through the message queue, so the queue is pumped before
 * results are compared. Both int values write to one log, which makes the order between the axes
 * part of what is checked.
 */
#include "dialogs/LSpinXY.h"

#include "platform/user/Input.h"
#include "system/values/LValueDouble.h"
#include "tests/dialogs/DialogsFixture.h"

#include <string>
#include <vector>

namespace {

using LSpinXYTest = DialogsFixture;
using XYLog = std::vector<std::string>;

// The two-axis spinner is 24 x 24; its centre is (12, 12).
constexpr int kSpinXYCentre = 12;

// Two int values "Test.x" and "Test.y" logging to one list, in a page in mode `mode`.
struct SpinXYValues {
    // A coarse unit moves a value by 1 and a fine one by 0.5, and a pixel of drag counts as 10
    // units. A middle-button drag of 2 pixels therefore logs 20 but moves the value by 10.
    SpinXYValues(int32_t x, int32_t y, bool marking = true)
        : xHandler(LValueInt(x, -100000, 100000, 1.0, 0.5, marking, true), &log, "X"),
          yHandler(LValueInt(y, -100000, 100000, 1.0, 0.5, marking, true), &log, "Y") {
        xHandler.Register("Test.x", nullptr);
        yHandler.Register("Test.y", nullptr);
    }
    // Declared before the handlers because both take its address: members are built in declaration
    // order and destroyed in reverse, so the log outlives its writers. A copied or moved object
    // would still log to the old one.
    XYLog log;
    RecordingHandler xHandler;
    RecordingHandler yHandler;
};

// The paths must match the names the values are registered under, or the gestures reach no value.
// The call comes before MakeSpinPage, so that the control is created with its paths and mode
// already set.
void BindXYPage(SpinPage& page, int mode) {
    page.xPath = "Test.x";
    page.yPath = "Test.y";
    page.xyMode = mode;
}

// A press at the centre, one movement by (dx, dy) screen pixels, a release where the pointer is.
void DragXY(SpinPage& page, int dx, int dy, int button = VK_LBUTTON) {
    // Rightward movement raises X and upward movement, a negative dy, raises Y: (2, -1) sends 20
    // to X and 10 to Y.
    DialogsFixture::DragBy(DialogsFixture::ScreenOf(page.xy, kSpinXYCentre, kSpinXYCentre), dx, dy,
                           button);
}

// Plain and linked drags on ints: what each movement sends, in order, and where the values end.
TEST_F(LSpinXYTest, DragsStepPlainOrLinked) {
    // The release closes the change on both axes, X first, even on an axis that did not move. The
    // last number is the movement left unused, 0 here because each step comes out whole.
    const std::string xEnd = "X 6:10409:1:0";
    const std::string yEnd = "Y 6:10409:1:0";
    struct Row {
        const char* name;
        int mode;
        int32_t x, y;
        int dx, dy;
        int button;
        XYLog log;
        int32_t xAfter, yAfter;
    };
    // In linked mode the value farther from zero drives, by vertical movement alone, and gets a
    // step (6). The other is then set outright (2) to the driver's new value times the old ratio.
    // In the tie row X goes from -40 to -30, the ratio is -1 and Y becomes 30; the 5 pixels
    // sideways count for nothing.
    const Row rows[] = {
        {"plain, both axes", 0, 0, 0, 2, -1, VK_LBUTTON,
         XYLog{"X 6:10209:1:20", "Y 6:10209:1:10", xEnd, yEnd}, 20, 10},
        {"plain, x only", 0, 0, 0, -3, 0, VK_LBUTTON, XYLog{"X 6:10209:1:-30", xEnd, yEnd}, -30, 0},
        {"plain, middle button is fine", 0, 0, 0, 0, -2, VK_MBUTTON,
         XYLog{"Y 6:11209:1:20", xEnd, yEnd}, 0, 10},
        // X drives with ratio 0.5: 210, and 210 x 0.5 + 0.5 truncated.
        {"linked, x drives", 1, 200, 100, 0, -1, VK_LBUTTON,
         XYLog{"X 6:10209:1:10", "Y 2:10209:1:105", xEnd, yEnd}, 210, 105},
        // 210 x 0.495 = 103.95 rounds to 104.
        {"linked, the derived int rounds", 1, 200, 99, 0, -1, VK_LBUTTON,
         XYLog{"X 6:10209:1:10", "Y 2:10209:1:104", xEnd, yEnd}, 210, 104},
        // Y drives with ratio 0.3: 110, and 33.5 truncated.
        {"linked, y drives", 1, 30, 100, 0, -1, VK_LBUTTON,
         XYLog{"Y 6:10209:1:10", "X 2:10209:1:33", xEnd, yEnd}, 33, 110},
        {"linked, a tie makes x drive", 1, -40, 40, 5, -1, VK_LBUTTON,
         XYLog{"X 6:10209:1:10", "Y 2:10209:1:30", xEnd, yEnd}, -30, 30},
        {"linked, two zeros have ratio 1", 1, 0, 0, 0, -2, VK_LBUTTON,
         XYLog{"X 6:10209:1:20", "Y 2:10209:1:20", xEnd, yEnd}, 20, 20},
        // Derived again from X = 200, Y would be trunc(-99 + 0.5) = -98: a horizontal movement
        // alone sends nothing.
        {"linked ignores horizontal movement", 1, 200, -99, 4, 0, VK_LBUTTON, XYLog{xEnd, yEnd},
         200, -99},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Values and page are new for each row. On a control kept from the row before, a quick
        // second press could count as a double click and reset the values instead of dragging. The
        // page is declared last, so it is destroyed while its handlers still exist.
        SpinXYValues values(row.x, row.y);
        SpinPage page;
        BindXYPage(page, row.mode);
        MakeSpinPage(page);
        // Showing and hiding the pointer moves a counter, so an equal count after the drag proves
        // that each hide was matched by one show, which a visible pointer alone would not.
        const int shown = CursorDisplayCount();
        DragXY(page, row.dx, row.dy, row.button);
        EXPECT_EQ(values.log, row.log);
        EXPECT_EQ(values.xHandler.Live(), row.xAfter);
        EXPECT_EQ(values.yHandler.Live(), row.yAfter);
        EXPECT_EQ(CursorDisplayCount(), shown);
        EXPECT_FALSE(page.xy.IsDragging());
        page.DestroyWindow();
    }
}

// Two doubles at 0 in linked mode: x drives with ratio 1.0; a text and an int drag as plain.
TEST_F(LSpinXYTest, LinkedDoublesAndMixedTypes) {
    {
        LValueHandlerT<LValueDouble> x(LValueDouble(0.0, -100.0, 100.0, 0.5, 0.0, false, true));
        LValueHandlerT<LValueDouble> y(LValueDouble(0.0, -100.0, 100.0, 0.5, 0.0, false, true));
        x.Register("Test.x", nullptr);
        y.Register("Test.y", nullptr);
        SpinPage page;
        BindXYPage(page, 1);
        MakeSpinPage(page);
        DragXY(page, 0, -2);
        // Two pixels up are 20 units at 0.5 each, so X reaches 10.0, and ratio 1.0 gives Y the
        // same.
        EXPECT_DOUBLE_EQ(x.GetLiveValue().GetDoubleValue(kValueFieldCurrent), 10.0);
        EXPECT_DOUBLE_EQ(y.GetLiveValue().GetDoubleValue(kValueFieldCurrent), 10.0);
        page.DestroyWindow();
    }
    {
        LValueHandlerT<LValueDouble> x(LValueDouble(4.0, -100.0, 100.0, 0.5, 0.0, false, true));
        RecordingHandler y(LValueInt(0, -100, 100, 1.0, 0.0, false, true));
        x.Register("Test.x", nullptr);
        y.Register("Test.y", nullptr);
        SpinPage page;
        BindXYPage(page, 1);
        MakeSpinPage(page);
        DragXY(page, 2, -1);
        // A double and an int do not link although the mode is 1. X follows the sideways movement,
        // 4 + 20 x 0.5 = 14; linked, it would have followed the one pixel up and ended at 9.
        EXPECT_DOUBLE_EQ(x.GetLiveValue().GetDoubleValue(kValueFieldCurrent), 14.0);
        // This recorder was given no shared log or name, so it fills its own list without an axis
        // prefix. The leading 6 marks a step of Y's own, not a derived value.
        EXPECT_EQ(y.sent, (XYLog{"6:10209:1:10", "6:10409:1:0"}));
        page.DestroyWindow();
    }
}

// Double clicks (the platform's and the control's own), the right button and Ctrl+D reset both
// values, x first, and start no drag.
TEST_F(LSpinXYTest, ResetsGoToXThenY) {
    // The logs are compared whole, so a drag started by mistake would show through its closing
    // 10409 messages.
    const XYLog resets{"X 8:10708:1:0", "Y 8:10708:1:0"};
    enum Kind { kDoubleClick, kOwnDoubleClick, kRightClick, kCtrlD };
    struct Row {
        const char* name;
        Kind kind;
        bool marking;
        XYLog log;
    };
    // Only Ctrl+D depends on reference marking; the right click runs without it to show that it
    // resets all the same.
    const Row rows[] = {
        {"double click", kDoubleClick, true, resets},
        {"second press within the double-click time", kOwnDoubleClick, true, resets},
        {"right click", kRightClick, false, resets},
        {"Ctrl+D with marking", kCtrlD, true, resets},
        {"Ctrl+D without marking", kCtrlD, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpinXYValues values(7, 9, row.marking);
        static_cast<void>(LValueModifyMsgToReceiver(&values.xHandler).SendInt(kProgrammatic, 1, 1));
        static_cast<void>(LValueModifyMsgToReceiver(&values.yHandler).SendInt(kProgrammatic, 2, 1));
        // The two messages that set up the values are logged like any others and must not count as
        // part of the gesture.
        values.log.clear();
        SpinPage page;
        BindXYPage(page, 0);
        MakeSpinPage(page);
        const int shown = CursorDisplayCount();
        const POINT centre = ScreenOf(page.xy, kSpinXYCentre, kSpinXYCentre);
        switch (row.kind) {
        case kDoubleClick:
            DriverClick(VK_LBUTTON, centre.x, centre.y);
            // The first click is a complete short drag with its own closing messages. They have to
            // be handled before the log is cleared, or they would land among the resets.
            DriverPumpUntilIdle();
            values.log.clear();
            DriverClick(VK_LBUTTON, centre.x, centre.y);
            break;
        case kOwnDoubleClick: {
            // Presses the platform does not take as a double click (sent straight to the
            // control) are still one for the control's own test.
            const LPARAM at = MAKELPARAM(kSpinXYCentre, kSpinXYCentre);
            // SendMessage returns only after the control has handled the message, so the log can
            // be cleared without pumping. The position is in client coordinates, unlike the screen
            // position DriverClick takes.
            page.xy.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
            page.xy.SendMessage(WM_LBUTTONUP, 0, at);
            values.log.clear();
            page.xy.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
            page.xy.SendMessage(WM_LBUTTONUP, 0, at);
            break;
        }
        case kRightClick:
            DriverClick(VK_RBUTTON, centre.x, centre.y);
            break;
        case kCtrlD: {
            // Keystrokes go to the window with the focus, so the control must have it before
            // Ctrl+D is sent.
            page.xy.SetFocus();
            const int control[] = {VK_CONTROL, 0};
            DriverKeyStroke('D', control);
            break;
        }
        }
        DriverPumpUntilIdle();
        EXPECT_EQ(values.log, row.log);
        EXPECT_FALSE(page.xy.IsDragging());
        EXPECT_EQ(CursorDisplayCount(), shown);
        page.DestroyWindow();
    }
}

// A value disabled during a drag leaves the control enabled until the release.
TEST_F(LSpinXYTest, AValueDisabledMidDragDisablesOnRelease) {
    SpinXYValues values(0, 0);
    SpinPage page;
    BindXYPage(page, 0);
    MakeSpinPage(page);
    const POINT centre = ScreenOf(page.xy, kSpinXYCentre, kSpinXYCentre);
    DriverMouseButton(VK_LBUTTON, true, centre.x, centre.y);
    DriverPumpUntilIdle();
    // Only Y is disabled, which is enough to disable the whole control. A disabled window takes no
    // mouse input, so disabling it at once could lose the release that ends the drag.
    static_cast<void>(
        LValueModifyMsgToReceiver(&values.yHandler).SendInt(kProgrammatic, 0, kValueFieldEnabled));
    EXPECT_TRUE(page.xy.IsWindowEnabled());
    DriverMouseButton(VK_LBUTTON, false, centre.x, centre.y);
    DriverPumpUntilIdle();
    EXPECT_FALSE(page.xy.IsWindowEnabled());
}

// The glyph: raised frame, arrow heads, the plus or the square, the greyed look, the drag look.
TEST_F(LSpinXYTest, GlyphPixels) {
    struct Pixel {
        int x, y, role;
    };
    struct Row {
        const char* name;
        int mode;
        bool enabled;
        bool pressed;
        std::vector<Pixel> pixels;
    };
    // Pixel (9, 12) tells the modes apart: it is part of the plus but plain face beside the
    // smaller square. Dragging swaps the highlight and shadow corners, so the frame looks sunken.
    const Row rows[] = {
        {"plus",
         0,
         true,
         false,
         {{0, 0, kControlColorHighlight},
          {23, 23, kControlColorShadow},
          {12, 6, kControlColorText},
          {13, 6, kControlColorFace},
          {6, 12, kControlColorText},
          {18, 12, kControlColorText},
          {14, 16, kControlColorText},
          {9, 12, kControlColorText},
          {12, 15, kControlColorText},
          {13, 13, kControlColorFace}}},
        {"square",
         1,
         true,
         false,
         {{9, 12, kControlColorFace}, {11, 11, kControlColorText}, {13, 13, kControlColorText}}},
        {"disabled",
         0,
         false,
         false,
         {{12, 6, kControlColorShadow},
          {19, 13, kControlColorShadow},
          {9, 12, kControlColorShadow}}},
        {"dragging",
         0,
         true,
         true,
         {{0, 0, kControlColorShadow}, {23, 23, kControlColorHighlight}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpinXYValues values(0, 0);
        // Sent before the page exists, so the control starts out in the wanted state. Disabling X
        // alone greys the whole glyph.
        static_cast<void>(LValueModifyMsgToReceiver(&values.xHandler)
                              .SendInt(kProgrammatic, row.enabled ? 1 : 0, kValueFieldEnabled));
        SpinPage page;
        BindXYPage(page, row.mode);
        MakeSpinPage(page);
        const POINT centre = ScreenOf(page.xy, kSpinXYCentre, kSpinXYCentre);
        if (row.pressed) {
            DriverMouseButton(VK_LBUTTON, true, centre.x, centre.y);
        }
        for (const Pixel& pixel : row.pixels) {
            EXPECT_EQ(PixelOf(page.xy, pixel.x, pixel.y), RoleColours::Of(pixel.role))
                << pixel.x << ", " << pixel.y;
        }
        // Without this release the button would stay down, and the drag open, into the page's
        // destruction and the next row.
        if (row.pressed) {
            DriverMouseButton(VK_LBUTTON, false, centre.x, centre.y);
            DriverPumpUntilIdle();
        }
        page.DestroyWindow();
    }
}

} // namespace
