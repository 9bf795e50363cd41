/*
 * Drives a toggle button and a push button on a test page with simulated mouse clicks and value
 * messages. A test registers a RecordingHandler under a path, gives the page the same path and
 * only then calls MakePage, so the button finds its handler. Checks compare the messages the
 * handler recorded, the button's pressed or enabled state and its painted pixels. After clicks or
 * a focus change the queue is pumped until idle before anything is read.
 */
#include "dialogs/LButton.h"

#include "platform/user/Input.h"
#include "tests/dialogs/DialogsFixture.h"

#include <string>
#include <vector>

namespace {

using LButtonTest = DialogsFixture;

using Sent = std::vector<std::string>;

// The button's top-left frame pixel, and two neighbours of its face.
COLORREF FrameOf(HWND button) {
    return DialogsFixture::PixelOf(button, 0, 0);
}
// The two pixels are adjacent on one row, so a checkered fill gives two different colours and a
// plain fill gives equal ones.
std::pair<COLORREF, COLORREF> FaceOf(HWND button) {
    return {DialogsFixture::PixelOf(button, 4, 6), DialogsFixture::PixelOf(button, 5, 6)};
}

TEST_F(LButtonTest, AToggleButtonSetsOneOrZeroAndShowsTheCommit) {
    RecordingHandler handler(LValueInt(0, 0, 1, 1, 0, false, true));
    handler.Register("Test.hold", nullptr);
    TestPage page;
    page.togglePath = "Test.hold";
    MakePage(page);
    ASSERT_TRUE(page.toggle.IsToggle());
    EXPECT_FALSE(page.push.IsToggle());
    EXPECT_EQ(page.toggle.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_EQ(FrameOf(page.toggle), RoleColours::Of(kControlColorHighlight));
    const COLORREF face = RoleColours::Of(kControlColorFace);
    EXPECT_EQ(FaceOf(page.toggle), std::make_pair(face, face));

    const POINT centre = CentreOf(page.toggle);
    DriverClick(VK_LBUTTON, centre.x, centre.y);
    DriverPumpUntilIdle();
    EXPECT_EQ(handler.sent, Sent{"2:10408:1:1"});
    EXPECT_TRUE(page.toggle.IsPressed());
    // Sunken, with the checkered mix of face and highlight.
    EXPECT_EQ(FrameOf(page.toggle), RoleColours::Of(kControlColorShadow));
    // Which of the two colours comes first is left open: the pixels must differ, and each must be
    // face or highlight.
    const auto [a, b] = FaceOf(page.toggle);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a == face || a == RoleColours::Of(kControlColorHighlight));
    EXPECT_TRUE(b == face || b == RoleColours::Of(kControlColorHighlight));

    DriverClick(VK_LBUTTON, centre.x, centre.y + 1);
    DriverPumpUntilIdle();
    // The toggle names the wanted state in the last field, 1 and then 0.
    EXPECT_EQ(handler.sent, (Sent{"2:10408:1:1", "2:10408:1:0"}));
    EXPECT_FALSE(page.toggle.IsPressed());
    EXPECT_EQ(FaceOf(page.toggle), std::make_pair(face, face));
}

TEST_F(LButtonTest, APushButtonCyclesOnEveryPress) {
    RecordingHandler handler(LValueInt(0, 0, 2, 1, 0, false, true));
    handler.Register("Test.next", nullptr);
    TestPage page;
    page.pushPath = "Test.next";
    MakePage(page);
    const POINT centre = CentreOf(page.push);
    struct Row {
        const char* name;
        int button;
        int clicks;
        int32_t after;
    };
    // The two clicks of a double click are two presses; the middle button presses too.
    const Row rows[] = {
        {"one click", VK_LBUTTON, 1, 1},
        {"double click", VK_LBUTTON, 2, 0},
        {"middle click", VK_MBUTTON, 1, 1},
        {"middle double click", VK_MBUTTON, 2, 0},
    };
    // Running total, because neither the recorded messages nor the value is reset between rows: 1,
    // 3, 4, 6 messages, while the value goes 1, then 2 and 0, then 1, then 2 and 0.
    std::size_t sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int i = 0; i < row.clicks; ++i) {
            DriverClick(row.button, centre.x, centre.y);
        }
        DriverPumpUntilIdle();
        sent += static_cast<std::size_t>(row.clicks);
        ASSERT_EQ(handler.sent.size(), sent);
        // Unlike the toggle, every press sends the same message; the new value shows up in the
        // handler.
        EXPECT_EQ(handler.sent.back(), "7:10408:1:0");
        EXPECT_EQ(handler.Live(), row.after);
        EXPECT_EQ(page.push.IsPressed(), row.after != 0);
    }
}

TEST_F(LButtonTest, FocusRingShrunkByTwoAndDisabledFollowsTheValue) {
    RecordingHandler handler(LValueInt(0, 0, 1, 1, 0, false, true));
    handler.Register("Test.next", nullptr);
    TestPage page;
    page.pushPath = "Test.next";
    MakePage(page);
    page.push.SetFocus();
    DriverPumpUntilIdle();
    const COLORREF face = RoleColours::Of(kControlColorFace);
    // The ring starts 3 pixels in (1 frame + 2) and inverts every other pixel.
    EXPECT_EQ(PixelOf(page.push, 3, 3), face ^ 0xFFFFFFu);
    // Between frame and ring the plain face must remain.
    EXPECT_EQ(PixelOf(page.push, 2, 2), face);

    // No pump follows, so the enabled state must already have changed when SendInt returns.
    static_cast<void>(LValueModifyMsgToReceiver(&handler).SendInt(kProgrammatic, 0, 8));
    EXPECT_FALSE(page.push.IsWindowEnabled());
    static_cast<void>(LValueModifyMsgToReceiver(&handler).SendInt(kProgrammatic, 1, 8));
    EXPECT_TRUE(page.push.IsWindowEnabled());
}

} // namespace
