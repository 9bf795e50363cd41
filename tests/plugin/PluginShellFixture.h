#pragma once

// What the tests of the plug-in shell share: window and control libraries that record what the
// shell asks of them (with windows a test opens, shows and hides), and a fixture that builds the
// plug-in's globals as the library does (the conversion globals of CvtParManagerFixture, a
// conversion kicker on a worker of the test's own, the preview parameters, the shell, the commands
// and the Super Preview hooks), with the host's managers, notifications and exit callbacks as the
// test found them when it ends.

#include "conversion/binding/LLaserDeviceSelectorInterface.h"
#include "conversion/engine/LConvertKicker.h"
#include "conversion/engine/LCvtLink.h"
#include "conversion/engine/LCvtWorker.h"
#include "conversion/engine/LSendTask.h"
#include "platform/host/Interface.h"
#include "platform/host/Notify.h"
#include "platform/user/StringResource.h"
#include "plugin/PluginActions.h"
#include "plugin/PluginShell.h"
#include "plugin/PluginWindows.h"
#include "plugin/ResourceString.h"
#include "plugin/SuperPreviewHooks.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "resources/StringTable.h"
#include "tests/conversion/binding/CvtParManagerFixture.h"
#include "tests/conversion/binding/ScriptedDeviceSelector.h"
#include "tests/conversion/engine/EngineFakes.h"
#include "tests/conversion/engine/WorkerFakes.h"
#include "tests/support/PrintffCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plugin_shell_test {

/// What the fake windows and libraries did, in order, as words ("parameters created", ...).
class EventLog {
public:
    void Add(const std::string& event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
    }
    std::vector<std::string> Events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

/// A parameter window that records the calls; Create fails when told to.
class FakeParametersWindow final : public LParametersWindowInterface {
public:
    ~FakeParametersWindow() override { log->Add("parameters destroyed"); }
    void SetCallback(LCvtParsDialogManagerCallbackInterface* value) override { callback = value; }
    bool Create(HWND, int pages) override {
        log->Add("parameters created, pages " + std::to_string(pages));
        visible = false;
        return !failCreate;
    }
    void SetTitle(const char* text) override { title = text; }
    bool BringToFront() override {
        log->Add("parameters to front");
        visible = true;
        return true;
    }
    bool IsVisible() override { return visible; }
    void EnableInput(bool enable) override {
        log->Add(enable ? "parameters take input" : "parameters take no input");
    }

    EventLog* log = nullptr;
    bool failCreate = false;
    LCvtParsDialogManagerCallbackInterface* callback = nullptr;
    std::string title;
    bool visible = false;
};

/// A Super Preview window that records the calls. Pictures may arrive on another thread.
class FakeSuperPreview final : public LSuperPreviewWindowInterface {
public:
    ~FakeSuperPreview() override {
        if (log != nullptr) {
            log->Add("preview destroyed");
        }
        if (destroyed != nullptr) {
            destroyed->fetch_add(1);
        }
    }
    void Open(HWND, const RECT* rectangle) override {
        log->Add(rectangle == nullptr ? "preview open" : "preview open at a rectangle");
        visible = true;
    }
    void DestroyOrHide(int how) override {
        log->Add("preview hide " + std::to_string(how));
        visible = false;
    }
    bool IsVisible() override { return visible; }
    void SetTitle(const char* text) override { title = text; }
    void SetDialogManagerCallback(LCvtParsDialogManagerCallbackInterface* value) override {
        callback = value;
    }
    void ToggleParameterWindow() override {
        parametersShown = !parametersShown;
        log->Add(parametersShown ? "preview parameters shown" : "preview parameters hidden");
    }
    void ShowPicture(const LCvtCtx&, const XRef<LPic>& picture, float aspectX,
                     float aspectY) override {
        pictures.fetch_add(1);
        lastPoints.store(picture ? picture->GetCount() : -1);
        lastAspect.store(aspectX * 10 + aspectY);
    }
    void SetLivePicturePending(bool pending) override {
        if (pending) {
            livePending.fetch_add(1);
        }
    }
    void SeekAbsolute(int64_t microseconds, bool keepPause) override {
        log->Add("seek " + std::to_string(microseconds) + (keepPause ? " keeping the pause" : ""));
    }
    void TogglePlayPause() override {
        paused = !paused;
        log->Add(paused ? "pause" : "play");
    }
    int GetPlayListCount() override { return playListCount; }
    bool IsPaused() override { return paused; }

    EventLog* log = nullptr;
    std::atomic<int>* destroyed = nullptr;
    bool visible = false;
    std::string title;
    LCvtParsDialogManagerCallbackInterface* callback = nullptr;
    bool parametersShown = false;
    int playListCount = 0;
    bool paused = false;
    std::atomic<int> pictures{0};
    std::atomic<int> livePending{0};
    std::atomic<int32_t> lastPoints{-2};
    std::atomic<float> lastAspect{0.0f};
};

/// Window and control libraries that make the fake windows (and keep the newest of each), run
/// the About box by recording it, and record the colour provider.
class RecordingUi final : public LPluginUiInterface {
public:
    RecordingUi() { m_previous = SetPluginUi(this); }
    ~RecordingUi() override { SetPluginUi(m_previous); }
    RecordingUi(const RecordingUi&) = delete;
    RecordingUi& operator=(const RecordingUi&) = delete;

    XRef<LParametersWindowInterface> NewParametersWindow() override {
        XRef<FakeParametersWindow> window;
        if (!failWindows && window.New() != nullptr) {
            window->log = &log;
            window->failCreate = failCreate;
            parameters = window.Get();
        }
        return window;
    }
    XRef<LSuperPreviewWindowInterface> NewSuperPreview() override {
        XRef<FakeSuperPreview> window;
        if (!failWindows && window.New() != nullptr) {
            window->log = &log;
            window->destroyed = &previewsDestroyed;
            preview = window.Get();
            log.Add("preview made");
        }
        return window;
    }
    void RunAboutBox(HWND) override { log.Add("about"); }
    void SetControlColorOverride(LVorpaneMaxGlobalOverridesForControls* provider) override {
        log.Add(provider != nullptr ? "colours" : "default colours");
        colors = provider;
    }
    COLORREF GetDefaultControlColor(int role) override { return 0x010000u + role; }

    EventLog log;
    bool failWindows = false;
    bool failCreate = false;
    FakeParametersWindow* parameters = nullptr;
    FakeSuperPreview* preview = nullptr;
    std::atomic<int> previewsDestroyed{0};
    LVorpaneMaxGlobalOverridesForControls* colors = nullptr;

private:
    LPluginUiInterface* m_previous = nullptr;
};

/// The plug-in's globals, built as the library builds them (the conversion counters at 0, as
/// after the start-up, unless a test sets them), with a kicker on a worker of the test's own, a
/// device dialog that cancels and recording window libraries; the plug-in's string and
/// accelerator tables installed for a fake module.
class PluginShellFixture : public CvtParManagerFixture {
protected:
    PluginShellFixture() : m_link(m_controller), m_sendTask(&m_link, m_clock) {}

    void SetUp() override {
        CvtParManagerFixture::SetUp();
        m_previousInstance = GetModuleInstance();
        static_cast<void>(PluginDllMain(Module(), kDllProcessAttach));
        m_worker = std::make_unique<LCvtWorker>(m_conversion, m_sendTask);
        m_kicker = std::make_unique<LConvertKicker>(*m_worker);
        m_shell = std::make_unique<LPluginShell>();
        m_commands = std::make_unique<LPluginCommands>();
        m_hooks = std::make_unique<LSuperPreviewHooks>();
        m_previewGlobals = std::make_unique<LSuperPreviewParsGlobals>();
        ASSERT_TRUE(m_kicker->IsInstalled());
        ASSERT_TRUE(m_shell->IsInstalled());
        ASSERT_TRUE(m_commands->IsInstalled());
        ASSERT_TRUE(m_hooks->IsInstalled());
        m_selector.confirm = false;
        m_selector.answerRemember = false;
        m_manager->SetDeviceSelector(&m_selector);
        m_exitCallbacks = GetCOREInterface()->NumExitCallbacks();
    }

    // The host's managers forget the plug-in's tables and menus before the objects go; every
    // notification procedure and exit hook of the shell is taken off.
    void TearDown() override {
        Interface* core = GetCOREInterface();
        UnRegisterNotification(PluginNotifyProc, nullptr);
        UnRegisterNotification(ShutdownNotifyProc, nullptr);
        core->UnRegisterExitMAXCallback(&m_shell->GetExitCallback());
        core->GetActionManager()->Reset();
        core->GetMenuManager()->Reset();
        m_conversion.ReleaseAll();
        m_previewGlobals.reset();
        m_hooks.reset();
        m_commands.reset();
        m_shell.reset();
        m_kicker.reset();
        m_worker.reset();
        static_cast<void>(SetSuperPreviewHandOff(nullptr));
        static_cast<void>(SetCvtLink(nullptr));
        EXPECT_EQ(core->NumExitCallbacks(), m_exitCallbacks);
        SetModuleStringTable(Module(), nullptr);
        SetModuleAcceleratorTables(Module(), nullptr);
        SetModuleInstance(m_previousInstance);
        CvtParManagerFixture::TearDown();
    }

    /// A handle no real module has.
    static HINSTANCE Module() {
        static int module;
        return reinterpret_cast<HINSTANCE>(&module);
    }

    /// Publishes the working record with `change` applied.
    void Publish(const std::function<void(LCvtPars&)>& change) {
        LCvtPars record = m_manager->GetWorkingRecord();
        change(record);
        m_manager->PublishRecord(record);
    }

    const LCvtPars& Working() { return m_manager->GetWorkingRecord(); }

    FakeCvtClock m_clock;
    FakeController m_controller;
    FakeLink m_link;
    LSendTask m_sendTask;
    FakeConversion m_conversion;
    std::unique_ptr<LCvtWorker> m_worker;
    std::unique_ptr<LConvertKicker> m_kicker;
    std::unique_ptr<LPluginShell> m_shell;
    std::unique_ptr<LPluginCommands> m_commands;
    std::unique_ptr<LSuperPreviewHooks> m_hooks;
    std::unique_ptr<LSuperPreviewParsGlobals> m_previewGlobals;
    ScriptedDeviceSelector m_selector;
    RecordingUi m_ui;

private:
    HINSTANCE m_previousInstance = nullptr;
    int m_exitCallbacks = 0;
};

} // namespace plugin_shell_test
