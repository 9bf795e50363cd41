#include "dialogs/LModelessMessageBox.h"

#include "platform/user/Clipboard.h"
#include "platform/user/GlobalMemory.h"
#include "tests/dialogs/DialogsFixture.h"

#include <string>
#include <vector>

namespace {

// A box that records its hooks in the order they ran, with the window's state at the time.
class HookedBox final : public LModelessMessageBox {
public:
    std::vector<std::string> hooks;

protected:
    void OnButton1() override { Note("1"); }
    void OnButton2() override { Note("2"); }
    void OnButton3() override { Note("3"); }

private:
    void Note(const char* hook) {
        // A hook runs after the window is gone.
        hooks.push_back(std::string(hook) + (m_hWnd == nullptr ? "" : " (window still there)"));
    }
};

class ModelessMessageBoxTest : public DialogsFixture {
protected:
    // The rectangle of control `id` in client coordinates of the box.
    static RECT ControlRect(const LModelessMessageBox& box, int id) {
        RECT rect{};
        GetWindowRect(GetDlgItem(box.m_hWnd, id), &rect);
        MapWindowPoints(nullptr, box.m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    // A rectangle of the box's template in pixels.
    static RECT TemplateRect(const LModelessMessageBox& box, int x, int y, int cx, int cy) {
        RECT rect{x, y, x + cx, y + cy};
        MapDialogRect(box.m_hWnd, &rect);
        return rect;
    }
    static std::string TextOf(HWND window) {
        char text[256] = {};
        GetWindowTextA(window, text, sizeof text);
        return text;
    }
};

// The buttons given choose the template, the close button and the system menu; texts out of
// order make nothing.
TEST_F(ModelessMessageBoxTest, ButtonsChooseTemplateAndCloseButton) {
    struct Row {
        const char* buttons[3];
        bool created;
        UINT templateId;
        int closeButton;
    };
    const Row rows[] = {
        {{"Retry", "Cancel", nullptr}, true, 2138, 1},
        {{"&Abort", nullptr, nullptr}, true, 2142, 0},
        {{"ok", nullptr, nullptr}, true, 2142, 0},
        {{"Continue", nullptr, nullptr}, true, 2142, -1},
        {{"OK", "Later", nullptr}, true, 2138, -1},
        {{"Yes", "No", "c&ancel"}, true, 2146, 2},
        {{"Abort", "Cancel", ""}, true, 2138, 0},
        {{nullptr, nullptr, nullptr}, true, 2200, -1},
        {{nullptr, "Cancel", nullptr}, false, 0, -1},
        {{"Yes", nullptr, "Cancel"}, false, 0, -1},
        {{"", "", "Cancel"}, false, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.buttons[0] != nullptr ? row.buttons[0] : "-") + "/" +
                     (row.buttons[1] != nullptr ? row.buttons[1] : "-") + "/" +
                     (row.buttons[2] != nullptr ? row.buttons[2] : "-"));
        LModelessMessageBox box;
        ASSERT_EQ(box.Create("Caption", "Text", row.buttons[0], row.buttons[1], row.buttons[2],
                             kWarningIconId),
                  row.created);
        if (!row.created) {
            EXPECT_EQ(box.m_hWnd, nullptr);
            continue;
        }
        EXPECT_EQ(box.GetTemplateId(), row.templateId);
        EXPECT_EQ(box.GetCloseButton(), row.closeButton);
        EXPECT_EQ((box.GetStyle() & WS_SYSMENU) != 0, row.closeButton >= 0);
        EXPECT_TRUE(box.IsWindowVisible());
        EXPECT_EQ(TextOf(box.m_hWnd), "Caption");
        EXPECT_EQ(TextOf(GetDlgItem(box.m_hWnd, kMessageBoxTextId)), "Text");
        const int ids[3] = {kMessageBoxButton1Id, kMessageBoxButton2Id, kMessageBoxButton3Id};
        for (int i = 0; i < 3; ++i) {
            const bool given = row.buttons[i] != nullptr && row.buttons[i][0] != '\0';
            HWND button = GetDlgItem(box.m_hWnd, ids[i]);
            EXPECT_EQ(button != nullptr, given) << "button " << i;
            if (given && button != nullptr) {
                EXPECT_EQ(TextOf(button), row.buttons[i]);
            }
        }
        EXPECT_EQ(SendMessageA(GetDlgItem(box.m_hWnd, kMessageBoxIconId), STM_GETICON, 0, 0),
                  reinterpret_cast<LRESULT>(LoadIconA(nullptr, IDI_WARNING)));
        EXPECT_EQ(box.GetPressedButton(), -1);
        EXPECT_FALSE(box.Create("Again", "Text", "OK", nullptr, nullptr, 0))
            << "a box serves one showing";
    }
}

// A button, Esc or the close box closes the box with the right index: the window goes first,
// then the hook runs; without a close button Esc and WM_CLOSE do nothing.
TEST_F(ModelessMessageBoxTest, PressesRecordTheButtonThenRunTheHook) {
    enum class Act { ClickFirst, ClickSecond, ClickThird, Escape, CloseBox, Mnemonic };
    struct Row {
        const char* name;
        const char* buttons[3];
        Act act;
        int pressed;
        const char* hook;
    };
    const Row rows[] = {
        {"click Retry", {"Retry", "Cancel", nullptr}, Act::ClickFirst, 0, "1"},
        {"click Cancel", {"Retry", "Cancel", nullptr}, Act::ClickSecond, 1, "2"},
        {"click the third", {"Yes", "No", "Later"}, Act::ClickThird, 2, "3"},
        {"Esc answers Cancel", {"Retry", "Cancel", nullptr}, Act::Escape, 1, "2"},
        {"close box answers Cancel", {"Retry", "Cancel", nullptr}, Act::CloseBox, 1, "2"},
        {"Esc answers Abort", {"&Abort", nullptr, nullptr}, Act::Escape, 0, "1"},
        {"Alt+A presses Abort", {"&Abort", nullptr, nullptr}, Act::Mnemonic, 0, "1"},
        {"Esc without close button", {"Continue", nullptr, nullptr}, Act::Escape, -1, nullptr},
        {"close box without close button",
         {"Continue", nullptr, nullptr},
         Act::CloseBox,
         -1,
         nullptr},
        {"Esc on a box without buttons", {nullptr, nullptr, nullptr}, Act::Escape, -1, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HookedBox box;
        ASSERT_TRUE(box.Create("Caption", "Text", row.buttons[0], row.buttons[1], row.buttons[2],
                               kWarningIconId));
        ASSERT_TRUE(box.PumpMessages(true));
        const int buttonIds[3] = {kMessageBoxButton1Id, kMessageBoxButton2Id, kMessageBoxButton3Id};
        switch (row.act) {
        case Act::ClickFirst:
        case Act::ClickSecond:
        case Act::ClickThird: {
            const POINT centre =
                CentreOf(GetDlgItem(box.m_hWnd, buttonIds[row.act == Act::ClickFirst    ? 0
                                                          : row.act == Act::ClickSecond ? 1
                                                                                        : 2]));
            DriverClick(VK_LBUTTON, centre.x, centre.y);
            break;
        }
        case Act::Escape:
            DriverKeyStroke(VK_ESCAPE);
            break;
        case Act::CloseBox:
            box.PostMessage(WM_CLOSE);
            break;
        case Act::Mnemonic: {
            const int alt[] = {VK_MENU, 0};
            DriverKeyStroke('A', alt);
            break;
        }
        }
        EXPECT_TRUE(box.PumpMessages(true));
        EXPECT_EQ(box.GetPressedButton(), row.pressed);
        if (row.hook != nullptr) {
            EXPECT_EQ(box.m_hWnd, nullptr);
            EXPECT_EQ(box.hooks, std::vector<std::string>{row.hook});
            // Closed: the pump has nothing to do.
            EXPECT_TRUE(box.PumpMessages(false));
        } else {
            EXPECT_NE(box.m_hWnd, nullptr);
            EXPECT_TRUE(box.hooks.empty());
        }
    }
}

// The owner (the main window here, the box having no parent) is disabled while the box is
// shown and enabled again however the box goes, unless it was disabled before; with no owner
// nothing is disabled.
TEST_F(ModelessMessageBoxTest, OwnerIsDisabledWhileShown) {
    CWnd* previousMain = AfxGetMainWnd();
    AfxSetMainWnd(CWnd::FromHandle(host));
    enum class End { Button, DestroyWindow, Destructor };
    for (const End end : {End::Button, End::DestroyWindow, End::Destructor}) {
        SCOPED_TRACE(static_cast<int>(end));
        {
            HookedBox box;
            ASSERT_TRUE(box.Create("Caption", "Text", "OK", nullptr, nullptr, 0));
            box.EnableOwner(false);
            EXPECT_TRUE(box.IsOwnerDisabled());
            EXPECT_FALSE(IsWindowEnabled(host));
            EXPECT_TRUE(box.IsWindowEnabled());
            if (end == End::Button) {
                box.PostMessage(
                    WM_COMMAND, MAKEWPARAM(kMessageBoxButton1Id, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(box.m_hWnd, kMessageBoxButton1Id)));
                EXPECT_TRUE(box.PumpMessages(true));
                EXPECT_EQ(box.GetPressedButton(), 0);
                EXPECT_TRUE(IsWindowEnabled(host));
            } else if (end == End::DestroyWindow) {
                box.DestroyWindow();
                EXPECT_TRUE(IsWindowEnabled(host));
            }
        }
        EXPECT_TRUE(IsWindowEnabled(host));
    }

    // An owner disabled already (a modal run over it) stays disabled for whoever disabled it,
    // however the box goes.
    for (const bool byHand : {true, false}) {
        SCOPED_TRACE(byHand);
        EnableWindow(host, FALSE);
        {
            HookedBox box;
            ASSERT_TRUE(box.Create("Caption", "Text", "OK", nullptr, nullptr, 0));
            box.EnableOwner(false);
            EXPECT_TRUE(box.IsOwnerDisabled());
            if (byHand) {
                box.EnableOwner(true);
            }
        }
        EXPECT_FALSE(IsWindowEnabled(host));
        EnableWindow(host, TRUE);
    }

    // Enabling again by hand, and a wish recorded before the window exists.
    {
        LModelessMessageBox box;
        box.EnableOwner(false);
        EXPECT_TRUE(box.IsOwnerDisabled());
        EXPECT_TRUE(IsWindowEnabled(host)) << "no window yet: only the wish is kept";
        ASSERT_TRUE(box.Create("Caption", "Text", "OK", nullptr, nullptr, 0));
        box.EnableOwner(true);
        EXPECT_FALSE(box.IsOwnerDisabled());
        EXPECT_TRUE(IsWindowEnabled(host));
    }

    AfxSetMainWnd(nullptr);
    {
        LModelessMessageBox box;
        ASSERT_TRUE(box.Create("Caption", "Text", "OK", nullptr, nullptr, 0));
        box.EnableOwner(false);
        EXPECT_FALSE(box.IsOwnerDisabled()) << "no owner to disable";
        EXPECT_TRUE(IsWindowEnabled(host));
    }
    AfxSetMainWnd(previousMain);
}

// The box waits for an answer: over a main window that takes no input, because a window it owns
// holds the input (a progress window), it goes over that window and can be answered there; Ctrl+C
// in it puts it on the clipboard, as every box does.
TEST_F(ModelessMessageBoxTest, GoesOverTheWindowThatHoldsTheInputAndCopies) {
    CWnd* previousMain = AfxGetMainWnd();
    AfxSetMainWnd(CWnd::FromHandle(host));
    HWND progress = CreateWindowExA(0, "#32770", "Rendering", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0,
                                    0, 200, 80, host, nullptr, nullptr, nullptr);
    ASSERT_NE(progress, nullptr);
    EnableWindow(host, FALSE);
    {
        LModelessMessageBox box;
        ASSERT_TRUE(box.Create("vorPane max", "Rendering failed:\n\nno answer\n\n", "Retry",
                               "Cancel", nullptr, kWarningIconId));
        EXPECT_EQ(GetWindow(box.m_hWnd, GW_OWNER), progress);
        ASSERT_TRUE(box.PumpMessages(true));
        SetFocus(GetDlgItem(box.m_hWnd, kMessageBoxButton1Id));
        const int control[] = {VK_CONTROL, 0};
        DriverKeyStroke('C', control);
        EXPECT_TRUE(box.PumpMessages(true));
        EXPECT_EQ(box.GetPressedButton(), -1);
        std::string copied = "(none)";
        if (OpenClipboard(nullptr) != FALSE) {
            if (HANDLE block = GetClipboardData(CF_TEXT)) {
                copied = static_cast<const char*>(GlobalLock(block));
                GlobalUnlock(block);
            }
            CloseClipboard();
        }
        const std::string rule = "---------------------------\r\n";
        EXPECT_EQ(copied, rule + "vorPane max\r\n" + rule +
                              "Rendering failed:\r\n\r\nno answer\r\n\r\n\r\n" + rule +
                              "Retry   Cancel   \r\n" + rule);
    }
    EnableWindow(host, TRUE);
    {
        LModelessMessageBox box;
        ASSERT_TRUE(box.Create("Caption", "Text", "OK", nullptr, nullptr, 0));
        EXPECT_EQ(GetWindow(box.m_hWnd, GW_OWNER), host) << "an owner that takes input stays";
    }
    DestroyWindow(progress);
    AfxSetMainWnd(previousMain);
}

// The box fits its text: it grows right by the added width and down by the added height, moving
// the button by half the width and the whole height; a small text stays centred vertically in
// the text area; nothing shrinks.
TEST_F(ModelessMessageBoxTest, BoxFitsItsText) {
    const std::string longText(10000, 'x');
    std::string longWords;
    while (longWords.size() < 10000) {
        longWords += "word ";
    }
    struct Row {
        const char* name;
        std::string message;
        bool wider;
        bool taller;
    };
    const Row rows[] = {
        {"short", "Hi", false, false},
        {"many short lines", "a\nb\nc\nd\ne\nf", false, true},
        {"a long line", "Creating Fog data, please wait...", true, false},
        {"a long line among many", "a\nb\nc\nd\nRendering failed: the laser is gone\nf", true,
         true},
        // Wider than the screen: the box stops at the screen's edges.
        {"10,000 characters without a break", longText, true, false},
        {"10,000 characters of words", longWords, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LModelessMessageBox box;
        ASSERT_TRUE(box.Create("Caption", row.message.c_str(), "&Abort", nullptr, nullptr, 0));
        const RECT text = ControlRect(box, kMessageBoxTextId);
        const RECT button = ControlRect(box, kMessageBoxButton1Id);
        const RECT textBefore = TemplateRect(box, 39, 7, 18, 22);
        const RECT buttonBefore = TemplateRect(box, 7, 37, 50, 14);
        const RECT clientBefore = TemplateRect(box, 0, 0, 64, 58);
        RECT client{};
        GetClientRect(box.m_hWnd, &client);

        const int dx = (text.right - text.left) - (textBefore.right - textBefore.left);
        const int grownHeight = (text.bottom - text.top) - (textBefore.bottom - textBefore.top);
        const int dy = grownHeight > 0 ? grownHeight : 0;
        EXPECT_EQ(dx > 0, row.wider) << dx;
        EXPECT_GE(dx, 0);
        EXPECT_EQ(grownHeight > 0, row.taller) << grownHeight;
        EXPECT_EQ(text.left, textBefore.left);
        if (row.taller) {
            EXPECT_EQ(text.top, textBefore.top);
        } else {
            // Centred in the old area: equal space above and below, within the rounding.
            const int above = text.top - textBefore.top;
            const int below = textBefore.bottom - text.bottom;
            EXPECT_GE(above, 0);
            EXPECT_LE(below - above, 1);
            EXPECT_GE(below - above, 0);
        }
        EXPECT_EQ(button.left, buttonBefore.left + dx / 2);
        EXPECT_EQ(button.top, buttonBefore.top + dy);
        EXPECT_EQ(button.right - button.left, buttonBefore.right - buttonBefore.left);
        EXPECT_EQ(client.right - client.left, clientBefore.right - clientBefore.left + dx);
        EXPECT_EQ(client.bottom - client.top, clientBefore.bottom - clientBefore.top + dy);
        RECT window{};
        GetWindowRect(box.m_hWnd, &window);
        EXPECT_LE(window.right - window.left, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_LE(window.bottom - window.top, GetSystemMetrics(SM_CYSCREEN));
    }
}

// The icon comes from the system's icons; an id that names none leaves the icon control empty.
TEST_F(ModelessMessageBoxTest, IconOfTheSystem) {
    const struct {
        int32_t iconId;
        bool shown;
    } rows[] = {{kWarningIconId, true}, {0, false}, {4242, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.iconId);
        LModelessMessageBox box;
        ASSERT_TRUE(box.Create("Caption", "Text", "OK", nullptr, nullptr, row.iconId));
        const LRESULT icon =
            SendMessageA(GetDlgItem(box.m_hWnd, kMessageBoxIconId), STM_GETICON, 0, 0);
        EXPECT_EQ(icon != 0, row.shown);
    }
}

// The pump hands WM_QUIT back to the application's loop; with only the box's own messages it
// leaves the others queued.
TEST_F(ModelessMessageBoxTest, PumpPostsQuitAgain) {
    LModelessMessageBox box;
    ASSERT_TRUE(box.Create("Caption", "Text", "&Abort", nullptr, nullptr, 0));
    DriverPumpUntilIdle();

    PostMessageA(host, WM_USER + 7, 0, 0);
    EXPECT_TRUE(box.PumpMessages(true));
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, host, WM_USER + 7, WM_USER + 7, PM_REMOVE))
        << "another window's message stays queued";

    PostQuitMessage(42);
    EXPECT_FALSE(box.PumpMessages(false));
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 42u);
    EXPECT_NE(box.m_hWnd, nullptr);
    EXPECT_EQ(box.GetPressedButton(), -1);
}

} // namespace
