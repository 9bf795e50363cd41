// The Super Preview hooks: host time as preview time, the control colours, opening, hiding and
// destroying the window, its parameter window, the pictures it is handed and the time slider.

#include "plugin/SuperPreviewHooks.h"

#include "conversion/passes/LCvtCtx.h"
#include "dialogs/LGlobalOverridesForControls.h"
#include "platform/host/ColorManager.h"
#include "platform/user/Screen.h"
#include "tests/plugin/PluginShellFixture.h"
#include "tests/support/ControlColourContrast.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace plugin_shell_test;

TEST(TicksToPreviewTimeTest, HostTimeIsAnHourOfPreviewTimeLater) {
    struct Row {
        int32_t ticks;
        int64_t microseconds;
    };
    const Row rows[] = {
        {0, 3600000000LL},     {4800, 3601000000LL},
        {-4800, 3599000000LL}, {1, 3600000208LL},
        {-1, 3599999792LL},    {INT32_MAX, 3600000000LL + int64_t{INT32_MAX} * 1000000 / 4800},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ticks);
        EXPECT_EQ(TicksToPreviewTime(row.ticks), row.microseconds);
    }
}

class SuperPreviewHooksTest : public PluginShellFixture {};

// Each role of the bound controls takes the host colour of its id as the host gives it (no
// tint); other roles take the default provider's colour, white without the control library.
TEST_F(SuperPreviewHooksTest, ControlColors) {
    const int ids[] = {1, 0, 5, 6, 16, 15, 29, 30, 31, 32, 15, 12, 7, 12, 4};
    LVorpaneMaxGlobalOverridesForControls& colors = m_hooks->GetControlColors();
    for (int role = 0; role < 15; ++role) {
        SCOPED_TRACE(role);
        EXPECT_EQ(colors.GetColor(role), GetColorManager()->GetColor(ids[role]));
    }
    EXPECT_EQ(colors.GetColor(6), GetUIColor(29)) << "untinted";
    EXPECT_EQ(colors.GetColor(15), 0x010000u + 15) << "the default provider's";
    EXPECT_EQ(colors.GetColor(-1), 0x010000u - 1);
    m_hooks->InstallControlColorOverrides();
    EXPECT_EQ(m_ui.colors, &colors);

    LPluginUiInterface* ui = SetPluginUi(nullptr);
    EXPECT_EQ(colors.GetColor(15), 0xFFFFFFu);
    m_hooks->InstallControlColorOverrides(); // nowhere to install: nothing happens
    SetPluginUi(ui);
}

// The host's colours make one light scheme with the window system's: the controls' face is the
// dialogs' face, the fields' ground the edit fields' white, every text and mark reads on its
// ground, and a changed value and the page headers show apart.
TEST_F(SuperPreviewHooksTest, TheHostsControlColoursAreOneSchemeWithTheDialogs) {
    LVorpaneMaxGlobalOverridesForControls& colors = m_hooks->GetControlColors();
    EXPECT_EQ(colors.GetColor(kControlColorFace), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(colors.GetColor(kControlColorText), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(colors.GetColor(kControlColorFieldAtRef), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(colors.GetColor(kControlColorMarkAtRef), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(test_support::ControlColourProblems([&](int role) { return colors.GetColor(role); }),
              std::vector<std::string>{});
}

// "Super Preview" opens the window (made once, with the preview settings' registry path, its
// callback object and title), hides it when visible and shows the same window again; the kill
// destroys it.
TEST_F(SuperPreviewHooksTest, OpenHideAndKill) {
    Publish([](LCvtPars& r) { r.o_max_interactive_rendering = true; });
    m_display.calls.clear();
    m_hooks->SuperPreviewOpen();
    FakeSuperPreview* window = m_ui.preview;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(m_hooks->GetWindow().Get(), window);
    EXPECT_EQ(window->title, "SuperPreview");
    EXPECT_EQ(window->callback, &m_hooks->GetDialogCallback());
    EXPECT_STREQ(m_previewGlobals->GetRegistryBasePath().CStr(), "vorPane max ZDV\\SuperPreview");
    EXPECT_TRUE(m_hooks->GetTimeChangeCallback().IsRegistered());
    EXPECT_EQ(m_display.calls, std::vector<std::string>{"1,1,0"}) << "a redraw reaches it";

    m_hooks->SuperPreviewOpen();
    EXPECT_FALSE(window->visible);
    window->playListCount = 2;
    m_hooks->SuperPreviewOpen();
    EXPECT_EQ(m_ui.preview, window) << "the same window, with its play-list";
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(m_ui.log.Events(), (std::vector<std::string>{"preview made", "preview open",
                                                           "preview hide 0", "preview open"}));

    m_hooks->SuperPreviewKill();
    EXPECT_FALSE(m_hooks->GetWindow());
    EXPECT_FALSE(m_hooks->GetTimeChangeCallback().IsRegistered());
    EXPECT_EQ(m_ui.previewsDestroyed.load(), 1);

    // Without the window library, or when it cannot make a window, nothing opens.
    m_ui.failWindows = true;
    m_hooks->SuperPreviewOpen();
    EXPECT_FALSE(m_hooks->GetWindow());
    EXPECT_FALSE(m_hooks->GetTimeChangeCallback().IsRegistered());
}

// "Super Peview Parameters" opens the window first when there is none, then toggles its
// parameter window.
TEST_F(SuperPreviewHooksTest, ParameterWindow) {
    m_hooks->SuperPreviewShowParameters();
    ASSERT_NE(m_ui.preview, nullptr);
    EXPECT_TRUE(m_ui.preview->visible);
    m_hooks->SuperPreviewShowParameters();
    EXPECT_EQ(m_ui.log.Events(),
              (std::vector<std::string>{"preview made", "preview open", "preview parameters shown",
                                        "preview parameters hidden"}));
}

// Converted pictures reach the window while it exists, marked as live; after the kill they go
// nowhere. Installed as the conversion's hand-off, the hooks get them from the engine.
TEST_F(SuperPreviewHooksTest, PicturesReachTheWindow) {
    LCvtCtx context;
    m_hooks->HandPictureToSuperPreview(context, SharedPoints(4), 1.0f, 2.0f);
    m_hooks->SuperPreviewOpen();
    FakeSuperPreview* window = m_ui.preview;
    static_cast<void>(SetSuperPreviewHandOff(m_hooks.get()));
    HandPictureToSuperPreview(context, SharedPoints(5), 1.0f, 2.0f);
    EXPECT_EQ(window->pictures.load(), 1);
    EXPECT_EQ(window->livePending.load(), 1);
    EXPECT_EQ(window->lastPoints.load(), 5);
    EXPECT_EQ(window->lastAspect.load(), 12.0f);
    m_hooks->SuperPreviewKill();
    HandPictureToSuperPreview(context, SharedPoints(6), 1.0f, 2.0f);
    EXPECT_EQ(m_ui.previewsDestroyed.load(), 1);
}

// Moving the time slider pauses a playing stream and seeks to the matching preview time; with an
// empty play-list, or after the kill, nothing happens.
TEST_F(SuperPreviewHooksTest, TheTimeSlider) {
    Interface* core = GetCOREInterface();
    m_hooks->SuperPreviewOpen();
    FakeSuperPreview* window = m_ui.preview;
    m_ui.log.Clear();
    core->SetTime(4800, FALSE);
    EXPECT_TRUE(m_ui.log.Events().empty()) << "an empty play-list";
    window->playListCount = 1;
    core->SetTime(9600, FALSE);
    core->SetTime(-4800, FALSE);
    EXPECT_EQ(m_ui.log.Events(),
              (std::vector<std::string>{"pause", "seek 3602000000 keeping the pause",
                                        "seek 3599000000 keeping the pause"}));
    m_hooks->SuperPreviewKill();
    m_ui.log.Clear();
    core->SetTime(0, FALSE);
    EXPECT_EQ(m_ui.log.Events(), std::vector<std::string>{});
}

} // namespace
