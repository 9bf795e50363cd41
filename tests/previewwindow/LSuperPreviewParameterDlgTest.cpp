// The preview's "Super Preview Parameters" window: its seven pages in order with their open
// states, a second request that only raises it, Enter that does not close it, the toolbar's
// tooltips and commands (the two resets with and without a stream's parameters, load and save
// through the file-dialog responder), the window's callback kept in step, the window dropped
// before the preview, and a page edit that changes the picture (llvmpipe).

#include "previewwindow/LSuperPreviewParameterDlg.h"

#include "dialogs/LCvtParsDialogCallbackInterface.h"
#include "dialogs/LDialogManager.h"
#include "dialogs/LSuperPreviewParamPages.h"
#include "platform/controls/CommonControls.h"
#include "platform/controls/Controls.h"
#include "platform/user/Resources.h"
#include "platform/user/StringResource.h"
#include "platform/user/UiDriver.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "resources/PluginResources.h"
#include "resources/StringTable.h"
#include "resources/SuperPreviewPages.h"
#include "tests/previewwindow/PreviewImageBuilder.h"
#include "tests/previewwindow/PreviewWindowFixture.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace preview_window_test;

HINSTANCE ParamDlgTestModule() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

// The visible top-level window on top of all others, or null.
HWND ParamDlgTopVisibleWindow() {
    HWND window = GetTopWindow(nullptr);
    while (window != nullptr && IsWindowVisible(window) == FALSE) {
        window = GetWindow(window, GW_HWNDNEXT);
    }
    return window;
}

// Counts the focus reports a callback object hears.
class ParamDlgFocusCounter : public LCvtParsDialogCallbackInterface {
public:
    void OnControlFocused(bool) override { ++focused; }
    int focused = 0;
};

// The committed preview values.
LSuperPreviewPars ParamDlgValues() {
    LSuperPreviewPars pars;
    pars.ReadFromValues();
    return pars;
}

// Changes the values as a program does.
void ParamDlgChange(const std::function<void(LSuperPreviewPars&)>& change) {
    LSuperPreviewPars pars = ParamDlgValues();
    change(pars);
    pars.PushToValues(0xFFFF);
}

class SuperPreviewParameterDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ManualTicks() = 1000;
        SetModuleResources(ParamDlgTestModule(), &FindPluginResource);
        SetModuleStringTable(ParamDlgTestModule(), [](UINT id) { return FindStringResource(id); });
        AfxSetResourceHandle(ParamDlgTestModule());
        m_preview = MakePreview();
        m_preview->SetTitle("SuperPreview");
        // The window's record follows the values, as it does once the window is open.
        m_preview->AttachToValues();
    }
    void TearDown() override {
        m_preview.reset();
        AfxSetResourceHandle(nullptr);
        SetModuleStringTable(ParamDlgTestModule(), nullptr);
        SetModuleResources(ParamDlgTestModule(), nullptr);
    }

    [[nodiscard]] LSuperPreviewParameterDlg& Window() const {
        return *m_preview->GetParameterWindow();
    }
    // The Main page's field of the graphics intensity (null when there is none).
    [[nodiscard]] HWND IntensityField() const {
        for (const SuperPreviewPageRow& row : kSuperPreviewPages[kSuperPreviewMainPage].rows) {
            if (row.kind == SuperPreviewControlKind::Edit &&
                std::strcmp(row.name, "o_graphics_intensity") == 0) {
                return GetDlgItem(Window().GetDialogManager()->GetPage(0)->m_hWnd, row.id);
            }
        }
        return nullptr;
    }
    void Command(UINT id) const {
        Window().SendMessage(WM_COMMAND, id);
        DriverPumpUntilIdle();
    }
    // The tooltip the window gives for the toolbar button `id` ("-" when it gives none).
    [[nodiscard]] std::string Tip(UINT id) const {
        NMTTDISPINFOA request{};
        request.hdr.idFrom = id;
        request.hdr.code = TTN_NEEDTEXTA;
        LRESULT result = -1;
        if (!Window().OnNotify(0, reinterpret_cast<LPARAM>(&request), &result)) {
            return "-";
        }
        return request.lpszText != nullptr ? request.lpszText : "";
    }

    LSuperPreviewParsGlobals m_globals;
    std::unique_ptr<LSuperPreview> m_preview;
};

TEST_F(SuperPreviewParameterDlgTest, SevenPagesInOrderAndASecondRequestOnlyRaisesThem) {
    ASSERT_TRUE(m_preview->OpenParameterWindow());
    LSuperPreviewParameterDlg& window = Window();
    EXPECT_EQ(window.GetWindowText(), "SuperPreview Properties");
    EXPECT_TRUE(IsWndVisible(&window));
    EXPECT_EQ(window.GetPreview(), m_preview.get());

    struct Row {
        const char* caption;
        UINT templateId;
        bool open;
        int background; // -1: not a background page
    };
    const Row rows[] = {
        {"Main", 2196, true, -1},         {"Fog", 2197, true, -1},
        {"OpenGL Setup", 2193, true, -1}, {"Background 1", 2198, false, 0},
        {"Background 2", 2198, false, 1}, {"Background 3", 2198, false, 2},
        {"Background 4", 2198, false, 3},
    };
    LDialogManager& manager = *window.GetDialogManager();
    ASSERT_EQ(manager.GetPageCount(), kSuperPreviewParamPageCount);
    std::vector<LDialog*> pages;
    for (int i = 0; i < kSuperPreviewParamPageCount; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.caption);
        pages.push_back(manager.GetPage(i));
        EXPECT_EQ(manager.GetHeader(i)->GetWindowText(), row.caption);
        EXPECT_EQ(manager.GetHeader(i)->IsOpen(), row.open);
        EXPECT_EQ(pages[i]->IsWindowVisible() != FALSE, row.open);
        const auto* page = dynamic_cast<LSuperPreviewParamPage*>(pages[i]);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetInfo().templateId, row.templateId);
        const auto* background = dynamic_cast<LSuperPreviewParamBgBitmapDialog*>(pages[i]);
        EXPECT_EQ(background != nullptr, row.background >= 0);
        if (background != nullptr) {
            EXPECT_EQ(background->GetBackgroundIndex(), row.background);
        }
    }

    // The toolbar's buttons in order, each with its string as tooltip.
    struct Button {
        UINT id;
        const char* tip;
    };
    const Button buttons[] = {
        {42081, "Reset all Parameters to Defaults"},
        {42050, "Reset all Parameters to Defaults  (Ignore Lpv Parameters)"},
        {42082, "Load Parameters from File"},
        {42083, "Save current Parameters to File"},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(buttons[i].id);
        EXPECT_EQ(window.GetToolBar()->CommandToIndex(buttons[i].id), i);
        EXPECT_EQ(Tip(buttons[i].id), buttons[i].tip);
    }

    // Another window on top; the second request raises the same window with the same pages.
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ParamDlgTopVisibleWindow(), other);
    for (const auto& request : std::vector<std::function<bool()>>{
             [&] { return m_preview->OpenParameterWindow(); },
             [&] { return m_preview->ShowParameterWindow(GetDesktopWindow()); }}) {
        ASSERT_TRUE(request());
        EXPECT_EQ(&Window(), &window);
        EXPECT_EQ(ParamDlgTopVisibleWindow(), window.m_hWnd);
        ASSERT_EQ(manager.GetPageCount(), kSuperPreviewParamPageCount);
        for (int i = 0; i < kSuperPreviewParamPageCount; ++i) {
            EXPECT_EQ(manager.GetPage(i), pages[i]);
        }
        SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    DestroyWindow(other);

    // Enter, in a page's field or as the window's OK, leaves the window open.
    HWND edit = IntensityField();
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    DriverKeyStroke(VK_RETURN);
    Command(IDOK);
    EXPECT_TRUE(IsWndVisible(&window));

    // The toggle hides the visible window and shows the same one again; Esc and the close box
    // hide it too, and the next request shows it.
    m_preview->ToggleParameterWindow();
    EXPECT_FALSE(IsWndVisible(&window));
    m_preview->ToggleParameterWindow();
    EXPECT_TRUE(IsWndVisible(&window));
    for (const UINT message : {WM_COMMAND, WM_CLOSE}) {
        window.SendMessage(message, message == WM_COMMAND ? IDCANCEL : 0);
        EXPECT_FALSE(IsWndVisible(&window));
        ASSERT_TRUE(m_preview->OpenParameterWindow());
        EXPECT_TRUE(IsWndVisible(&window));
    }
    EXPECT_EQ(&Window(), &window);
}

// Both resets take the Main and Background groups back to their defaults and leave the OpenGL
// setup alone; only 42081 lays the open stream's Main values over them.
TEST_F(SuperPreviewParameterDlgTest, ResetsWithAndWithoutTheStreamsParameters) {
    ASSERT_TRUE(m_preview->OpenParameterWindow());
    LSuperPreviewPars file;
    file.o_fog_intensity = 2.0F;
    archive_bytes::MemoryArchive archive(0);
    file.Write(archive, 0x10);
    struct Row {
        UINT command;
        bool streamOpen;
        float fogAfter;
    };
    for (const Row row : {Row{42050, false, 1.0F}, Row{42081, false, 1.0F}, Row{42050, true, 1.0F},
                          Row{42081, true, 2.0F}}) {
        SCOPED_TRACE(row.command + (row.streamOpen ? 1 : 0));
        m_preview->ApplyParameters(row.streamOpen ? archive.GetString() : XAString<char>());
        ParamDlgChange([](LSuperPreviewPars& p) {
            p.o_fog_intensity = 3.0F; // Main
            p.o_bg1_intensity = 0.5F; // Background
            p.o_draw_circle = true;   // OpenGL setup
        });
        Command(row.command);
        const LSuperPreviewPars values = ParamDlgValues();
        EXPECT_FLOAT_EQ(values.o_fog_intensity, row.fogAfter);
        EXPECT_FLOAT_EQ(values.o_bg1_intensity, 1.0F);
        EXPECT_TRUE(values.o_draw_circle);
        m_preview->ResetChannelParameters();
        m_preview->ResetParameters(false, 0xFFFF);
    }
}

// Save and load go through the file dialogs to a settings file and back; a damaged file is
// refused and changes nothing.
TEST_F(SuperPreviewParameterDlgTest, LoadAndSaveRoundTripASettingsFile) {
    ASSERT_TRUE(m_preview->OpenParameterWindow());
    TempFolder folder;
    const std::string file = folder.PathOf("look.lpp");
    const std::string damaged = folder.PathOf("damaged.lpp");
    ScriptedResponder boxes;
    ScopedResponder responder(boxes);
    ScriptedFileDialogs dialogs({file, file, damaged});

    ParamDlgChange([](LSuperPreviewPars& p) {
        p.o_graphics_intensity = 0.5F;
        p.o_bg2_intensity = 0.25F;
    });
    Command(42083);
    ASSERT_TRUE(std::filesystem::exists(file));
    ParamDlgChange([](LSuperPreviewPars& p) {
        p.o_graphics_intensity = 1.0F;
        p.o_bg2_intensity = 1.0F;
    });
    Command(42082);
    EXPECT_FLOAT_EQ(ParamDlgValues().o_graphics_intensity, 0.5F);
    EXPECT_FLOAT_EQ(ParamDlgValues().o_bg2_intensity, 0.25F);

    // The first half of the file.
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), bytes.size() / 2);
    ParamDlgChange([](LSuperPreviewPars& p) { p.o_graphics_intensity = 2.0F; });
    Command(42082);
    EXPECT_FLOAT_EQ(ParamDlgValues().o_graphics_intensity, 2.0F);
    EXPECT_FLOAT_EQ(ParamDlgValues().o_bg2_intensity, 0.25F);
    ASSERT_EQ(boxes.Boxes().size(), 1U);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Load failed!");

    ASSERT_EQ(dialogs.dialogs.size(), 3U);
    EXPECT_TRUE(dialogs.dialogs[0].save);
    EXPECT_FALSE(dialogs.dialogs[1].save);
    EXPECT_FALSE(dialogs.dialogs[2].save);
}

// The window reports to the preview's callback, also after it changes; the parameter window
// goes before the preview, and one still held elsewhere no longer reaches the preview.
TEST_F(SuperPreviewParameterDlgTest, CallbackInStepAndTheWindowGoesFirst) {
    ParamDlgFocusCounter first;
    ParamDlgFocusCounter second;
    m_preview->SetDialogManagerCallback(&first);
    ASSERT_TRUE(m_preview->OpenParameterWindow());
    HWND edit = IntensityField();
    ASSERT_NE(edit, nullptr);
    SetFocus(nullptr);
    SetFocus(edit);
    EXPECT_GT(first.focused, 0);
    const int heard = first.focused;
    m_preview->SetDialogManagerCallback(&second);
    SetFocus(nullptr);
    SetFocus(edit);
    EXPECT_EQ(first.focused, heard);
    EXPECT_GT(second.focused, 0);

    // Dropped: the window is destroyed; hiding nothing does nothing.
    HWND dropped = Window().m_hWnd;
    m_preview->CloseParameterWindow(true);
    EXPECT_FALSE(m_preview->GetParameterWindow());
    EXPECT_FALSE(IsWindow(dropped));
    m_preview->CloseParameterWindow(false);
    // A request for another owner replaces the window; without a base title the caption stays
    // the window's own.
    ASSERT_TRUE(m_preview->OpenParameterWindow());
    HWND replaced = Window().m_hWnd;
    m_preview->SetTitle("");
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_preview->ShowParameterWindow(owner));
    EXPECT_FALSE(IsWindow(replaced));
    EXPECT_EQ(GetWindow(Window().m_hWnd, GW_OWNER), owner);
    EXPECT_EQ(Window().GetWindowText(), "Super Preview Parameters");
    // One whose window went with its owner is made again.
    DestroyWindow(owner);
    EXPECT_EQ(Window().m_hWnd, nullptr);
    ASSERT_TRUE(m_preview->OpenParameterWindow());
    EXPECT_TRUE(IsWndVisible(&Window()));

    XRef<LSuperPreviewParameterDlg> held = m_preview->GetParameterWindow();
    ParamDlgChange([](LSuperPreviewPars& p) { p.o_fog_intensity = 3.0F; });
    m_preview.reset();
    EXPECT_EQ(held->GetPreview(), nullptr);
    held->SendMessage(WM_COMMAND, 42081);
    EXPECT_FLOAT_EQ(ParamDlgValues().o_fog_intensity, 3.0F) << "no preview, no reset";
    held.Reset();
}

// A value typed into the Main page reaches the preview: half the graphics intensity, half the
// line's brightness.
TEST_F(SuperPreviewParameterDlgTest, APageEditChangesThePicture) {
    ASSERT_TRUE(OpenClient(*m_preview, 320, 240));
    ASSERT_TRUE(m_preview->MakeGlCurrent());
    ParamDlgChange([](LSuperPreviewPars& p) {
        SetDrawingSwitches(p);
        p.o_simulate = false;
        p.o_enhanced_lines = false;
        p.o_enhanced_lines_beam = false;
        p.o_beam_profile = false;
        p.o_beam_tab_force = 0;
        p.o_draw_scanner = false;
        p.o_graphics_intensity = 1.0F;
    });
    m_preview->FrameClock().ShowInfos(false, false, false);
    m_preview->LivePicture().SetPendingPicture(
        MakeTestPicture({{-0.5, 0.0, 0, true}, {0.5, 0.0, 0xFF0000, false}}),
        LLivePictureValues{1.0F, 1.0F, 30000.0F, 0, 0.0F, 0.0F});
    // The brightest red of the line.
    const auto brightest = [this] {
        m_preview->RedrawNow();
        const PreviewPicture picture = Capture(*m_preview);
        int red = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                red = std::max(red, static_cast<int>(picture.At(x, y)[2]));
            }
        }
        return red;
    };
    const int before = brightest();
    ASSERT_GT(before, 100);

    ASSERT_TRUE(m_preview->OpenParameterWindow());
    HWND edit = IntensityField();
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    for (const char c : std::string("0.5")) {
        DriverKeyStroke(c == '.' ? VK_DECIMAL : c);
    }
    DriverKeyStroke(VK_RETURN);
    DriverPumpUntilIdle();
    ASSERT_FLOAT_EQ(ParamDlgValues().o_graphics_intensity, 0.5F);
    EXPECT_NEAR(brightest(), before / 2.0, 2.0);
}

// A request made while the window is being made (here when its owner hears it is deactivated by
// the new window) does nothing: one window, the one the preview holds.
LSuperPreview* g_paramDlgNestedPreview = nullptr;
int g_paramDlgNestedRequests = 0;
bool g_paramDlgNestedAnswer = true;
LRESULT ParamDlgNestingOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE &&
        g_paramDlgNestedPreview != nullptr) {
        ++g_paramDlgNestedRequests;
        g_paramDlgNestedAnswer = g_paramDlgNestedPreview->ShowParameterWindow(window);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(SuperPreviewParameterDlgTest, ARequestWhileTheWindowIsMadeDoesNothing) {
    WNDCLASSA registration{};
    registration.lpfnWndProc = &ParamDlgNestingOwnerProc;
    registration.lpszClassName = "ParamDlgNestingOwner";
    RegisterClassA(&registration);
    HWND owner = CreateWindowExA(0, "ParamDlgNestingOwner", "owner", WS_POPUP | WS_VISIBLE, 0, 0,
                                 100, 100, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(owner);
    g_paramDlgNestedPreview = m_preview.get();
    const bool shown = m_preview->ShowParameterWindow(owner);
    g_paramDlgNestedPreview = nullptr;
    ASSERT_TRUE(shown);
    EXPECT_EQ(g_paramDlgNestedRequests, 1);
    EXPECT_FALSE(g_paramDlgNestedAnswer);
    int windows = 0;
    for (HWND top = GetTopWindow(nullptr); top != nullptr; top = GetWindow(top, GW_HWNDNEXT)) {
        char text[64] = {};
        GetWindowTextA(top, text, sizeof text);
        windows += std::strcmp(text, "SuperPreview Properties") == 0 ? 1 : 0;
    }
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(GetWindow(Window().m_hWnd, GW_OWNER), owner);
    EXPECT_TRUE(IsWndVisible(&Window()));
    m_preview->CloseParameterWindow(true);
    DestroyWindow(owner);
}

} // namespace
