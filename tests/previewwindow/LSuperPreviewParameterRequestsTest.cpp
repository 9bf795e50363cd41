// The request buttons of the Super Preview parameter pages against the live preview window:
// "Save As Default" stores the six OpenGL switches, a background's "Load" opens the image
// dialog; the same values advanced by a program do neither.

#include "dialogs/LSuperPreviewParamPages.h"
#include "platform/user/Resources.h"
#include "platform/user/UiDriver.h"
#include "platform/win/RegistryBackend.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "preview/SuperPreviewValues.h"
#include "previewwindow/LSuperPreview.h"
#include "resources/PluginResources.h"
#include "system/values/LValueModifyMsgTo.h"
#include "tests/preview/SuperPreviewRegistryTesting.h"
#include "tests/previewwindow/PreviewWindowFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ManualMilliseconds.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>

namespace {

using namespace preview_window_test;

HINSTANCE RequestsTestModule() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

class SuperPreviewParameterRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto store = std::make_unique<LoggedRegistryStore>();
        m_store = store.get();
        m_previousStore = SetRegistryBackend(std::move(store));
        SetModuleResources(RequestsTestModule(), &FindPluginResource);
        AfxSetResourceHandle(RequestsTestModule());
        m_globals.emplace();
        SetSuperPreviewRegistryPath(kPreviewBasePath);
        ManualTicks() = 1000;
        m_preview = MakePreview();
        ASSERT_TRUE(OpenClient(*m_preview, 200, 150));
        ASSERT_TRUE(m_preview->MakeGlCurrent());
        // The pages' host apart from the preview window, so that clicks reach the pages.
        m_host = CreateWindowExA(0, "STATIC", "pages", WS_POPUP | WS_VISIBLE, 500, 100, 420, 300,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_host, nullptr);
        ASSERT_TRUE(m_openGl.Create(2193, CWnd::FromHandle(m_host)));
        ASSERT_TRUE(m_background.SetBackgroundIndex(1));
        ASSERT_TRUE(m_background.Create(2198, CWnd::FromHandle(m_host)));
        m_background.SetWindowPos(nullptr, 0, 230, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_openGl.ShowWindow(SW_SHOW);
        m_background.ShowWindow(SW_SHOW);
        DriverPumpUntilIdle();
    }
    void TearDown() override {
        m_openGl.DestroyWindow();
        m_background.DestroyWindow();
        DestroyWindow(m_host);
        m_preview.reset();
        DriverPumpUntilIdle();
        m_globals.reset();
        AfxSetResourceHandle(nullptr);
        SetModuleResources(RequestsTestModule(), nullptr);
        static_cast<void>(SetRegistryBackend(std::move(m_previousStore)));
    }

    static LSuperPreviewPars Values() {
        LSuperPreviewPars pars;
        pars.ReadFromValues();
        return pars;
    }
    // A click at the centre of `window`, a second after the last one.
    void ClickOn(CWnd* window) {
        ASSERT_NE(window, nullptr);
        m_clock.Advance(1000);
        RECT rect{};
        ::GetWindowRect(window->m_hWnd, &rect);
        DriverClick(VK_LBUTTON, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        DriverPumpUntilIdle();
    }
    // Advances the request `name` as a program does (no user flag).
    void AdvanceByProgram(const char* name) {
        static_cast<void>(LValueModifyMsgToReceiver(&m_globals->GetHandler(RowOf(name)))
                              .SendCycle(LValueMsg::kFlagsProgrammatic, kValueFieldCurrent));
        DriverPumpUntilIdle();
    }

    LoggedRegistryStore* m_store = nullptr;
    std::unique_ptr<RegistryBackend> m_previousStore;
    std::optional<LSuperPreviewParsGlobals> m_globals;
    std::unique_ptr<LSuperPreview> m_preview;
    HWND m_host = nullptr;
    LSuperPreviewParamOpenGlDialog m_openGl;
    LSuperPreviewParamBgBitmapDialog m_background;
    ManualMilliseconds m_clock;
};

// "Save As Default" stores the six switches as they stand below the OpenGL key; the same value
// advanced by a program stores nothing.
TEST_F(SuperPreviewParameterRequestsTest, SaveAsDefaultStoresTheSixSwitches) {
    LSuperPreviewPars pars = Values();
    pars.o_enhanced_lines = true;
    pars.o_beam_profile = false;
    pars.o_polygon_smooth = true;
    pars.o_fog_3d = true;
    pars.PushToValues(SuperPreviewParGroups::AllGroups);
    DriverPumpUntilIdle();
    m_store->log.clear();

    AdvanceByProgram("o_opengl_save_as_default");
    EXPECT_TRUE(m_store->Calls("set ").empty());

    ClickOn(m_openGl.FindButton(2202));
    EXPECT_EQ(m_store->Calls("set ").size(), 6U);
    const LSuperPreviewPars now = Values();
    LRegKey key(kPreviewOpenGlKey, false);
    for (const OpenGlSwitchName& s : kOpenGlSwitchNames) {
        SCOPED_TRACE(s.name);
        int32_t stored = -1;
        EXPECT_TRUE(key.ReadInt(s.name, &stored));
        EXPECT_EQ(stored, now.*s.field ? 1 : 0);
    }
}

// "Load" on "Background 2" opens the image dialog for background 1 at its file name; the chosen
// image lands in the values and in the page's file name field. Advanced by a program, or
// cancelled, nothing changes.
TEST_F(SuperPreviewParameterRequestsTest, LoadOpensTheImageDialogForItsBackground) {
    TempFolder folder;
    const std::string image = (folder.Path() / "stage.png").string();
    const ImageBytes png = EncodeFlatRgbPng(4, 4, 120);
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

    ScriptedFileDialogs dialogs({image, ""});
    AdvanceByProgram("o_bg1_load");
    EXPECT_TRUE(dialogs.dialogs.empty());

    ClickOn(m_background.FindButton(2241));
    ASSERT_EQ(dialogs.dialogs.size(), 1U);
    EXPECT_FALSE(dialogs.dialogs[0].save);
    EXPECT_EQ(dialogs.dialogs[0].file, "");
    EXPECT_EQ(Values().o_bg1_filename, XAString<char>(image.c_str()));
    EXPECT_TRUE(Values().o_bg0_filename.IsEmpty());
    EXPECT_TRUE(m_preview->Textures().UserBackground(1).HasData());
    EXPECT_EQ(m_background.FindEdit(2242)->GetWindowText(), image);

    // Cancelled: the name stays.
    ClickOn(m_background.FindButton(2241));
    ASSERT_EQ(dialogs.dialogs.size(), 2U);
    EXPECT_EQ(dialogs.dialogs[1].file, image);
    EXPECT_EQ(m_background.FindEdit(2242)->GetWindowText(), image);
}

} // namespace
