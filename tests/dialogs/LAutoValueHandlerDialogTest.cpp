#include "dialogs/LAutoValueHandlerDialog.h"

#include "dialogs/LCvtParsDialogCallbackInterface.h"
#include "dialogs/LCvtParsToolbar.h"
#include "dialogs/LDialogManager.h"
#include "platform/controls/CommonControls.h"
#include "platform/user/Screen.h"
#include "platform/user/StringResource.h"
#include "resources/StringTable.h"
#include "tests/dialogs/DialogsFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A string longer than a tooltip's buffer, at an id of its own.
constexpr UINT kFrameLongTipId = 9100;
const std::string kFrameLongTip(100, 'x');

const char* FrameTestStrings(UINT id) {
    return id == kFrameLongTipId ? kFrameLongTip.c_str() : FindStringResource(id);
}

// Records every report of the window's page manager.
class FrameCallback : public LCvtParsDialogCallbackInterface {
public:
    void OnControlFocused(bool) override { events.emplace_back("focused"); }
    void OnWindowOpened(LDialogManager*) override { events.emplace_back("opened"); }
    void OnWindowDestroyed(LDialogManager*) override { events.emplace_back("destroyed"); }
    void LoadDefaults(int which) override { events.push_back("defaults " + std::to_string(which)); }
    std::vector<std::string> events;
};

// A frame with `pageCount` test pages, the first open; `failPages` makes BuildPages fail.
class TestFrame : public LAutoValueHandlerDialog {
public:
    bool BuildPages() override {
        for (int i = 0; i < pageCount; ++i) {
            XRef<TestPage> page;
            if (page.New() == nullptr ||
                !GetDialogManager()->AddPage(page, kTestPageTemplate, "Page", i == 0)) {
                return false;
            }
        }
        return !failPages;
    }
    int pageCount = 3;
    bool failPages = false;
};

class LAutoValueHandlerDialogTest : public DialogsFixture {
protected:
    void SetUp() override {
        DialogsFixture::SetUp();
        SetModuleStringTable(DialogsTestModule(), &FrameTestStrings);
    }
    void TearDown() override {
        frame.Close();
        SetModuleStringTable(DialogsTestModule(), nullptr);
        DialogsFixture::TearDown();
    }
    // The rectangle of `window` in the frame's client coordinates.
    CRect InFrame(const CWnd& window) const {
        CRect rect;
        window.GetWindowRect(&rect);
        frame.ScreenToClient(&rect);
        return rect;
    }
    // Asks the frame for the tooltip of `id` (with TTF_IDISHWND when `id` is a window) and
    // returns the text, or "-" when the request was not answered.
    std::string Tip8(UINT_PTR id, UINT flags = 0) {
        NMTTDISPINFOA request{};
        request.hdr.hwndFrom = host;
        request.hdr.idFrom = id;
        request.hdr.code = TTN_NEEDTEXTA;
        request.uFlags = flags;
        std::memset(request.szText, '#', sizeof request.szText);
        if (!frame.OnNotify(0, reinterpret_cast<LPARAM>(&request), &answer)) {
            return "-";
        }
        EXPECT_EQ(request.lpszText, request.szText);
        return std::string(request.szText, strnlen(request.szText, sizeof request.szText));
    }

    TestFrame frame;
    LRESULT answer = -1;
};

// The caption is fixed while the window lives; a second Create is refused; after Close the
// object makes a window again.
TEST_F(LAutoValueHandlerDialogTest, TitleAndCreateAreRefusedOnALiveWindow) {
    EXPECT_FALSE(frame.BringToFront());
    frame.Hide();
    EXPECT_TRUE(frame.SetTitle("Super Preview Parameters"));
    ASSERT_TRUE(frame.Create(CWnd::FromHandle(host), kCvtParsToolbarId));
    EXPECT_EQ(frame.GetWindowText(), "Super Preview Parameters");
    EXPECT_FALSE(frame.IsWindowVisible());
    EXPECT_FALSE(frame.SetTitle("Other"));
    EXPECT_STREQ(frame.GetTitle().CStr(), "Super Preview Parameters");
    EXPECT_EQ(frame.GetWindowText(), "Super Preview Parameters");
    EXPECT_FALSE(frame.Create(CWnd::FromHandle(host), 0));
    EXPECT_NE(frame.GetStyle() & WS_THICKFRAME, 0u);
    EXPECT_NE(frame.GetStyle() & WS_MINIMIZEBOX, 0u);
    EXPECT_TRUE(frame.BringToFront());
    EXPECT_TRUE(frame.IsWindowVisible());
    frame.Close();
    EXPECT_EQ(frame.m_hWnd, nullptr);
    EXPECT_EQ(frame.GetDialogManager(), nullptr);
    EXPECT_EQ(frame.GetToolBar(), nullptr);
    EXPECT_TRUE(frame.SetTitle(nullptr));
    ASSERT_TRUE(frame.Create(CWnd::FromHandle(host), 0));
    EXPECT_EQ(frame.GetWindowText(), "");
}

// A failing step leaves no window, toolbar or manager behind.
TEST_F(LAutoValueHandlerDialogTest, AFailedCreateUndoesEverything) {
    struct Row {
        const char* name;
        UINT toolbar;
        bool failPages;
    };
    for (const Row& row : {Row{"no such toolbar", 2152, false}, Row{"pages fail", 0, true},
                           Row{"pages fail with a toolbar", kCvtParsToolbarId, true}}) {
        SCOPED_TRACE(row.name);
        FrameCallback callback;
        frame.failPages = row.failPages;
        EXPECT_FALSE(frame.Create(CWnd::FromHandle(host), row.toolbar));
        EXPECT_EQ(frame.m_hWnd, nullptr);
        EXPECT_EQ(frame.GetDialogManager(), nullptr);
        EXPECT_EQ(frame.GetToolBar(), nullptr);
    }
}

// With a toolbar: the toolbar along the top, the separator under it across the client width,
// the manager 3 pixels lower down to the bottom. Without: the manager fills the client area and
// the separator stays where the template put it.
TEST_F(LAutoValueHandlerDialogTest, LayoutWithAndWithoutToolbar) {
    ASSERT_TRUE(frame.Create(CWnd::FromHandle(host), kCvtParsToolbarId));
    frame.BringToFront();
    DriverPumpUntilIdle();
    CRect client;
    frame.GetClientRect(&client);
    const CRect bar = InFrame(*frame.GetToolBar());
    const CRect line = InFrame(frame.GetSeparator());
    const CRect pages = InFrame(*frame.GetDialogManager());
    EXPECT_EQ(bar.top, 0);
    EXPECT_EQ(bar.Width(), client.Width());
    EXPECT_EQ(line.top, bar.Height());
    EXPECT_EQ(line.left, 0);
    EXPECT_EQ(line.Width(), client.Width());
    EXPECT_EQ(pages.top, bar.Height() + line.Height() + 3);
    EXPECT_EQ(pages.bottom, client.bottom);
    EXPECT_EQ(pages.Width(), client.Width());

    frame.Close();
    ASSERT_TRUE(frame.Create(CWnd::FromHandle(host), 0));
    EXPECT_EQ(frame.GetToolBar(), nullptr);
    frame.GetClientRect(&client);
    const CRect whole = InFrame(*frame.GetDialogManager());
    EXPECT_EQ(whole.top, 0);
    EXPECT_EQ(whole.bottom, client.bottom);
    const CRect kept = InFrame(frame.GetSeparator());
    EXPECT_EQ(kept.top, 0);
    EXPECT_GT(kept.Height(), 0);
    // The template's 199 dialog units.
    EXPECT_GT(kept.Width(), 199);
}

// Only the height can be dragged: corners act as the top or bottom edge, the side edges as the
// client area; the width is fixed at the manager's minimum plus the left frame, the height at
// least 100.
TEST_F(LAutoValueHandlerDialogTest, OnlyTheHeightCanChange) {
    ASSERT_TRUE(frame.Create(CWnd::FromHandle(host), 0));
    frame.BringToFront();
    DriverPumpUntilIdle();
    CRect window;
    frame.GetWindowRect(&window);
    const int midX = (window.left + window.right) / 2;
    const int midY = (window.top + window.bottom) / 2;
    struct Row {
        const char* name;
        int x;
        int y;
        LRESULT hit;
    };
    const Row rows[] = {
        {"top left", window.left, window.top, HTTOP},
        {"top right", window.right - 1, window.top, HTTOP},
        {"bottom left", window.left, window.bottom - 1, HTBOTTOM},
        {"bottom right", window.right - 1, window.bottom - 1, HTBOTTOM},
        {"left", window.left, midY, HTCLIENT},
        {"right", window.right - 1, midY, HTCLIENT},
        {"top", midX, window.top, HTTOP},
        {"bottom", midX, window.bottom - 1, HTBOTTOM},
        {"caption", midX, window.top + 10, HTCAPTION},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(frame.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(row.x, row.y)), row.hit);
    }
    MINMAXINFO info{};
    frame.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const int fixed = frame.GetDialogManager()->GetMinWidth() + GetSystemMetrics(SM_CXFRAME);
    EXPECT_EQ(info.ptMinTrackSize.x, fixed);
    EXPECT_EQ(info.ptMaxTrackSize.x, fixed);
    EXPECT_EQ(info.ptMaxSize.x, fixed);
    EXPECT_EQ(info.ptMinTrackSize.y, 100);
}

// Hiding a minimized window restores it first, so that it comes back un-minimized.
TEST_F(LAutoValueHandlerDialogTest, HidingWhileMinimizedRestoresFirst) {
    ASSERT_TRUE(frame.Create(CWnd::FromHandle(host), 0));
    frame.BringToFront();
    frame.ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(frame.IsIconic());
    frame.Hide();
    EXPECT_FALSE(frame.IsWindowVisible());
    EXPECT_FALSE(frame.IsIconic());
    frame.BringToFront();
    EXPECT_TRUE(frame.IsWindowVisible());
    EXPECT_FALSE(frame.IsIconic());
}

// Tooltips come from the string table by control id (or the id of a window's control), cut to
// 79 characters; a separator or an id without a string gets none.
TEST_F(LAutoValueHandlerDialogTest, TooltipsFromTheStringTable) {
    ASSERT_TRUE(frame.Create(CWnd::FromHandle(host), kCvtParsToolbarId));
    EXPECT_EQ(Tip8(42000), "Reset Parameters To Default");
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(Tip8(42002), "Save Parameters");
    EXPECT_EQ(Tip8(42050), "Reset all Parameters to Defaults  (Ignore Lpv Parameters)");
    EXPECT_EQ(Tip8(42004), "-");
    EXPECT_EQ(Tip8(0), "-");
    EXPECT_EQ(Tip8(kFrameLongTipId), std::string(79, 'x'));
    // A window as the tool: its control id (the separator's 2152 has no string).
    const auto separator = reinterpret_cast<UINT_PTR>(frame.GetSeparator().m_hWnd);
    EXPECT_EQ(Tip8(separator, TTF_IDISHWND), "-");
    HWND named =
        CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 1, 1, frame.m_hWnd,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(42001)), nullptr, nullptr);
    EXPECT_EQ(Tip8(reinterpret_cast<UINT_PTR>(named), TTF_IDISHWND), "Open Parameters");
    // The wide request gets the same texts as UTF-16, cut the same.
    for (const UINT id : {42001u, kFrameLongTipId, 42004u}) {
        SCOPED_TRACE(id);
        NMTTDISPINFOW request{};
        request.hdr.idFrom = id;
        request.hdr.code = TTN_NEEDTEXTW;
        const char* expected = FrameTestStrings(id);
        const BOOL handled = frame.OnNotify(0, reinterpret_cast<LPARAM>(&request), &answer);
        EXPECT_EQ(handled != FALSE, expected != nullptr);
        std::string narrow;
        for (const WCHAR* unit = request.szText; *unit != 0; ++unit) {
            narrow += static_cast<char>(*unit);
        }
        EXPECT_EQ(narrow, expected != nullptr ? std::string(expected).substr(0, 79) : "");
    }
}

// The close box only hides the window; showing it again finds the pages' open state and the
// scroll position as they were.
TEST_F(LAutoValueHandlerDialogTest, CloseBoxHidesAndKeepsThePages) {
    frame.pageCount = 20;
    ASSERT_TRUE(frame.Create(CWnd::FromHandle(host), 0));
    frame.BringToFront();
    DriverPumpUntilIdle();
    LDialogManager& manager = *frame.GetDialogManager();
    manager.ScrollBy(40);
    const int scrolled = manager.GetScrollPosition();
    ASSERT_GT(scrolled, 0);
    frame.SendMessage(WM_CLOSE);
    DriverPumpUntilIdle();
    EXPECT_NE(frame.m_hWnd, nullptr);
    EXPECT_FALSE(frame.IsWindowVisible());
    EXPECT_TRUE(frame.BringToFront());
    DriverPumpUntilIdle();
    EXPECT_TRUE(frame.IsWindowVisible());
    EXPECT_EQ(frame.GetDialogManager(), &manager);
    EXPECT_EQ(manager.GetScrollPosition(), scrolled);
    EXPECT_TRUE(manager.GetHeader(0)->IsOpen());
    EXPECT_FALSE(manager.GetHeader(1)->IsOpen());
    // OK (Enter) does not close it either.
    frame.SendMessage(WM_COMMAND, IDOK);
    EXPECT_TRUE(frame.IsWindowVisible());
}

// A callback set after Create hears commands but neither the opening nor the closing; one set
// before Create has no manager to go to and hears nothing.
TEST_F(LAutoValueHandlerDialogTest, ALateCallbackGetsNoOpenedOrDestroyedReport) {
    FrameCallback early;
    frame.SetCallback(&early);
    ASSERT_TRUE(frame.Create(CWnd::FromHandle(host), 0));
    FrameCallback late;
    frame.SetCallback(&late);
    frame.GetDialogManager()->LoadDefaults(0);
    frame.Close();
    EXPECT_EQ(late.events, (std::vector<std::string>{"defaults 0"}));
    EXPECT_TRUE(early.events.empty());
}

} // namespace
