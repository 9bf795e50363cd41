/*
 * Turns presses on a page's background into scrolling and carries focus, visibility and scroll
 * requests up the chain of parent pages. The button handlers keep m_leftDown and m_middleDown, and
 * the begin, move and end steps share m_dragScrolling and m_lastCursor. Each move hands a vertical
 * distance to ScrollBy, which climbs until an override acts on it. Create sets the parent page, so
 * nothing climbs before it has run.
 */
#include "dialogs/LDialog.h"

#include "platform/user/Input.h"
#include "platform/user/Resources.h"

namespace {

// The margin kept above and below a rectangle made visible.
constexpr int kEnsureVisibleMargin = 2;

} // namespace

// clang-format off
BEGIN_MESSAGE_MAP(LDialog, CDialog)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_MBUTTONDOWN()
    ON_WM_MBUTTONDBLCLK()
    ON_WM_MBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()
// clang-format on

LDialog::LDialog(UINT templateId, CWnd* parent) noexcept : CDialog(templateId, parent) {}

LDialog::~LDialog() {
    if (m_hWnd != nullptr && IsWindow(m_hWnd)) {
        DestroyWindow();
    }
    m_parentPage = nullptr;
    m_grabCursor = nullptr;
    m_previousCursor = nullptr;
}

// The parent page is set before the window is made, so requests raised during creation already
// climb the chain.
BOOL LDialog::Create(UINT templateId, CWnd* parent) {
    m_parentPage = dynamic_cast<LDialog*>(parent);
    m_grabCursor = LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kGrabCursorId));
    return CDialog::Create(templateId, parent);
}

void LDialog::EnsureVisible(const RECT& rect) {
    if (m_parentPage != nullptr) {
        m_parentPage->EnsureVisible(rect);
        return;
    }
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    // With a client area from 100 to 500, a rectangle from 520 to 540 becomes 518 to 542 and
    // scrolls by 42; one from 50 to 70 scrolls by -52.
    const int top = static_cast<int>(rect.top) - kEnsureVisibleMargin;
    const int bottom = static_cast<int>(rect.bottom) + kEnsureVisibleMargin;
    if (top < client.top) {
        ScrollBy(top - client.top);
        return;
    }
    if (bottom > client.bottom) {
        int dy = bottom - client.bottom;
        // Showing the bottom would push the top out, so the top wins: 300 to 800 gives 302, cut to
        // 198.
        if (top - dy < client.top) {
            dy = top - client.top;
        }
        if (dy > 0) {
            ScrollBy(dy);
        }
    }
}

void LDialog::OnControlFocus(bool takesText, HWND control) {
    if (m_parentPage != nullptr) {
        m_parentPage->OnControlFocus(takesText, control);
    }
}

void LDialog::OnControlKillFocus(bool takesText) {
    if (m_parentPage != nullptr) {
        m_parentPage->OnControlKillFocus(takesText);
    }
}

void LDialog::ScrollBy(int dy) {
    if (m_parentPage != nullptr) {
        m_parentPage->ScrollBy(dy);
    }
}

void LDialog::BeginDragScroll() {
    POINT cursor{};
    if (m_dragScrolling || !GetCursorPos(&cursor)) {
        return;
    }
    m_lastCursor = cursor;
    m_dragScrolling = true;
    SetCapture();
    if (m_grabCursor != nullptr) {
        m_previousCursor = SetCursor(m_grabCursor);
    }
}

void LDialog::DragScrollMove() {
    POINT cursor{};
    if (!m_dragScrolling || !GetCursorPos(&cursor)) {
        return;
    }
    // Screen positions are compared because the page itself moves under the pointer while it
    // scrolls.
    const int dy = static_cast<int>(m_lastCursor.y - cursor.y);
    m_lastCursor = cursor;
    ScrollBy(dy);
}

void LDialog::EndDragScroll() {
    if (m_leftDown || m_middleDown || !m_dragScrolling) {
        return;
    }
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; the nested
    // EndDragScroll then returns at the test above.
    m_dragScrolling = false;
    if (GetCapture() == m_hWnd) {
        ReleaseCapture();
    }
    if (m_grabCursor != nullptr) {
        SetCursor(m_previousCursor);
        m_previousCursor = nullptr;
    }
}

void LDialog::CancelDragScroll() {
    m_leftDown = false;
    m_middleDown = false;
    EndDragScroll();
}

void LDialog::OnOK() {}

BOOL LDialog::PreTranslateMessage(MSG* message) {
    if (message != nullptr && message->message == WM_KEYDOWN &&
        (message->wParam == VK_RETURN || message->wParam == VK_ESCAPE)) {
        // Going straight to CWnd leaves out CDialog's dialog key handling, which would take both
        // keys.
        return CWnd::PreTranslateMessage(message);
    }
    return CDialog::PreTranslateMessage(message);
}

void LDialog::PreSubclassWindow() {
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    CDialog::PreSubclassWindow();
}

void LDialog::PressForDragScroll(bool& buttonDown) {
    Default();
    buttonDown = true;
    BeginDragScroll();
}

// The flag is cleared first because EndDragScroll tests it: with both buttons down, the first
// release leaves the drag running.
void LDialog::ReleaseForDragScroll(bool& buttonDown) {
    buttonDown = false;
    EndDragScroll();
    Default();
}

void LDialog::OnLButtonDown(UINT, CPoint) {
    PressForDragScroll(m_leftDown);
}

// The second press of a quick pair arrives as a double click instead of a button down, so it has
// to start a drag too.
void LDialog::OnLButtonDblClk(UINT, CPoint) {
    PressForDragScroll(m_leftDown);
}

void LDialog::OnLButtonUp(UINT, CPoint) {
    ReleaseForDragScroll(m_leftDown);
}

void LDialog::OnMButtonDown(UINT, CPoint) {
    PressForDragScroll(m_middleDown);
}

void LDialog::OnMButtonDblClk(UINT, CPoint) {
    PressForDragScroll(m_middleDown);
}

void LDialog::OnMButtonUp(UINT, CPoint) {
    ReleaseForDragScroll(m_middleDown);
}

void LDialog::OnRButtonDown(UINT, CPoint) {
    Default();
    CancelDragScroll();
}

void LDialog::OnMouseMove(UINT, CPoint) {
    DragScrollMove();
    Default();
}

void LDialog::OnCaptureChanged(CWnd*) {
    CancelDragScroll();
    Default();
}
