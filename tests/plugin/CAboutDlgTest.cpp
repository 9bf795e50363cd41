// The About box from its template: its rectangles in pixels, its two drawn pictures,
// OK ends it, and its owner is disabled while it runs.

#include "plugin/CAboutDlg.h"

#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/UiDriver.h"
#include "platform/user/Window.h"
#include "resources/PluginResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

HINSTANCE AboutTestModule() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

// One child of the box: its class of text or image, its text, and its place in the client area.
struct AboutChild {
    std::string text;
    int id = 0;
    RECT rect{};
};

struct AboutSeen {
    bool ran = false;
    bool ownerEnabled = true;
    std::string caption;
    RECT client{};
    std::vector<AboutChild> children;
    COLORREF sceneGround = 0;
    COLORREF sceneBlack = 0;
    COLORREF beamRed = 0;
    bool clicked = false;
    HWND owner = nullptr;
};

bool InspectAboutBox(HWND box, void* data) {
    auto* seen = static_cast<AboutSeen*>(data);
    if (seen->clicked) {
        return false;
    }
    seen->ran = true;
    seen->ownerEnabled = IsWindowEnabled(seen->owner) != FALSE;
    char caption[64] = {};
    GetWindowTextA(box, caption, sizeof(caption));
    seen->caption = caption;
    GetClientRect(box, &seen->client);
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        AboutChild entry;
        char text[64] = {};
        GetWindowTextA(child, text, sizeof(text));
        entry.text = text;
        entry.id = GetDlgCtrlID(child);
        GetWindowRect(child, &entry.rect);
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&entry.rect), 2);
        seen->children.push_back(entry);
    }
    HBITMAP picture = CaptureWindow(box);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    // Picture 126 at (12, 12): its ground's near edge runs along its row 250, on black; 109 at
    // (460, 12): its red beam passes (42, 140).
    seen->sceneGround = GetPixel(dc, 12 + 76, 12 + 250);
    seen->sceneBlack = GetPixel(dc, 12 + 2, 12 + 2);
    seen->beamRed = GetPixel(dc, 460 + 42, 12 + 140);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    RECT ok{};
    GetWindowRect(GetDlgItem(box, IDOK), &ok);
    DriverClick(VK_LBUTTON, (ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
    seen->clicked = true;
    return true;
}

class CAboutDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetModuleResources(AboutTestModule(), &FindPluginResource);
        AfxSetResourceHandle(AboutTestModule());
    }
    void TearDown() override {
        SetModalIdleHook(nullptr, nullptr);
        AfxSetResourceHandle(nullptr);
        SetModuleResources(AboutTestModule(), nullptr);
        DriverPumpUntilIdle();
    }
};

// The template's rectangles as the dialog's base units make them (x * 7 / 4, y * 14 / 8,
// rounded), but for the two pictures' controls, which take their pictures' size and so reach
// down to the bottom of OK (no empty band above it), the pictures drawn in them, OK ends the box,
// and the owner is disabled meanwhile and enabled again afterwards.
TEST_F(CAboutDlgTest, RunsFromItsTemplateOverItsOwner) {
    HWND owner = CreateWindowExA(0, "#32770", "host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    AboutSeen seen;
    seen.owner = owner;
    SetModalIdleHook(&InspectAboutBox, &seen);
    RunAboutDialog(owner);
    SetModalIdleHook(nullptr, nullptr);
    ASSERT_TRUE(seen.ran);
    EXPECT_TRUE(seen.clicked);
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(seen.caption, "About vorPane max ZDV");
    EXPECT_EQ(seen.client.right, 625);
    EXPECT_EQ(seen.client.bottom, 315);
    struct Row {
        const char* text;
        int id;
        RECT rect;
    };
    const Row rows[] = {
        {"OK", IDOK, {277, 278, 347, 303}},
        {"", -1, {12, 12, 164, 303}},
        {"", -1, {460, 12, 612, 303}},
        {"vorPane max ZDV 2026/07/20", -1, {184, 33, 438, 54}},
        {"Laser frames from 3-D scenes", -1, {184, 79, 438, 93}},
        {"for the Merovantis ZDV controller", -1, {184, 96, 438, 110}},
        {"Ostravel", -1, {184, 114, 438, 128}},
    };
    ASSERT_EQ(seen.children.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const AboutChild& child = seen.children[i];
        EXPECT_EQ(child.text, rows[i].text);
        EXPECT_EQ(static_cast<WORD>(child.id), static_cast<WORD>(rows[i].id));
        EXPECT_EQ(child.rect.left, rows[i].rect.left);
        EXPECT_EQ(child.rect.top, rows[i].rect.top);
        EXPECT_EQ(child.rect.right, rows[i].rect.right);
        EXPECT_EQ(child.rect.bottom, rows[i].rect.bottom);
    }
    EXPECT_EQ(seen.sceneGround, RGB(0, 255, 64));
    EXPECT_EQ(seen.sceneBlack, RGB(0, 0, 0));
    EXPECT_EQ(seen.beamRed, RGB(255, 32, 32));
    DestroyWindow(owner);
}

// Headless with nobody to answer, the box ends as cancelled and says so.
TEST_F(CAboutDlgTest, NobodyToAnswer) {
    testing::internal::CaptureStderr();
    RunAboutDialog(nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "dialog \"About vorPane max ZDV\": no input to answer it, taken as cancelled"),
              std::string::npos);
}

} // namespace
