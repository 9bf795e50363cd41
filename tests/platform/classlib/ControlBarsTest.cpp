#include "platform/classlib/ControlBars.h"

#include "platform/classlib/Dlg.h"
#include "platform/classlib/Wnd.h"
#include "platform/controls/CommonControls.h"
#include "platform/controls/Toolbar.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Input.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "tests/support/ManualMilliseconds.h"
#include "tests/support/WindowFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The class library's toolbar (CToolBar) over the toolbar control: its resource, rectangles,
// clicks, drop-downs, tooltips, RepositionBars and the images of its bitmap.

namespace {

using BarNames = std::vector<std::string>;

// The parent of a toolbar: answers tooltip requests and records commands and drop-downs.
BarNames g_bar;

LRESULT BarParent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        g_bar.push_back("command " + std::to_string(LOWORD(wParam)));
        return 0;
    }
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == TTN_NEEDTEXTA) {
            auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
            const char* texts[] = {"Reset Parameters To Default", "Open Parameters",
                                   "Save Parameters"};
            const UINT_PTR id = header->idFrom;
            if (id >= 42000 && id <= 42002) {
                std::snprintf(info->szText, sizeof(info->szText), "%s", texts[id - 42000]);
                g_bar.push_back("tip " + std::to_string(id));
            }
            return 0;
        }
        if (header->code == TBN_DROPDOWN) {
            const auto* drop = reinterpret_cast<const NMTOOLBARA*>(lParam);
            g_bar.push_back("dropdown " + std::to_string(drop->iItem) + " " +
                            std::to_string(drop->rcButton.left) + ".." +
                            std::to_string(drop->rcButton.right));
            return TBDDRET_DEFAULT;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HINSTANCE BarModule() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

const WORD kBarItems[] = {42000, 42001, 42002, 42004};
const ToolbarResource kBar = {16, 15, kBarItems, 4};

const void* BarLookup(UINT type, UINT id, DWORD& size) {
    if (type == 241 && id == 2151) {
        size = sizeof(kBar);
        return &kBar;
    }
    return nullptr;
}

// A toolbar loaded from its resource: button rectangles with a drop-down arrow and a separator
// of 160 pixels, clicks and TBN_DROPDOWN, tooltip texts for the faces, RepositionBars.
TEST(ToolbarTest, RectanglesClicksAndDropDown) {
    WNDCLASSA registration{};
    registration.lpfnWndProc = &BarParent;
    registration.lpszClassName = "BarParent";
    RegisterClassA(&registration);
    HWND parent = CreateWindowExA(0, "BarParent", "Conversion Parameters", WS_POPUP | WS_VISIBLE, 0,
                                  0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    CWnd frame;
    ASSERT_TRUE(frame.Attach(parent));
    SetModuleResources(BarModule(), BarLookup);
    AfxSetResourceHandle(BarModule());
    CToolBar bar;
    ASSERT_TRUE(bar.CreateEx(&frame, TBSTYLE_FLAT,
                             WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM |
                                 CBRS_TOOLTIPS | CBRS_GRIPPER));
    ASSERT_TRUE(bar.LoadToolBar(2151));
    EXPECT_FALSE(bar.LoadToolBar(2152));
    bar.GetToolBarCtrl().SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS);
    const int reset = bar.CommandToIndex(42000);
    ASSERT_EQ(reset, 0);
    bar.SetButtonStyle(reset, bar.GetButtonStyle(reset) | TBSTYLE_DROPDOWN);
    bar.SetButtonInfo(bar.CommandToIndex(42004), 42004, TBBS_SEPARATOR, 160);
    EXPECT_EQ(bar.CommandToIndex(42004), -1);
    struct Row {
        int index;
        RECT rect;
    };
    for (const Row& row : {Row{0, {0, 2, 37, 24}}, Row{1, {37, 2, 60, 24}}, Row{2, {60, 2, 83, 24}},
                           Row{3, {83, 2, 243, 24}}}) {
        SCOPED_TRACE(row.index);
        RECT rect{};
        bar.GetItemRect(row.index, &rect);
        EXPECT_EQ(rect.left, row.rect.left);
        EXPECT_EQ(rect.top, row.rect.top);
        EXPECT_EQ(rect.right, row.rect.right);
        EXPECT_EQ(rect.bottom, row.rect.bottom);
    }
    RECT byCommand{};
    EXPECT_TRUE(bar.GetToolBarCtrl().GetRect(42001, &byCommand));
    EXPECT_EQ(byCommand.left, 37);

    frame.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0);
    RECT placed{};
    bar.GetWindowRect(&placed);
    EXPECT_EQ(placed.right - placed.left, 400);
    EXPECT_EQ(placed.bottom - placed.top, 28);

    g_bar.clear();
    bar.UpdateWindow();
    bar.Invalidate();
    bar.UpdateWindow();
    EXPECT_NE(std::find(g_bar.begin(), g_bar.end(), "tip 42000"), g_bar.end());
    HWND tips = reinterpret_cast<HWND>(bar.SendMessage(TB_GETTOOLTIPS));
    EXPECT_EQ(TooltipShowTool(tips, bar.GetSafeHwnd(), 42002), "Save Parameters");
    ShowWindow(tips, SW_HIDE);
    g_bar.clear();
    SetForegroundWindow(parent);
    {
        // Resting on a button shows its tip; the tools follow the buttons' rectangles.
        ManualMilliseconds clock;
        DriverMoveMouse(70, 10); // Save
        DriverPumpUntilIdle();
        ManualMilliseconds::Advance(500);
        DriverPumpUntilIdle();
        EXPECT_TRUE(IsWindowVisible(tips));
        char text[64] = {};
        GetWindowTextA(tips, text, sizeof(text));
        EXPECT_STREQ(text, "Save Parameters");
    }
    DriverClick(VK_LBUTTON, 45, 10); // Open
    DriverPumpUntilIdle();
    DriverClick(VK_LBUTTON, 30, 10); // The arrow of Reset
    DriverPumpUntilIdle();
    DriverClick(VK_LBUTTON, 5, 10); // Reset itself
    DriverPumpUntilIdle();
    DriverClick(VK_LBUTTON, 150, 10); // The separator
    DriverPumpUntilIdle();
    BarNames seen;
    for (const std::string& entry : g_bar) {
        if (entry.rfind("tip", 0) != 0) {
            seen.push_back(entry);
        }
    }
    EXPECT_EQ(seen, (BarNames{"command 42001", "dropdown 42000 0..37", "command 42000"}));
    bar.DestroyWindow();
    frame.Detach();
    DestroyWindow(parent);
    AfxSetResourceHandle(nullptr);
    SetModuleResources(BarModule(), nullptr);
}

// A strip of three 16 x 15 images for toolbar 2153: red, green and blue squares, each with a
// one-pixel border of the mask colour.
std::array<uint32_t, 48 * 15> MakeBarStrip() {
    std::array<uint32_t, 48 * 15> pixels{};
    const uint32_t colours[] = {0xFFE00000u, 0xFF00C000u, 0xFF0000E0u};
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 48; ++x) {
            const int inImage = x % 16;
            const bool border = inImage == 0 || inImage == 15 || y == 0 || y == 14;
            pixels[static_cast<size_t>(y * 48 + x)] =
                border ? 0xFF000000u | kToolbarMaskColour : colours[x / 16];
        }
    }
    return pixels;
}
const std::array<uint32_t, 48 * 15> kBarStripPixels = MakeBarStrip();
const ImageResource kBarStrip = {48, 15, 0, 0, kBarStripPixels.data()};
const WORD kImageBarItems[] = {42000, 0, 42001, 42002};
const ToolbarResource kImageBar = {16, 15, kImageBarItems, 4};

const void* ImageBarLookup(UINT type, UINT id, DWORD& size) {
    if (type == 241 && id == 2153) {
        size = sizeof(kImageBar);
        return &kImageBar;
    }
    if (type == 2 && id == 2153) {
        size = sizeof(kBarStrip);
        return &kBarStrip;
    }
    return nullptr;
}

// A toolbar whose resource has a bitmap of its id shows the bitmap's images, one per button in
// order past the separator, centred on the faces with the mask colour left to the face, greyed
// while disabled; the image messages refuse what they cannot take.
TEST(ToolbarTest, ButtonsShowTheImagesOfTheBitmapOfTheirId) {
    HWND parent = CreateWindowExA(0, "#32770", "Images", WS_POPUP | WS_VISIBLE, 0, 0, 200, 60,
                                  nullptr, nullptr, nullptr, nullptr);
    CWnd frame;
    ASSERT_TRUE(frame.Attach(parent));
    SetModuleResources(BarModule(), ImageBarLookup);
    AfxSetResourceHandle(BarModule());
    CToolBar bar;
    ASSERT_TRUE(bar.CreateEx(&frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP));
    ASSERT_TRUE(bar.LoadToolBar(2153));
    bar.SendMessage(TB_ENABLEBUTTON, 42002, FALSE);
    bar.UpdateWindow();
    struct Row {
        int index;
        COLORREF centre;
    };
    // The separator (index 1) has no image; the disabled blue square is a light grey: its
    // brightness (11 of 100 of 224 is 24) half-way to white.
    const Row rows[] = {{0, RGB(224, 0, 0)}, {2, RGB(0, 192, 0)}, {3, RGB(139, 139, 139)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        RECT rect{};
        bar.GetItemRect(row.index, &rect);
        // The image's top-left corner on a 23 x 22 face: (3, 3) in; its border is the mask.
        EXPECT_EQ(PictureAt(bar.m_hWnd, rect.left + 3 + 8, rect.top + 3 + 7), row.centre);
        EXPECT_EQ(PictureAt(bar.m_hWnd, rect.left + 3, rect.top + 3 + 7),
                  GetSysColor(COLOR_BTNFACE));
    }
    // Refused: a null record, an instance's bitmap, a handle that names no bitmap, a size once
    // images are in.
    TBADDBITMAP fromModule{BarModule(), 2153};
    TBADDBITMAP noBitmap{nullptr, 12345};
    EXPECT_EQ(bar.SendMessage(TB_ADDBITMAP, 1, 0), kToolbarAddBitmapFailed);
    EXPECT_EQ(bar.SendMessage(TB_ADDBITMAP, 1, reinterpret_cast<LPARAM>(&fromModule)),
              kToolbarAddBitmapFailed);
    EXPECT_EQ(bar.SendMessage(TB_ADDBITMAP, 1, reinterpret_cast<LPARAM>(&noBitmap)),
              kToolbarAddBitmapFailed);
    EXPECT_EQ(bar.SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(20, 20)), FALSE);
    // More images append after the three.
    HBITMAP more = LoadBitmapA(BarModule(), MAKEINTRESOURCEA(2153));
    TBADDBITMAP added{nullptr, reinterpret_cast<UINT_PTR>(more)};
    EXPECT_EQ(bar.SendMessage(TB_ADDBITMAP, 3, reinterpret_cast<LPARAM>(&added)), 3);
    DeleteObject(more);
    bar.DestroyWindow();
    frame.Detach();
    DestroyWindow(parent);
    AfxSetResourceHandle(nullptr);
    SetModuleResources(BarModule(), nullptr);
}

} // namespace
