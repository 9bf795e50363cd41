#pragma once

// The bound check box: an owner-drawn button that shows an int value (0 no mark, 2 the third
// state, anything else the mark) and advances it by one operation 7 per click.
//
// Geometry of the paint (item rectangle r, client coordinates):
//
//     r.left
//     |[13 x 13 box: frame 3/2, frame 5/4, 9 x 9 interior]  + 15: caption at one space
//     |  interior: pressed 1; enabled: third state 2, at reference 12, else 14;
//     |            disabled: at reference or third state 1, else 14
//     |  mark:     three two-segment polylines; enabled and not third: 11 at reference, 13
//     |            off; disabled or third state: 3
//
// The box is vertically centred ((height - 13) / 2); the focus rectangle hugs the caption. The
// control changes nothing by itself: the mark follows the committed notification.

#include "dialogs/LBoundControl.h"
#include "dialogs/LOwnerDrawnButton.h"

class LCheckbox : public LOwnerDrawnButton, public LBoundControl {
public:
    LCheckbox() noexcept : LBoundControl(static_cast<CWnd&>(*this)) {}

    /// Re-reads the value: reference look, the int of field 1 (kept when unreadable), enabled;
    /// then repaints at once. A control without a window only takes the value.
    void Refresh();
    void OnValueNotify() override { Refresh(); }

    /// The value shown (0 at construction).
    [[nodiscard]] int32_t GetShownValue() const noexcept { return m_value; }
    /// The focus rectangle computed by the last paint (client coordinates).
    [[nodiscard]] const RECT& GetFocusRect() const noexcept { return m_focusRect; }

    /// Paints the item rectangle `rect` in the owner-draw state `state` (ODS_*).
    void Paint(HDC dc, const RECT& rect, UINT state) override;

    /// Makes the button owner-drawn (style 0xB, with redraw).
    void PreSubclassWindow() override;

protected:
    void OnClicked();
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnMButtonDblClk(UINT flags, CPoint point);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    UINT OnGetDlgCode();

    DECLARE_MESSAGE_MAP()

private:
    // Inverts the stored focus rectangle on a context of the control's own window.
    void InvertFocusRect();

    int32_t m_value = 0;
    bool m_focusDrawn = false;
    RECT m_focusRect{0, 0, 0, 0};
};
