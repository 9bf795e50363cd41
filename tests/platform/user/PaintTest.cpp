#include "platform/user/Paint.h"

#include "platform/gdi/GdiDraw.h"
#include "platform/user/Screen.h"
#include "platform/win/LastError.h"
#include "tests/support/GdiColours.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

class PaintTest : public WindowTestBase {
protected:
    void SetUp() override {
        WindowTestBase::SetUp();
        // Windows named in `fills` paint their client area in their colour.
        WindowLog::Get().hook = [this](HWND window, UINT message, WPARAM, LPARAM, LRESULT& result) {
            const auto it = fills.find(WindowLog::Get().names[window]);
            if (message != WM_PAINT || it == fills.end()) {
                return false;
            }
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(window, &paint);
            RECT client{};
            GetClientRect(window, &client);
            HBRUSH brush = CreateSolidBrush(it->second);
            FillRect(dc, &client, brush);
            DeleteObject(brush);
            painted.push_back(paint.rcPaint);
            EndPaint(window, &paint);
            result = 0;
            return true;
        };
    }
    Names Drain() {
        WindowLog::Get().Clear();
        DriverPumpUntilIdle();
        return WindowLog::Get().Names();
    }

    std::map<std::string, COLORREF> fills;
    std::vector<RECT> painted;
};

// Invalidated rectangles gather into the update region; validating takes parts out; painting
// gets their bounds, erases only when asked, and leaves the region empty.
TEST_F(PaintTest, UpdateRegionsAndErase) {
    HWND window = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
    Drain();
    RECT bounds{};
    EXPECT_FALSE(GetUpdateRect(window, &bounds, FALSE));
    const RECT a{10, 10, 20, 20};
    const RECT b{50, 30, 60, 70};
    InvalidateRect(window, &a, FALSE);
    InvalidateRect(window, &b, FALSE);
    ASSERT_TRUE(GetUpdateRect(window, &bounds, FALSE));
    EXPECT_EQ(bounds.left, 10);
    EXPECT_EQ(bounds.top, 10);
    EXPECT_EQ(bounds.right, 60);
    EXPECT_EQ(bounds.bottom, 70);
    ValidateRect(window, &a);
    GetUpdateRect(window, &bounds, FALSE);
    EXPECT_EQ(bounds.left, 50);
    // A rectangle beyond the client area is cut to it.
    const RECT beyond{90, 70, 200, 200};
    InvalidateRect(window, &beyond, FALSE);
    GetUpdateRect(window, &bounds, FALSE);
    EXPECT_EQ(bounds.right, 100);
    EXPECT_EQ(bounds.bottom, 80);
    fills["w"] = kRed;
    EXPECT_EQ(Drain(), (Names{"w:PAINT"}));
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].left, 50);
    EXPECT_EQ(painted[0].bottom, 80);
    EXPECT_FALSE(GetUpdateRect(window, &bounds, FALSE));
    // Only the update region was painted.
    EXPECT_EQ(PictureAt(window, 55, 35), kRed);
    EXPECT_EQ(PictureAt(window, 15, 15), kWhite);
    // With an erase asked for, the class brush (the window colour) clears first.
    InvalidateRect(window, nullptr, TRUE);
    fills.erase("w");
    EXPECT_EQ(Drain(), (Names{"w:PAINT", "w:ERASEBKGND"}));
    EXPECT_EQ(PictureAt(window, 55, 35), kWhite);
}

// Children paint after their parent; a parent with WS_CLIPCHILDREN never paints under its
// children, one without does and its children paint again; siblings with WS_CLIPSIBLINGS stay
// out of each other.
TEST_F(PaintTest, ChildrenAndSiblingsAreClipped) {
    struct Row {
        const char* name;
        DWORD parentStyle;
        DWORD childStyle;
    };
    const Row rows[] = {
        {"clip children", WS_CLIPCHILDREN, 0},
        {"no clipping", 0, 0},
        {"clip siblings", 0, WS_CLIPSIBLINGS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HWND top = Make("top", WS_POPUP | WS_VISIBLE | row.parentStyle, 0, 0, 100, 100);
        // "b" is made last, so it lies above "a"; they overlap at (40..60, 40..60).
        HWND a = Make("a", WS_CHILD | WS_VISIBLE | row.childStyle, 10, 10, 50, 50, top);
        ASSERT_NE(Make("b", WS_CHILD | WS_VISIBLE | row.childStyle, 40, 40, 50, 50, top), nullptr);
        fills = {{"top", kGreen}, {"a", kRed}, {"b", kBlue}};
        Names order;
        for (const std::string& name : Drain()) {
            if (name.find(":PAINT") != std::string::npos) {
                order.push_back(name);
            }
        }
        EXPECT_EQ(order, (Names{"top:PAINT", "b:PAINT", "a:PAINT"}));
        EXPECT_EQ(PictureAt(top, 5, 5), kGreen);
        EXPECT_EQ(PictureAt(top, 20, 20), kRed);
        EXPECT_EQ(PictureAt(top, 80, 80), kBlue);
        // Where they overlap the sibling above wins only when siblings clip; otherwise the one
        // painted last does.
        EXPECT_EQ(PictureAt(top, 50, 50), row.childStyle == WS_CLIPSIBLINGS ? kBlue : kRed);
        // The parent paints again alone: with WS_CLIPCHILDREN the children keep their pixels.
        fills["top"] = kWhite;
        RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN | RDW_UPDATENOW);
        EXPECT_EQ(PictureAt(top, 20, 20), row.parentStyle == WS_CLIPCHILDREN ? kRed : kWhite);
        EXPECT_EQ(PictureAt(a, 10, 10), PictureAt(top, 20, 20));
        DestroyWindow(top);
        Drain();
    }
}

// A window's own context (CS_OWNDC) is one handle for its life; other contexts are new each
// time; a context of a window that is gone draws nothing.
TEST_F(PaintTest, ContextsOfWindows) {
    WNDCLASSA own{};
    own.style = CS_OWNDC;
    own.lpfnWndProc = DefWindowProcA;
    own.lpszClassName = "PaintTestOwnDc";
    static const ATOM atom = RegisterClassA(&own);
    ASSERT_NE(atom, 0);
    HWND window = CreateWindowExA(0, "PaintTestOwnDc", "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20,
                                  nullptr, nullptr, nullptr, nullptr);
    made.push_back(window);
    HDC first = GetDC(window);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ReleaseDC(window, first), 1);
    EXPECT_EQ(GetDC(window), first);
    EXPECT_EQ(WindowFromDC(first), window);
    HWND other = Make("o", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
    HDC a = GetDC(other);
    HDC b = GetDC(other);
    EXPECT_NE(a, b);
    EXPECT_EQ(ReleaseDC(other, a), 1);
    EXPECT_EQ(ReleaseDC(other, a), 0);
    EXPECT_EQ(SetPixel(b, 1, 1, kRed), kRed);
    EXPECT_EQ(PictureAt(other, 1, 1), kRed);
    DestroyWindow(other);
    EXPECT_EQ(SetPixel(b, 1, 1, kRed), CLR_INVALID);
    SetLastError(0);
    EXPECT_EQ(GetDC(other), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Scrolling moves the pixels and the children, and invalidates what it uncovers.
TEST_F(PaintTest, ScrollingMovesPixelsAndChildren) {
    HWND top = Make("top", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 100);
    HWND child = Make("c", WS_CHILD | WS_VISIBLE, 10, 50, 20, 20, top);
    fills = {{"top", kGreen}, {"c", kRed}};
    Drain();
    ASSERT_EQ(PictureAt(top, 15, 55), kRed);
    fills["top"] = kBlue;
    ASSERT_TRUE(ScrollWindow(top, 0, -30, nullptr, nullptr));
    RECT rect{};
    GetWindowRect(child, &rect);
    EXPECT_EQ(rect.top, 20);
    // The child's pixels moved with it before anything paints again.
    EXPECT_EQ(PictureAt(top, 15, 25), kRed);
    RECT bounds{};
    ASSERT_TRUE(GetUpdateRect(top, &bounds, FALSE));
    EXPECT_EQ(bounds.top, 70);
    EXPECT_EQ(bounds.bottom, 100);
    Drain();
    EXPECT_EQ(PictureAt(top, 50, 90), kBlue);
    EXPECT_EQ(PictureAt(top, 50, 10), kGreen);
}

// The picture of a window as a PNG file.
TEST_F(PaintTest, CaptureToPng) {
    HWND window = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 30, 20);
    fills["w"] = kRed;
    Drain();
    TempFolder folder;
    const std::string file = folder.PathOf("w.png");
    ASSERT_TRUE(CaptureWindowToPng(window, file.c_str()));
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // Width and height, big-endian, in the header chunk.
    EXPECT_EQ(static_cast<unsigned char>(bytes[19]), 30);
    EXPECT_EQ(static_cast<unsigned char>(bytes[23]), 20);
}

} // namespace
