/*
 * Stacks pages under captioned headers in one scrolling column and reports window and control
 * events to a callback. AddPage needs the manager's window; it makes a header and page pair, then
 * Layout places the whole stack from the headers' open state and the scroll position. Scrolling
 * shifts the existing child windows without a new layout, while OnPaint walks the stack again to
 * frame the open pages. StackHeight, Layout and OnPaint must therefore add up the same heights and
 * gaps.
 */
#include "dialogs/LDialogManager.h"

#include "dialogs/LCvtParsDialogCallbackInterface.h"
#include "dialogs/LGlobalOverridesForControls.h"
#include "platform/controls/ScrollBar.h"
#include "platform/gdi/Font.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"

#include <algorithm>

namespace {

constexpr int kManagerMinHeaderHeight = 18;
constexpr int kManagerHeaderGap = 5; // Above every header.
constexpr int kManagerHeaderLeft = 10;
constexpr int kManagerHeaderNarrowing = 12; // Header width = widest page - 12.
constexpr int kManagerPageSlack = 8;        // Pages centred in widest page + 8.
constexpr int kManagerPageGap = 3;          // Below an open page.
// Pixels for one click on a scroll bar arrow and for one whole wheel notch.
constexpr int kManagerLineStep = 8;
constexpr int kManagerWheelStep = 32;

} // namespace

// clang-format off
BEGIN_MESSAGE_MAP(LDialogManager, LDialog)
    ON_WM_PAINT()
    ON_WM_MOUSEWHEEL()
    ON_WM_SIZE()
    ON_WM_VSCROLL()
    ON_WM_ACTIVATE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()
// clang-format on

LDialogManager::LDialogManager() noexcept
    : LDialog(kDialogManagerTemplateId), m_headerHeight(kManagerMinHeaderHeight) {}

// The window has to go here, not in the base destructor, because OnDestroy is reached only while
// the object is still an LDialogManager.
LDialogManager::~LDialogManager() {
    if (m_hWnd != nullptr && IsWindow(m_hWnd)) {
        DestroyWindow();
    }
    m_callback = nullptr;
    m_focusedControl = nullptr;
    static_cast<void>(m_pages.SetSize(0));
}

LDialog* LDialogManager::GetPage(int index) const noexcept {
    return index >= 0 && index < m_pages.GetCount() ? m_pages[index].page.Get() : nullptr;
}

LCaptionButton* LDialogManager::GetHeader(int index) const noexcept {
    return index >= 0 && index < m_pages.GetCount() ? m_pages[index].header.Get() : nullptr;
}

// Makes the header, then the page as a child of this window, and records the pair only when both
// exist. A false return leaves the stack without the new entry.
bool LDialogManager::AddPage(const XRef<LDialog>& page, UINT templateId, const char* title,
                             bool open) {
    if (!page || m_hWnd == nullptr) {
        return false;
    }
    LOGFONTA font{};
    const auto windowFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    // A negative lfHeight is a character height: -16 gives 23 pixels, while -11 gives 18 and keeps
    // the minimum, as a positive height does.
    if (windowFont != nullptr && GetObjectA(windowFont, sizeof(font), &font) != 0 &&
        7 - font.lfHeight > kManagerMinHeaderHeight) {
        m_headerHeight = 7 - static_cast<int>(font.lfHeight);
    }
    const bool first = m_pages.IsEmpty();
    XRef<LCaptionButton> header;
    if (header.New() == nullptr) {
        return false;
    }
    if (!header->Create(title != nullptr ? title : "", this, open, first)) {
        return false;
    }
    if (!page->Create(templateId, this)) {
        return false;
    }
    // Puts the page right behind its header in the window order, which is also the order Tab
    // follows.
    page->SetWindowPos(header.Get(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    CRect pageRect;
    page->GetWindowRect(&pageRect);
    // The extra pixel matches the one Layout leaves between a header and its page.
    header->SetExtraHeight(pageRect.Height() + 1);
    if (!m_pages.Append(PageEntry{page, header})) {
        // The caller still holds the page object, so dropping the local reference would not remove
        // its window.
        page->DestroyWindow();
        return false;
    }
    m_widestPageWidth = std::max(m_widestPageWidth, static_cast<int>(pageRect.Width()));
    Layout();
    return true;
}

// With 18-pixel headers, an open page of 100 and a closed one give 23 + 103 + 23 = 149. Layout
// reaches the same sum in m_contentHeight, which is still the old value when the scroll position
// is clamped.
int LDialogManager::StackHeight() const {
    int height = 0;
    for (const PageEntry& entry : m_pages) {
        height += kManagerHeaderGap + m_headerHeight;
        if (entry.header->IsOpen()) {
            CRect pageRect;
            entry.page->GetWindowRect(&pageRect);
            height += pageRect.Height() + kManagerPageGap;
        }
    }
    return height;
}

void LDialogManager::Layout() {
    // A stack that shrank below the scrolled place (its last open page closed) comes back to
    // show its end, so the scroll bar's thumb stays within its range.
    if (m_hWnd != nullptr) {
        m_scrollPosition =
            std::clamp(m_scrollPosition, 0, std::max(0, StackHeight() - ClientHeight()));
    }
    // Starts above the client area by the scrolled distance; adding it back at the end makes the
    // content height independent of scrolling.
    int y = -m_scrollPosition;
    for (PageEntry& entry : m_pages) {
        y += kManagerHeaderGap;
        entry.header->MoveWindow(kManagerHeaderLeft, y, m_widestPageWidth - kManagerHeaderNarrowing,
                                 m_headerHeight, TRUE);
        y += m_headerHeight;
        if (entry.header->IsOpen()) {
            CRect pageRect;
            entry.page->GetWindowRect(&pageRect);
            // Pages keep their own width and share the headers' centre line: with a widest page of
            // 200, a page of 180 starts at 14 and a header covers 10 to 198, both centred on 104.
            const int x = (m_widestPageWidth + kManagerPageSlack - pageRect.Width()) / 2;
            entry.page->MoveWindow(x, y + 1, pageRect.Width(), pageRect.Height(), TRUE);
            entry.page->ShowWindow(SW_SHOW);
            entry.page->Invalidate(TRUE);
            y += pageRect.Height() + kManagerPageGap;
        } else {
            entry.page->ShowWindow(SW_HIDE);
        }
    }
    m_contentHeight = y + m_scrollPosition;
    Invalidate(TRUE);
    UpdateScrollRange();
}

int LDialogManager::ClientHeight() const {
    CRect client;
    GetClientRect(&client);
    return client.Height();
}

void LDialogManager::UpdateScrollRange() {
    if (m_hWnd == nullptr) {
        return;
    }
    const int h = ClientHeight();
    // Counting the visible end keeps the current position inside the range even when the content
    // is shorter than the window.
    const int extent = std::max(m_contentHeight, m_scrollPosition + h);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // The range end is inclusive: content 500 in a window of 200 gives nMax 499 and a last
    // position of 300. Content that fits disables the bar but keeps it shown.
    info.nMax = std::max(extent - 1, h - 1);
    info.nPage = static_cast<UINT>(std::max(h, 0));
    info.nPos = m_scrollPosition;
    SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

// Callers must pass a position already in range. With null rectangles ScrollWindow moves the child
// windows too, so headers and pages follow without Layout; the scroll bar is left to the caller.
void LDialogManager::MoveContentTo(int position) {
    const int d = m_scrollPosition - position;
    m_scrollPosition = position;
    ::ScrollWindow(m_hWnd, 0, d, nullptr, nullptr);
}

void LDialogManager::ScrollBy(int dy) {
    // Requests are dropped while m_active is off, so focus changes made by activation or
    // SetFocusToSelf do not move the content.
    if (!m_active || m_hWnd == nullptr) {
        return;
    }
    if (dy > 0) {
        const int h = ClientHeight();
        // Stops at the content's end: at 280 of 500 with a window of 200, a step of 32 becomes 20.
        // Content shorter than the window makes it negative, and nothing moves.
        if (m_scrollPosition + dy + h > m_contentHeight) {
            dy = m_contentHeight - m_scrollPosition - h;
        }
        if (dy > 0) {
            MoveContentTo(m_scrollPosition + dy);
            UpdateScrollRange();
        }
    } else if (dy < 0) {
        const int d = std::min(-dy, m_scrollPosition);
        if (d > 0) {
            MoveContentTo(m_scrollPosition - d);
            UpdateScrollRange();
        }
    }
}

BOOL LDialogManager::OnMouseWheel(UINT, short delta, CPoint) {
    // One notch forward is 120 and gives -32, which scrolls towards the top.
    ScrollBy(delta / WHEEL_DELTA * -kManagerWheelStep);
    return static_cast<BOOL>(Default());
}

void LDialogManager::OnVScroll(UINT code, UINT, CWnd*) {
    const int h = ClientHeight();
    const int extent = std::max(m_contentHeight, m_scrollPosition + h);
    int next = m_scrollPosition;
    switch (code) {
    case SB_LINEUP:
        next -= kManagerLineStep;
        break;
    case SB_LINEDOWN:
        next += kManagerLineStep;
        break;
    case SB_PAGEUP:
        next -= h;
        break;
    case SB_PAGEDOWN:
        next += h;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_TRACKPOS;
        // The position is asked for because the message itself carries only 16 bits of it.
        if (GetScrollInfo(m_hWnd, SB_VERT, &info)) {
            next = info.nTrackPos;
        }
        break;
    }
    case SB_TOP:
        next = 0;
        break;
    case SB_BOTTOM:
        next = extent;
        break;
    default:
        break;
    }
    // The extent is at least one window height, so this never goes below 0; the next test catches
    // steps up past the top.
    if (next + h > extent) {
        next = extent - h;
    }
    next = std::max(next, 0);
    if (next != m_scrollPosition) {
        MoveContentTo(next);
    }
    // The bar is not rewritten while the thumb is being dragged; the notification that ends the
    // drag brings it up to date.
    if (code != SB_THUMBTRACK) {
        UpdateScrollRange();
    }
    Default();
}

void LDialogManager::OnSize(UINT, int, int) {
    Default();
    // A window made taller while scrolled down shows the stack's end, not room past it.
    if (m_scrollPosition > 0 && m_scrollPosition + ClientHeight() > m_contentHeight) {
        Layout();
        // Layout has already refreshed the scroll bar.
        return;
    }
    UpdateScrollRange();
}

void LDialogManager::OnPaint() {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(m_hWnd, &paint);
    if (dc == nullptr) {
        return;
    }
    CDC cdc(dc);
    const COLORREF highlight = GetControlColor(kControlColorHighlight);
    const COLORREF shadow = GetControlColor(kControlColorShadow);
    const int clientHeight = ClientHeight();
    const int half = m_headerHeight / 2;
    int y = -m_scrollPosition;
    for (const PageEntry& entry : m_pages) {
        y += kManagerHeaderGap;
        if (!entry.header->IsOpen()) {
            y += m_headerHeight;
            continue;
        }
        CRect pageRect;
        entry.page->GetWindowRect(&pageRect);
        // The block runs from the header's top to the end of the gap below the page, the same
        // distance Layout advances.
        const int t = m_headerHeight + pageRect.Height() + kManagerPageGap;
        if (y <= clientHeight && y + t >= 0) {
            const int width = m_widestPageWidth + 5;
            // Two outlines one pixel apart give an etched frame that starts halfway down the
            // header. With an 18-pixel header and a page of 100, the block is 121 high: the shadow
            // covers 9 to 120 and the highlight 10 to 121.
            cdc.Draw3dRect(3, y + half + 1, width, t - half - 1, highlight, highlight);
            cdc.Draw3dRect(2, y + half, width, t - half - 1, shadow, shadow);
        }
        y += t;
    }
    EndPaint(m_hWnd, &paint);
}

// Default handling may move the focus, and m_active keeps that from scrolling. It is turned on
// again after deactivation too, so it does not tell whether the window is active.
void LDialogManager::OnActivate(UINT, CWnd*, BOOL) {
    m_active = false;
    Default();
    m_active = true;
}

void LDialogManager::OnDestroy() {
    // The parent gets WM_DESTROY before its children are destroyed, so the page windows still
    // exist when the entries are released here.
    static_cast<void>(m_pages.SetSize(0));
    Default();
}

void LDialogManager::NotifyOpened() {
    if (m_callback != nullptr) {
        m_callback->OnWindowOpened(this);
        m_openedTo = m_callback;
    }
}

// Only the callback that was told of the opening hears of the closing; if it was replaced in
// between, neither is called. m_openedTo is cleared first, so a second call does nothing.
void LDialogManager::NotifyClosed() {
    LCvtParsDialogCallbackInterface* openedTo = m_openedTo;
    m_openedTo = nullptr;
    if (m_callback != nullptr && m_callback == openedTo) {
        m_callback->OnWindowDestroyed(this);
    }
}

// Returns the focus to the last focused control if its window still exists, keeping the scroll
// position. The guard stops a nested call when the focus change leads back here.
void LDialogManager::SetFocusToSelf() {
    if (m_focusGuard) {
        return;
    }
    m_focusGuard = true;
    m_active = false;
    if (m_focusedControl != nullptr && IsWindow(m_focusedControl)) {
        ::SetFocus(m_focusedControl);
    } else {
        SetFocus();
    }
    m_active = true;
    m_focusGuard = false;
}

int LDialogManager::GetMinWidth() const {
    // The 8 equals kManagerPageSlack, the room Layout adds to the widest page, so the two have to
    // change together.
    return m_widestPageWidth + GetSystemMetrics(SM_CXDLGFRAME) + GetSystemMetrics(SM_CXVSCROLL) + 8;
}

void LDialogManager::LoadDefaults(int type) {
    if (m_callback != nullptr) {
        m_callback->LoadDefaults(type);
    }
}

void LDialogManager::OnOpen() {
    if (m_callback != nullptr) {
        m_callback->OnOpen();
    }
}

void LDialogManager::OnSave() {
    if (m_callback != nullptr) {
        m_callback->OnSave();
    }
}

void LDialogManager::OnControlFocus(bool takesText, HWND control) {
    // Ends the chain: nothing is passed to a parent page. The handle is kept when the control
    // loses the focus, so SetFocusToSelf can go back to it.
    m_focusedControl = control;
    if (m_callback != nullptr) {
        m_callback->OnControlFocused(takesText);
    }
}

void LDialogManager::OnControlKillFocus(bool takesText) {
    if (m_callback != nullptr) {
        m_callback->OnControlLostFocus(takesText);
    }
}
