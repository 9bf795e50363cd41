#pragma once

// The bound push button: shows an int value as a raised (0) or pressed (anything else) button.
//
//     mode     chosen when subclassed             click sends (field 1, flags 0x10408)
//     push     style bit 0x2 clear                operation 7: next value, wrapping
//     toggle   style bit 0x2 set (check kinds)    operation 2 with 1 when raised, 0 when pressed
//
// The look changes only through the committed notification. A toggle button that is pressed
// shows the halftone mix of face and highlight; the text is centred, greyed when disabled. The
// button has no reference look and no Ctrl+D; on getting the focus it asks its page to show it
// but reports no focus.

#include "dialogs/LBoundControl.h"
#include "dialogs/LOwnerDrawnButton.h"

class LButton : public LPressButton, public LBoundControl {
public:
    LButton() noexcept : LBoundControl(static_cast<CWnd&>(*this)) {}

    /// Re-reads the value: pressed from the int of field 1 (kept when unreadable), enabled;
    /// then repaints at once.
    void Refresh();
    void OnValueNotify() override { Refresh(); }

    /// The button is in toggle mode.
    [[nodiscard]] bool IsToggle() const noexcept { return m_toggle; }
    /// The bound value is not 0.
    [[nodiscard]] bool IsPressed() const noexcept { return m_pressed; }

    void Paint(HDC dc, const RECT& rect, UINT state) override;

    /// Toggle mode from style bit 0x2; the button type becomes owner-drawn (0xB), with redraw.
    void PreSubclassWindow() override;

protected:
    void OnClicked();
    void OnSetFocus(CWnd* old);

    DECLARE_MESSAGE_MAP()

private:
    bool m_toggle = false;
    bool m_pressed = false;
};
