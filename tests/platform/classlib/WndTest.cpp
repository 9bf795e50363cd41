#include "platform/classlib/Wnd.h"

#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

constexpr UINT kCommandId = 101;
constexpr UINT kRedraw = WM_USER + 1000;

// A window of the class library that records its handlers.
class LoggingWnd : public CWnd {
public:
    Names log;
    BOOL eatKeys = FALSE;

    BOOL PreTranslateMessage(MSG* message) override {
        if (message->message == WM_KEYDOWN && eatKeys) {
            log.push_back("pretranslate");
            return TRUE;
        }
        return CWnd::PreTranslateMessage(message);
    }
    void PostNcDestroy() override { log.push_back("postncdestroy"); }

protected:
    int OnCreate(LPCREATESTRUCTA create) {
        log.push_back(std::string("create ") + create->lpszName);
        return CWnd::OnCreate(create);
    }
    void OnSize(UINT, int cx, int cy) {
        log.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    void OnLButtonDown(UINT, CPoint point) {
        log.push_back("lbuttondown " + std::to_string(point.x) + "," + std::to_string(point.y));
    }
    void OnKeyDown(UINT key, UINT, UINT) { log.push_back("keydown " + std::to_string(key)); }
    void OnTimer(UINT_PTR id) { log.push_back("timer " + std::to_string(id)); }
    void OnClose() {
        log.push_back("close: hidden");
        ShowWindow(SW_HIDE);
    }
    LRESULT OnNcHitTest(CPoint point) {
        // The default first, then the top border acts as the caption.
        const LRESULT hit = CWnd::OnNcHitTest(point);
        return hit == HTTOP ? HTCAPTION : hit;
    }
    LRESULT OnRedraw(WPARAM, LPARAM) {
        log.push_back("redraw");
        return 7;
    }
    void OnCommandId() { log.push_back("command"); }
    void OnButtonClicked() { log.push_back("parent heard clicked"); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(LoggingWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_NCHITTEST()
ON_MESSAGE(kRedraw, OnRedraw)
ON_COMMAND(kCommandId, OnCommandId)
ON_BN_CLICKED(7, OnButtonClicked)
END_MESSAGE_MAP()

// A control that handles its own clicked notification (reflected to it first).
class ReflectingButton : public CWnd {
public:
    Names* log = nullptr;
    bool handle = true;

protected:
    void OnClicked() { log->push_back("child handled clicked"); }
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (!handle) {
            return FALSE;
        }
        return CWnd::OnChildNotify(message, wParam, lParam, result);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ReflectingButton, CWnd)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

LPCSTR PlainClass() {
    static LPCSTR name = AfxRegisterWndClass(CS_DBLCLKS, nullptr,
                                             reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), nullptr);
    return name;
}

// The map dispatches each handler with its cracked arguments; Default runs the procedure the
// window had; a handler replaced by a class (WM_CLOSE only hides) keeps the window.
TEST(WndTest, MessageMapsCrackAndDefault) {
    LoggingWnd window;
    ASSERT_TRUE(window.CreateEx(0, PlainClass(), "Super Preview", WS_POPUP | WS_OVERLAPPEDWINDOW,
                                64, 64, 200, 150, nullptr, nullptr));
    EXPECT_EQ(CWnd::FromHandlePermanent(window.m_hWnd), &window);
    EXPECT_EQ(CWnd::FromHandle(window.m_hWnd), &window);
    ASSERT_GE(window.log.size(), 2u);
    EXPECT_EQ(window.log[0], "create Super Preview");
    EXPECT_EQ(window.log[1], "size 192x123");
    // Default processing through the class: WM_SETTEXT stores the text.
    window.SetWindowText("Titled");
    EXPECT_EQ(window.GetWindowText(), "Titled");
    window.log.clear();
    EXPECT_EQ(window.SendMessage(kRedraw), 7);
    window.SendMessage(WM_COMMAND, MAKEWPARAM(kCommandId, 0), 0);
    window.SendMessage(WM_COMMAND, MAKEWPARAM(kCommandId + 1, 0), 0);
    EXPECT_EQ(window.log, (Names{"redraw", "command"}));
    // A top-border hit is turned into the caption by the map's handler after the default.
    RECT rect{};
    window.GetWindowRect(&rect);
    const LPARAM top = MAKELPARAM(static_cast<WORD>(rect.left + 100), static_cast<WORD>(rect.top));
    EXPECT_EQ(window.SendMessage(WM_NCHITTEST, 0, top), HTCAPTION);
    window.ShowWindow(SW_SHOW);
    window.SendMessage(WM_CLOSE);
    EXPECT_TRUE(IsWindow(window.m_hWnd));
    EXPECT_FALSE(window.IsWindowVisible());
    // Input through the pump: the pre-translation may take a key before it is dispatched.
    window.ShowWindow(SW_SHOW);
    window.SetFocus();
    window.log.clear();
    DriverClick(VK_LBUTTON, rect.left + 10, rect.top + 30);
    DriverKeyStroke('Q');
    DriverPumpUntilIdle();
    window.eatKeys = TRUE;
    DriverKeyStroke('W');
    DriverPumpUntilIdle();
    Names seen;
    for (const std::string& entry : window.log) {
        if (entry != "close: hidden") {
            seen.push_back(entry);
        }
    }
    EXPECT_EQ(seen, (Names{"lbuttondown 6,7", "keydown 81", "pretranslate"}));
    // Destruction detaches the object and tells it last.
    window.log.clear();
    HWND handle = window.m_hWnd;
    EXPECT_TRUE(window.DestroyWindow());
    EXPECT_EQ(window.m_hWnd, nullptr);
    EXPECT_EQ(window.log, (Names{"postncdestroy"}));
    EXPECT_EQ(CWnd::FromHandle(handle), nullptr);
}

// A child's notification goes to the child first: handled there, the parent never hears it;
// not handled, the parent's ON_BN_CLICKED runs.
TEST(WndTest, NotificationsAreReflectedToTheChildFirst) {
    LoggingWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, PlainClass(), "p", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    ReflectingButton button;
    button.log = &parent.log;
    ASSERT_TRUE(button.Create(PlainClass(), "OK", WS_VISIBLE, RECT{0, 0, 40, 20}, &parent, 7));
    EXPECT_EQ(button.GetDlgCtrlID(), 7);
    EXPECT_EQ(parent.GetDlgItem(7), &button);
    parent.log.clear();
    const WPARAM clicked = MAKEWPARAM(7, BN_CLICKED);
    parent.SendMessage(WM_COMMAND, clicked, reinterpret_cast<LPARAM>(button.m_hWnd));
    button.handle = false;
    parent.SendMessage(WM_COMMAND, clicked, reinterpret_cast<LPARAM>(button.m_hWnd));
    EXPECT_EQ(parent.log, (Names{"child handled clicked", "parent heard clicked"}));
    button.DestroyWindow();
    parent.DestroyWindow();
}

// Subclassing routes a window made elsewhere through the object and back; a window without an
// object has a temporary one that dies with it.
TEST(WndTest, SubclassingAndTemporaryObjects) {
    HWND made = CreateWindowExA(0, PlainClass(), "made", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    CWnd* temporary = CWnd::FromHandle(made);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(made), nullptr);
    EXPECT_EQ(temporary->m_hWnd, made);
    {
        LoggingWnd wnd;
        ASSERT_TRUE(wnd.SubclassWindow(made));
        EXPECT_EQ(GetWindowLongPtrA(made, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&AfxWndProc));
        SendMessageA(made, kRedraw, 0, 0);
        EXPECT_EQ(wnd.log, (Names{"redraw"}));
        EXPECT_FALSE(wnd.SubclassWindow(made));
        EXPECT_EQ(wnd.UnsubclassWindow(), made);
        EXPECT_EQ(GetWindowLongPtrA(made, GWLP_WNDPROC),
                  reinterpret_cast<LONG_PTR>(&DefWindowProcA));
    }
    EXPECT_TRUE(IsWindow(made));
    DestroyWindow(made);
    // The main window is the host's to set.
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    LoggingWnd main;
    AfxSetMainWnd(&main);
    EXPECT_EQ(AfxGetMainWnd(), &main);
    AfxSetMainWnd(nullptr);
}

} // namespace
