#include "dialogs/LCvtParsDialog.h"

#include "conversion/binding/LCvtParManager.h"
#include "dialogs/LCvtParsDialogCallbackInterface.h"
#include "dialogs/LCvtParsPageFactory.h"
#include "dialogs/LDialogManager.h"
#include "platform/controls/CommonControls.h"
#include "platform/controls/Dialog.h"
#include "platform/user/Menus.h"
#include "platform/user/StringResource.h"
#include "resources/StringTable.h"
#include "tests/conversion/binding/CvtParGlobals.h"
#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/ManualMilliseconds.h"
#include "tests/support/TableEnvironment.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The pages' own templates, the plug-in's.
const void* FindCvtParsTestResource(UINT type, UINT id, DWORD& size) {
    return FindDialogsTestResource(type, id, size);
}

const char* CvtParsTestStrings(UINT id) {
    return FindStringResource(id);
}

// Records what the window reports, in order.
class CvtParsCallback : public LCvtParsDialogCallbackInterface {
public:
    void OnWindowOpened(LDialogManager*) override { events.emplace_back("opened"); }
    void OnWindowDestroyed(LDialogManager*) override { events.emplace_back("destroyed"); }
    void LoadDefaults(int which) override { events.push_back("defaults " + std::to_string(which)); }
    void OnOpen() override { events.emplace_back("open"); }
    void OnSave() override { events.emplace_back("save"); }
    void OnWindowHidden(int how) override { events.push_back("hidden " + std::to_string(how)); }
    std::vector<std::string> events;
};

// Steps played inside a modal loop (the tracked menu), one per idle call.
struct CvtParsMenuScript {
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    static bool Play(HWND, void* data) {
        auto* script = static_cast<CvtParsMenuScript*>(data);
        if (script->next >= script->steps.size()) {
            return false;
        }
        script->steps[script->next++]();
        return true;
    }
};

// The plug-in's conversion globals, published, with the stand-in pages and the string table.
class LCvtParsDialogTest : public DialogsFixture {
protected:
    void SetUp() override {
        DialogsFixture::SetUp();
        SetModuleResources(DialogsTestModule(), &FindCvtParsTestResource);
        SetModuleStringTable(DialogsTestModule(), &CvtParsTestStrings);
        m_globals.SetUp(&m_environment);
        m_manager->EnsureRegistered();
    }
    void TearDown() override {
        window.reset();
        DriverPumpUntilIdle();
        m_globals.TearDown();
        SetModuleStringTable(DialogsTestModule(), nullptr);
        DialogsFixture::TearDown();
    }

    // Makes the window over the host with `callback` set before, and shows it.
    void Open(LCvtParsDialogCallbackInterface* callback = nullptr) {
        window->SetCallback(callback);
        ASSERT_TRUE(window->Create(CWnd::FromHandle(host), kCvtParsAllPages));
        window->SetWindowPos(nullptr, 60, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        window->BringToFront();
        DriverPumpUntilIdle();
    }
    LCvtParsToolbar& Bar() const { return *window->GetToolBar(); }
    // The screen centre of toolbar item `index`.
    POINT ItemCentre(int index) const {
        CRect item;
        Bar().GetItemRect(index, &item);
        Bar().ClientToScreen(&item);
        return POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    }
    void ClickItem(int index) const {
        const POINT point = ItemCentre(index);
        DriverClick(VK_LBUTTON, point.x, point.y);
        DriverPumpUntilIdle();
    }
    // The window or a control of its pages has the focus (not the toolbar or its selector).
    bool FocusIsOnThePages() const {
        HWND focus = GetFocus();
        HWND pages = window->GetDialogManager()->m_hWnd;
        return focus != nullptr && (focus == pages || IsChild(pages, focus));
    }

    CvtParsCallback callback; // Outlives the window.
    std::unique_ptr<LCvtParsDialog> window = std::make_unique<LCvtParsDialog>();
    TableEnvironment m_environment;
    CvtParGlobals m_globals;
    std::unique_ptr<LCvtParManager>& m_manager = m_globals.manager;
};

// A new window: "Conversion Parameters", hidden until shown, ten closed headers in the table's
// order under a toolbar of reset (with its arrow), open, save and the set selector.
TEST_F(LCvtParsDialogTest, ANewWindowHasTheToolbarAndTenClosedPages) {
    ASSERT_TRUE(window->Create(CWnd::FromHandle(host), kCvtParsAllPages));
    EXPECT_EQ(window->GetWindowText(), "Conversion Parameters");
    EXPECT_FALSE(window->IsWindowVisible());
    EXPECT_FALSE(window->Create(CWnd::FromHandle(host), kCvtParsAllPages));
    const LDialogManager& manager = *window->GetDialogManager();
    ASSERT_EQ(manager.GetPageCount(), kCvtParsPageCount);
    const char* const titles[] = {"Interactive Rendering",
                                  "General",
                                  "Stereo 3D",
                                  "Preserve Z",
                                  "Anchor Detection",
                                  "Advanced Optimization",
                                  "Overlap Closed Contours",
                                  "Smart Interpolation",
                                  "Softblank",
                                  "Display Parameters"};
    for (int i = 0; i < kCvtParsPageCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(manager.GetHeader(i)->GetWindowText(), titles[i]);
        EXPECT_FALSE(manager.GetHeader(i)->IsOpen());
        EXPECT_FALSE(manager.GetPage(i)->IsWindowVisible());
    }
    LCvtParsToolbar& bar = Bar();
    EXPECT_EQ(bar.GetDlgCtrlID(), static_cast<int>(AFX_IDW_TOOLBAR));
    EXPECT_NE(bar.GetStyle() & CBRS_GRIPPER, 0u);
    EXPECT_EQ(bar.CommandToIndex(kCvtParsResetCommand), 0);
    EXPECT_NE(bar.GetButtonStyle(0) & TBSTYLE_DROPDOWN, 0u);
    EXPECT_EQ(bar.CommandToIndex(kCvtParsOpenCommand), 1);
    EXPECT_EQ(bar.CommandToIndex(kCvtParsSaveCommand), 2);
    EXPECT_NE(bar.GetButtonStyle(3) & TBSTYLE_SEP, 0u);
    CRect place;
    bar.GetItemRect(3, &place);
    EXPECT_EQ(place.Width(), kCvtParsSelectorWidth);
    LComboboxInt& selector = bar.GetSetSelector();
    EXPECT_EQ(selector.GetDlgCtrlID(), static_cast<int>(kCvtParsSetSelectorId));
    CRect box;
    selector.GetWindowRect(&box);
    bar.ScreenToClient(&box);
    EXPECT_EQ(box.left, place.left + 12);
    EXPECT_EQ(box.top, place.top + 1);
    EXPECT_EQ(selector.SendMessage(CB_GETCOUNT), 2);
}

// The selector shows the active set and switches it; after the list closes, chosen or
// cancelled, the focus is back on the pages.
TEST_F(LCvtParsDialogTest, TheSetSelectorFollowsAndSwitchesTheActiveSet) {
    m_manager->SelectSet(LCvtParManager::kRenderSet);
    Open();
    LComboboxInt& selector = Bar().GetSetSelector();
    EXPECT_EQ(selector.SendMessage(CB_GETCURSEL), 1);
    EXPECT_EQ(selector.GetWindowText(), "Render Parameters");
    m_manager->SelectSet(LCvtParManager::kRealTimeSet);
    DriverPumpUntilIdle();
    EXPECT_EQ(selector.SendMessage(CB_GETCURSEL), 0);

    struct Row {
        const char* name;
        int key;
        int32_t active;
    };
    for (const Row& row : {Row{"chosen", VK_RETURN, LCvtParManager::kRenderSet},
                           Row{"cancelled", VK_ESCAPE, LCvtParManager::kRenderSet}}) {
        SCOPED_TRACE(row.name);
        selector.SetFocus();
        DriverPumpUntilIdle();
        const int alt[] = {VK_MENU, 0};
        DriverKeyStroke(VK_DOWN, alt); // Opens the list.
        DriverPumpUntilIdle();
        if (row.key == VK_RETURN) {
            DriverKeyStroke(VK_DOWN);
            DriverPumpUntilIdle();
        }
        DriverKeyStroke(row.key);
        DriverPumpUntilIdle();
        EXPECT_EQ(m_manager->GetActiveSetIndex(), row.active);
        EXPECT_EQ(selector.SendMessage(CB_GETCURSEL), row.active);
        EXPECT_TRUE(FocusIsOnThePages());
    }
}

// Reset, open and save reach the callback; the reset button's arrow opens menu 2154 below the
// button, whose items load the real-time (1) and the render (2) defaults.
TEST_F(LCvtParsDialogTest, ToolbarCommandsAndTheResetMenu) {
    Open(&callback);
    callback.events.clear();
    ClickItem(0);
    ClickItem(1);
    ClickItem(2);
    EXPECT_EQ(callback.events, (std::vector<std::string>{"defaults 0", "open", "save"}));
    EXPECT_TRUE(FocusIsOnThePages());

    CRect button;
    Bar().GetItemRect(0, &button);
    Bar().ClientToScreen(&button);
    ManualMilliseconds clock;
    for (const int item : {0, 1}) {
        SCOPED_TRACE(item);
        callback.events.clear();
        CRect menuRect;
        CvtParsMenuScript script{{[&menuRect, item] {
                                     GetWindowRect(TrackedMenuWindow(0), &menuRect);
                                     for (int i = 0; i <= item; ++i) {
                                         DriverKeyStroke(VK_DOWN);
                                     }
                                     DriverKeyStroke(VK_RETURN);
                                 }},
                                 0};
        SetModalIdleHook(&CvtParsMenuScript::Play, &script);
        // Two presses in a row are not a double click. The arrow part: the right end of the reset
        // button.
        ManualMilliseconds::Advance(GetDoubleClickTime() + 1);
        DriverClick(VK_LBUTTON, button.right - 3, (button.top + button.bottom) / 2);
        DriverPumpUntilIdle();
        SetModalIdleHook(nullptr, nullptr);
        EXPECT_EQ(menuRect.top, button.bottom);
        EXPECT_EQ(menuRect.left, button.left);
        EXPECT_EQ(callback.events,
                  (std::vector<std::string>{"defaults " + std::to_string(item + 1)}));
    }
}

// The toolbar's tooltips: reset, open and save; the selector has none.
TEST_F(LCvtParsDialogTest, TooltipsOfTheToolbar) {
    Open();
    HWND tips = reinterpret_cast<HWND>(Bar().SendMessage(TB_GETTOOLTIPS));
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(TooltipShowTool(tips, Bar().m_hWnd, kCvtParsResetCommand),
              "Reset Parameters To Default");
    EXPECT_EQ(TooltipShowTool(tips, Bar().m_hWnd, kCvtParsOpenCommand), "Open Parameters");
    EXPECT_EQ(TooltipShowTool(tips, Bar().m_hWnd, kCvtParsSaveCommand), "Save Parameters");
    EXPECT_EQ(TooltipShowTool(tips, Bar().m_hWnd, kCvtParsSetSelectorId), "");
    ShowWindow(tips, SW_HIDE);
}

// The life of the reports: opened at the end of Create for a callback set before, hidden with -1
// by the close box (the same pages come back), destroyed once when the object goes; a window
// never made reports nothing.
TEST_F(LCvtParsDialogTest, ReportsOverTheWindowsLife) {
    Open(&callback);
    EXPECT_EQ(callback.events, (std::vector<std::string>{"opened"}));
    LDialogManager* manager = window->GetDialogManager();
    manager->GetHeader(2)->SendMessage(WM_KEYDOWN, VK_SPACE);
    window->SendMessage(WM_CLOSE);
    DriverPumpUntilIdle();
    EXPECT_FALSE(window->IsWindowVisible());
    EXPECT_NE(window->m_hWnd, nullptr);
    EXPECT_TRUE(window->BringToFront());
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(window->GetDialogManager(), manager);
    window.reset();
    EXPECT_EQ(callback.events, (std::vector<std::string>{"opened", "hidden -1", "destroyed"}));

    CvtParsCallback unused;
    auto never = std::make_unique<LCvtParsDialog>();
    never->SetCallback(&unused);
    EXPECT_FALSE(never->BringToFront());
    never->OnClose();
    never.reset();
    EXPECT_EQ(unused.events, (std::vector<std::string>{"hidden -1"}));
}

// A callback replaced while the window lives hears the commands and the close box from then on,
// but not the end of a window whose opening it never heard; a cleared one hears nothing.
TEST_F(LCvtParsDialogTest, ACallbackReplacedOrClearedWhileTheWindowLives) {
    Open(&callback);
    CvtParsCallback late;
    window->SetCallback(&late);
    window->SendMessage(WM_COMMAND, kCvtParsResetCommand);
    window->SendMessage(WM_CLOSE);
    window.reset();
    EXPECT_EQ(callback.events, (std::vector<std::string>{"opened"}));
    EXPECT_EQ(late.events, (std::vector<std::string>{"defaults 0", "hidden -1"}));

    callback.events.clear();
    window = std::make_unique<LCvtParsDialog>();
    Open(&callback);
    window->SetCallback(nullptr);
    window->SendMessage(WM_COMMAND, kCvtParsOpenCommand);
    window->SendMessage(WM_CLOSE);
    window.reset();
    EXPECT_EQ(callback.events, (std::vector<std::string>{"opened"}));
}

} // namespace
