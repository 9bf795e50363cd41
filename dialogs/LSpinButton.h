#pragma once

// The part the two spinners share: an owner-drawn bound button without a tab stop that tracks
// its held mouse buttons and turns the mouse, the focus and the capture into gestures.
//
//     left or middle down   that button's flag, then PressAt
//     left or middle up     clear its flag; the gesture ends when neither is held
//     mouse move            MouseMove
//     lost capture or focus with a button held: both flags cleared, the gesture ends
//
// The spinner decides what a press, a double click, the right button and the keys do. The
// background is never erased (the paint covers every pixel); a fine step is the middle button
// held or the control key down.
// User-interface thread only.

#include "dialogs/LBoundControl.h"
#include "dialogs/LOwnerDrawnButton.h"

class LSpinButton : public LOwnerDrawnButton, public LBoundControl {
public:
    LSpinButton() noexcept : LBoundControl(static_cast<CWnd&>(*this)) {}

    /// Owner-drawn (style 0xB, with redraw) and without a tab stop: Tab skips the spinner, a
    /// press gives it the focus.
    void PreSubclassWindow() override;

protected:
    /// A press of the left or middle button (its flag already set).
    virtual void PressAt(CPoint point) = 0;
    virtual void MouseMove(CPoint point) = 0;
    /// Ends a running gesture like a release.
    virtual void EndGesture() = 0;

    /// Middle button held or control key down.
    [[nodiscard]] bool IsFineStep() const;
    /// Both button flags cleared.
    void ForgetButtons() noexcept;
    /// Enables the window when the value is enabled or a gesture keeps it enabled; the keep flag
    /// follows `keepWhileBusy` when the value is disabled. Then the window is updated at once.
    void RefreshEnabled(bool valueEnabled, bool keepWhileBusy);
    /// The end of a gesture for the enabled state: a kept window is disabled now.
    void DropKeptEnabled();
    /// Releases the mouse capture when the spinner holds it.
    void ReleaseOwnCapture();

    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMButtonDown(UINT flags, CPoint point);
    void OnMButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnCaptureChanged(CWnd* window);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    BOOL OnEraseBkgnd(CDC* dc);

    DECLARE_MESSAGE_MAP()

    bool m_keepEnabled = false;
    bool m_leftDown = false;
    bool m_middleDown = false;
};
