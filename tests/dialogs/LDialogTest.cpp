#include "dialogs/LDialog.h"

#include "dialogs/LDialogManager.h"
#include "platform/user/Input.h"
#include "tests/dialogs/DialogsFixture.h"

#include <string>
#include <vector>

namespace {

// The outermost page: it records what reaches it instead of scrolling.
class RecordingContainer : public LDialog {
public:
    RecordingContainer() : LDialog(kDialogManagerTemplateId) {}
    void ScrollBy(int dy) override {
        scrolled += dy;
        calls.push_back(dy);
    }
    void OnControlFocus(bool takesText, HWND control) override {
        events.push_back(std::string("focus:") + (takesText ? "text" : "plain"));
        focused = control;
    }
    void OnControlKillFocus(bool takesText) override {
        events.push_back(std::string("kill:") + (takesText ? "text" : "plain"));
    }
    int scrolled = 0;
    std::vector<int> calls;
    std::vector<std::string> events;
    HWND focused = nullptr;
};

class LDialogTest : public DialogsFixture {
protected:
    void SetUp() override {
        DialogsFixture::SetUp();
        ASSERT_TRUE(container.Create(kDialogManagerTemplateId, CWnd::FromHandle(host)));
        ASSERT_TRUE(page.Create(kTestPageTemplate, &container));
        page.ShowWindow(SW_SHOW);
        DriverPumpUntilIdle();
    }
    void TearDown() override {
        page.DestroyWindow();
        container.DestroyWindow();
        DialogsFixture::TearDown();
    }
    // Input played and its messages run.
    static void Press(int button, bool down, int x, int y) {
        DriverMouseButton(button, down, x, y);
        DriverPumpUntilIdle();
    }
    static void Move(int x, int y) {
        DriverMoveMouse(x, y);
        DriverPumpUntilIdle();
    }
    // A point of the page's background (right of the check box, above the buttons), screen.
    POINT Background() const {
        POINT point{170, 5};
        ClientToScreen(page.m_hWnd, &point);
        return point;
    }

    RecordingContainer container;
    TestPage page;
};

TEST_F(LDialogTest, APageKnowsItsParentPageAndTakesTabIntoItsControls) {
    EXPECT_EQ(page.GetParentPage(), &container);
    EXPECT_EQ(container.GetParentPage(), nullptr);
    // The manager's template has no DS_CONTROL: the page base adds the control-parent style.
    EXPECT_NE(container.GetExStyle() & WS_EX_CONTROLPARENT, 0u);
    EXPECT_NE(page.GetExStyle() & WS_EX_CONTROLPARENT, 0u);
}

TEST_F(LDialogTest, DraggingTheBackgroundScrollsTheContainer) {
    const HCURSOR grab = LoadCursorA(DialogsTestModule(), MAKEINTRESOURCEA(kGrabCursorId));
    ASSERT_NE(grab, nullptr);
    const POINT p = Background();

    // The middle button: 30 pixels up scroll by +30 under the open hand.
    Press(VK_MBUTTON, true, p.x, p.y);
    EXPECT_TRUE(page.IsDragScrolling());
    EXPECT_EQ(GetCursor(), grab);
    EXPECT_EQ(GetCapture(), page.m_hWnd);
    Move(p.x, p.y - 10);
    Move(p.x, p.y - 30);
    EXPECT_EQ(container.scrolled, 30);
    EXPECT_EQ(GetCursor(), grab);
    Press(VK_MBUTTON, false, p.x, p.y - 30);
    EXPECT_FALSE(page.IsDragScrolling());
    EXPECT_NE(GetCursor(), grab);
    EXPECT_EQ(GetCapture(), nullptr);

    // The left button pressed meanwhile keeps it going until both are up.
    container.scrolled = 0;
    Press(VK_MBUTTON, true, p.x, p.y);
    Press(VK_LBUTTON, true, p.x, p.y);
    Press(VK_MBUTTON, false, p.x, p.y);
    EXPECT_TRUE(page.IsDragScrolling());
    Move(p.x, p.y + 12);
    EXPECT_EQ(container.scrolled, -12);
    Press(VK_LBUTTON, false, p.x, p.y + 12);
    EXPECT_FALSE(page.IsDragScrolling());
    EXPECT_NE(GetCursor(), grab);

    // A right click ends it; later moves scroll nothing.
    container.scrolled = 0;
    Press(VK_LBUTTON, true, p.x, p.y);
    Press(VK_RBUTTON, true, p.x, p.y);
    EXPECT_FALSE(page.IsDragScrolling());
    EXPECT_NE(GetCursor(), grab);
    Move(p.x, p.y - 20);
    Press(VK_RBUTTON, false, p.x, p.y - 20);
    Press(VK_LBUTTON, false, p.x, p.y - 20);
    EXPECT_EQ(container.scrolled, 0);
    DriverPumpUntilIdle();
}

// The visibility request climbs to the outermost page, which scrolls the least with a margin
// of 2 pixels; a rectangle taller than the client area is aligned at its top.
TEST_F(LDialogTest, EnsureVisibleScrollsTheLeastWithTwoPixelsOfMargin) {
    CRect client;
    container.GetClientRect(&client);
    container.ClientToScreen(&client);
    struct Row {
        const char* name;
        RECT rect;
        std::vector<int> calls;
    };
    const Row rows[] = {
        {"10 below", {client.left, client.bottom - 4, client.left + 20, client.bottom + 10}, {12}},
        {"5 above", {client.left, client.top - 5, client.left + 20, client.top + 9}, {-7}},
        {"inside", {client.left, client.top + 2, client.left + 20, client.bottom - 2}, {}},
        {"taller, partly below",
         {client.left, client.top + 20, client.left + 20, client.bottom + 50},
         {18}},
        {"taller, starting above",
         {client.left, client.top - 30, client.left + 20, client.bottom + 50},
         {-32}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        container.calls.clear();
        page.EnsureVisible(row.rect);
        EXPECT_EQ(container.calls, row.calls);
    }
}

TEST_F(LDialogTest, FocusReportsClimbAndEnterAndEscStayWithTheControl) {
    page.checkbox.SetFocus();
    DriverPumpUntilIdle();
    EXPECT_EQ(container.events, std::vector<std::string>{"focus:plain"});
    EXPECT_EQ(container.focused, page.checkbox.m_hWnd);

    // Enter and Esc in the edit field: neither the default button nor IDCANCEL is pressed, the
    // field gets the keys.
    static std::vector<WPARAM> keys;
    static WNDPROC previous = nullptr;
    keys.clear();
    HWND edit = GetDlgItem(page.m_hWnd, kTestEditId);
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        edit, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == WM_KEYDOWN) {
                keys.push_back(wParam);
            }
            return CallWindowProcA(previous, window, message, wParam, lParam);
        })));
    SetFocus(edit);
    DriverKeyStroke(VK_RETURN);
    DriverKeyStroke(VK_ESCAPE);
    DriverPumpUntilIdle();
    EXPECT_EQ(keys, (std::vector<WPARAM>{VK_RETURN, VK_ESCAPE}));
    EXPECT_TRUE(page.commands.empty());
    EXPECT_EQ(container.events, (std::vector<std::string>{"focus:plain", "kill:plain"}));

    // The default button clicked does not close the page.
    const POINT ok = CentreOf(GetDlgItem(page.m_hWnd, IDOK));
    DriverClick(VK_LBUTTON, ok.x, ok.y);
    DriverPumpUntilIdle();
    EXPECT_EQ(page.commands, std::vector<int>{IDOK});
    EXPECT_TRUE(page.IsWindowVisible());
}

// The spinners report their focus to the page but ask for no visibility: a spinner below the
// container's client area takes the focus without scrolling it.
TEST_F(LDialogTest, SpinnersReportFocusWithoutAVisibilityRequest) {
    SpinPage spins;
    ASSERT_TRUE(spins.Create(kSpinPageTemplate, &container));
    RECT client{};
    container.GetClientRect(&client);
    spins.SetWindowPos(nullptr, 0, client.bottom + 50, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    spins.ShowWindow(SW_SHOW);
    DriverPumpUntilIdle();
    page.checkbox.SetFocus();
    DriverPumpUntilIdle();
    for (CWnd* spinner : {static_cast<CWnd*>(&spins.spin), static_cast<CWnd*>(&spins.xy)}) {
        container.events.clear();
        container.calls.clear();
        spinner->SetFocus();
        DriverPumpUntilIdle();
        EXPECT_EQ(container.events, (std::vector<std::string>{"kill:plain", "focus:plain"}));
        EXPECT_EQ(container.focused, spinner->m_hWnd);
        EXPECT_TRUE(container.calls.empty());
        page.checkbox.SetFocus();
        DriverPumpUntilIdle();
        EXPECT_EQ(container.events.at(2), "kill:plain");
    }
    spins.DestroyWindow();
}

} // namespace
