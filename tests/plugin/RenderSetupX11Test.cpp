// The renderer's page in the host's Render Setup window on a real X server
// (tests/scripts/with-xvfb.sh): "SWF" ticked, the rate chosen with the arrow keys and "OK"
// pressed through XTest, the scene saved as the host saves it and read back. The window's picture
// is kept for review (render-setup-x11.png in the case's own picture folder (TestPicturePath)).

#include "host/RenderSetupWindow.h"
#include "host/SceneFile.h"
#include "platform/controls/MessageBox.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "resources/RenderSetupResources.h"
#include "tests/plugin/ParamDlgFixture.h"
#include "tests/support/TestPictures.h"
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>

namespace {

class RenderSetupX11Test : public plugin_test::ParamDlgFixture {
protected:
    void SetUp() override {
        ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh";
        // A hard limit: a click the server never delivers must not hang the run.
        alarm(120);
        ParamDlgFixture::SetUp();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        ParamDlgFixture::TearDown();
        alarm(0);
    }
    // A click through the X server at the centre of `window`.
    void ServerClick(HWND window) {
        RECT box{};
        GetWindowRect(window, &box);
        test_support::XTestClickAt(display,
                                   POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
    }
    static bool RunUntil(const std::function<bool()>& done) {
        return test_support::RunMessagesUntil(done);
    }
    // Presses and releases the key of `symbol` through the X server.
    void ServerKey(KeySym symbol) {
        const KeyCode key = XKeysymToKeycode(display, symbol);
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
    }

    Display* display = nullptr;
};

TEST_F(RenderSetupX11Test, TickSwfPressOkAndSave) {
    std::string saved;
    {
        host::RenderSetupWindow setup;
        ASSERT_TRUE(setup.Open(renderer, nullptr));
        auto* page = static_cast<QXRendererParamDlg*>(setup.Page());
        ASSERT_NE(page, nullptr);
        ShowWindow(setup.Window(), SW_SHOW);
        UpdateWindow(setup.Window());
        DriverPumpUntilIdle();
        XSync(display, False);

        const HWND swf = GetDlgItem(page->Window(), render_setup::kSwfCheck);
        ServerClick(swf);
        RunUntil([&] { return IsDlgButtonChecked(page->Window(), render_setup::kSwfCheck) != 0; });
        const std::string expected = TempFolderPath() + "Default.swf";
        EXPECT_STREQ(page->Settings().swfFile.CStr(), expected.c_str());
        EXPECT_EQ(renderer.outputSettings.swfOutput, 0) << "not before OK";

        // The three rate choices are one group of round radio buttons: a click on the first,
        // then the down arrow twice, passes the rate's field on the way to "Render dynamic".
        const HWND hostRate = GetDlgItem(page->Window(), render_setup::kHostRateRadio);
        ServerClick(hostRate);
        ASSERT_TRUE(RunUntil(
            [&] { return IsDlgButtonChecked(page->Window(), render_setup::kHostRateRadio) != 0; }));
        EXPECT_EQ(page->Settings().dynamicRendering, 0);
        ServerKey(XK_Down);
        ASSERT_TRUE(test_support::RunMessagesUntil(
            [&] { return page->Settings().customFrameRateOn != 0; }, setup.Window()));
        EXPECT_EQ(GetFocus(), GetDlgItem(page->Window(), render_setup::kCustomRateRadio));
        ServerKey(XK_Down);
        ASSERT_TRUE(test_support::RunMessagesUntil(
            [&] { return page->Settings().dynamicRendering != 0; }, setup.Window()));
        EXPECT_EQ(GetFocus(), GetDlgItem(page->Window(), render_setup::kDynamicRadio));
        EXPECT_EQ(page->Settings().customFrameRateOn, 0);
        EXPECT_EQ(IsDlgButtonChecked(page->Window(), render_setup::kHostRateRadio), 0u);
        DriverPumpUntilIdle();
        EXPECT_TRUE(CaptureWindowToPng(
            setup.Window(), test_support::TestPicturePath("render-setup-x11.png").c_str()));

        ServerClick(GetDlgItem(setup.Window(), IDOK));
        EXPECT_TRUE(setup.RunUntilClosed());
        setup.Accept();
        EXPECT_EQ(renderer.outputSettings.swfOutput, 1);
        saved = expected;
    }
    EXPECT_EQ(renderer.GetParamDialog(0), nullptr) << "the page went with the window";

    const std::string file = temp.PathOf("setup.vpsave");
    host::Plugin plugin;
    bool failedClass = false;
    std::string error;
    ASSERT_TRUE(
        host::SaveSceneFile(file, "/scenes/setup.vpscene", plugin, &renderer, failedClass, error))
        << error;
    host::SceneFile scene;
    ASSERT_TRUE(scene.Read(file, error)) << error;
    LVorpaneRenderer loaded;
    ASSERT_TRUE(scene.LoadRenderer(&loaded, {}));
    EXPECT_EQ(loaded.outputSettings.swfOutput, 1);
    EXPECT_STREQ(loaded.outputSettings.swfFile.CStr(), saved.c_str());
    EXPECT_EQ(loaded.outputSettings.controllerFileOutput, 0);
}

} // namespace
