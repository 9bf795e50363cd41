/*
 * Shows a bound integer as a raised or pressed button and draws it by hand. PreSubclassWindow
 * takes the mode from the button style it finds. A click then sends a message and leaves m_pressed
 * alone; the committed notification comes back through Refresh, which updates m_pressed and
 * repaints. Paint works from that cached state and the owner-draw flags and does not read the
 * value.
 */
#include "dialogs/LButton.h"

#include "dialogs/LDialog.h"
#include "dialogs/LGlobalOverridesForControls.h"
#include "platform/controls/Controls.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Paint.h"
#include "system/values/LValue.h"
#include "system/values/LValueModifyMsg.h"

#include <string>

namespace {

// The button styles that mean "toggle" (the check-box family).
constexpr DWORD kButtonToggleStyleBit = 0x2;
constexpr DWORD kButtonTypeBits = 0xF;
constexpr int kButtonFocusInset = 2;

} // namespace

// clang-format off
BEGIN_MESSAGE_MAP(LButton, LPressButton)
    ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()
// clang-format on

void LButton::Refresh() {
    const LValue& value = GetLiveValue();
    int32_t read = 0;
    // A failed read ends the test before the comparison, so the initial 0 in read is not mistaken
    // for a released button. Values 1 and 5 both count as pressed, so going from one to the other
    // invalidates nothing.
    const bool pressedChanged = value.GetInt(read, kValueFieldCurrent) && (read != 0) != m_pressed;
    if (pressedChanged) {
        m_pressed = !m_pressed;
    }
    if (!HasWindow()) {
        return;
    }
    // A repaint that would show the same pixels is left out.
    if (pressedChanged) {
        Invalidate(TRUE);
    }
    EnableBoundWindow(value.IsEnabled());
    UpdateWindow();
}

void LButton::PreSubclassWindow() {
    const DWORD style = GetStyle() & 0xFFFFu;
    // The mode must be read before the style changes, because BS_OWNERDRAW is 0xB and has bit 0x2
    // set itself. A BS_AUTOCHECKBOX button (0x3) becomes a toggle, a BS_DEFPUSHBUTTON (0x1) a push
    // button.
    m_toggle = (style & kButtonToggleStyleBit) != 0;
    SendMessage(BM_SETSTYLE, (style & ~kButtonTypeBits) | BS_OWNERDRAW, TRUE);
    LPressButton::PreSubclassWindow();
}

void LButton::OnClicked() {
    if (m_toggle) {
        static_cast<void>(m_ref.SendInt(kBoundClickFlags, m_pressed ? 0 : 1, kValueFieldCurrent));
    } else {
        static_cast<void>(m_ref.SendCycle(kBoundClickFlags, kValueFieldCurrent));
    }
}

void LButton::OnSetFocus(CWnd*) {
    Default();
    if (LDialog* page = ParentPageOf(*this)) {
        CRect rect;
        GetWindowRect(&rect);
        page->EnsureVisible(rect);
    }
}

void LButton::Paint(HDC dc, const RECT& itemRect, UINT state) {
    CDC cdc(dc);
    CRect rect(itemRect);
    const bool selected = (state & ODS_SELECTED) != 0;
    const bool toggledOn = m_toggle && m_pressed;
    const COLORREF highlight = GetControlColor(kControlColorHighlight);
    const COLORREF shadow = GetControlColor(kControlColorShadow);
    if (selected || toggledOn) {
        cdc.Draw3dRect(&rect, shadow, highlight);
    } else {
        cdc.Draw3dRect(&rect, highlight, shadow);
    }
    rect = CRect(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);

    if (toggledOn) {
        const COLORREF oldText = SetTextColor(dc, GetControlColor(kControlColorFace));
        const COLORREF oldBack = SetBkColor(dc, highlight);
        // The halftone brush is a two-colour pattern that takes its colours from the context's
        // text and background colours, so both are set first and put back after.
        FillRect(dc, &rect, CDC::GetHalftoneBrush());
        SetTextColor(dc, oldText);
        SetBkColor(dc, oldBack);
    } else {
        cdc.FillSolidRect(&rect, GetControlColor(kControlColorFace));
    }

    // The focus ring is built from this copy, so it stays still while the pressed text moves by
    // one pixel.
    const CRect focus = rect;
    if (selected) {
        rect = CRect(rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1);
    }

    const std::string text = GetWindowText();
    if (!text.empty()) {
        const HGDIOBJ oldFont = SelectControlFont(dc, m_hWnd);
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        const COLORREF oldText = SetTextColor(dc, GetControlColor(kControlColorText));
        SIZE extent{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        // With left 1, width 58 and a text 24 wide, x is 34 / 2 + 1 = 18.
        const int x = (rect.Width() - extent.cx) / 2 + rect.left;
        const int y = (rect.Height() - extent.cy) / 2 + rect.top;
        const UINT flags = DST_PREFIXTEXT | ((state & ODS_DISABLED) != 0 ? DSS_DISABLED : 0);
        DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(text.c_str()),
                   static_cast<WPARAM>(text.size()), x, y, rect.Width(), rect.Height(), flags);
        SetTextColor(dc, oldText);
        SetBkMode(dc, oldMode);
        if (oldFont != nullptr) {
            SelectObject(dc, oldFont);
        }
    }

    if ((state & ODS_FOCUS) != 0) {
        const RECT ring{focus.left + kButtonFocusInset, focus.top + kButtonFocusInset,
                        focus.right - kButtonFocusInset, focus.bottom - kButtonFocusInset};
        DrawFocusRect(dc, &ring);
    }
}
