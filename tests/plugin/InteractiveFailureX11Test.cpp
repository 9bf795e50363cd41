// The interactive rendering's failure box on a real X server (tests/scripts/with-xvfb.sh): the
// box is a window the server shows (kept as interactive-failure-box-x11.png in the test's
// folder), its Cancel clicked through the server switches interactive rendering off, as the box
// says; OK leaves it on.

#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "tests/plugin/RendererFixture.h"
#include "tests/support/XServerPng.h"
#include "tests/support/XServerWindows.h"
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

constexpr std::chrono::seconds kServerWait{30};

struct FailureBoxUser {
    Display* display = nullptr;
    int button = 0; // clicked
    bool pressed = false;
    std::string caption;
    std::chrono::steady_clock::time_point deadline;
};

// The box's modal loop asks this whenever its queue runs dry (a thread timer wakes it): once the
// server shows the box with its text drawn, it keeps the box's picture and clicks the button
// through the server.
bool PlayFailureBoxUser(HWND box, void* data) {
    auto* user = static_cast<FailureBoxUser*>(data);
    if (user->pressed) {
        return false;
    }
    if (std::chrono::steady_clock::now() > user->deadline) {
        user->pressed = true;
        EndDialog(box, 0);
        return true;
    }
    char caption[64] = {};
    GetWindowTextA(box, caption, sizeof caption);
    const test_support::ServerWindow shown =
        test_support::MappedWindowNamed(user->display, caption);
    if (shown.id == 0 || std::string(caption) != "vorPane max Renderer") {
        return false;
    }
    const std::vector<uint8_t> pixels = test_support::ServerPixels(user->display, shown);
    int dark = 0;
    for (size_t at = 0; at + 2 < pixels.size(); at += 3) {
        dark += pixels[at] < 64 && pixels[at + 1] < 64 && pixels[at + 2] < 64;
    }
    if (dark < 200) {
        return false; // not painted yet
    }
    user->caption = caption;
    EXPECT_TRUE(
        test_support::WriteServerPng(user->display, shown, "interactive-failure-box-x11.png"));
    RECT button{};
    GetWindowRect(GetDlgItem(box, user->button), &button);
    test_support::XTestClickAt(
        user->display, {(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    XSync(user->display, False);
    user->pressed = true;
    return true;
}

class InteractiveFailureX11Test : public renderer_test::RendererOnGlobals {};

TEST_F(InteractiveFailureX11Test, CancelInTheBoxSwitchesInteractiveRenderingOff) {
    ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    struct Row {
        int button;
        bool stillOn;
    };
    for (const Row& row : {Row{IDOK, true}, Row{IDCANCEL, false}}) {
        SCOPED_TRACE(row.button == IDOK ? "OK" : "Cancel");
        LCvtPars record = m_manager->GetWorkingRecord();
        record.o_max_enable_zdv_display = false;
        record.o_max_interactive_rendering = true;
        m_manager->PublishRecord(record);
        OpenRender(LRenderKind::Interactive);
        FailureBoxUser user;
        user.display = display;
        user.button = row.button;
        user.deadline = std::chrono::steady_clock::now() + kServerWait;
        SetModalIdleHook(&PlayFailureBoxUser, &user);
        const UINT_PTR wake = SetTimer(nullptr, 0, 50, nullptr);
        const int answer = m_renderer.ReportRenderFailure("Laser refused");
        KillTimer(nullptr, wake);
        SetModalIdleHook(nullptr, nullptr);
        m_renderer.Close(nullptr);
        DriverPumpUntilIdle();
        EXPECT_EQ(user.caption, "vorPane max Renderer");
        EXPECT_EQ(answer, row.button);
        EXPECT_EQ(m_manager->GetWorkingRecord().o_max_interactive_rendering, row.stillOn);
    }
    XCloseDisplay(display);
}

} // namespace
