#include "dialogs/LSpin.h"

#include "platform/user/Input.h"
#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/ManualMilliseconds.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using LSpinTest = DialogsFixture;
using Sent = std::vector<std::string>;

// The spinner is 16 x 20: the upper half hits above y 9, the lower half below y 10, the middle
// band is rows 9 and 10.
constexpr int kSpinX = 8;
constexpr int kSpinUpperY = 4;
constexpr int kSpinBandY = 9;
constexpr int kSpinLowerY = 15;

// One action of a gesture on the spinner, at client y `y` (x is the spinner's centre).
struct SpinAction {
    enum Kind {
        kLeftDown,   // press the left button at y
        kMiddleDown, // press the middle button at y
        kMove,       // move the pointer to y
        kWait,       // let `y` milliseconds pass, in slices of 10 ms
        kRelease,    // release the held buttons where the pointer is
        kRightClick, // a right click where the pointer is
        kEscape,     // Esc
        kFocusAway,  // another window takes the focus
        kCaptureAway // another window takes the capture
    } kind;
    int y = 0;
};

// Plays the actions on the page's spinner; the control key is held throughout with `control`.
void PlaySpin(SpinPage& page, HWND host, const std::vector<SpinAction>& actions,
              bool control = false) {
    const HWND spin = page.spin.m_hWnd;
    std::vector<int> held;
    if (control) {
        DriverKey(VK_CONTROL, true);
        DriverPumpUntilIdle();
    }
    for (const SpinAction& action : actions) {
        POINT at{};
        GetCursorPos(&at);
        const POINT to = DialogsFixture::ScreenOf(spin, kSpinX, action.y);
        switch (action.kind) {
        case SpinAction::kLeftDown:
        case SpinAction::kMiddleDown: {
            const int button = action.kind == SpinAction::kLeftDown ? VK_LBUTTON : VK_MBUTTON;
            DriverMouseButton(button, true, to.x, to.y);
            held.push_back(button);
            break;
        }
        case SpinAction::kMove:
            DriverMoveMouse(to.x, to.y);
            break;
        case SpinAction::kWait:
            for (int ms = 0; ms < action.y; ms += 10) {
                ManualMilliseconds::Advance(10);
                DriverPumpUntilIdle();
            }
            break;
        case SpinAction::kRelease:
            for (const int button : held) {
                DriverMouseButton(button, false, at.x, at.y);
            }
            held.clear();
            break;
        case SpinAction::kRightClick:
            DriverClick(VK_RBUTTON, at.x, at.y);
            break;
        case SpinAction::kEscape:
            DriverKeyStroke(VK_ESCAPE);
            break;
        case SpinAction::kFocusAway:
            SetFocus(host);
            break;
        case SpinAction::kCaptureAway:
            SetCapture(host);
            break;
        }
        DriverPumpUntilIdle();
    }
    if (GetCapture() == host) {
        ReleaseCapture();
    }
    if (control) {
        DriverKey(VK_CONTROL, false);
        DriverPumpUntilIdle();
    }
}

// An int value from -100000 to 100000 moving by one a unit (a fine step by a half).
LValueInt SpinTestValue(int32_t value = 0) {
    return LValueInt(value, -100000, 100000, 1.0, 0.5, true, true);
}

// Clicks, held halves, drags and the ends of a gesture, as the messages the value gets.
TEST_F(LSpinTest, GesturesSendTheirStepsInOrder) {
    ManualMilliseconds clock;
    using A = SpinAction;
    const std::string up = "6:10309:1:100";
    const std::string down = "6:10309:1:-100";
    const std::string end = "6:10409:1:0";
    struct Row {
        const char* name;
        std::vector<SpinAction> actions;
        bool control;
        Sent sent;
        int32_t after;
    };
    Sent heldDown{down};
    heldDown.insert(heldDown.end(), 13, "6:10209:1:-100");
    heldDown.push_back(end);
    const Row rows[] = {
        {"upper click", {{A::kLeftDown, kSpinUpperY}, {A::kRelease}}, false, {up, end}, 100},
        {"lower click", {{A::kLeftDown, kSpinLowerY}, {A::kRelease}}, false, {down, end}, -100},
        // At the press, nothing until just over 0.5 s, then every 40 ms: 520 ms to 1000 ms.
        {"lower held one second",
         {{A::kLeftDown, kSpinLowerY}, {A::kWait, 1000}, {A::kRelease}},
         false,
         heldDown,
         -1400},
        {"upper held, 6 px down keeps repeating",
         {{A::kLeftDown, kSpinUpperY}, {A::kMove, kSpinUpperY + 6}, {A::kWait, 600}, {A::kRelease}},
         false,
         {up, "6:10209:1:100", "6:10209:1:100", "6:10209:1:100", end},
         400},
        {"upper held, 7 px down drags on without an end",
         {{A::kLeftDown, kSpinUpperY},
          {A::kMove, kSpinUpperY + 7},
          {A::kWait, 600},
          {A::kMove, kSpinUpperY + 5},
          {A::kRelease}},
         false,
         {up, "6:10209:1:20", end},
         120},
        {"middle band drags at once",
         {{A::kLeftDown, kSpinBandY}, {A::kMove, kSpinBandY - 3}, {A::kRelease}},
         false,
         {"6:10209:1:30", end},
         30},
        {"middle band drag down",
         {{A::kLeftDown, kSpinBandY + 1}, {A::kMove, kSpinBandY + 3}, {A::kRelease}},
         false,
         {"6:10209:1:-20", end},
         -20},
        {"middle button drag is fine",
         {{A::kMiddleDown, kSpinBandY}, {A::kMove, kSpinBandY - 3}, {A::kRelease}},
         false,
         {"6:11209:1:30", end},
         15},
        {"middle button click is fine",
         {{A::kMiddleDown, kSpinUpperY}, {A::kRelease}},
         false,
         {"6:11309:1:100", end},
         50},
        {"control key drag is fine",
         {{A::kLeftDown, kSpinBandY}, {A::kMove, kSpinBandY - 3}, {A::kRelease}},
         true,
         {"6:11209:1:30", end},
         15},
        {"a second button neither starts nor ends a gesture",
         {{A::kLeftDown, kSpinUpperY}, {A::kMiddleDown, kSpinUpperY}, {A::kRelease}},
         false,
         {up, end},
         100},
        {"Esc ends the repeat",
         {{A::kLeftDown, kSpinUpperY}, {A::kEscape}, {A::kWait, 600}, {A::kRelease}},
         false,
         {up, end},
         100},
        {"the right button ends the repeat",
         {{A::kLeftDown, kSpinUpperY}, {A::kRightClick}, {A::kWait, 600}, {A::kRelease}},
         false,
         {up, end},
         100},
        {"lost focus ends the drag",
         {{A::kLeftDown, kSpinBandY}, {A::kFocusAway}, {A::kMove, 2}, {A::kRelease}},
         false,
         {end},
         0},
        {"lost capture ends the repeat",
         {{A::kLeftDown, kSpinUpperY}, {A::kCaptureAway}, {A::kWait, 600}, {A::kRelease}},
         false,
         {up, end},
         100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingHandler handler(SpinTestValue());
        handler.Register("Test.count", nullptr);
        SpinPage page;
        page.spinPath = "Test.count";
        MakeSpinPage(page);
        PlaySpin(page, host, row.actions, row.control);
        EXPECT_EQ(handler.sent, row.sent);
        EXPECT_EQ(handler.Live(), row.after);
        EXPECT_FALSE(page.spin.IsRepeating());
        EXPECT_FALSE(page.spin.IsDragging());
        EXPECT_EQ(GetCapture(), nullptr);
        page.DestroyWindow();
    }
}

// The movement a value leaves unused is carried into the next gesture: a quarter per unit
// turns 10 units into 2 and leaves 2 units, which the next 10 make 12, so 3.
TEST_F(LSpinTest, TheAccumulatorCarriesIntoTheNextGesture) {
    RecordingHandler handler(LValueInt(0, -1000, 1000, 0.25, 0.0, false, true));
    handler.Register("Test.count", nullptr);
    SpinPage page;
    page.spinPath = "Test.count";
    MakeSpinPage(page);
    const std::vector<SpinAction> drag{{SpinAction::kLeftDown, kSpinBandY},
                                       {SpinAction::kMove, kSpinBandY - 1},
                                       {SpinAction::kRelease}};
    PlaySpin(page, host, drag);
    EXPECT_EQ(handler.Live(), 2);
    EXPECT_EQ(page.spin.GetAccumulator(), 2 * 65536);
    PlaySpin(page, host, drag);
    EXPECT_EQ(handler.sent, (Sent{"6:10209:1:10", "6:10409:1:2", "6:10209:1:12", "6:10409:1:0"}));
    EXPECT_EQ(handler.Live(), 5);
}

// The pointer hides once for a drag, is held at the centre while dragging (the move that puts it
// back is no step) and shows again at the centre.
TEST_F(LSpinTest, ThePointerHidesForTheDragAndReturnsToTheCentre) {
    RecordingHandler handler(SpinTestValue());
    handler.Register("Test.count", nullptr);
    SpinPage page;
    page.spinPath = "Test.count";
    MakeSpinPage(page);
    const int shown = CursorDisplayCount();
    const POINT centre = ScreenOf(page.spin, 8, 10);
    const POINT band = ScreenOf(page.spin, kSpinX, kSpinBandY);
    DriverMouseButton(VK_LBUTTON, true, band.x, band.y);
    DriverPumpUntilIdle();
    EXPECT_TRUE(page.spin.IsDragging());
    EXPECT_EQ(CursorDisplayCount(), shown - 1);
    for (int i = 0; i < 3; ++i) {
        DriverMoveMouse(centre.x, centre.y - 4);
        DriverPumpUntilIdle();
        POINT at{};
        GetCursorPos(&at);
        EXPECT_EQ(at.x, centre.x);
        EXPECT_EQ(at.y, centre.y);
    }
    // From the band row 9 up to row 6, then from the centre row 10 each time.
    EXPECT_EQ(handler.sent, (Sent{"6:10209:1:30", "6:10209:1:40", "6:10209:1:40"}));
    DriverMouseButton(VK_LBUTTON, false, centre.x + 3, centre.y);
    DriverPumpUntilIdle();
    EXPECT_EQ(CursorDisplayCount(), shown);
    POINT at{};
    GetCursorPos(&at);
    EXPECT_EQ(at.x, centre.x);
    EXPECT_EQ(at.y, centre.y);
    EXPECT_EQ(handler.sent.back(), "6:10409:1:0");
}

// A value disabled in the middle of a gesture leaves the spinner enabled until the release.
TEST_F(LSpinTest, AValueDisabledMidGestureDisablesOnRelease) {
    ManualMilliseconds clock;
    for (const int y : {kSpinUpperY, kSpinBandY}) {
        SCOPED_TRACE(y == kSpinBandY ? "drag" : "repeat");
        RecordingHandler handler(SpinTestValue());
        handler.Register("Test.count", nullptr);
        SpinPage page;
        page.spinPath = "Test.count";
        MakeSpinPage(page);
        const POINT press = ScreenOf(page.spin, kSpinX, y);
        DriverMouseButton(VK_LBUTTON, true, press.x, press.y);
        DriverPumpUntilIdle();
        LValueModifyMsgToReceiver to(&handler);
        static_cast<void>(to.SendInt(kProgrammatic, 0, kValueFieldEnabled));
        DriverPumpUntilIdle();
        EXPECT_TRUE(page.spin.IsWindowEnabled());
        DriverMouseButton(VK_LBUTTON, false, press.x, press.y);
        DriverPumpUntilIdle();
        EXPECT_FALSE(page.spin.IsWindowEnabled());
        static_cast<void>(to.SendInt(kProgrammatic, 1, kValueFieldEnabled));
        EXPECT_TRUE(page.spin.IsWindowEnabled());
        page.DestroyWindow();
    }
}

// A window destroyed in the middle of a gesture closes the change and gives the pointer back.
TEST_F(LSpinTest, AWindowDestroyedMidGestureEndsIt) {
    ManualMilliseconds clock;
    for (const int y : {kSpinUpperY, kSpinBandY}) {
        SCOPED_TRACE(y == kSpinBandY ? "drag" : "repeat");
        RecordingHandler handler(SpinTestValue());
        handler.Register("Test.count", nullptr);
        SpinPage page;
        page.spinPath = "Test.count";
        MakeSpinPage(page);
        const int shown = CursorDisplayCount();
        const POINT press = ScreenOf(page.spin, kSpinX, y);
        DriverMouseButton(VK_LBUTTON, true, press.x, press.y);
        DriverPumpUntilIdle();
        page.DestroyWindow();
        ManualMilliseconds::Advance(600);
        DriverPumpUntilIdle();
        EXPECT_EQ(handler.sent.back(), "6:10409:1:0");
        EXPECT_EQ(CursorDisplayCount(), shown);
        DriverMouseButton(VK_LBUTTON, false, press.x, press.y);
        DriverPumpUntilIdle();
    }
}

// Values that take the steps badly: nothing breaks and the accumulator stays in its range.
TEST_F(LSpinTest, BadValuesKeepTheAccumulatorInRange) {
    // A range of one number: the value clamps and clears the movement.
    {
        RecordingHandler handler(LValueInt(5, 5, 5, 1.0, 0.0, false, true));
        handler.Register("Test.count", nullptr);
        SpinPage page;
        page.spinPath = "Test.count";
        MakeSpinPage(page);
        PlaySpin(page, host, {{SpinAction::kLeftDown, kSpinUpperY}, {SpinAction::kRelease}});
        EXPECT_EQ(handler.sent, (Sent{"6:10309:1:100", "6:10409:1:0"}));
        EXPECT_EQ(handler.Live(), 5);
        EXPECT_EQ(page.spin.GetAccumulator(), 0);
        page.DestroyWindow();
    }
    // A value that refuses every change never consumes the movement: long drags down saturate
    // the accumulator at the 32-bit minimum.
    {
        RefusingHandler handler(LValueInt(0, -100000, 100000, 1.0, 0.0, false, true));
        handler.Register("Test.count", nullptr);
        SpinPage page;
        page.spinPath = "Test.count";
        MakeSpinPage(page);
        std::vector<SpinAction> actions{{SpinAction::kLeftDown, kSpinBandY}};
        actions.insert(actions.end(), 12, SpinAction{SpinAction::kMove, 310});
        actions.push_back({SpinAction::kRelease});
        PlaySpin(page, host, actions);
        EXPECT_EQ(page.spin.GetAccumulator(), std::numeric_limits<int32_t>::min());
        page.DestroyWindow();
    }
    // A path that names nothing: the gestures go nowhere.
    {
        SpinPage page;
        page.spinPath = "Test.nothing";
        MakeSpinPage(page);
        EXPECT_TRUE(page.spin.IsWindowEnabled());
        PlaySpin(page, host, {{SpinAction::kLeftDown, kSpinUpperY}, {SpinAction::kRelease}});
        EXPECT_FALSE(page.spin.IsRepeating());
        page.DestroyWindow();
    }
}

TEST_F(LSpinTest, CtrlDResetsOnlyAValueWithReferenceMarkingAndTabSkipsTheSpinner) {
    for (const bool marking : {true, false}) {
        SCOPED_TRACE(marking ? "marked" : "not marked");
        RecordingHandler handler(LValueInt(0, -1000, 1000, 1.0, 0.0, marking, true));
        handler.Register("Test.count", nullptr);
        static_cast<void>(
            LValueModifyMsgToReceiver(&handler).SendInt(kProgrammatic, 7, kValueFieldCurrent));
        handler.sent.clear();
        SpinPage page;
        page.spinPath = "Test.count";
        MakeSpinPage(page);
        EXPECT_EQ(page.spin.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
        EXPECT_EQ(page.spin.GetStyle() & WS_TABSTOP, 0u);
        page.spin.SetFocus();
        const int control[] = {VK_CONTROL, 0};
        DriverKeyStroke('D', control);
        DriverPumpUntilIdle();
        EXPECT_EQ(handler.sent, marking ? Sent{"8:10708:1:0"} : Sent{});
        EXPECT_EQ(handler.Live(), marking ? 0 : 7);
        page.DestroyWindow();
    }
}

// The glyphs in the four looks, read back from the window's surface.
TEST_F(LSpinTest, GlyphPixels) {
    ManualMilliseconds clock;
    // Upper half (0, 0, 16, 10): glyph centre (7, 5); lower half (0, 10, 16, 20): (7, 15).
    struct Pixel {
        int x, y, role;
    };
    struct Row {
        const char* name;
        int pressY; // -1: no press
        bool enabled;
        std::vector<Pixel> pixels;
    };
    const Row rows[] = {
        {"normal",
         -1,
         true,
         {{0, 0, kControlColorHighlight},
          {15, 9, kControlColorShadow},
          {7, 4, kControlColorText},
          {5, 6, kControlColorText},
          {9, 6, kControlColorText},
          {6, 4, kControlColorFace},
          {5, 14, kControlColorText},
          {7, 16, kControlColorText},
          {7, 17, kControlColorFace},
          {0, 10, kControlColorHighlight}}},
        {"upper pressed",
         kSpinUpperY,
         true,
         {{0, 0, kControlColorShadow},
          {15, 9, kControlColorHighlight},
          {7, 4, kControlColorText},
          {0, 10, kControlColorHighlight}}},
        {"drag look",
         kSpinBandY,
         true,
         {{0, 0, kControlColorShadow},
          {15, 19, kControlColorHighlight},
          {7, 5, kControlColorText},
          {10, 8, kControlColorText},
          {7, 15, kControlColorText},
          {4, 12, kControlColorText},
          {6, 7, kControlColorText},
          {3, 3, kControlColorFace}}},
        {"disabled",
         -1,
         false,
         {{0, 0, kControlColorHighlight},
          {7, 4, kControlColorShadow},
          {6, 7, kControlColorHighlight},
          {10, 7, kControlColorHighlight},
          {7, 15, kControlColorShadow},
          {9, 15, kControlColorHighlight},
          {8, 17, kControlColorHighlight}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingHandler handler(LValueInt(0, -1000, 1000, 1.0, 0.0, false, row.enabled));
        handler.Register("Test.count", nullptr);
        SpinPage page;
        page.spinPath = "Test.count";
        MakeSpinPage(page);
        const POINT press = ScreenOf(page.spin, kSpinX, row.pressY);
        if (row.pressY >= 0) {
            DriverMouseButton(VK_LBUTTON, true, press.x, press.y);
        }
        for (const Pixel& pixel : row.pixels) {
            EXPECT_EQ(PixelOf(page.spin, pixel.x, pixel.y), RoleColours::Of(pixel.role))
                << pixel.x << ", " << pixel.y;
        }
        if (row.pressY >= 0) {
            POINT at{};
            GetCursorPos(&at);
            DriverMouseButton(VK_LBUTTON, false, at.x, at.y);
            DriverPumpUntilIdle();
        }
        page.DestroyWindow();
    }
}

} // namespace
