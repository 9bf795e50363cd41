#pragma once

// A fixture for the device selection dialog: a link context of its own (the discovery not
// started, listening on 127.0.0.1 and sending its requests to 127.0.0.2, where a listener takes
// them without answering, so that only the controllers a test lists or announces are heard; a
// hand-moved tick clock; room for 2000 controllers), the millisecond counter moved by hand (the
// list polls only when a test moves it), the plug-in's dialog templates as the resources of a
// module of the test, and a modal run played step by step: each time the dialog's queue runs dry
// the next step runs; when none is left the run ends as cancelled.

#include "controller/LSelectZdvDialog.h"
#include "controller/LZdvLinkContext.h"
#include "controller/NetPeerTable.h"
#include "controller/NetZdvComHandler.h"
#include "platform/classlib/Dlg.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/user/Resources.h"
#include "platform/user/UiDriver.h"
#include "resources/PluginResources.h"
#include "tests/controller/LinkFixtures.h"
#include "tests/support/DatagramListener.h"
#include "tests/support/FakeZdvController.h"
#include "tests/support/ManualMilliseconds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class DeviceDialogTest : public testing::Test {
protected:
    /// One step of a modal run, given the dialog.
    using Step = std::function<void(LSelectZdvDialog&)>;

    /// What a run of SelectLaserDevice gave.
    struct Outcome {
        bool confirmed = false;
        std::string name;
        bool remember = false;
        /// Steps that ran.
        size_t steps = 0;
    };

    void SetUp() override {
        ASSERT_NE(requests.GetPort(), 0) << requests.GetSetupError();
        SetModuleResources(Module(), &FindPluginResource);
        AfxSetResourceHandle(Module());
    }

    void TearDown() override {
        SetModalIdleHook(nullptr, nullptr);
        DriverRefuseItemsAfter(-1);
        AfxSetResourceHandle(nullptr);
        SetModuleResources(Module(), nullptr);
        DriverPumpUntilIdle();
    }

    static HINSTANCE Module() {
        static int anchor = 0;
        return reinterpret_cast<HINSTANCE>(&anchor);
    }

    LZdvLinkContext::Settings Settings() const {
        LZdvLinkContext::Settings settings = TestLinkSettings(0);
        settings.discoveryAddress = FakeZdvController::kLoopback;
        settings.discoveryPort = 0;
        settings.requestAddress = kLaser2;
        settings.requestPort = requests.GetPort();
        settings.peerTableMax = 2000;
        settings.randomBelow = [](int32_t) { return 0; };
        settings.tickSource = &clock;
        settings.services = &services;
        return settings;
    }

    NetPeerTable& Table() { return context.Get().GetPeerTable(); }

    /// Lists a controller as its announcement would (sent from its own address).
    void Add(const char* name, uint32_t address, uint32_t number = 1) {
        Table().AddOrRefresh(XAString<char>(name), address, number, address);
    }

    /// SelectLaserDevice with `name` and `remember`, playing `steps` on the dialog.
    Outcome Run(const std::string& name, bool remember, std::vector<Step> steps) {
        struct Play {
            std::vector<Step> steps;
            size_t next = 0;
        } play{std::move(steps), 0};
        SetModalIdleHook(
            [](HWND window, void* data) {
                auto* played = static_cast<Play*>(data);
                auto* dialog = dynamic_cast<LSelectZdvDialog*>(CWnd::FromHandlePermanent(window));
                if (dialog == nullptr || played->next >= played->steps.size()) {
                    return false;
                }
                played->steps[played->next++](*dialog);
                return true;
            },
            &play);
        XAString<char> chosen(name.c_str());
        Outcome outcome;
        outcome.remember = remember;
        outcome.confirmed = SelectLaserDevice(nullptr, chosen, outcome.remember);
        SetModalIdleHook(nullptr, nullptr);
        outcome.name = chosen.CStr();
        outcome.steps = play.next;
        return outcome;
    }

    /// The list's entries as shown.
    static std::vector<std::string> ListEntries(LSelectZdvDialog& dialog) {
        std::vector<std::string> entries;
        CZdvListBox& list = dialog.GetListBox();
        const auto count = static_cast<int>(list.SendMessage(LB_GETCOUNT));
        for (int i = 0; i < count; ++i) {
            std::string text(static_cast<size_t>(list.SendMessage(LB_GETTEXTLEN, i)) + 1, '\0');
            list.SendMessage(LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
            text.resize(text.size() - 1);
            entries.push_back(text);
        }
        return entries;
    }

    static int Selection(LSelectZdvDialog& dialog) {
        return static_cast<int>(dialog.GetListBox().SendMessage(LB_GETCURSEL));
    }

    static std::string EditText(LSelectZdvDialog& dialog) {
        return dialog.GetNameEdit().GetWindowText();
    }

    /// A step that clicks the dialog's control `id` with the test driver.
    static Step ClickControl(int id) {
        return [id](LSelectZdvDialog& dialog) {
            RECT rect{};
            GetWindowRect(GetDlgItem(dialog.m_hWnd, id), &rect);
            DriverClick(VK_LBUTTON, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        };
    }

    /// A step that types `text` into the edit box, as WM_SETTEXT does (EN_CHANGE follows).
    static Step Type(const std::string& text) {
        return
            [text](LSelectZdvDialog& dialog) { dialog.GetNameEdit().SetWindowText(text.c_str()); };
    }

    DatagramListener requests;
    ManualMilliseconds milliseconds;
    ScopedSocketModule module{SocketPollTasks::Run};
    HandClock clock{1000};
    CountedServices services;
    ScopedZdvLinkContext context{Settings()};
};
