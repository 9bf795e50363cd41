/*
 * Drives a dialog manager window through real messages, mouse input and focus changes, then checks
 * its layout, scrolling, focus reports and painted pixels. The fixture creates the window under
 * the host, and its helpers add pages and read back what the window system reports, so
 * expectations compare the manager's own numbers with actual window rectangles and the actual
 * scroll bar. Messages sent with SendMessage take effect before the call returns, while moves and
 * driver input are followed by a pump until idle before results are read. Most expected values
 * come from one layout rule: a closed page takes 23 pixels, 5 of gap and 18 of header.
 */
#include "dialogs/LDialogManager.h"

#include "dialogs/LCvtParsDialogCallbackInterface.h"
#include "platform/controls/ScrollBar.h"
#include "platform/gdi/Font.h"
#include "platform/user/Input.h"
#include "platform/user/Screen.h"
#include "tests/dialogs/DialogsFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Records what the manager reports.
class RecordingManagerCallback : public LCvtParsDialogCallbackInterface {
public:
    // Focus reports are flattened to strings with the text flag as a suffix, so one comparison
    // covers kind, flag and order.
    void OnControlFocused(bool takesText) override {
        events.push_back(takesText ? "focused:text" : "focused");
    }
    void OnControlLostFocus(bool takesText) override {
        events.push_back(takesText ? "lost:text" : "lost");
    }
    void OnWindowOpened(LDialogManager*) override { events.emplace_back("opened"); }
    void OnWindowDestroyed(LDialogManager*) override { events.emplace_back("destroyed"); }
    void LoadDefaults(int which) override { events.push_back("defaults " + std::to_string(which)); }
    void OnOpen() override { events.emplace_back("open"); }
    void OnSave() override { events.emplace_back("save"); }
    // A single list shared by the callbacks keeps the order of events across different kinds of
    // report.
    std::vector<std::string> events;
};

class LDialogManagerTest : public DialogsFixture {
protected:
    // The base setup runs first because the host window must exist before it can be the manager's
    // parent. A failed Create is fatal here, and the test body is then skipped.
    void SetUp() override {
        DialogsFixture::SetUp();
        ASSERT_TRUE(manager.Create(kDialogManagerTemplateId, CWnd::FromHandle(host)));
        DriverPumpUntilIdle();
    }
    // Undoes SetUp in reverse: the manager's window goes before the base fixture is torn down.
    void TearDown() override {
        manager.DestroyWindow();
        DialogsFixture::TearDown();
    }
    // Adds `count` pages of `templateId`, titled "Page n".
    void AddPages(int count, bool open, UINT templateId = kTestPageTemplate) {
        // Runs in a void function because the ASSERT macros return from it on failure; that ends
        // this helper, not the calling test.
        for (int i = 0; i < count; ++i) {
            XRef<TestPage> page;
            ASSERT_NE(page.New(), nullptr);
            // Numbering starts at zero and continues over calls, since it uses the manager's
            // current count: ten pages followed by one more gives "Page 10" for the last.
            const std::string title = "Page " + std::to_string(manager.GetPageCount());
            ASSERT_TRUE(manager.AddPage(page, templateId, title.c_str(), open));
        }
        DriverPumpUntilIdle();
    }
    // A rectangle as "left,top,right,bottom".
    static std::string Corners(const RECT& rect) {
        return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
               std::to_string(rect.right) + "," + std::to_string(rect.bottom);
    }
    // The manager's client height, and its bar.
    int Height() const {
        CRect client;
        manager.GetClientRect(&client);
        return client.Height();
    }
    // Reads the window's real scroll bar rather than the manager's stored position, so that tests
    // can check that the two agree. cbSize has to be filled in before the call.
    SCROLLINFO Bar() const {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        GetScrollInfo(manager.m_hWnd, SB_VERT, &info);
        return info;
    }
    // The header's rectangle in the manager's client coordinates.
    CRect HeaderRect(int index) const {
        // The window rectangle comes in screen coordinates and is converted, so the result shifts
        // with scrolling and its top turns negative once the header is scrolled above the client
        // area.
        CRect rect;
        manager.GetHeader(index)->GetWindowRect(&rect);
        manager.ScreenToClient(&rect);
        return rect;
    }
    // Works for closed pages too, because a hidden window still has a rectangle.
    int PageHeight(int index) const {
        CRect rect;
        manager.GetPage(index)->GetWindowRect(&rect);
        return rect.Height();
    }
    // The wheel distance travels as a signed 16-bit value in the high word: -120 becomes 0xFF88
    // there. Negative values scroll towards the end of the content.
    void Wheel(short delta) {
        manager.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
    }

    // Held by value, so each test gets a fresh manager along with its fresh fixture object.
    LDialogManager manager;
};

TEST_F(LDialogManagerTest, AnEmptyStackHasADisabledBarOverItsHeight) {
    const int h = Height();
    ASSERT_GT(h, 0);
    EXPECT_EQ(manager.GetContentHeight(), 0);
    // With no content the range is the client height itself. A page size equal to the whole range,
    // 0 to h - 1, leaves the thumb no room to move, which is what disables the bar.
    const SCROLLINFO bar = Bar();
    EXPECT_EQ(bar.nMin, 0);
    EXPECT_EQ(bar.nMax, h - 1);
    EXPECT_EQ(bar.nPage, static_cast<UINT>(h));
    EXPECT_EQ(bar.nPos, 0);
    // Nothing to scroll.
    manager.ScrollBy(40);
    Wheel(-120);
    EXPECT_EQ(manager.GetScrollPosition(), 0);
    // The same sum as with pages, with a widest page of 0.
    EXPECT_EQ(manager.GetMinWidth(),
              GetSystemMetrics(SM_CXDLGFRAME) + GetSystemMetrics(SM_CXVSCROLL) + 8);
}

TEST_F(LDialogManagerTest, LayoutOfClosedAndOpenPages) {
    AddPages(10, false);
    EXPECT_EQ(manager.GetHeaderHeight(), 18);
    // Ten closed pages at 23 pixels each.
    EXPECT_EQ(manager.GetContentHeight(), 230);
    const int widest = manager.GetWidestPageWidth();
    EXPECT_EQ(widest, PageHeight(0) > 0 ? 210 : 0);
    EXPECT_EQ(manager.GetMinWidth(),
              widest + GetSystemMetrics(SM_CXDLGFRAME) + GetSystemMetrics(SM_CXVSCROLL) + 8);
    // For i = 3 and a widest page of 210 the header spans 10,74,208,92. The extra height a header
    // reports is its page plus the one pixel between them, known even while the page is closed.
    // The first header alone has WS_GROUP, so it starts the group that the later headers join.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Corners(HeaderRect(i)), Corners(CRect(10, 5 + 23 * i, widest - 2, 23 + 23 * i)));
        EXPECT_FALSE(manager.GetPage(i)->IsWindowVisible());
        EXPECT_EQ(manager.GetHeader(i)->GetExtraHeight(), PageHeight(i) + 1);
        EXPECT_EQ((manager.GetHeader(i)->GetStyle() & WS_GROUP) != 0, i == 0);
    }
    // Headers keep their width whatever the window's.
    manager.MoveWindow(0, 0, 500, 300);
    DriverPumpUntilIdle();
    manager.Layout();
    // From left 10 to right widest - 2, which is 198 for a widest page of 210.
    EXPECT_EQ(HeaderRect(3).Width(), widest - 12);
    // An open page sits one pixel below its header, centred in widest + 8.
    AddPages(1, true, kTallTestPageTemplate);
    const int tall = PageHeight(10);
    // The open page adds its header's 23 pixels, its own height and 3 more: one pixel between
    // header and page, two below the page.
    EXPECT_EQ(manager.GetContentHeight(), 230 + 23 + tall + 3);
    CRect page;
    manager.GetPage(10)->GetWindowRect(&page);
    manager.ScreenToClient(&page);
    EXPECT_EQ(page.top, HeaderRect(10).bottom + 1);
    EXPECT_EQ(page.left, (widest + 8 - page.Width()) / 2);
    EXPECT_TRUE(manager.GetPage(10)->IsWindowVisible());
}

TEST_F(LDialogManagerTest, WheelBarAndScrollByStayInsideTheContent) {
    AddPages(10, false);
    AddPages(2, true, kTallTestPageTemplate);
    manager.MoveWindow(0, 0, 300, 200);
    DriverPumpUntilIdle();
    const int h = Height();
    const int content = manager.GetContentHeight();
    // The rows below need room to scroll; the second one already expects position 64.
    ASSERT_GT(content, h + 64);
    struct Row {
        const char* name;
        int action; // 0 wheel, 1 bar code, 2 ScrollBy
        int amount;
        int position;
    };
    const Row rows[] = {
        {"wheel back does nothing at the top", 0, 120, 0},
        {"wheel -240", 0, -240, 64},
        {"wheel +120", 0, 120, 32},
        {"wheel +60 too small", 0, 60, 32},
        {"line down", 1, SB_LINEDOWN, 40},
        {"page down", 1, SB_PAGEDOWN, 40 + h},
        {"line up", 1, SB_LINEUP, 32 + h},
        {"bottom", 1, SB_BOTTOM, content - h},
        {"line down at the end", 1, SB_LINEDOWN, content - h},
        {"scroll by past the end", 2, 1000, content - h},
        {"page up", 1, SB_PAGEUP, content - 2 * h},
        {"top", 1, SB_TOP, 0},
        {"scroll by 50", 2, 50, 50},
        {"scroll by before the top", 2, -80, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        switch (row.action) {
        case 0:
            Wheel(static_cast<short>(row.amount));
            break;
        case 1:
            manager.SendMessage(WM_VSCROLL, MAKEWPARAM(static_cast<WORD>(row.amount), 0), 0);
            break;
        default:
            manager.ScrollBy(row.amount);
            break;
        }
        // The position is checked in three places that could drift apart: the manager's value, the
        // bar's thumb and where the first header really is.
        EXPECT_EQ(manager.GetScrollPosition(), row.position);
        EXPECT_EQ(Bar().nPos, row.position);
        EXPECT_EQ(Bar().nMax, content - 1);
        // The pages move with the content.
        EXPECT_EQ(HeaderRect(0).top, 5 - row.position);
    }
}

// Opening the last page while scrolled keeps the position for the layout, grows the content by
// the page's height + 3 and then brings header and page into view.
TEST_F(LDialogManagerTest, OpeningTheLastPageScrollsItIntoView) {
    AddPages(10, false, kTallTestPageTemplate);
    manager.MoveWindow(0, 0, 300, 200);
    DriverPumpUntilIdle();
    manager.ScrollBy(20);
    ASSERT_EQ(manager.GetScrollPosition(), 20);
    const int content = manager.GetContentHeight();
    // Taken before the click, in client coordinates at scroll position 20. Header 9 starts at 5 +
    // 9 * 23 = 212 in the content, so its top here is 192.
    const CRect header = HeaderRect(9);
    POINT click{header.left + 40, header.top + 4};
    manager.ClientToScreen(&click);
    DriverClick(VK_LBUTTON, click.x, click.y);
    DriverPumpUntilIdle();
    EXPECT_TRUE(manager.GetHeader(9)->IsOpen());
    EXPECT_EQ(manager.GetContentHeight(), content + PageHeight(9) + 3);
    // Header and page (taller together than the client area) aligned 2 pixels below the top.
    EXPECT_EQ(manager.GetScrollPosition(), 20 + header.top - 2);
    EXPECT_EQ(HeaderRect(9).top, 2);
    // Closing it again.
    POINT again{HeaderRect(9).left + 40, HeaderRect(9).top + 4};
    // The click point is worked out anew because opening the page scrolled the header to another
    // place.
    manager.ClientToScreen(&again);
    DriverClick(VK_LBUTTON, again.x, again.y);
    DriverPumpUntilIdle();
    EXPECT_FALSE(manager.GetHeader(9)->IsOpen());
    EXPECT_EQ(manager.GetContentHeight(), content);
}

// Scrolled to the end, the window grows or the stack shrinks (its last open page closed): the
// position comes back to show the stack's end, and the bar's thumb stays within its range.
TEST_F(LDialogManagerTest, AStackThatShrinksAtItsEndKeepsThePositionInRange) {
    AddPages(6, false);
    AddPages(1, true, kTallTestPageTemplate);
    const int last = manager.GetPageCount() - 1;
    // Puts the window back to its small size and scrolls to the end, so both cases below start
    // from the same state whatever ran before.
    const auto scrolledToTheEnd = [&] {
        manager.MoveWindow(0, 0, 300, 200);
        DriverPumpUntilIdle();
        manager.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
        ASSERT_GT(manager.GetScrollPosition(), 0);
    };
    // The position must equal the largest one allowed, or 0 when the content fits. The thumb
    // covers nPos to nPos + nPage - 1, and that last value may not exceed nMax.
    const auto expectInRange = [&] {
        const int content = manager.GetContentHeight();
        const int h = Height();
        EXPECT_EQ(manager.GetScrollPosition(), std::max(0, content - h));
        const SCROLLINFO bar = Bar();
        EXPECT_EQ(bar.nPos, manager.GetScrollPosition());
        EXPECT_EQ(bar.nMax, std::max(content, h) - 1);
        EXPECT_LE(bar.nPos + static_cast<int>(bar.nPage), bar.nMax + 1)
            << "the thumb is past the end";
        EXPECT_EQ(HeaderRect(0).top, 5 - manager.GetScrollPosition());
    };
    {
        SCOPED_TRACE("window taller");
        scrolledToTheEnd();
        // Sixty pixels more height lower the largest position by as much, so a position left
        // unchanged would show empty space below the stack.
        manager.MoveWindow(0, 0, 300, 260);
        DriverPumpUntilIdle();
        expectInRange();
    }
    {
        SCOPED_TRACE("last page closed");
        scrolledToTheEnd();
        // The header is scrolled out of sight above the page's end: a click as its own.
        manager.GetHeader(last)->SendMessage(BM_CLICK);
        DriverPumpUntilIdle();
        ASSERT_FALSE(manager.GetHeader(last)->IsOpen());
        expectInRange();
    }
}

TEST_F(LDialogManagerTest, ALargerFontMakesTallerHeaders) {
    const HFONT font = CreateFontA(-13, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    // Sent before the pages are added, so that their headers are created with the larger font
    // already set.
    manager.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    AddPages(2, false);
    EXPECT_EQ(manager.GetHeaderHeight(), 20);
    // The 5 pixel gap stays the same while the header grows to 20, hence 25 for each page.
    EXPECT_EQ(manager.GetContentHeight(), 2 * 25);
    EXPECT_EQ(HeaderRect(1).Height(), 20);
    // The window is destroyed before the font, because its controls may still be using the font
    // until then.
    manager.DestroyWindow();
    DeleteObject(font);
}

TEST_F(LDialogManagerTest, ManyAndHugePages) {
    AddPages(100, false);
    EXPECT_EQ(manager.GetPageCount(), 100);
    EXPECT_EQ(manager.GetContentHeight(), 2300);
    EXPECT_EQ(HeaderRect(99).top, 5 + 99 * 23);
    // A distance far beyond the content but small enough that adding it to the current position
    // still fits in an int.
    manager.ScrollBy(1 << 30);
    EXPECT_EQ(manager.GetScrollPosition(), 2300 - Height());
    // The last header ends at 2282 + 18 = 2300, exactly the content height, so at the end of the
    // scroll range it touches the bottom edge of the client area.
    EXPECT_EQ(HeaderRect(99).bottom, Height());

    // A page taller than 32,767 pixels.
    AddPages(1, true, kHugeTestPageTemplate);
    const int huge = PageHeight(100);
    // Makes sure the page really goes beyond the signed 16-bit range; otherwise the position
    // checks below would not exercise large values.
    ASSERT_GT(huge, 32767);
    EXPECT_EQ(manager.GetContentHeight(), 2300 + 23 + huge + 3);
    manager.ScrollBy(1 << 30);
    EXPECT_EQ(manager.GetScrollPosition(), manager.GetContentHeight() - Height());
    EXPECT_EQ(Bar().nPos, manager.GetScrollPosition());
    manager.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    EXPECT_EQ(manager.GetScrollPosition(), 0);
}

TEST_F(LDialogManagerTest, ReportsReachTheCallbackInPairs) {
    RecordingManagerCallback callback;
    // Closing is tried with no callback, then with one but before any opening; neither adds an
    // event. Later two closings follow one opening, and only the first of them is reported.
    manager.NotifyClosed();
    manager.SetCallback(&callback);
    manager.NotifyClosed();
    AddPages(1, true);
    manager.NotifyOpened();
    auto* page = static_cast<TestPage*>(manager.GetPage(0));
    // Moving from the checkbox to the header gives a loss followed by a new focus. Neither control
    // takes text, so the events have no suffix.
    page->checkbox.SetFocus();
    manager.GetHeader(0)->SetFocus();
    DriverPumpUntilIdle();
    manager.LoadDefaults(2);
    manager.OnOpen();
    manager.OnSave();
    manager.NotifyClosed();
    manager.NotifyClosed();
    EXPECT_EQ(callback.events,
              (std::vector<std::string>{"opened", "focused", "lost", "focused", "defaults 2",
                                        "open", "save", "destroyed"}));
    EXPECT_EQ(manager.GetFocusedControl(), manager.GetHeader(0)->m_hWnd);
    // The callback is a local that is gone by the time TearDown destroys the window, so it is
    // detached here. The save that follows must then add nothing to the eight events.
    manager.SetCallback(nullptr);
    manager.OnSave();
    EXPECT_EQ(callback.events.size(), 8u);
}

// SetFocusToSelf gives the focus back to the remembered control without scrolling, even when
// the control lies outside the visible part.
TEST_F(LDialogManagerTest, FocusMovesOfItsOwnNeverScroll) {
    AddPages(4, true, kTallTestPageTemplate);
    manager.MoveWindow(0, 0, 300, 200);
    DriverPumpUntilIdle();
    auto* last = static_cast<TestPage*>(manager.GetPage(3));
    last->checkbox.SetFocus();
    DriverPumpUntilIdle();
    const int shown = manager.GetScrollPosition();
    // Focusing the checkbox directly does scroll it into view, which sets this case apart from the
    // focus moves tested below.
    EXPECT_GT(shown, 0);
    // Scrolling back to the top hides the focused checkbox again, and moving the focus to the host
    // gives SetFocusToSelf something to restore.
    manager.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    SetFocus(host);
    DriverPumpUntilIdle();
    manager.SetFocusToSelf();
    DriverPumpUntilIdle();
    EXPECT_EQ(GetFocus(), last->checkbox.m_hWnd);
    EXPECT_EQ(manager.GetScrollPosition(), 0);
    EXPECT_TRUE(manager.IsActive());
    // Activation moves the focus without scrolling too.
    manager.SendMessage(WM_ACTIVATE, 1, 0);
    EXPECT_EQ(manager.GetScrollPosition(), 0);
}

// The header: the tinted face, frame and edge (swapped while pressed), the sign, the text cut
// with an ellipsis; the etched frame around an open page.
TEST_F(LDialogManagerTest, HeadersAndFramesArePaintedInTheirRoles) {
    AddPages(1, false);
    AddPages(1, true);
    HWND closed = manager.GetHeader(0)->m_hWnd;
    HWND open = manager.GetHeader(1)->m_hWnd;
    const CRect rect = HeaderRect(0);
    const int w = rect.Width();
    const int yc = rect.Height() / 2;
    const COLORREF face = RoleColours::Of(kControlColorHeaderFace);
    const COLORREF sign = RoleColours::Of(kControlColorHeaderText);
    struct Row {
        const char* name;
        HWND header;
        POINT at;
        COLORREF colour;
    };
    // Points are relative to each header's own window. With a height of 18, yc is 9: the sign's
    // horizontal bar is probed at (8, 9) and its vertical one at (10, 6), where a minus shows
    // plain face.
    const Row rows[] = {
        {"edge left", closed, {0, 5}, RoleColours::Of(kControlColorHeaderEdge)},
        {"edge top", closed, {5, 0}, RoleColours::Of(kControlColorHeaderEdge)},
        {"frame right", closed, {w - 1, 5}, RoleColours::Of(kControlColorHeaderFrame)},
        {"frame bottom", closed, {5, rect.Height() - 1}, RoleColours::Of(kControlColorHeaderFrame)},
        {"face", closed, {16, 3}, face},
        {"plus, horizontal", closed, {8, yc}, sign},
        {"plus, vertical", closed, {10, yc - 3}, sign},
        {"minus, horizontal", open, {8, yc}, sign},
        {"minus has no vertical", open, {10, yc - 3}, face},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PixelOf(row.header, row.at.x, row.at.y), row.colour);
    }
    // The etched frame of the open page: role 3 outside, role 2 one pixel in.
    const int half = manager.GetHeaderHeight() / 2;
    // Halfway down the header plus 4 is still beside it, as the header begins at x = 10. Columns 2
    // and 3 therefore belong to the manager's own window and cross the frame's left side.
    const int y = HeaderRect(1).top + half;
    EXPECT_EQ(PixelOf(manager.m_hWnd, 2, y + 4), RoleColours::Of(kControlColorShadow));
    EXPECT_EQ(PixelOf(manager.m_hWnd, 3, y + 4), RoleColours::Of(kControlColorHighlight));

    // Pressed: frame and edge swap.
    const POINT centre = CentreOf(closed);
    // The button is held down while the swapped colours are read. Releasing it away from the
    // header cancels the click, so the page stays closed.
    DriverMouseButton(VK_LBUTTON, true, centre.x, centre.y);
    DriverPumpUntilIdle();
    EXPECT_EQ(PixelOf(closed, 0, 5), RoleColours::Of(kControlColorHeaderFrame));
    EXPECT_EQ(PixelOf(closed, w - 1, 5), RoleColours::Of(kControlColorHeaderEdge));
    const POINT outside = CentreOf(host);
    DriverMoveMouse(outside.x, outside.y + 100);
    DriverMouseButton(VK_LBUTTON, false, outside.x, outside.y + 100);
    DriverPumpUntilIdle();
    EXPECT_FALSE(manager.GetHeader(0)->IsOpen());

    // A long title ends in an ellipsis: above the dots' row the text's last 12 pixels are bare
    // face, below they are not.
    manager.GetHeader(0)->SetWindowText(
        "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    // Scans 12 columns, w - 22 to w - 11, keeping clear of the frame. Letters would leave ink
    // above the middle row yc, whereas the dots of an ellipsis sit near the baseline and mark only
    // the lower half.
    int inkAbove = 0;
    int inkBelow = 0;
    for (int x = w - 22; x < w - 10; ++x) {
        for (int yy = 3; yy < rect.Height() - 2; ++yy) {
            if (PixelOf(closed, x, yy) != face) {
                (yy < yc ? inkAbove : inkBelow) += 1;
            }
        }
    }
    EXPECT_EQ(inkAbove, 0);
    EXPECT_GT(inkBelow, 0);
}

} // namespace
