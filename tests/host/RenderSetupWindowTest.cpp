#include "host/RenderSetupWindow.h"

#include "platform/controls/Controls.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/Renderer.h"
#include "platform/user/Resources.h"
#include "platform/user/UiDriver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

HINSTANCE SetupPageModule() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

constexpr DWORD kSetupChild = WS_CHILD | WS_VISIBLE;
const DialogItemResource kSetupPageItems[] = {
    {"BUTTON", "Protect", 1118, kSetupChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 4, 4, 60, 10},
    {"CustEdit", "", 1071, kSetupChild | WS_TABSTOP, 0, 4, 18, 30, 12},
    {"SpinnerControl", "", 1080, kSetupChild, 0, 35, 18, 7, 12},
};
const DialogResource kSetupPage = {
    DS_SETFONT, 0, 0, 0, 120, 34, "", nullptr, 8, "MS Sans Serif", kSetupPageItems, 3};

const void* SetupPageLookup(UINT type, UINT id, DWORD& size) {
    if (type == 5 && id == 171) {
        size = sizeof(kSetupPage);
        return &kSetupPage;
    }
    return nullptr;
}

struct SetupSettings {
    bool protect = false;
    float fps = 30.0f;
};

// A renderer's page: edits its own copy of the settings, which AcceptParams hands over.
class SetupPage final : public RendParamDlg {
public:
    SetupPage(IRendParams* rollup, SetupSettings& owner, int& deleted)
        : rollup(rollup), owner(owner), copy(owner), deleted(deleted) {
        window = rollup->AddRollupPage(SetupPageModule(), MAKEINTRESOURCEA(171), &Procedure,
                                       "Test Renderer", reinterpret_cast<LPARAM>(this));
    }
    void AcceptParams() override { owner = copy; }
    void DeleteThis() override {
        rollup->DeleteRollupPage(window);
        ++deleted;
        delete this;
    }

    static INT_PTR Procedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrA(page, GWLP_USERDATA, lParam);
            auto* self = reinterpret_cast<SetupPage*>(lParam);
            self->spinner = SetupFloatSpinner(page, 1080, 1071, 0.1f, 1000.0f, self->copy.fps);
            CheckDlgButton(page, 1118, self->copy.protect ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        }
        auto* self = reinterpret_cast<SetupPage*>(GetWindowLongPtrA(page, GWLP_USERDATA));
        if (self == nullptr) {
            return FALSE;
        }
        switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == 1118) {
                self->copy.protect = IsDlgButtonChecked(page, 1118) == BST_CHECKED;
            }
            return TRUE;
        case CC_SPINNER_CHANGE:
            self->copy.fps = reinterpret_cast<ISpinnerControl*>(lParam)->GetFVal();
            return TRUE;
        case WM_DESTROY:
            ReleaseISpinner(self->spinner);
            return TRUE;
        default:
            return FALSE;
        }
    }

    IRendParams* rollup;
    SetupSettings& owner;
    SetupSettings copy;
    int& deleted;
    HWND window = nullptr;
    ISpinnerControl* spinner = nullptr;
};

class SetupRenderer final : public Renderer {
public:
    explicit SetupRenderer(bool hasPage) : hasPage(hasPage) {}
    Class_ID ClassID() override { return Class_ID(0x5e7a1, 0x5e7a2); }
    void GetClassName(MSTR& name) override { name = "Setup Renderer"; }
    int Open(INode*, INode*, ViewParams*, RendParams&, HWND, DefaultLight*, int,
             RendProgressCallback*) override {
        return 1;
    }
    int Render(TimeValue, Bitmap*, FrameRendParams&, HWND, RendProgressCallback*,
               ViewParams*) override {
        return 1;
    }
    void Close(HWND, RendProgressCallback*) override {}
    void ResetParams() override {}
    RendParamDlg* CreateParamDialog(IRendParams* rollup, BOOL progress) override {
        asked = progress != FALSE ? 2 : 1;
        return hasPage ? new SetupPage(rollup, settings, deleted) : nullptr;
    }

    bool hasPage;
    SetupSettings settings;
    int asked = 0;
    int deleted = 0;
};

// The window holds the renderer's page; what the user changes there reaches the renderer only
// when the window is closed and the page accepted; the page goes with the window.
TEST(RenderSetupWindowTest, ThePageEditsACopyThatTheRendererTakesOnClosing) {
    SetModuleResources(SetupPageModule(), SetupPageLookup);
    SetupRenderer renderer(true);
    {
        host::RenderSetupWindow setup;
        ASSERT_TRUE(setup.Open(renderer, nullptr));
        EXPECT_EQ(renderer.asked, 1);
        ASSERT_NE(setup.Page(), nullptr);
        auto* page = static_cast<SetupPage*>(setup.Page());
        ASSERT_NE(page->window, nullptr);
        EXPECT_EQ(GetParent(page->window), setup.Window());
        ShowWindow(setup.Window(), SW_SHOW);
        DriverPumpUntilIdle();

        RECT box{};
        GetWindowRect(GetDlgItem(page->window, 1118), &box);
        DriverClick(VK_LBUTTON, box.left + 5, (box.top + box.bottom) / 2);
        RECT spin{};
        GetWindowRect(GetDlgItem(page->window, 1080), &spin);
        DriverClick(VK_LBUTTON, (spin.left + spin.right) / 2, spin.top + 2);
        // Headless, nobody closes the window: the run ends when the input is done.
        EXPECT_FALSE(setup.RunUntilClosed());
        EXPECT_FALSE(setup.Closed());
        EXPECT_TRUE(page->copy.protect);
        EXPECT_NEAR(page->copy.fps, 30.1f, 1e-3f);
        EXPECT_FALSE(renderer.settings.protect) << "taken before the page was accepted";
        // Closed as the X server closes it.
        PostMessageA(setup.Window(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(setup.RunUntilClosed());
        EXPECT_TRUE(setup.Closed());
        EXPECT_FALSE(IsWindowVisible(setup.Window()));
        setup.Accept();
        EXPECT_TRUE(renderer.settings.protect);
        EXPECT_NEAR(renderer.settings.fps, 30.1f, 1e-3f);
    }
    EXPECT_EQ(renderer.deleted, 1);

    host::RenderSetupWindow progress;
    ASSERT_TRUE(progress.Open(renderer, nullptr, true));
    EXPECT_EQ(renderer.asked, 2);
}

TEST(RenderSetupWindowTest, ARendererWithoutAPageLeavesTheWindowEmpty) {
    SetupRenderer renderer(false);
    host::RenderSetupWindow setup;
    ASSERT_TRUE(setup.Open(renderer, nullptr));
    EXPECT_EQ(setup.Page(), nullptr);
    // Only the window's own "OK" button.
    const HWND ok = GetWindow(setup.Window(), GW_CHILD);
    EXPECT_EQ(ok, GetDlgItem(setup.Window(), IDOK));
    EXPECT_EQ(GetWindow(ok, GW_HWNDNEXT), nullptr);
    setup.Accept();
    PostMessageA(setup.Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(setup.RunUntilClosed());
}

// Esc closes the window as its close box does, wherever the focus is in it.
TEST(RenderSetupWindowTest, EscClosesTheWindow) {
    SetModuleResources(SetupPageModule(), SetupPageLookup);
    SetupRenderer renderer(true);
    for (const bool onPage : {false, true}) {
        SCOPED_TRACE(onPage ? "focus on the page" : "focus on the window");
        host::RenderSetupWindow setup;
        ASSERT_TRUE(setup.Open(renderer, nullptr));
        ShowWindow(setup.Window(), SW_SHOW);
        const auto* page = static_cast<SetupPage*>(setup.Page());
        ASSERT_NE(page, nullptr);
        SetFocus(onPage ? GetDlgItem(page->window, 1118) : setup.Window());
        DriverKeyStroke(VK_ESCAPE);
        EXPECT_TRUE(setup.RunUntilClosed());
        EXPECT_FALSE(IsWindowVisible(setup.Window()));
    }
}

} // namespace
