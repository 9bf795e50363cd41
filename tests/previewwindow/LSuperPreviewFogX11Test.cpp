// The fog's progress box on a real X server (tests/scripts/with-xvfb.sh runs this program under an
// Xvfb of its own): while the window generates the 256 cube, a watcher thread on a connection of
// its own waits for the box to be shown and presses "&Abort" through XTest; the box's own pump
// takes the click and the generation ends.
//
// Every wait has a deadline: the watcher gives up after kWatchSeconds, and a generation the click
// missed ends by itself (the test then fails instead of hanging).

#include "platform/user/MessageQueue.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "previewwindow/LPerlinMsgBox.h"
#include "previewwindow/LSuperPreview.h"
#include "tests/previewwindow/PreviewWindowFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServerWindows.h"
#include "tests/support/XTestInput.h"

#include <gtest/gtest.h>

// After gtest: X11's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace preview_window_test;

constexpr int kWatchSeconds = 60;

// Where the box will stand and its button: a box of the same texts, made and dropped again.
struct BoxPlace {
    RECT box{};
    POINT button{};
};
BoxPlace ProbeBox() {
    BoxPlace place;
    LModelessMessageBox probe;
    if (probe.Create("Super Preview", "Creating Fog data, please wait...", "&Abort", nullptr,
                     nullptr, kWarningIconId)) {
        ::GetWindowRect(probe.m_hWnd, &place.box);
        RECT button{};
        ::GetWindowRect(::GetDlgItem(probe.m_hWnd, kMessageBoxButton1Id), &button);
        place.button = POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
        probe.DestroyWindow();
    }
    return place;
}

// A mapped top-level window named `name` on the server.
bool ServerShows(Display* display, const char* name) {
    return test_support::MappedWindowNamed(display, name).id != 0;
}

TEST(LSuperPreviewFogX11Test, AbortPressedOnTheServerEndsTheGeneration) {
    ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh";
    TempFolder appData;
    ASSERT_FALSE(appData.Path().empty());
    setenv("VORPANE_LOCAL_APPDATA", appData.Path().c_str(), 1);
    FogNoiseCache().Clear();
    SetFogGenerationAborted(false);

    const BoxPlace place = ProbeBox();
    ASSERT_GT(place.box.right, place.box.left);
    DriverPumpUntilIdle();

    std::mutex mutex;
    std::condition_variable stopped;
    bool stop = false;
    std::atomic<bool> clicked{false};
    std::thread watcher([&] {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            return;
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(kWatchSeconds);
        std::unique_lock lock(mutex);
        while (!stop && std::chrono::steady_clock::now() < deadline) {
            lock.unlock();
            if (ServerShows(display, "Super Preview")) {
                test_support::XTestClickAt(display, place.button);
                XSync(display, False);
                clicked = true;
                lock.lock();
                break;
            }
            lock.lock();
            stopped.wait_for(lock, std::chrono::milliseconds(20), [&] { return stop; });
        }
        lock.unlock();
        XCloseDisplay(display);
    });

    ManualTicks() = 1000;
    std::unique_ptr<LSuperPreview> preview = MakePreview();
    preview->Pars().o_fog_3d = true;
    preview->Pars().o_fog_3d_64 = false;
    const bool opened = OpenClient(*preview, 320, 240, 40, 40);
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    stopped.notify_all();
    watcher.join();
    ASSERT_TRUE(opened);

    EXPECT_TRUE(clicked);
    EXPECT_FALSE(preview->Gl().Slot(3).valid) << "aborted: no fog texture";
    EXPECT_FALSE(FogNoiseCache().HasData());
    EXPECT_FALSE(
        std::filesystem::exists(appData.Path() / "Ostravel" / "SuperPreview" / "F256x256x256.dat"));
    // The next frame clears the flag (without published values nothing else changes).
    preview->RedrawNow();
    EXPECT_FALSE(IsFogGenerationAborted());
    preview.reset();
    unsetenv("VORPANE_LOCAL_APPDATA");
}

} // namespace
