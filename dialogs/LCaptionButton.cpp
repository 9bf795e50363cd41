/*
 * Draws the header strip of a page that can be folded away, and opens or closes that page on a
 * click. The open flag lives here: OnClicked flips it, then asks the owner to lay out and to bring
 * the strip into view. Create must succeed before clicks and focus changes reach an owner, since
 * the handlers pass over a null m_owner. Paint works from m_open, the window text and the
 * owner-draw state.
 */
#include "dialogs/LCaptionButton.h"

#include "dialogs/LDialogManager.h"
#include "dialogs/LGlobalOverridesForControls.h"
#include "platform/controls/Controls.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Paint.h"

#include <string>
#include <utility>

namespace {

constexpr int kCaptionSignSize = 7;
// The text area starts 7 x 5 / 2 pixels in, and 4 more for the text itself.
constexpr int kCaptionTextInset = kCaptionSignSize * 5 / 2;

// A pen of `colour` selected into `dc` for the holder's life.
class CaptionPen {
public:
    CaptionPen(HDC dc, int width, COLORREF colour)
        : m_dc(dc), m_pen(CreatePen(PS_SOLID, width, colour)), m_old(SelectObject(dc, m_pen)) {}
    ~CaptionPen() {
        // The old pen goes back first, because GDI does not delete a pen that is still selected
        // into a context.
        SelectObject(m_dc, m_old);
        DeleteObject(m_pen);
    }
    CaptionPen(const CaptionPen&) = delete;
    CaptionPen& operator=(const CaptionPen&) = delete;

private:
    HDC m_dc;
    // Members are initialised in the order declared, so m_pen has to stand before m_old, whose
    // initialiser selects it.
    HPEN m_pen;
    HGDIOBJ m_old;
};

} // namespace

// clang-format off
BEGIN_MESSAGE_MAP(LCaptionButton, LPressButton)
    ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()
// clang-format on

LCaptionButton::~LCaptionButton() {
    m_owner = nullptr;
}

BOOL LCaptionButton::Create(const char* caption, LDialogManager* owner, bool open, bool group) {
    m_open = open;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW | (group ? WS_GROUP : 0);
    if (owner == nullptr || !CWnd::Create("BUTTON", caption != nullptr ? caption : "", style,
                                          CRect(0, 0, 0, 0), owner, 0)) {
        m_owner = nullptr;
        return FALSE;
    }
    m_owner = owner;
    SetFont(owner->GetFont(), FALSE);
    return TRUE;
}

void LCaptionButton::OnClicked() {
    if (m_owner == nullptr) {
        return;
    }
    m_open = !m_open;
    m_owner->Layout();
    CRect rect;
    // The rectangle is read after Layout, which may have moved the header. A header at 100 to 120
    // with an extra height of 200 asks for 100 to 320 when it has just opened, and for 100 to 120
    // when closed.
    GetWindowRect(&rect);
    if (m_open) {
        rect.bottom += m_extraHeight;
    }
    m_owner->EnsureVisible(rect);
}

void LCaptionButton::OnSetFocus(CWnd*) {
    Default();
    if (m_owner != nullptr) {
        CRect rect;
        GetWindowRect(&rect);
        m_owner->EnsureVisible(rect);
        m_owner->OnControlFocus(false, m_hWnd);
    }
}

void LCaptionButton::OnKillFocus(CWnd*) {
    Default();
    if (m_owner != nullptr) {
        m_owner->OnControlKillFocus(false);
    }
}

void LCaptionButton::Paint(HDC dc, const RECT& itemRect, UINT state) {
    // The saved state covers the brush, font, colours and background mode set below, so they are
    // not put back one by one.
    const int saved = SaveDC(dc);
    CRect rect(itemRect);
    const bool pressed = (state & ODS_SELECTED) != 0;
    COLORREF frame = GetControlColor(kControlColorHeaderFrame);
    COLORREF edge = GetControlColor(kControlColorHeaderEdge);
    if (pressed) {
        std::swap(frame, edge);
    }
    const HBRUSH face = CreateSolidBrush(GetControlColor(kControlColorHeaderFace));
    SelectObject(dc, face);
    {
        const CaptionPen pen(dc, 0, frame);
        Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    }
    {
        const CaptionPen pen(dc, 1, edge);
        MoveToEx(dc, rect.left, rect.bottom - 1, nullptr);
        LineTo(dc, rect.left, rect.top);
        LineTo(dc, rect.right, rect.top);
    }
    {
        const CaptionPen pen(dc, 1, GetControlColor(kControlColorHeaderText));
        const int x0 = rect.left + kCaptionSignSize;
        const int yc = rect.Height() / 2 + rect.top;
        MoveToEx(dc, x0, yc, nullptr);
        LineTo(dc, x0 + kCaptionSignSize, yc);
        if (!m_open) {
            MoveToEx(dc, x0 + 3, yc - 3, nullptr);
            // LineTo leaves out its end point, so this stroke covers yc - 3 to yc + 3. That is 7
            // pixels, like the horizontal one, which it crosses in the middle at x0 + 3.
            LineTo(dc, x0 + 3, yc + 4);
        }
    }
    rect = CRect(rect.left + kCaptionTextInset, rect.top + 1, rect.right - kCaptionSignSize,
                 rect.bottom - 1);
    const CRect focus = rect;

    const std::string text = GetWindowText();
    if (!text.empty()) {
        // kCaptionTextInset is 7 * 5 / 2 = 17 in whole numbers, so with 4 more the text starts 21
        // pixels from the item's left edge.
        CRect textRect(rect.left + 4, rect.top, rect.right - 3, rect.bottom);
        if (pressed) {
            textRect =
                CRect(textRect.left + 1, textRect.top + 1, textRect.right + 1, textRect.bottom + 1);
        }
        SelectControlFont(dc, m_hWnd);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetControlColor(kControlColorHeaderText));
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                  DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
    if ((state & ODS_FOCUS) != 0) {
        const RECT ring{focus.left + 1, focus.top + 1, focus.right - 1, focus.bottom - 1};
        DrawFocusRect(dc, &ring);
    }
    RestoreDC(dc, saved);
    // The brush can be deleted only now that RestoreDC has taken it out of the context.
    DeleteObject(face);
}
