// The device selection dialog on a real X server (tests/scripts/with-xvfb.sh): XTest picks the
// second controller and presses OK. What the server shows of the dialog is compared with the
// window's own picture, which is kept as device-dialog-x11.png beside the test for review.

#include "controller/LSelectZdvDialog.h"
#include "platform/controls/Controls.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "tests/controller/DeviceDialogFixture.h"
#include "tests/support/TestPictures.h"
#include "tests/support/XServerPicture.h"
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

POINT ScreenCentre(HWND window, const RECT& rect) {
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(window, &point);
    return point;
}

class DeviceDialogX11Test : public DeviceDialogTest {
protected:
    void SetUp() override {
        ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh";
        DeviceDialogTest::SetUp();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        DeviceDialogTest::TearDown();
    }

    Display* display = nullptr;
};

// The modal loop waits for the server's input between the steps; a watchdog cancels the dialog
// when the server's input has not done its work within a time limit, so the test fails instead
// of waiting for ever.
TEST_F(DeviceDialogX11Test, XTestPicksTheSecondControllerAndPressesOk) {
    Add("Laser 3", Loopback(13));
    Add("Laser 1", Loopback(11));
    Add("Laser 2", Loopback(12));

    struct Played {
        Display* display = nullptr;
        int state = 0;
        int selection = -2;
        std::string edit;
        int differing = -1;
        bool saved = false;
        std::atomic<HWND> dialog{nullptr};
    } played;
    played.display = display;
    SetModalIdleHook(
        [](HWND window, void* data) {
            auto* run = static_cast<Played*>(data);
            auto* dialog = dynamic_cast<LSelectZdvDialog*>(CWnd::FromHandlePermanent(window));
            if (dialog == nullptr) {
                return false;
            }
            run->dialog.store(window);
            HWND list = dialog->GetListBox().m_hWnd;
            if (run->state == 0) {
                RECT item{};
                dialog->GetListBox().SendMessage(LB_GETITEMRECT, 1,
                                                 reinterpret_cast<LPARAM>(&item));
                XSync(run->display, False);
                test_support::XTestClickAt(run->display, ScreenCentre(list, item));
                run->state = 1;
            } else if (run->state == 1 && dialog->GetListBox().SendMessage(LB_GETCURSEL) == 1) {
                run->selection = 1;
                run->edit = dialog->GetNameEdit().GetWindowText();
                FlushWindowSurfaces();
                run->differing = test_support::PixelsDifferingFromServer(run->display, window);
                run->saved =
                    CaptureWindowToPng(
                        window, test_support::TestPicturePath("device-dialog-x11.png").c_str()) !=
                    FALSE;
                // Far from the list's click: no double click.
                ManualMilliseconds::Advance(1000);
                RECT ok{};
                GetClientRect(GetDlgItem(window, IDOK), &ok);
                test_support::XTestClickAt(run->display,
                                           ScreenCentre(GetDlgItem(window, IDOK), ok));
                run->state = 2;
            }
            // The loop waits for the server's events.
            return false;
        },
        &played);

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool timedOut = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
            timedOut = true;
            HWND dialog = played.dialog.load();
            if (dialog != nullptr) {
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        }
    });
    XAString<char> name("Laser 9");
    bool remember = false;
    const bool confirmed = SelectLaserDevice(nullptr, name, remember);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    SetModalIdleHook(nullptr, nullptr);

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(played.state, 2);
    EXPECT_EQ(played.selection, 1);
    EXPECT_EQ(played.edit, "Laser 2 (127.0.0.12)");
    EXPECT_EQ(played.differing, 0);
    EXPECT_TRUE(played.saved);
    EXPECT_TRUE(confirmed);
    EXPECT_STREQ(name.CStr(), "Laser 2 (127.0.0.12)");
    EXPECT_FALSE(remember);
}

} // namespace
