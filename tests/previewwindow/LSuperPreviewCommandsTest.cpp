// The window's context menu and commands without a stream: the menu as prepared for the window's
// state, the overlay and Exit commands, the key steps sent through the real published values,
// and copy, cut and paste through the clipboard with the picture read back from the driver.

#include "platform/user/Clipboard.h"
#include "platform/user/GlobalMemory.h"
#include "platform/user/Menus.h"
#include "platform/user/Resources.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/PreviewInput.h"
#include "previewwindow/PreviewValueSteps.h"
#include "resources/PluginResources.h"
#include "system/bitmaps/Dib.h"
#include "tests/previewwindow/PreviewImageBuilder.h"
#include "tests/previewwindow/PreviewWindowFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace preview_window_test;

// The ids of the prepared menu, top level then the "Info Select" pop-up, separators as 0.
struct CommandsMenu {
    std::vector<UINT> ids;
    HMENU resource = nullptr;
    HMENU popup = nullptr;
    [[nodiscard]] bool Has(UINT id) const { return GetMenuState(popup, id, MF_BYCOMMAND) != ~0u; }
    [[nodiscard]] bool Greyed(UINT id) const {
        return (GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }
    [[nodiscard]] bool Checked(UINT id) const {
        return (GetMenuState(popup, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
};

class LSuperPreviewCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int anchor = 0;
        m_module = reinterpret_cast<HINSTANCE>(&anchor);
        SetModuleResources(m_module, &FindPluginResource);
        AfxSetResourceHandle(m_module);
        ManualTicks() = 1000;
        Open(false);
    }
    void TearDown() override {
        if (m_menu.resource != nullptr) {
            DestroyMenu(m_menu.resource);
        }
        m_preview.reset();
        AfxSetResourceHandle(nullptr);
        SetModuleResources(m_module, nullptr);
    }

    void Open(bool deviceSelection) {
        m_preview = std::make_unique<LSuperPreview>(deviceSelection);
        m_preview->FrameClock().SetTickSource(&ReadManualTicks);
        ASSERT_TRUE(OpenClient(*m_preview, 640, 480));
        ASSERT_TRUE(m_preview->MakeGlCurrent());
    }

    // Menu 2195 loaded and prepared as the window would show it.
    const CommandsMenu& Prepared() {
        if (m_menu.resource != nullptr) {
            DestroyMenu(m_menu.resource);
        }
        m_menu = CommandsMenu();
        m_menu.resource = LoadMenuA(m_module, MAKEINTRESOURCEA(2195));
        EXPECT_NE(m_menu.resource, nullptr);
        m_menu.popup = GetSubMenu(m_menu.resource, 0);
        EXPECT_TRUE(m_preview->PrepareContextMenu(m_menu.popup));
        for (int i = 0; i < GetMenuItemCount(m_menu.popup); ++i) {
            m_menu.ids.push_back(GetMenuItemID(m_menu.popup, i));
        }
        return m_menu;
    }

    // The committed values.
    static LSuperPreviewPars Values() {
        LSuperPreviewPars pars;
        pars.ReadFromValues();
        return pars;
    }
    static void Change(void (*change)(LSuperPreviewPars&)) {
        LSuperPreviewPars pars = Values();
        change(pars);
        pars.PushToValues(0xFFFF);
    }

    void Command(UINT id) { SendMessageA(m_preview->GetSafeHwnd(), WM_COMMAND, id, 0); }

    HINSTANCE m_module = nullptr;
    LSuperPreviewParsGlobals m_globals;
    std::unique_ptr<LSuperPreview> m_preview;
    CommandsMenu m_menu;
};

// --- The menu ---

// Without a stream, a live picture or a background file: the items that need them are greyed or
// gone, the items that never show are gone, and no separator is left leading, trailing or doubled.
TEST_F(LSuperPreviewCommandsTest, MenuWithoutAStream) {
    const CommandsMenu& menu = Prepared();
    const std::vector<UINT> expected = {42056, 42053, 42057, 0,     42054, 42080, 42063, 42058,
                                        ~0u,   0,     42059, 42079, 42074, 0,     42075, 42076,
                                        42077, 42078, 0,     42061, 42060, 0,     42065, 42055,
                                        42066, 0,     42051, 42052, 0,     42062};
    EXPECT_EQ(menu.ids, expected);
    for (const UINT id : {42053u, 42057u, 42059u, 42079u, 42074u, 42075u, 42076u, 42077u, 42078u,
                          42061u, 42060u, 42065u}) {
        EXPECT_TRUE(menu.Greyed(id)) << id;
    }
    for (const UINT id : {42056u, 42054u, 42055u, 42066u, 42051u, 42062u, 42087u}) {
        EXPECT_FALSE(menu.Greyed(id)) << id;
    }
    // The overlay flags as built: infos, timecode and laser rate on.
    EXPECT_TRUE(menu.Checked(42058));
    EXPECT_TRUE(menu.Checked(42086));
    EXPECT_TRUE(menu.Checked(42087));
    EXPECT_FALSE(menu.Checked(42088));
    EXPECT_FALSE(menu.Checked(42054));
    EXPECT_FALSE(menu.Checked(42059));
}

// "Clear" shows with a live picture, "Select ZDVs..." with device selection, "&Cut" is enabled
// with a background file.
TEST_F(LSuperPreviewCommandsTest, MenuItemsThatFollowTheWindowsState) {
    m_preview->LivePicture().SetPendingPicture(
        MakeTestPicture({{-0.5, 0.0, 0, true}, {0.5, 0.0, 0, false}}),
        LLivePictureValues{1.0F, 0.75F, 30000.0F, 0, 0.0F, 0.0F});
    m_preview->RedrawNow();
    ASSERT_FALSE(m_preview->LivePicture().Current().IsNull());
    EXPECT_EQ(Prepared().ids.front(), 42067u);
    Command(42067); // Clear
    m_preview->RedrawNow();
    EXPECT_FALSE(Prepared().Has(42067));

    Change([](LSuperPreviewPars& p) { p.o_bg0_filename = XAString<char>("back.png"); });
    EXPECT_FALSE(Prepared().Greyed(42065));

    EXPECT_FALSE(Prepared().Has(42064));
    Open(true);
    EXPECT_TRUE(Prepared().Has(42064));
}

// --- Commands ---

// A new window shows the overlay with the time code and the laser rate, without the controller's
// time code and the PC rate; each command toggles its flag and its check mark.
TEST_F(LSuperPreviewCommandsTest, OverlayCommandsToggleTheirFlags) {
    struct Row {
        UINT id;
        bool (*flag)(const LSuperPreview&);
        bool initially;
    };
    const Row rows[] = {
        {42058,
         [](const LSuperPreview& p) { return p.FrameClock().IsShown(LPreviewOverlayItem::Infos); },
         true},
        {42085,
         [](const LSuperPreview& p) { return p.FrameClock().IsShown(LPreviewOverlayItem::PcFps); },
         false},
        {42086,
         [](const LSuperPreview& p) {
             return p.FrameClock().IsShown(LPreviewOverlayItem::LaserFps);
         },
         true},
        {42087,
         [](const LSuperPreview& p) {
             return p.Player().Playback().IsInfoShown(LPreviewStreamInfo::Timecode);
         },
         true},
        {42088,
         [](const LSuperPreview& p) {
             return p.FrameClock().IsShown(LPreviewOverlayItem::ZdvTimecode);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const bool before = row.flag(*m_preview);
        EXPECT_EQ(before, row.initially);
        Command(row.id);
        EXPECT_NE(row.flag(*m_preview), before);
        EXPECT_EQ(Prepared().Checked(row.id), !before);
        Command(row.id);
        EXPECT_EQ(row.flag(*m_preview), before);
    }
}

// "Exit" in full screen only leaves full screen; otherwise it hides the window.
TEST_F(LSuperPreviewCommandsTest, ExitLeavesFullScreenElseHides) {
    ASSERT_TRUE(m_preview->SetFullScreen(true));
    Command(42062);
    EXPECT_FALSE(ShowsFullScreen(*m_preview));
    EXPECT_TRUE(IsWndVisible(m_preview.get()));
    Command(42062);
    EXPECT_FALSE(IsWndVisible(m_preview.get()));
}

// Commands that need a stream or a picture do nothing harmful without one.
TEST_F(LSuperPreviewCommandsTest, StreamCommandsWithoutAStreamDoNothing) {
    for (const UINT id : {42053u, 42057u, 42059u, 42060u, 42061u, 42067u, 42074u, 42075u, 42076u,
                          42077u, 42078u, 42079u, 42064u, 42069u, 42089u, 42065u}) {
        Command(id);
    }
    EXPECT_FALSE(m_preview->Player().Playback().IsOpen());
    EXPECT_TRUE(IsWndVisible(m_preview.get()));
    std::string name = "x";
    m_preview->Player().ScreenshotBaseName(name);
    EXPECT_EQ(name, "");
}

// --- Key steps ---

TEST(PreviewValueStepsTest, FogStepsCycleIntensityThenMinimum) {
    LSuperPreviewPars p;
    p.o_fog_force = 0;
    std::vector<std::string> seen;
    for (int i = 0; i < 21; ++i) {
        p = StepFog(p, 0.1F);
        char line[64];
        std::snprintf(line, sizeof line, "%d %.1f %.1f", p.o_fog_force, p.o_fog_intensity,
                      p.o_fog_min_int);
        seen.emplace_back(line);
    }
    const std::vector<std::string> expected = {
        "1 0.1 0.0", "1 0.2 0.0", "1 0.3 0.0", "1 0.4 0.0", "1 0.5 0.0", "1 0.6 0.0", "1 0.7 0.0",
        "1 0.8 0.0", "1 0.9 0.0", "1 1.0 0.0", "1 1.0 0.1", "1 1.0 0.2", "1 1.0 0.3", "1 1.0 0.4",
        "1 1.0 0.5", "1 1.0 0.6", "1 1.0 0.7", "1 1.0 0.8", "1 1.0 0.9", "1 1.0 1.0", "2 1.0 1.0"};
    EXPECT_EQ(seen, expected);
    // Down from off: both full, then the minimum goes first.
    p.o_fog_force = 0;
    p = StepFog(p, -0.1F);
    p = StepFog(p, -0.1F);
    EXPECT_EQ(p.o_fog_force, 1);
    EXPECT_NEAR(p.o_fog_min_int, 0.9F, 1e-5);
    EXPECT_NEAR(p.o_fog_intensity, 1.0F, 1e-5);
}

TEST(PreviewValueStepsTest, GraphicsLineWidthAndCloudMixStepsWrap) {
    LSuperPreviewParsGlobals globals; // the reference the resets read
    LSuperPreviewPars p;
    p.o_graphics_force = 0;
    p.o_line_width = 10.0F;
    p.o_fog_cloud_mix = 1.0F;
    p = StepGraphics(p, 0.1F);
    EXPECT_EQ(p.o_graphics_force, 1);
    EXPECT_NEAR(p.o_graphics_intensity, 0.1F, 1e-6);
    p = ResetGraphics(p);
    EXPECT_EQ(p.o_graphics_force, 2);

    p = StepLineWidth(p, 0.5F);
    EXPECT_FLOAT_EQ(p.o_line_width, 0.5F);
    p = StepLineWidth(p, -0.5F);
    EXPECT_FLOAT_EQ(p.o_line_width, 10.0F);
    p = ResetLineWidth(p);
    EXPECT_FLOAT_EQ(p.o_line_width, globals.GetReference().o_line_width);

    p = StepCloudMix(p, 0.1F);
    EXPECT_FLOAT_EQ(p.o_fog_cloud_mix, 0.0F);
    p = StepCloudMix(p, -0.1F);
    EXPECT_FLOAT_EQ(p.o_fog_cloud_mix, 1.0F);
}

// The keys send their steps to the published values: F up, Shift+F down, Ctrl+L back to the
// reference, Shift+C down with a wrap.
TEST_F(LSuperPreviewCommandsTest, StepKeysSendToTheValues) {
    Change([](LSuperPreviewPars& p) {
        p.o_fog_force = 0;
        p.o_line_width = 3.0F;
        p.o_fog_cloud_mix = 0.0F;
    });
    ASSERT_TRUE(m_preview->RunKeyCommand('F', 0));
    EXPECT_EQ(Values().o_fog_force, 1);
    EXPECT_NEAR(Values().o_fog_intensity, 0.1F, 1e-6);
    ASSERT_TRUE(m_preview->RunKeyCommand('F', kPreviewKeyShift));
    EXPECT_NEAR(Values().o_fog_intensity, 0.0F, 1e-6);
    ASSERT_TRUE(m_preview->RunKeyCommand('L', kPreviewKeyCtrl));
    EXPECT_FLOAT_EQ(Values().o_line_width, m_globals.GetReference().o_line_width);
    ASSERT_TRUE(m_preview->RunKeyCommand('C', kPreviewKeyShift));
    EXPECT_FLOAT_EQ(Values().o_fog_cloud_mix, 1.0F);
}

// --- Clipboard ---

// Copy puts the 640 x 480 client area on the clipboard; Paste makes it background 1,
// "Clipboard.bmp"; Cut copies and gives background 1 back to the stream.
TEST_F(LSuperPreviewCommandsTest, CopyPasteAndCutThroughTheClipboard) {
    m_preview->LivePicture().SetPendingPicture(
        MakeTestPicture({{-0.5, 0.0, 0, true}, {0.5, 0.0, 0, false}}),
        LLivePictureValues{1.0F, 0.75F, 30000.0F, 0, 0.0F, 0.0F});
    Command(42055);
    HBitmap copied;
    ASSERT_FALSE(GetClipboardBitmap(copied, nullptr, true, false).IsError());
    EXPECT_EQ(copied.GetWidth(), 640);
    EXPECT_EQ(copied.GetHeight(), 480);
    bool lit = false;
    for (int y = 0; y < 480 && !lit; ++y) {
        const uint8_t* row = copied.GetRow(y);
        for (int x = 0; x < 640 * 4 && !lit; ++x) {
            lit = row[x] > 40;
        }
    }
    EXPECT_TRUE(lit); // the drawn line, not an empty frame

    Command(42066);
    EXPECT_STREQ(Values().o_bg0_filename.CStr(), "Clipboard.bmp");
    EXPECT_EQ(Values().o_bg0, 1);
    EXPECT_TRUE(m_preview->Textures().UserBackground(0).HasData());
    EXPECT_TRUE(m_preview->Textures().HasBackgroundFile());

    Command(42065);
    EXPECT_STREQ(Values().o_bg0_filename.CStr(), "");
    EXPECT_EQ(Values().o_bg0, 2);
    EXPECT_FALSE(GetClipboardBitmap(copied, nullptr, true, false).IsError());
}

// A clipboard without a bitmap, or with a header that claims 65,535 x 65,535 pixels, pastes
// nothing.
TEST_F(LSuperPreviewCommandsTest, UnreadableClipboardPastesNothing) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    m_preview->PasteBackground();
    EXPECT_STREQ(Values().o_bg0_filename.CStr(), "");

    uint8_t header[40 + 16] = {};
    const int32_t fields[] = {40, 65535, 65535};
    std::memcpy(header, fields, sizeof fields);
    header[12] = 1;  // planes
    header[14] = 32; // bits per pixel
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED, sizeof header);
    std::memcpy(GlobalLock(memory), header, sizeof header);
    GlobalUnlock(memory);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_DIB, memory);
    CloseClipboard();
    m_preview->PasteBackground();
    EXPECT_STREQ(Values().o_bg0_filename.CStr(), "");
}

} // namespace
