// The window library the plug-in installs: the plug-in's hooks open, hide and kill the real
// window, a window whose last reference goes on another thread is destroyed on its own, and the
// shell's parameter window is the real "Conversion Parameters" window.

#include "previewwindow/LSuperPreviewUi.h"

#include "dialogs/LGlobalOverridesForControls.h"
#include "platform/classlib/Dlg.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/ColorManager.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Resources.h"
#include "platform/win/Thread.h"
#include "plugin/SuperPreviewHooks.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LParametersWindowHolder.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/LSuperPreviewWindowHolder.h"
#include "resources/PluginResources.h"
#include "tests/previewwindow/PreviewWindowFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records the focus reports the window's callback object hears.
class RecordingCallback : public LCvtParsDialogManagerCallbackInterface {
public:
    void OnControlFocused(bool) override { ++focused; }
    void OnControlLostFocus(bool) override { ++lost; }
    int focused = 0;
    int lost = 0;
};

// Runs the calling thread's posted messages.
void PumpPreviewMessages() {
    MSG message{};
    MessagePass pass;
    while (pass.Next(&message) != FALSE) {
        DispatchMessageA(&message);
    }
}

class LSuperPreviewUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_globals = std::make_unique<LSuperPreviewParsGlobals>();
        m_installer = std::make_unique<LSuperPreviewUiInstaller>();
        m_hooks = std::make_unique<LSuperPreviewHooks>();
        ASSERT_NE(GetPluginUi(), nullptr);
    }
    void TearDown() override {
        m_hooks.reset();
        PumpPreviewMessages();
        m_installer.reset();
        m_globals.reset();
    }

    [[nodiscard]] LSuperPreview* Preview() const {
        const XRef<LSuperPreviewWindowInterface> window = m_hooks->GetWindow();
        return window ? static_cast<LSuperPreviewWindowHolder*>(window.Get())->GetPreview()
                      : nullptr;
    }

    std::unique_ptr<LSuperPreviewParsGlobals> m_globals;
    std::unique_ptr<LSuperPreviewUiInstaller> m_installer;
    std::unique_ptr<LSuperPreviewHooks> m_hooks;
};

TEST_F(LSuperPreviewUiTest, HooksOpenHideAndKillTheRealWindow) {
    m_hooks->SuperPreviewOpen();
    LSuperPreview* preview = Preview();
    ASSERT_NE(preview, nullptr);
    const HWND window = preview->GetSafeHwnd();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWndVisible(preview));
    EXPECT_TRUE(preview->Gl().IsReady());
    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof(caption));
    EXPECT_STREQ(caption, "SuperPreview");

    m_hooks->SuperPreviewOpen();
    EXPECT_FALSE(IsWndVisible(preview)) << "a visible window is hidden";
    EXPECT_TRUE(IsWindow(window));
    m_hooks->SuperPreviewOpen();
    EXPECT_TRUE(IsWndVisible(preview)) << "and shown again";
    EXPECT_EQ(preview->GetSafeHwnd(), window) << "the same window, only raised";

    m_hooks->SuperPreviewKill();
    EXPECT_FALSE(IsWindow(window)) << "the kill destroys it";
    EXPECT_FALSE(m_hooks->GetWindow());
}

TEST_F(LSuperPreviewUiTest, LastReferenceOnTheWorkerIsDestroyedOnTheUserInterfaceThread) {
    m_hooks->SuperPreviewOpen();
    ASSERT_NE(Preview(), nullptr);
    const HWND window = Preview()->GetSafeHwnd();
    XRef<LSuperPreviewWindowInterface> workerCopy = m_hooks->GetWindow();
    m_hooks->SuperPreviewKill();
    EXPECT_TRUE(IsWindow(window)) << "the worker still holds it";

    DWORD destroyingThread = 0;
    std::thread worker([&] {
        destroyingThread = GetCurrentThreadId();
        workerCopy = XRef<LSuperPreviewWindowInterface>();
    });
    worker.join();
    EXPECT_NE(destroyingThread, GetCurrentThreadId());
    EXPECT_TRUE(IsWindow(window)) << "not destroyed on the worker";
    PumpPreviewMessages();
    EXPECT_FALSE(IsWindow(window)) << "destroyed here, on the thread that made it";
}

TEST_F(LSuperPreviewUiTest, FocusReportsReachTheShellsCallback) {
    XRef<LSuperPreviewWindowInterface> window = GetPluginUi()->NewSuperPreview();
    ASSERT_TRUE(window);
    RecordingCallback first;
    RecordingCallback second;
    window->SetDialogManagerCallback(&first);
    window->SetDialogManagerCallback(&second);
    EXPECT_EQ(first.lost, 0) << "no focus announced: nothing withdrawn";
    EXPECT_EQ(window->GetPlayListCount(), 0);
    EXPECT_FALSE(window->IsVisible());
}

} // namespace

namespace {

// The shell's provider installed by its hooks reaches the controls' colour slot: roles 0 to 14
// are the host's interface colours untinted; other roles, and everything after the shell takes
// its provider back, are the default provider's.
TEST_F(LSuperPreviewUiTest, TheShellsColourProviderReachesTheControlsSlot) {
    LGlobalOverridesForControls& slot = GetGlobalOverridesForControls();
    ASSERT_EQ(slot.GetOverride(), &GetDefaultOverridesForControls());
    m_hooks->InstallControlColorOverrides();
    EXPECT_NE(slot.GetOverride(), &GetDefaultOverridesForControls());
    for (int role = 0; role < 17; ++role) {
        SCOPED_TRACE(role);
        const COLORREF expected = role < kControlColorRoleCount
                                      ? GetColorManager()->GetColor(kControlColorIds[role])
                                      : GetDefaultOverridesForControls().GetColor(role);
        EXPECT_EQ(slot.GetColor(role), expected);
        EXPECT_EQ(GetPluginUi()->GetDefaultControlColor(role),
                  GetDefaultOverridesForControls().GetColor(role));
    }
    GetPluginUi()->SetControlColorOverride(nullptr);
    EXPECT_EQ(slot.GetOverride(), &GetDefaultOverridesForControls());
    // The library takes its provider out of the slot when it goes.
    m_hooks->InstallControlColorOverrides();
    m_hooks.reset();
    m_installer.reset();
    EXPECT_EQ(slot.GetOverride(), &GetDefaultOverridesForControls());
}

// The shell's About box is the plug-in's: run modally over the owner, headless it ends as
// cancelled and says what it was.
TEST_F(LSuperPreviewUiTest, TheAboutBoxIsThePluginsOwn) {
    static int anchor = 0;
    const auto module = reinterpret_cast<HINSTANCE>(&anchor);
    SetModuleResources(module, &FindPluginResource);
    AfxSetResourceHandle(module);
    testing::internal::CaptureStderr();
    GetPluginUi()->RunAboutBox(nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "dialog \"About vorPane max ZDV\": no input to answer it, taken as cancelled"),
              std::string::npos);
    AfxSetResourceHandle(nullptr);
    SetModuleResources(module, nullptr);
}

} // namespace

namespace {

// Records every report the parameter window's callback object hears.
class ParametersCallback : public LCvtParsDialogManagerCallbackInterface {
public:
    void OnWindowOpened(HWND window) override {
        events.emplace_back("opened");
        windows.push_back(window);
    }
    void OnWindowDestroyed(HWND window) override {
        events.emplace_back("destroyed");
        windows.push_back(window);
    }
    void LoadDefaults(int kind) override { events.push_back("defaults " + std::to_string(kind)); }
    void OnOpen() override { events.emplace_back("open"); }
    void OnSave() override { events.emplace_back("save"); }
    std::vector<std::string> events;
    std::vector<HWND> windows;
};

HINSTANCE ParametersTestModule() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

const void* FindParametersTestResource(UINT type, UINT id, DWORD& size) {
    return FindPluginResource(type, id, size);
}

// The shell's parameter window is the real "Conversion Parameters" window: made over the host's
// window, titled by the shell, its reports and commands reach the shell's callback object with
// the window's handle, Esc hides it like the close box, and it reports its end once.
TEST_F(LSuperPreviewUiTest, TheParameterWindowIsTheRealOne) {
    SetModuleResources(ParametersTestModule(), &FindParametersTestResource);
    AfxSetResourceHandle(ParametersTestModule());
    HWND host = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
    ParametersCallback callback;
    XRef<LParametersWindowInterface> window = GetPluginUi()->NewParametersWindow();
    ASSERT_TRUE(window);
    auto& holder = static_cast<LParametersWindowHolder&>(*window);
    window->SetCallback(&callback);
    EXPECT_FALSE(window->BringToFront());
    ASSERT_TRUE(window->Create(host, 1));
    HWND made = holder.GetDialog().m_hWnd;
    window->SetTitle("vorPane max Parameters");
    EXPECT_EQ(holder.GetDialog().GetWindowText(), "vorPane max Parameters");
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(window->BringToFront());
    EXPECT_TRUE(window->IsVisible());
    for (const UINT command : {42000u, 42003u, 42005u, 42001u, 42002u}) {
        holder.GetDialog().SendMessage(WM_COMMAND, command);
    }
    holder.GetDialog().SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_FALSE(window->IsVisible());
    window.Reset();
    PumpPreviewMessages();
    EXPECT_EQ(callback.events,
              (std::vector<std::string>{"opened", "defaults 0", "defaults 1", "defaults 2", "open",
                                        "save", "destroyed"}));
    EXPECT_EQ(callback.windows, (std::vector<HWND>{made, made}));
    DestroyWindow(host);
    AfxSetResourceHandle(nullptr);
    SetModuleResources(ParametersTestModule(), nullptr);
}

} // namespace
