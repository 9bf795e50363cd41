// The preview window's keys: the key table for every modifier combination of every key, and the
// dispatch's conditions (full screen, play-list length) and window sizes.

#include "dialogs/LCvtParsDialogCallbackInterface.h"
#include "platform/controls/Dialog.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/PreviewInput.h"
#include "previewwindow/PreviewTolerances.h"
#include "resources/PluginResources.h"
#include "tests/previewwindow/PluginResourcesScope.h"
#include "tests/previewwindow/PreviewWindowFixture.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ManualMilliseconds.h"
#include "tests/support/ShellLinkFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace preview_window_test;
using Act = LPreviewKeyAction;

// What a key must do: the action and its argument (step flags or width).
struct KeyExpect {
    Act action = Act::None;
    int argument = 0;
};

// One key and what it does for modifiers 0..7 (bit 0 Shift, bit 1 Ctrl, bit 2 Alt).
struct KeyCase {
    UINT key;
    std::array<KeyExpect, 8> byModifiers;
};

constexpr KeyExpect kPass{Act::None, 0};

// Every modifier combination the same.
std::array<KeyExpect, 8> All(KeyExpect e) {
    return {e, e, e, e, e, e, e, e};
}
// `withCtrl` when Ctrl is held, else `without`.
std::array<KeyExpect, 8> ByCtrl(KeyExpect withCtrl, KeyExpect without) {
    return {without, without, withCtrl, withCtrl, without, without, withCtrl, withCtrl};
}

std::vector<KeyCase> KeyCases() {
    const KeyExpect play{Act::TogglePlayPause, 0};
    const KeyExpect off{Act::FullScreenOff, 0};
    const auto step = [](int flags) { return KeyExpect{Act::Step, flags}; };
    // C: Ctrl alone copies, Ctrl with more resets the cloud mix, no Ctrl steps it.
    const KeyExpect copy{Act::Copy, 0};
    const KeyExpect cloudStep{Act::StepCloudMix, 10};
    const KeyExpect cloudReset{Act::ResetCloudMix, 0};
    std::vector<KeyCase> cases = {
        {VK_RETURN, {play, play, play, play, off, off, off, off}},
        {VK_ESCAPE, All(off)},
        {VK_SPACE, All(play)},
        {VK_PRIOR, ByCtrl({Act::FirstFile, 0}, {Act::PreviousFile, 0})},
        {VK_UP, ByCtrl({Act::FirstFile, 0}, {Act::PreviousFile, 0})},
        {VK_NEXT, ByCtrl({Act::LastFile, 0}, {Act::NextFile, 0})},
        {VK_DOWN, ByCtrl({Act::LastFile, 0}, {Act::NextFile, 0})},
        {VK_END, ByCtrl({Act::OpenLast, 0}, step(0x2))},
        {VK_HOME, ByCtrl({Act::OpenFirst, 0}, step(0x1))},
        {VK_LEFT, {step(0x8), kPass, step(0x28), kPass, kPass, kPass, step(0x48), kPass}},
        {VK_RIGHT, {step(0x4), kPass, step(0x24), kPass, kPass, kPass, step(0x44), kPass}},
        {VK_INSERT, All({Act::OpenFiles, 0})},
        {VK_DELETE, ByCtrl({Act::CloseAll, 0}, {Act::CloseCurrent, 0})},
        {'A',
         {kPass,
          kPass,
          kPass,
          kPass,
          kPass,
          kPass,
          {Act::ScreenshotSeries, 1},
          {Act::ScreenshotSeries, 1}}},
        {'H', ByCtrl({Act::ContextMenu, 0}, kPass)},
        {'M', ByCtrl({Act::CycleFrameStyle, 0}, {Act::ToggleMute, 0})},
        {'O', ByCtrl({Act::OpenFilesReplace, 0}, kPass)},
        {'P', All({Act::ParameterWindow, 0})},
        {'R', ByCtrl({Act::ResetParameters, 0}, kPass)},
        {'T', {kPass, kPass, kPass, kPass, kPass, kPass, kPass, {Act::TopMost, 0}}},
        {'V', ByCtrl({Act::Paste, 0}, {Act::AudioFormatLine, 0})},
        {'C',
         {cloudStep, cloudStep, copy, cloudReset, cloudStep, cloudStep, cloudReset, cloudReset}},
        {'E', All({Act::PlaybackControl, 0})},
        {'I', All({Act::InfoFlags, 0})},
        {'L', ByCtrl({Act::ResetLineWidth, 0}, {Act::StepLineWidth, 50})},
        {'X', ByCtrl({Act::Cut, 0}, kPass)},
        {'W',
         {kPass,
          kPass,
          {Act::CloseCurrent, 0},
          {Act::CloseCurrent, 0},
          kPass,
          kPass,
          {Act::ScreenshotSeries, 0},
          {Act::ScreenshotSeries, 0}}},
        {'Z', ByCtrl({Act::CloseAll, 0}, kPass)},
        {'B', All(kPass)},
        {VK_F1, All(kPass)},
        {VK_F1 + 9, All(kPass)}, // F10 is the system's
    };
    // F and G: Ctrl resets, no Ctrl steps; all three modifiers toggle the diagnostics line (F) or
    // rebuild the window (G), Ctrl+Alt hides the window as the plug-in's shortcut does (F) or
    // steps the GL info level (G).
    const KeyExpect fogStep{Act::StepFog, 10};
    const KeyExpect fogReset{Act::ResetFog, 0};
    cases.push_back({'F',
                     {fogStep,
                      fogStep,
                      fogReset,
                      fogReset,
                      fogStep,
                      fogStep,
                      {Act::HideWindow, 0},
                      {Act::ToggleDiagnostics, 0}}});
    const KeyExpect graphicsStep{Act::StepGraphics, 10};
    const KeyExpect graphicsReset{Act::ResetGraphics, 0};
    cases.push_back({'G',
                     {graphicsStep,
                      graphicsStep,
                      graphicsReset,
                      graphicsReset,
                      graphicsStep,
                      graphicsStep,
                      {Act::GlInfoStep, 0},
                      {Act::GlInfoRecreate, 0}}});
    const std::array<std::array<int, 2>, 9> sizes{{{1, 320},
                                                   {2, 640},
                                                   {3, 800},
                                                   {4, 1024},
                                                   {5, 1280},
                                                   {6, 1280},
                                                   {7, 1440},
                                                   {8, 1600},
                                                   {10, 1920}}};
    for (const auto& size : sizes) {
        cases.push_back({static_cast<UINT>(VK_F1 + size[0]),
                         ByCtrl({Act::FullScreenAt, size[1]}, {Act::ClientSize, size[1]})});
    }
    return cases;
}

TEST(LSuperPreviewInputTest, KeyTableRowByRow) {
    for (const KeyCase& c : KeyCases()) {
        for (unsigned modifiers = 0; modifiers < 8; ++modifiers) {
            const KeyExpect& want = c.byModifiers[modifiers];
            const LPreviewKeyRow* row = FindPreviewKeyRow(c.key, modifiers);
            const Act got = row == nullptr ? Act::None : row->action;
            EXPECT_EQ(static_cast<int>(got), static_cast<int>(want.action))
                << "key " << c.key << " modifiers " << modifiers;
            if (row != nullptr && want.action != Act::None) {
                EXPECT_EQ(row->argument, want.argument)
                    << "key " << c.key << " modifiers " << modifiers;
            }
        }
    }
    // The heights that go with the widths of the size keys.
    EXPECT_EQ(FindPreviewKeyRow(VK_F1 + 6, 0)->height, 1024);
    EXPECT_EQ(FindPreviewKeyRow(VK_F1 + 10, kPreviewKeyCtrl)->height, 1080);
}

// The key a shortcut text of the context menu names ("Ctrl+Del", "Shift+Ctrl+Alt+T"), with the
// kPreviewKey* bits of its modifiers; key 0 for a name this table does not know.
struct MenuShortcut {
    UINT key = 0;
    unsigned modifiers = 0;
};

MenuShortcut ParseMenuShortcut(const std::string& text) {
    MenuShortcut shortcut;
    size_t start = 0;
    for (;;) {
        const size_t plus = text.find('+', start);
        const std::string part =
            text.substr(start, plus == std::string::npos ? plus : plus - start);
        if (plus == std::string::npos) {
            struct Name {
                const char* name;
                UINT key;
            };
            const Name names[] = {{"Del", VK_DELETE}, {"Return", VK_RETURN}, {"Space", VK_SPACE},
                                  {"Home", VK_HOME},  {"End", VK_END},       {"Up", VK_UP},
                                  {"Down", VK_DOWN},  {"Left", VK_LEFT},     {"Right", VK_RIGHT}};
            for (const Name& name : names) {
                if (part == name.name) {
                    shortcut.key = name.key;
                }
            }
            if (part.size() == 1 && part[0] >= 'A' && part[0] <= 'Z') {
                shortcut.key = static_cast<UINT>(part[0]);
            }
            return shortcut;
        }
        shortcut.modifiers |= part == "Shift"  ? kPreviewKeyShift
                              : part == "Ctrl" ? kPreviewKeyCtrl
                              : part == "Alt"  ? kPreviewKeyAlt
                                               : 0u;
        start = plus + 1;
    }
}

// Collects the items of a menu resource with a shortcut text: command id and the text after
// the tab.
void CollectShortcuts(const MenuItemResource* items, int count,
                      std::vector<std::pair<UINT, std::string>>& shortcuts) {
    for (int at = 0; at < count; ++at) {
        const MenuItemResource& item = items[at];
        if ((item.flags & MF_POPUP) != 0) {
            CollectShortcuts(item.items, item.itemCount, shortcuts);
        } else if (item.text != nullptr && std::strchr(item.text, '\t') != nullptr) {
            shortcuts.emplace_back(item.id, std::strchr(item.text, '\t') + 1);
        }
    }
}

// Each key the context menu shows beside an item does that item's command: the window's key
// table (or, for Alt without Ctrl, its system keys) runs the same action.
TEST(LSuperPreviewInputTest, EveryShortcutTheContextMenuShowsDoesItsCommand) {
    DWORD size = 0;
    const auto* menu = static_cast<const MenuResource*>(FindPluginResource(4, 2195, size));
    ASSERT_NE(menu, nullptr);
    std::vector<std::pair<UINT, std::string>> shortcuts;
    CollectShortcuts(menu->items, menu->itemCount, shortcuts);
    struct Command {
        UINT id;
        Act action;
        int argument;
    };
    const int forwardLong = kPlaybackStepForward | kPlaybackStepLong;
    const int backwardLong = kPlaybackStepBackward | kPlaybackStepLong;
    const Command commands[] = {
        {42056, Act::OpenFilesReplace, 0},
        {42053, Act::CloseCurrent, 0},
        {42057, Act::CloseAll, 0},
        {42080, Act::TopMost, 0},
        {42063, Act::CycleFrameStyle, 0},
        {42058, Act::InfoFlags, 0},
        {42087, Act::InfoFlags, 0},
        {42088, Act::InfoFlags, 0},
        {42086, Act::InfoFlags, 0},
        {42085, Act::InfoFlags, 0},
        {42068, Act::PlaybackControl, 0},
        {42059, Act::TogglePlayPause, 0},
        {42074, Act::ToggleMute, 0},
        {42075, Act::Step, kPlaybackStepToStart},
        {42076, Act::Step, kPlaybackStepNearEnd},
        {42077, Act::Step, forwardLong},
        {42078, Act::Step, backwardLong},
        {42061, Act::NextFile, 0},
        {42060, Act::PreviousFile, 0},
        {42065, Act::Cut, 0},
        {42055, Act::Copy, 0},
        {42066, Act::Paste, 0},
        {42051, Act::ParameterWindow, 0},
        {42052, Act::ResetParameters, 0},
    };
    // "Full Screen" shows Alt+Return, a system key that switches either way; "Manual" (F1) is
    // one of the items the window always takes out of the menu.
    constexpr UINT kFullScreen = 42054;
    constexpr UINT kManual = 42084;
    int checked = 0;
    for (const auto& [id, text] : shortcuts) {
        SCOPED_TRACE(std::to_string(id) + " " + text);
        if (id == kManual) {
            continue;
        }
        const MenuShortcut shortcut = ParseMenuShortcut(text);
        ASSERT_NE(shortcut.key, 0u) << "a key name the test knows";
        const bool system = (shortcut.modifiers & kPreviewKeyAlt) != 0 &&
                            (shortcut.modifiers & kPreviewKeyCtrl) == 0;
        if (id == kFullScreen) {
            EXPECT_TRUE(system);
            EXPECT_EQ(shortcut.key, static_cast<UINT>(VK_RETURN));
            ++checked;
            continue;
        }
        // A system key reaches the key table only for I.
        EXPECT_TRUE(!system || shortcut.key == 'I');
        const Command* command = nullptr;
        for (const Command& candidate : commands) {
            command = candidate.id == id ? &candidate : command;
        }
        ASSERT_NE(command, nullptr) << "an item whose key the test expects";
        const LPreviewKeyRow* row = FindPreviewKeyRow(shortcut.key, shortcut.modifiers);
        ASSERT_NE(row, nullptr) << "the key does something";
        EXPECT_EQ(static_cast<int>(row->action), static_cast<int>(command->action));
        EXPECT_EQ(row->argument, command->argument);
        ++checked;
    }
    EXPECT_EQ(checked, 25);
}

// Without a window or a play-list, every conditional key passes on, on every modifier; the
// unconditional ones that need neither are used.
TEST(LSuperPreviewInputTest, ConditionalKeysPassOnWithoutFullScreenOrFiles) {
    auto preview = MakePreview();
    for (UINT key : {VK_ESCAPE, VK_PRIOR, VK_UP, VK_NEXT, VK_DOWN, VK_END, VK_HOME}) {
        for (unsigned modifiers = 0; modifiers < 8; ++modifiers) {
            EXPECT_FALSE(preview->RunKeyCommand(key, modifiers))
                << "key " << key << " modifiers " << modifiers;
        }
    }
    EXPECT_FALSE(preview->RunKeyCommand(VK_RETURN, kPreviewKeyAlt));
    EXPECT_FALSE(preview->RunKeyCommand('Q', 0));
    EXPECT_TRUE(preview->RunKeyCommand(VK_LEFT, 0)) << "a step is used even with nothing open";
    EXPECT_FALSE(preview->RunKeyCommand(VK_LEFT, kPreviewKeyShift));
}

class LSuperPreviewInputWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ManualTicks() = 1000;
        m_preview = MakePreview();
        ASSERT_TRUE(OpenClient(*m_preview, 320, 240));
    }
    std::unique_ptr<LSuperPreview> m_preview;
};

// Key I: each held modifier toggles its overlay flag and switches the overlay on; alone it
// toggles the overlay; Alt with Shift toggles only the controller time code.
TEST_F(LSuperPreviewInputWindowTest, InfoKeyTogglesTheOverlayFlags) {
    const unsigned shift = kPreviewKeyShift;
    const unsigned ctrl = kPreviewKeyCtrl;
    const unsigned alt = kPreviewKeyAlt;
    m_preview->SetDisplayInfos(false);
    const bool pcFps = m_preview->FrameClock().IsShown(LPreviewOverlayItem::PcFps);
    const bool laserFps = m_preview->FrameClock().IsShown(LPreviewOverlayItem::LaserFps);
    const bool timecode = m_preview->Player().Playback().IsInfoShown(LPreviewStreamInfo::Timecode);
    const bool zdv = m_preview->FrameClock().IsShown(LPreviewOverlayItem::ZdvTimecode);

    ASSERT_TRUE(m_preview->RunKeyCommand('I', 0));
    EXPECT_TRUE(m_preview->FrameClock().IsShown(LPreviewOverlayItem::Infos));
    EXPECT_NE(m_preview->FrameClock().GetEditTime(), 0);
    ASSERT_TRUE(m_preview->RunKeyCommand('I', 0));
    EXPECT_FALSE(m_preview->FrameClock().IsShown(LPreviewOverlayItem::Infos));

    ASSERT_TRUE(m_preview->RunKeyCommand('I', ctrl | alt));
    EXPECT_TRUE(m_preview->FrameClock().IsShown(LPreviewOverlayItem::Infos));
    EXPECT_NE(m_preview->FrameClock().IsShown(LPreviewOverlayItem::PcFps), pcFps);
    EXPECT_NE(m_preview->FrameClock().IsShown(LPreviewOverlayItem::LaserFps), laserFps);
    EXPECT_EQ(m_preview->Player().Playback().IsInfoShown(LPreviewStreamInfo::Timecode), timecode);

    ASSERT_TRUE(m_preview->RunKeyCommand('I', shift | alt));
    EXPECT_TRUE(m_preview->FrameClock().IsShown(LPreviewOverlayItem::Infos));
    EXPECT_NE(m_preview->FrameClock().IsShown(LPreviewOverlayItem::ZdvTimecode), zdv);
    EXPECT_EQ(m_preview->Player().Playback().IsInfoShown(LPreviewStreamInfo::Timecode), timecode);
    EXPECT_NE(m_preview->FrameClock().IsShown(LPreviewOverlayItem::LaserFps), laserFps)
        << "Alt with Shift leaves the rest";

    ASSERT_TRUE(m_preview->RunKeyCommand('I', shift));
    EXPECT_NE(m_preview->Player().Playback().IsInfoShown(LPreviewStreamInfo::Timecode), timecode);
}

// Ctrl+Alt+F, the plug-in's "Super Preview" shortcut, hides the window that has the keys (the
// host runs it in its own windows only); Ctrl+F, which resets the fog, leaves it shown.
TEST_F(LSuperPreviewInputWindowTest, CtrlAltFHidesTheWindow) {
    LSuperPreviewParsGlobals globals;
    ASSERT_TRUE(m_preview->RunKeyCommand('F', kPreviewKeyCtrl));
    EXPECT_TRUE(IsWndVisible(m_preview.get()));
    EXPECT_TRUE(m_preview->RunKeyCommand('F', kPreviewKeyCtrl | kPreviewKeyAlt));
    EXPECT_FALSE(IsWndVisible(m_preview.get()));
}

TEST_F(LSuperPreviewInputWindowTest, SizeKeysSetTheClientOrGoFullScreen) {
    ASSERT_TRUE(m_preview->RunKeyCommand(VK_F1 + 2, 0));
    RECT client{};
    GetClientRect(m_preview->GetSafeHwnd(), &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_FALSE(ShowsFullScreen(*m_preview));

    const int changes = DisplayChangeCount();
    ASSERT_TRUE(m_preview->RunKeyCommand(VK_F1 + 2, kPreviewKeyCtrl));
    EXPECT_TRUE(ShowsFullScreen(*m_preview));
    EXPECT_TRUE(DisplayModeChanged());
    EXPECT_EQ(DisplayChangeCount(), changes + 1);
    EXPECT_EQ(m_preview->GetView().width, 640);

    // Esc and Alt+Enter leave full screen only while in it.
    ASSERT_TRUE(m_preview->RunKeyCommand(VK_ESCAPE, 0));
    EXPECT_FALSE(ShowsFullScreen(*m_preview));
    EXPECT_FALSE(m_preview->RunKeyCommand(VK_ESCAPE, 0));
    ASSERT_TRUE(m_preview->OnSysKeyCommand(VK_RETURN, 1, 0)) << "Alt+Enter switches either way";
    EXPECT_TRUE(ShowsFullScreen(*m_preview));
    ASSERT_TRUE(m_preview->RunKeyCommand(VK_RETURN, kPreviewKeyAlt));
    EXPECT_FALSE(ShowsFullScreen(*m_preview));
    EXPECT_FALSE(m_preview->OnSysKeyCommand(VK_F1 + 3, 1, 0)) << "the system's own Alt keys";
}

// What dropping `names` collects: the paths relative to `base`, in the order found.
std::vector<std::string> Dropped(LSuperPreview& preview, const std::filesystem::path& base,
                                 const std::vector<std::string>& names) {
    XArray<XAString<char>> list;
    std::set<std::string> visited;
    for (const std::string& name : names) {
        EXPECT_TRUE(preview.Player().CollectDroppedPath(name.c_str(), list, visited)) << name;
    }
    std::vector<std::string> found;
    for (int i = 0; i < list.GetCount(); ++i) {
        std::string path = list[i].CStr();
        std::replace(path.begin(), path.end(), '\\', '/');
        found.push_back(std::filesystem::path(path).lexically_relative(base).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Each file once, whatever the depth, the links to ancestors, the folders dropped twice or
// inside each other; shortcuts resolve only where they were dropped.
TEST(LSuperPreviewInputTest, DroppedFoldersYieldEachFileOnce) {
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    temp.MakeFile("show/a10.lpv");
    temp.MakeFile("show/a9.lpv");
    temp.MakeFile("show/b.png");
    temp.MakeFile("show/deep/er/c.lpp");
    temp.MakeFile("show/\xff\xfe.lpv");
    std::filesystem::create_directory_symlink(temp.Path() / "show", temp.Path() / "show/deep/up");
    {
        const auto link = shell_link_fixtures::Shortcut(temp.PathOf("show/a9.lpv"));
        std::ofstream(temp.Path() / "a9.lnk", std::ios::binary)
            .write(reinterpret_cast<const char*>(link.data()),
                   static_cast<std::streamsize>(link.size()));
        std::filesystem::copy_file(temp.Path() / "a9.lnk", temp.Path() / "show/inner.lnk");
    }
    const std::string show = temp.PathOf("show");
    auto preview = MakePreview();
    // The name that is not UTF-8 has no Windows form: the folder walk skips it, the rest comes.
    const std::vector<std::string> tree = {"show/a10.lpv", "show/a9.lpv", "show/b.png",
                                           "show/deep/er/c.lpp", "show/inner.lnk"};
    EXPECT_EQ(Dropped(*preview, temp.Path(), {show}), tree);
    EXPECT_EQ(Dropped(*preview, temp.Path(), {show, show + "/", temp.PathOf("show/deep")}), tree);
    EXPECT_EQ(Dropped(*preview, temp.Path(), {temp.PathOf("show/deep"), show}), tree);
    EXPECT_EQ(Dropped(*preview, temp.Path(), {temp.PathOf("a9.lnk"), "", temp.PathOf("gone.lnk")}),
              (std::vector<std::string>{"gone.lnk", "show/a9.lpv"}));
}

// Folders deeper than the bound are not walked.
TEST(LSuperPreviewInputTest, DroppedFolderDepthIsBounded) {
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    std::string deep;
    for (int i = 0; i <= kPreviewDropMaxDepth; ++i) {
        deep += "d/";
    }
    temp.MakeFile("top/" + deep + "far.lpv");
    temp.MakeFile("top/d/near.lpv");
    auto preview = MakePreview();
    EXPECT_EQ(Dropped(*preview, temp.Path(), {temp.PathOf("top")}),
              (std::vector<std::string>{"top/d/near.lpv"}));
}

TEST(LSuperPreviewInputTest, WheelZoomKeepsTheRatio) {
    struct Case {
        float x, y, notches, wantX, wantY;
    };
    const float shift = std::pow(1.1F, 0.1F);
    const Case cases[] = {
        {1.0F, 0.5F, 1.0F, 1.1F, 0.55F},
        {1.0F, 0.5F, 0.1F, shift, 0.5F * shift},
        {0.5F, 1.0F, -1.0F, 0.5F / 1.1F, 1.0F / 1.1F},
        {-1.0F, 0.5F, 1.0F, -1.0F / 1.1F, 0.5F / 1.1F}, // mirrored: the magnitude follows 1/1.1
        {0.005F, 0.005F, 1.0F, 0.006F, 0.006F},
        {0.005F, 0.005F, -1.0F, 0.004F, 0.004F},
        {0.0F, 0.0F, 1.0F, 0.001F, 0.001F},
        {1.0F, 1.0F, 32767.0F / 120.0F, std::pow(1.1F, 32767.0F / 120.0F),
         std::pow(1.1F, 32767.0F / 120.0F)},
    };
    for (const Case& c : cases) {
        float x = c.x;
        float y = c.y;
        ZoomPreviewSizePair(x, y, c.notches);
        EXPECT_NEAR(x, c.wantX, std::fabs(c.wantX) * 1e-5F)
            << c.x << " " << c.y << " " << c.notches;
        EXPECT_NEAR(y, c.wantY, std::fabs(c.wantY) * 1e-5F)
            << c.x << " " << c.y << " " << c.notches;
    }
    // Zooming out of a small size never reaches 0 nor changes sign.
    for (float start : {0.005F, -0.005F}) {
        float x = start;
        float y = start;
        for (int i = 0; i < 20; ++i) {
            ZoomPreviewSizePair(x, y, -1.0F);
            ASSERT_GT(x * start, 0.0F) << i;
            ASSERT_GE(std::fabs(x), 1e-6F) << i;
        }
    }
}

TEST_F(LSuperPreviewInputWindowTest, WheelZoomsOnlyOverTheClient) {
    LSuperPreviewPars& pars = m_preview->Pars();
    pars.o_graphics_size_x = 1.0F;
    pars.o_graphics_size_y = 0.5F;
    POINT inside{10, 10};
    ClientToScreen(m_preview->GetSafeHwnd(), &inside);
    EXPECT_FALSE(m_preview->OnWheelCommand(0, 120, inside.x - 30, inside.y - 30));
    EXPECT_FLOAT_EQ(pars.o_graphics_size_x, 1.0F);
    ManualTicks() = 1234;
    ASSERT_TRUE(m_preview->OnWheelCommand(0, 120, inside.x, inside.y));
    EXPECT_NEAR(pars.o_graphics_size_x, 1.1F, 1e-6F);
    EXPECT_NEAR(pars.o_graphics_size_y, 0.55F, 1e-6F);
    EXPECT_EQ(m_preview->FrameClock().GetEditTime(), 1234) << "the overlay shows the edit";
}

// Records the focus reports the host would hear.
class InputFocusCallback : public LCvtParsDialogCallbackInterface {
public:
    void OnControlFocused(bool) override { ++focused; }
    void OnControlLostFocus(bool) override { ++lost; }
    int focused = 0;
    int lost = 0;
};

TEST_F(LSuperPreviewInputWindowTest, FocusIsReportedOnlyInFullScreen) {
    InputFocusCallback host;
    m_preview->SetDialogManagerCallback(&host);
    m_preview->OnSetFocus(nullptr);
    m_preview->OnKillFocus(nullptr);
    EXPECT_EQ(host.focused, 0);
    EXPECT_EQ(host.lost, 0);
    ASSERT_TRUE(m_preview->OpenFullScreenAt(nullptr, 640, 480));
    const int focused = host.focused; // the new window may have had the focus already
    const int lost = host.lost;
    m_preview->OnSetFocus(nullptr);
    EXPECT_EQ(host.focused, focused + 1);
    m_preview->OnKillFocus(nullptr);
    m_preview->OnKillFocus(nullptr);
    EXPECT_EQ(host.lost, lost + 1) << "withdrawn once";
    m_preview->SetDialogManagerCallback(nullptr);
}

// The hit test the window answers at screen point (x, y).
LRESULT InputHitTest(HWND window, int x, int y) {
    return SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
}

TEST_F(LSuperPreviewInputWindowTest, TopBorderMovesACaptionlessWindow) {
    const HWND window = m_preview->GetSafeHwnd();
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    const int middle = (outer.left + outer.right) / 2;
    EXPECT_EQ(InputHitTest(window, middle, outer.top + 1), HTTOP) << "a captioned window sizes";
    m_preview->CycleFrameStyle(); // the caption goes, the sizing frame stays
    ASSERT_EQ(m_preview->GetStyle() & WS_CAPTION, 0u);
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(InputHitTest(window, middle, outer.top + 1), HTCAPTION);
    EXPECT_EQ(InputHitTest(window, outer.left + 1, (outer.top + outer.bottom) / 2), HTLEFT);
}

// --- The mouse ---

// What the open context menu showed: each time the menu loop runs dry, whether its window
// exists and how deep the window's modal nesting is; returning false closes the menu.
struct InputMenuWatch {
    LSuperPreview* preview = nullptr;
    int opened = 0;
    int nesting = 0;
    int shown = 0;            // the system's display count of a shown cursor
    bool hiddenLater = false; // the cursor after a long wait with the menu open
};

bool InputMenuIdle(HWND, void* data) {
    auto& watch = *static_cast<InputMenuWatch*>(data);
    if (TrackedMenuWindow(0) != nullptr) {
        ++watch.opened;
    }
    if (watch.preview != nullptr) {
        watch.nesting = watch.preview->GetModalNesting();
        ManualTicks() += 10 * kPreviewCursorHideDelay;
        watch.preview->AutoHideCursor();
        watch.hiddenLater = CursorDisplayCount() < watch.shown;
    }
    return false;
}

// The window with the plug-in's resources (its context menu) and a watch on that menu.
class LSuperPreviewMouseTest : public LSuperPreviewInputWindowTest {
protected:
    void SetUp() override {
        SetModalIdleHook(&InputMenuIdle, &m_menu);
        LSuperPreviewInputWindowTest::SetUp();
        m_menu.preview = m_preview.get();
        DriverPumpUntilIdle();
        m_menu.shown = CursorDisplayCount();
    }
    void TearDown() override {
        m_preview.reset();
        SetModalIdleHook(nullptr, nullptr);
    }
    // The screen point of client point (x, y).
    [[nodiscard]] POINT At(int x, int y) const {
        POINT point{x, y};
        ClientToScreen(m_preview->GetSafeHwnd(), &point);
        return point;
    }
    void Button(int button, bool down, int x, int y) {
        const POINT point = At(x, y);
        DriverMouseButton(button, down, point.x, point.y);
        DriverPumpUntilIdle();
    }
    void Keys(const std::vector<int>& keys, bool down) {
        for (const int key : keys) {
            DriverKey(key, down);
        }
        DriverPumpUntilIdle();
    }
    void MoveTo(int x, int y) {
        const POINT point = At(x, y);
        DriverMoveMouse(point.x, point.y);
        DriverPumpUntilIdle();
    }
    PluginResourcesScope m_resources;
    InputMenuWatch m_menu;
    ManualMilliseconds m_clock; // the message times
};

// A right click without a move opens the context menu on the release; the left and middle
// buttons capture the mouse while either is down, the right one does not.
TEST_F(LSuperPreviewMouseTest, RightClickOpensTheMenuAndCaptureFollowsTheButtons) {
    const HWND window = m_preview->GetSafeHwnd();
    Button(VK_RBUTTON, true, 50, 50);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(m_menu.opened, 0);
    // The release opens the menu only for a press the window kept as held.
    Button(VK_RBUTTON, false, 50, 50);
    EXPECT_EQ(m_menu.opened, 1);
    EXPECT_EQ(m_menu.nesting, 1) << "the menu holds the modal scope";
    EXPECT_EQ(m_preview->GetModalNesting(), 0);
    // The release let the button go: a second click is a new press, and opens the menu again.
    ManualMilliseconds::Advance(1000);
    Button(VK_RBUTTON, true, 50, 50);
    Button(VK_RBUTTON, false, 50, 50);
    EXPECT_EQ(m_menu.opened, 2);

    Button(VK_LBUTTON, true, 50, 50);
    EXPECT_EQ(GetCapture(), window);
    Button(VK_MBUTTON, true, 50, 50);
    Button(VK_LBUTTON, false, 50, 50);
    EXPECT_EQ(GetCapture(), window) << "the middle button still holds it";
    Button(VK_MBUTTON, false, 50, 50);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(m_menu.opened, 2) << "only the right button opens the menu";
}

// A right button released outside the window (it is not captured) ends the press: coming back
// scrubs nothing, and the next right click opens the menu again.
TEST_F(LSuperPreviewMouseTest, RightButtonReleasedOutsideEndsThePress) {
    Button(VK_RBUTTON, true, 50, 50);
    MoveTo(-60, 50);
    Button(VK_RBUTTON, false, -60, 50);
    MoveTo(150, 150);
    // Had the press been kept, the move back would have started a scrub, and this click (no
    // first press then) would end it instead of opening the menu.
    ManualMilliseconds::Advance(1000);
    Button(VK_RBUTTON, true, 150, 150);
    Button(VK_RBUTTON, false, 150, 150);
    EXPECT_EQ(m_menu.opened, 1);
}

// Left and middle drags on a 320 x 240 client: nothing until the pointer is 16 pixels away or
// 333 ms have passed; then a client width is 2 view units, y grows upwards, and Shift and Ctrl
// each make the move ten times finer.
TEST_F(LSuperPreviewMouseTest, DragsMoveThePictureAndTheScannerAfterTheThreshold) {
    struct Row {
        const char* name;
        int button;
        std::vector<int> keys;
        uint32_t after; // ms between the press and the move
        int dx, dy;
        float posX, posY, scannerX, scannerY; // the changes
    };
    const Row rows[] = {
        {"10 px within 300 ms", VK_LBUTTON, {}, 300, 10, 0, 0, 0, 0, 0},
        {"10 px after 400 ms", VK_LBUTTON, {}, 400, 10, -6, 0.0625F, 0.05F, 0, 0},
        {"15 px at 333 ms", VK_LBUTTON, {}, 333, 15, -15, 0, 0, 0, 0},
        {"15 px at 334 ms", VK_LBUTTON, {}, 334, 15, 0, 0.09375F, 0, 0, 0},
        {"16 px at once", VK_LBUTTON, {}, 0, 0, -16, 0, 16.0F * 2 / 240, 0, 0},
        {"Shift", VK_LBUTTON, {VK_SHIFT}, 0, 32, 0, 0.02F, 0, 0, 0},
        {"Ctrl", VK_LBUTTON, {VK_CONTROL}, 0, 32, 0, 0.02F, 0, 0, 0},
        {"Shift and Ctrl", VK_LBUTTON, {VK_SHIFT, VK_CONTROL}, 0, 32, 24, 0.002F, -0.002F, 0, 0},
        {"middle", VK_MBUTTON, {}, 0, 32, 24, 0, 0, 0.2F, -0.2F},
        {"middle with Shift", VK_MBUTTON, {VK_SHIFT}, 0, -32, 0, 0, 0, -0.02F, 0},
    };
    LSuperPreviewPars& pars = m_preview->Pars();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pars.o_graphics_pos_x = pars.o_graphics_pos_y = 0.0F;
        pars.o_scanner_pos_x = pars.o_scanner_pos_y = 0.0F;
        ManualTicks() += 1000;
        ManualMilliseconds::Advance(1000); // no double click with the row before
        Keys(row.keys, true);
        Button(row.button, true, 100, 100);
        ManualMilliseconds::Advance(row.after);
        MoveTo(100 + row.dx, 100 + row.dy);
        EXPECT_FLOAT_EQ(pars.o_graphics_pos_x, row.posX);
        EXPECT_FLOAT_EQ(pars.o_graphics_pos_y, row.posY);
        EXPECT_FLOAT_EQ(pars.o_scanner_pos_x, row.scannerX);
        EXPECT_FLOAT_EQ(pars.o_scanner_pos_y, row.scannerY);
        const bool moved = row.posX != 0 || row.posY != 0 || row.scannerX != 0 || row.scannerY != 0;
        EXPECT_EQ(m_preview->FrameClock().GetEditTime() == ManualTicks(), moved)
            << "the overlay shows edits";
        if (moved) {
            // Once dragging, every pixel counts, from where the last move left the pointer.
            const float x = pars.o_graphics_pos_x;
            const float scanner = pars.o_scanner_pos_x;
            MoveTo(100 + row.dx + 1, 100 + row.dy);
            EXPECT_GT(pars.o_graphics_pos_x + pars.o_scanner_pos_x, x + scanner);
        }
        Button(row.button, false, 100 + row.dx, 100 + row.dy);
        Keys(row.keys, false);
    }
    EXPECT_EQ(m_menu.opened, 0);
}

// An Alt drag moves every background that shows an image by what its own scale makes of the
// move; a background without one stays.
TEST_F(LSuperPreviewMouseTest, AltDragMovesTheBackgroundsThatShow) {
    const XAString<char> bytes = archive_bytes::StringOf(EncodeFlatRgbPng(8, 4, 200));
    ASSERT_FALSE(m_preview->Textures()
                     .UserBackground(0)
                     .LoadFile("bg.png", &bytes, 1, 1, 0, 0, 1)
                     .IsError());
    LSuperPreviewPars& pars = m_preview->Pars();
    pars.o_graphics_size_x = 2.0F; // the background's scale follows the picture's size
    pars.o_bg0 = 1;
    pars.o_bg0_filename = XAString<char>("bg.png");
    pars.o_bg1 = 1; // named, without an image
    m_preview->Textures().BuildBackgroundTextures();
    float ux = 0.0F;
    float uy = 0.0F;
    ASSERT_TRUE(m_preview->Textures().GetBackgroundDragScale(0, 40.0F, 20.0F, ux, uy));
    ASSERT_FALSE(m_preview->Textures().GetBackgroundDragScale(1, 40.0F, 20.0F, ux, uy));
    ASSERT_TRUE(m_preview->Textures().GetBackgroundDragScale(0, 40.0F, 20.0F, ux, uy));
    ASSERT_GT(ux, 0.0F);
    ASSERT_GT(uy, 0.0F);

    Keys({VK_MENU}, true);
    Button(VK_LBUTTON, true, 100, 100);
    MoveTo(140, 120);
    Button(VK_LBUTTON, false, 140, 120);
    Keys({VK_MENU}, false);
    EXPECT_FLOAT_EQ(pars.o_bg0_pos_x, ux);
    EXPECT_FLOAT_EQ(pars.o_bg0_pos_y, -uy);
    EXPECT_FLOAT_EQ(pars.o_bg1_pos_x, 0.0F);
    EXPECT_FLOAT_EQ(pars.o_graphics_pos_x, 0.25F) << "the picture moves with them";

    // Without Alt the backgrounds stay.
    ManualMilliseconds::Advance(1000);
    Button(VK_LBUTTON, true, 100, 100);
    MoveTo(140, 120);
    Button(VK_LBUTTON, false, 140, 120);
    EXPECT_FLOAT_EQ(pars.o_bg0_pos_x, ux);
    EXPECT_FLOAT_EQ(pars.o_graphics_pos_x, 0.5F);
}

// A left double click puts the picture's size and position back to the reference values, with
// Alt every background's too; a middle double click the scanner position.
TEST_F(LSuperPreviewMouseTest, DoubleClicksResetToTheReference) {
    const LSuperPreviewPars reference;
    LSuperPreviewPars& pars = m_preview->Pars();
    const auto scatter = [&pars] {
        pars.o_graphics_size_x = pars.o_graphics_size_y = 3.0F;
        pars.o_graphics_pos_x = pars.o_graphics_pos_y = 0.5F;
        pars.o_scanner_pos_x = pars.o_scanner_pos_y = 0.25F;
        for (int n = 0; n < LSuperPreviewPars::kBackgroundCount; ++n) {
            *pars.bgSizeX[n] = *pars.bgSizeY[n] = 2.0F;
            *pars.bgPosX[n] = *pars.bgPosY[n] = 1.5F;
        }
    };
    const auto doubleClick = [this](int button, const std::vector<int>& keys) {
        ManualMilliseconds::Advance(1000);
        Keys(keys, true);
        for (int i = 0; i < 2; ++i) {
            Button(button, true, 60, 60);
            Button(button, false, 60, 60);
            ManualMilliseconds::Advance(100);
        }
        Keys(keys, false);
    };
    struct Row {
        const char* name;
        int button;
        std::vector<int> keys;
        bool graphics, backgrounds, scanner; // reset
    };
    const Row rows[] = {
        {"left", VK_LBUTTON, {}, true, false, false},
        {"left with Alt", VK_LBUTTON, {VK_MENU}, true, true, false},
        {"middle", VK_MBUTTON, {}, false, false, true},
        {"right", VK_RBUTTON, {}, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scatter();
        doubleClick(row.button, row.keys);
        EXPECT_EQ(pars.o_graphics_size_x == reference.o_graphics_size_x, row.graphics);
        EXPECT_EQ(pars.o_graphics_size_y == reference.o_graphics_size_y, row.graphics);
        EXPECT_EQ(pars.o_graphics_pos_x == reference.o_graphics_pos_x, row.graphics);
        EXPECT_EQ(pars.o_graphics_pos_y == reference.o_graphics_pos_y, row.graphics);
        for (int n = 0; n < LSuperPreviewPars::kBackgroundCount; ++n) {
            EXPECT_EQ(*pars.bgSizeX[n] == *reference.bgSizeX[n], row.backgrounds) << n;
            EXPECT_EQ(*pars.bgSizeY[n] == *reference.bgSizeY[n], row.backgrounds) << n;
            EXPECT_EQ(*pars.bgPosX[n] == *reference.bgPosX[n], row.backgrounds) << n;
            EXPECT_EQ(*pars.bgPosY[n] == *reference.bgPosY[n], row.backgrounds) << n;
        }
        EXPECT_EQ(pars.o_scanner_pos_x == reference.o_scanner_pos_x, row.scanner);
        EXPECT_EQ(pars.o_scanner_pos_y == reference.o_scanner_pos_y, row.scanner);
    }
    EXPECT_EQ(m_menu.opened, 2) << "each right click of the double click opens the menu";
}

// The cursor over the focused full-screen window: hidden 200 ticks after the last move of more
// than 2 pixels; while hidden, only a move of more than 32 pixels from where it rests (it rests
// anew after 25 ticks of moving) brings it back; losing the focus or opening the menu shows it.
TEST_F(LSuperPreviewMouseTest, CursorHidesOverTheFocusedFullScreenWindow) {
    ASSERT_TRUE(m_preview->OpenFullScreenAt(nullptr, 640, 480));
    const HWND window = m_preview->GetSafeHwnd();
    SetFocus(window);
    DriverPumpUntilIdle();
    const int shown = CursorDisplayCount();
    struct Step {
        const char* name;
        int ticks; // after the start
        int x, y;  // the pointer's move; x < 0: AutoHideCursor as the frame cycle calls it
        bool hidden;
    };
    const Step steps[] = {
        {"arrive", 0, 300, 300, false},
        {"3 px re-arms", 100, 303, 300, false},
        {"2 px jitter does not", 250, 305, 300, false},
        {"not yet", 299, -1, 0, false},
        {"200 ticks after the last re-arm", 300, -1, 0, true},
        {"30 px while hidden", 310, 335, 300, true},
        {"40 px from where it rested", 320, 345, 300, false},
        {"hidden again", 520, -1, 0, true},
        {"20 px", 530, 365, 300, true},
        {"25 px, 26 ticks on: rests there", 556, 370, 300, true},
        {"30 px from the new rest", 560, 400, 300, true},
        {"33 px", 570, 433, 300, false},
        {"and hidden", 770, -1, 0, true},
    };
    const int start = ManualTicks();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ManualTicks() = start + step.ticks;
        if (step.x < 0) {
            m_preview->AutoHideCursor();
        } else {
            DriverMoveMouse(step.x, step.y);
            DriverPumpUntilIdle();
        }
        EXPECT_EQ(CursorDisplayCount(), step.hidden ? shown - 1 : shown);
    }
    EXPECT_NE(m_preview->FrameClock().GetTimerId(), 0u)
        << "a pending hide keeps the frame timer running";

    // Losing the focus shows it, and it stays while the focus is elsewhere.
    SetFocus(nullptr);
    EXPECT_EQ(CursorDisplayCount(), shown);
    ManualTicks() += 1000;
    m_preview->RedrawNow();
    EXPECT_EQ(CursorDisplayCount(), shown);
    SetFocus(window);
    ManualTicks() += kPreviewCursorHideDelay;
    m_preview->RedrawNow();
    EXPECT_EQ(CursorDisplayCount(), shown - 1);

    // The menu shows it and holds the hiding off while it is open.
    m_preview->ShowContextMenu();
    EXPECT_EQ(m_menu.opened, 1);
    EXPECT_FALSE(m_menu.hiddenLater);
    EXPECT_EQ(CursorDisplayCount(), shown);

    // Going away shows it too.
    ManualTicks() += 1000;
    m_preview->AutoHideCursor();
    ASSERT_EQ(CursorDisplayCount(), shown - 1) << "the menu's modal scope ended";
    m_preview->DestroyOrHide(true);
    EXPECT_EQ(CursorDisplayCount(), shown);
}

} // namespace
