/*
 * Draws a check box by hand for a bound integer and turns clicks and keys into messages for it.
 * Refresh copies the committed value and the reference look into members and Paint draws from
 * those, so the mark changes only once a notification arrives. Paint also leaves behind
 * m_focusRect and m_focusDrawn, which the focus handlers use to invert the ring without a full
 * repaint.
 */
#include "dialogs/LCheckbox.h"

#include "dialogs/LGlobalOverridesForControls.h"
#include "platform/controls/Controls.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Paint.h"
#include "system/values/LValue.h"
#include "system/values/LValueModifyMsg.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kCheckboxBoxSize = 13;
constexpr int kCheckboxCaptionOffset = 15;
constexpr int32_t kCheckboxThirdState = 2;

// Draws one solid polyline of 1 pixel in `colour`.
void DrawCheckboxPolyline(HDC dc, const POINT (&points)[3], HPEN pen) {
    const HGDIOBJ old = SelectObject(dc, pen);
    Polyline(dc, points, 3);
    SelectObject(dc, old);
}

} // namespace

// clang-format off
BEGIN_MESSAGE_MAP(LCheckbox, LOwnerDrawnButton)
    ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
    ON_WM_KEYDOWN()
    ON_WM_MBUTTONDBLCLK()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_GETDLGCODE()
END_MESSAGE_MAP()
// clang-format on

void LCheckbox::Refresh() {
    const LValue& value = GetLiveValue();
    const bool lookChanged = UpdateReferenceLook(value);
    int32_t read = 0;
    // An unreadable value ends the test here and leaves m_value as it was. The number itself is
    // compared, not just whether it is 0, because 1 and 2 are drawn differently.
    const bool valueChanged = value.GetInt(read, kValueFieldCurrent) && read != m_value;
    if (valueChanged) {
        m_value = read;
    }
    if (!HasWindow()) {
        return;
    }
    // A repaint that would show the same pixels is left out.
    if (lookChanged || valueChanged) {
        InvalidateRect(nullptr, FALSE);
    }
    EnableBoundWindow(value.IsEnabled());
    UpdateWindow();
}

void LCheckbox::PreSubclassWindow() {
    SendMessage(BM_SETSTYLE, BS_OWNERDRAW, TRUE);
    CWnd::PreSubclassWindow();
}

void LCheckbox::Paint(HDC dc, const RECT& itemRect, UINT state) {
    CDC cdc(dc);
    CRect rect(itemRect);
    cdc.FillSolidRect(&rect, GetControlColor(kControlColorFace));

    // The box and its two 3-D frames.
    const int boxTop = (rect.Height() - kCheckboxBoxSize) / 2;
    // For an item 21 high, boxTop is (21 - 13) / 2 = 4 and the box runs from 4 to 17. Each of the
    // two frames takes one pixel off every side, so 13 shrinks to 11 and then to the 9-pixel
    // interior.
    CRect box(rect.left, boxTop, rect.left + kCheckboxBoxSize, boxTop + kCheckboxBoxSize);
    cdc.Draw3dRect(&box, GetControlColor(kControlColorShadow),
                   GetControlColor(kControlColorHighlight));
    box = CRect(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
    cdc.Draw3dRect(&box, GetControlColor(kControlColorDarkShadow),
                   GetControlColor(kControlColorLight));
    box = CRect(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);

    // The interior.
    const bool enabled = IsWindowEnabled() != FALSE;
    const bool third = m_value == kCheckboxThirdState;
    int interior = kControlColorFace;
    if ((state & ODS_SELECTED) == 0) {
        if (enabled) {
            interior = third             ? kControlColorHighlight
                       : m_referenceLook ? kControlColorFieldAtRef
                                         : kControlColorFieldOffRef;
        } else {
            interior = m_referenceLook || third ? kControlColorFace : kControlColorFieldOffRef;
        }
    }
    cdc.FillSolidRect(&box, GetControlColor(interior));

    // The mark.
    if (m_value != 0) {
        const int mark = enabled && !third
                             ? (m_referenceLook ? kControlColorMarkAtRef : kControlColorMarkOffRef)
                             : kControlColorShadow;
        const HPEN pen = CreatePen(PS_SOLID, 1, GetControlColor(mark));
        const int x = box.left;
        const int y = box.top;
        for (int row = 0; row < 3; ++row) {
            // Each row is the same tick one pixel lower, which makes the stroke 3 pixels thick.
            // The first goes from (1, 3) down to (3, 5) and up towards (8, 0). Polyline leaves out
            // its last point, so the three together span 1 to 7 both ways, one pixel clear of the
            // edges of the 9 x 9 interior.
            const POINT points[3] = {{x + 1, y + 3 + row}, {x + 3, y + 5 + row}, {x + 8, y + row}};
            DrawCheckboxPolyline(dc, points, pen);
        }
        DeleteObject(pen);
    }

    // The caption.
    rect.left += kCheckboxCaptionOffset;
    const std::string text = GetWindowText();
    const HGDIOBJ oldFont = SelectControlFont(dc, m_hWnd);
    SIZE textSize{};
    SIZE spaceSize{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &textSize);
    GetTextExtentPoint32A(dc, " ", 1, &spaceSize);
    const int x = rect.left + spaceSize.cx;
    const int y = (rect.Height() - textSize.cy) / 2 + rect.top;
    // The rectangle is clamped to the caption area. With rect.left 15, a space of 4 and a text 40
    // wide, x is 19 and it spans 18 to 60. It is stored because InvertFocusRect must hit the same
    // pixels that are drawn here.
    m_focusRect = RECT{std::max<LONG>(x - 1, rect.left), std::max<LONG>(y - 1, rect.top),
                       std::min<LONG>(x + textSize.cx + 1, rect.right),
                       std::min<LONG>(y + textSize.cy + 2, rect.bottom)};
    const COLORREF oldBack = SetBkColor(dc, GetControlColor(kControlColorFace));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldText = GetTextColor(dc);
    if (enabled) {
        SetTextColor(dc, GetControlColor(kControlColorText));
        TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    } else {
        SetTextColor(dc, GetControlColor(kControlColorHighlight));
        // Disabled text is drawn twice: a light copy one pixel down and right, then the shadow
        // copy over it, which makes it look engraved.
        TextOutA(dc, x + 1, y + 1, text.c_str(), static_cast<int>(text.size()));
        SetTextColor(dc, GetControlColor(kControlColorShadow));
        TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    }
    SetTextColor(dc, oldText);
    SetBkMode(dc, oldMode);
    SetBkColor(dc, oldBack);
    if (oldFont != nullptr) {
        SelectObject(dc, oldFont);
    }

    if ((state & ODS_FOCUS) != 0) {
        m_focusDrawn = true;
        DrawFocusRect(dc, &m_focusRect);
    }
}

void LCheckbox::OnClicked() {
    static_cast<void>(m_ref.SendCycle(kBoundClickFlags, kValueFieldCurrent));
}

void LCheckbox::OnKeyDown(UINT key, UINT, UINT) {
    if (!HandleResetKey(key)) {
        Default();
    }
}

void LCheckbox::OnMButtonDblClk(UINT, CPoint) {
    SendToSelf(WM_LBUTTONDBLCLK);
}

void LCheckbox::InvertFocusRect() {
    const HDC dc = GetDC();
    if (dc != nullptr) {
        // DrawFocusRect is an exclusive-or, so the same call draws the ring the first time and
        // takes it away the second, provided the rectangle is the same.
        DrawFocusRect(dc, &m_focusRect);
        ReleaseDC(dc);
    }
}

void LCheckbox::OnSetFocus(CWnd*) {
    Default();
    // Default may already have repainted the button with ODS_FOCUS, in which case Paint has set
    // the flag; inverting again would wipe the ring out.
    if (!m_focusDrawn) {
        m_focusDrawn = true;
        InvertFocusRect();
    }
    ReportFocus(false, true);
}

void LCheckbox::OnKillFocus(CWnd*) {
    Default();
    if (m_focusDrawn) {
        m_focusDrawn = false;
        InvertFocusRect();
    }
    ReportKillFocus(false);
}

UINT LCheckbox::OnGetDlgCode() {
    return static_cast<UINT>(Default());
}
