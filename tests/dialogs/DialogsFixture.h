#pragma once

// The fixture of the bound-control and page tests: a resource module with the plug-in's
// resources (template 2006, cursor 2194) and the tests' page templates, a top-level host window
// to create pages in, published fixture values that record every modify message they get, a
// colour provider with a distinct colour per role, and pixel reads from CaptureWindow.

#include "dialogs/LButton.h"
#include "dialogs/LCheckbox.h"
#include "dialogs/LDialog.h"
#include "dialogs/LEdit.h"
#include "dialogs/LGlobalOverridesForControls.h"
#include "dialogs/LSpin.h"
#include "dialogs/LSpinXY.h"
#include "platform/classlib/Dlg.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "resources/PluginResources.h"
#include "system/values/LValueHandlerT.h"
#include "system/values/LValueInt.h"
#include "system/values/LValueModifyMsg.h"
#include "system/values/LValueModifyMsgTo.h"
#include "tests/support/ValueFlags.h"
#include "tests/support/ValueTrace.h"
#include "tests/support/WindowFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The tests' page: a check box, a push button, a toggle button, an edit field and a default
// button, 120 x 60 dialog units (210 x 105 pixels).
inline constexpr UINT kTestPageTemplate = 9001;
// A page of the same controls, 120 x 120 dialog units.
inline constexpr UINT kTallTestPageTemplate = 9002;
// A page taller than 32,767 pixels.
inline constexpr UINT kHugeTestPageTemplate = 9003;
inline constexpr int kTestCheckboxId = 1001;
inline constexpr int kTestPushId = 1002;
inline constexpr int kTestToggleId = 1003;
inline constexpr int kTestEditId = 1004;

inline constexpr DWORD kTestPageStyle = WS_CHILD | DS_CONTROL | DS_SETFONT;
inline const DialogItemResource kTestPageItems[] = {
    {"BUTTON", "Laser on", kTestCheckboxId, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 7, 80, 10},
    {"BUTTON", "&Next", kTestPushId, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 7, 22, 50, 14},
    {"BUTTON", "Hold", kTestToggleId, kChild | WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE, 0, 60,
     22, 50, 14},
    {"EDIT", "12", kTestEditId, kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 7, 40, 50,
     12},
    {"BUTTON", "OK", IDOK, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 70, 40, 40, 14},
};
inline const DialogResource kTestPage = {
    kTestPageStyle, 0, 0, 0, 120, 60, "", nullptr, 8, "MS Sans Serif", kTestPageItems, 5};
inline const DialogResource kTallTestPage = {
    kTestPageStyle, 0, 0, 0, 120, 120, "", nullptr, 8, "MS Sans Serif", kTestPageItems, 5};
inline const DialogResource kHugeTestPage = {
    kTestPageStyle, 0, 0, 0, 100, 21000, "", nullptr, 8, "MS Sans Serif", kTestPageItems, 5};

// The spinners' page: a spinner and a two-axis spinner (sized by the tests), 80 x 40 dialog
// units.
inline constexpr UINT kSpinPageTemplate = 9004;
inline constexpr int kTestSpinId = 1005;
inline constexpr int kTestSpinXYId = 1006;
inline const DialogItemResource kSpinPageItems[] = {
    {"BUTTON", "", kTestSpinId, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 7, 7, 8, 12},
    {"BUTTON", "", kTestSpinXYId, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 30, 7, 16, 16},
};
inline const DialogResource kSpinPage = {
    kTestPageStyle, 0, 0, 0, 80, 40, "", nullptr, 8, "MS Sans Serif", kSpinPageItems, 2};

inline const void* FindDialogsTestResource(UINT type, UINT id, DWORD& size) {
    if (type == 5 && id == kSpinPageTemplate) {
        size = sizeof(DialogResource);
        return &kSpinPage;
    }
    if (type == 5 &&
        (id == kTestPageTemplate || id == kTallTestPageTemplate || id == kHugeTestPageTemplate)) {
        size = sizeof(DialogResource);
        return id == kTestPageTemplate       ? &kTestPage
               : id == kTallTestPageTemplate ? &kTallTestPage
                                             : &kHugeTestPage;
    }
    return FindPluginResource(type, id, size);
}

inline HINSTANCE DialogsTestModule() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

/// An integer value that records the modify messages it gets as "op:flags:field:int" (queries
/// left out); a step (op 6) records its movement in units (the message word / 65536) in place
/// of the int. With `log` set, each record also goes there after `name` and a space, so that
/// the order of sends to several values shows.
class RecordingHandler : public LValueHandlerT<LValueInt> {
public:
    explicit RecordingHandler(const LValueInt& value, std::vector<std::string>* sharedLog = nullptr,
                              const char* logName = "")
        : LValueHandlerT<LValueInt>(value), log(sharedLog), name(logName) {}
    bool Receive(LMsg& message) override {
        if (auto* modify = dynamic_cast<LValueModifyMsg*>(&message);
            modify != nullptr && modify->op != LValueModifyMsg::kOpQueryTarget) {
            const int32_t shown = modify->op == LValueModifyMsg::kOpStep
                                      ? modify->stepMovement / 65536
                                      : modify->intValue;
            char text[64];
            std::snprintf(text, sizeof text, "%d:%x:%d:%d", modify->op, modify->GetFlags(),
                          modify->field, shown);
            sent.emplace_back(text);
            if (log != nullptr) {
                log->push_back(name + " " + text);
            }
        }
        return LValueHandlerT<LValueInt>::Receive(message);
    }
    [[nodiscard]] int32_t Live() const { return GetLiveValue().GetIntValue(kValueFieldCurrent); }

    std::vector<std::string> sent;
    std::vector<std::string>* log;
    std::string name;
};

/// A value of type V that records the modify messages it gets into `log` as "op:flags:operand":
/// the text of op 4, the movement in units of op 6, nothing for the others.
template <class V>
class EditRecorder : public LValueHandlerT<V> {
public:
    EditRecorder(const V& value, std::vector<std::string>& log)
        : LValueHandlerT<V>(value), m_log(log) {}
    bool Receive(LMsg& message) override {
        if (auto* modify = dynamic_cast<LValueModifyMsg*>(&message);
            modify != nullptr && modify->op != LValueModifyMsg::kOpQueryTarget) {
            char head[32];
            std::snprintf(head, sizeof head, "%d:%x:", modify->op, modify->GetFlags());
            std::string line = head;
            if (modify->op == LValueModifyMsg::kOpSetText) {
                line += modify->GetText().CStr();
            } else if (modify->op == LValueModifyMsg::kOpStep) {
                line += std::to_string(modify->stepMovement / 65536);
            }
            m_log.push_back(line);
        }
        return LValueHandlerT<V>::Receive(message);
    }

private:
    std::vector<std::string>& m_log;
};

/// A value that refuses every change: no pending copy can be made.
class RefusingHandler : public LValueHandlerT<LValueInt> {
public:
    using LValueHandlerT<LValueInt>::LValueHandlerT;
    bool TakePending() override { return false; }
};

/// A provider with a colour of its own for every role: red 10 + 16 x role, green 250 - 16 x
/// role, blue 77.
class RoleColours : public LGlobalOverridesForControlsDefault {
public:
    static constexpr COLORREF Of(int role) { return RGB(10 + 16 * role, 250 - 16 * role, 77); }
    COLORREF GetColor(int role) override {
        return role >= 0 && role < kControlColorRoleCount ? Of(role) : RGB(255, 255, 255);
    }
};

/// A page with the bound controls of kTestPage, bound in its initialisation to the paths given.
class TestPage : public LDialog {
public:
    BOOL OnInitDialog() override {
        LDialog::OnInitDialog();
        if (!checkboxPath.empty()) {
            checkbox.Bind(checkboxPath.c_str(), nullptr);
        }
        if (!pushPath.empty()) {
            push.Bind(pushPath.c_str(), nullptr);
        }
        if (!togglePath.empty()) {
            toggle.Bind(togglePath.c_str(), nullptr);
        }
        return TRUE;
    }
    void DoDataExchange(CDataExchange* exchange) override {
        DDX_Control(exchange, kTestCheckboxId, checkbox);
        DDX_Control(exchange, kTestPushId, push);
        DDX_Control(exchange, kTestToggleId, toggle);
    }
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* info) override {
        if (code == static_cast<int>(BN_CLICKED)) {
            commands.push_back(static_cast<int>(id));
        }
        return LDialog::OnCmdMsg(id, code, extra, info);
    }

    std::string checkboxPath;
    std::string pushPath;
    std::string togglePath;
    LCheckbox checkbox;
    LButton push;
    LButton toggle;
    std::vector<int> commands;
};

/// A page with a spinner and a two-axis spinner, bound in its initialisation to the paths given
/// (the two-axis spinner in `xyMode`). MakeSpinPage sizes them: the spinner 16 x 20 pixels at
/// (10, 10), the two-axis spinner 24 x 24 at (40, 10).
class SpinPage : public LDialog {
public:
    BOOL OnInitDialog() override {
        LDialog::OnInitDialog();
        if (!spinPath.empty()) {
            spin.Bind(spinPath.c_str(), nullptr);
        }
        if (!xPath.empty()) {
            xy.BindLinked(xyMode, xPath.c_str(), yPath.c_str(), nullptr);
        }
        return TRUE;
    }
    void DoDataExchange(CDataExchange* exchange) override {
        DDX_Control(exchange, kTestSpinId, spin);
        DDX_Control(exchange, kTestSpinXYId, xy);
    }

    std::string spinPath;
    std::string xPath;
    std::string yPath;
    int xyMode = 0;
    LSpin spin;
    LSpinXY xy;
};

// A page of kTestPage whose edit field is bound to `path` in its initialisation; records the
// commands of its buttons and the focus reports it gets.
class EditPage : public LDialog {
public:
    BOOL OnInitDialog() override {
        LDialog::OnInitDialog();
        if (!path.empty()) {
            edit.Bind(path.c_str(), nullptr);
        }
        return TRUE;
    }
    void DoDataExchange(CDataExchange* exchange) override {
        DDX_Control(exchange, kTestEditId, edit);
    }
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* info) override {
        if (code == static_cast<int>(BN_CLICKED)) {
            commands.push_back(static_cast<int>(id));
        }
        return LDialog::OnCmdMsg(id, code, extra, info);
    }
    void OnControlFocus(bool takesText, HWND control) override {
        focusReports.push_back(std::string(takesText ? "focus text" : "focus") +
                               (control == edit.m_hWnd ? " edit" : " other"));
    }
    void OnControlKillFocus(bool takesText) override {
        focusReports.push_back(takesText ? "kill text" : "kill");
    }

    std::string path = "Test.edit";
    LEditString edit;
    std::vector<int> commands;
    std::vector<std::string> focusReports;
};

class DialogsFixture : public ValueFixture {
protected:
    void SetUp() override {
        ValueFixture::SetUp();
        SetModuleResources(DialogsTestModule(), &FindDialogsTestResource);
        AfxSetResourceHandle(DialogsTestModule());
        LGlobalOverridesForControls::SetOverride(&m_roles);
        WindowLog::Get();
        host = CreateWindowExA(0, WindowLog::kClass, "host", WS_POPUP | WS_VISIBLE, 40, 40, 400,
                               300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(host, nullptr);
        SetForegroundWindow(host);
        DriverPumpUntilIdle();
    }
    void TearDown() override {
        if (IsWindow(host)) {
            DestroyWindow(host);
        }
        DriverPumpUntilIdle();
        LGlobalOverridesForControls::SetOverride(nullptr);
        AfxSetResourceHandle(nullptr);
        SetModuleResources(DialogsTestModule(), nullptr);
        ValueFixture::TearDown();
    }

public:
    /// Makes `page` from kTestPage in the host window at (x, y), shown.
    void MakePage(TestPage& page, int x = 0, int y = 0, UINT templateId = kTestPageTemplate) {
        ASSERT_TRUE(page.Create(templateId, CWnd::FromHandle(host)));
        page.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        page.ShowWindow(SW_SHOW);
        DriverPumpUntilIdle();
    }

    /// Makes `page` from the spinners' page in the host window, shown, the spinners sized.
    void MakeSpinPage(SpinPage& page) {
        ASSERT_TRUE(page.Create(kSpinPageTemplate, CWnd::FromHandle(host)));
        page.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        page.spin.SetWindowPos(nullptr, 10, 10, 16, 20, SWP_NOZORDER | SWP_NOACTIVATE);
        page.xy.SetWindowPos(nullptr, 40, 10, 24, 24, SWP_NOZORDER | SWP_NOACTIVATE);
        page.ShowWindow(SW_SHOW);
        DriverPumpUntilIdle();
    }

    /// Makes `page` from kTestPage in the host window at (0, 0), shown.
    void MakeEditPage(EditPage& page) {
        ASSERT_TRUE(page.Create(kTestPageTemplate, CWnd::FromHandle(host)));
        page.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        page.ShowWindow(SW_SHOW);
        DriverPumpUntilIdle();
    }

    /// The screen point of the client point (x, y) of `window`.
    static POINT ScreenOf(HWND window, int x, int y) {
        POINT point{x, y};
        ClientToScreen(window, &point);
        return point;
    }

    /// The colour of the client pixel (x, y) of `window` as its surface shows it.
    static COLORREF PixelOf(HWND window, int x, int y) {
        DriverPumpUntilIdle();
        return PictureAt(window, x, y);
    }

    /// A press of `button` at the screen point `from`, one movement by (dx, dy) screen pixels, a
    /// release where the pointer is; the messages run after each step.
    static void DragBy(POINT from, int dx, int dy, int button = VK_LBUTTON) {
        DriverMouseButton(button, true, from.x, from.y);
        DriverPumpUntilIdle();
        DriverMoveMouse(from.x + dx, from.y + dy);
        DriverPumpUntilIdle();
        POINT at{};
        GetCursorPos(&at);
        DriverMouseButton(button, false, at.x, at.y);
        DriverPumpUntilIdle();
    }

    /// The centre of `window` in screen coordinates.
    static POINT CentreOf(HWND window) {
        RECT rect{};
        GetWindowRect(window, &rect);
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

protected:
    RoleColours m_roles;
    HWND host = nullptr;
};
