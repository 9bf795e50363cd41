#pragma once

// The pointer over the Super Preview window: the cursor's hiding in full screen (the hidden flag,
// the tick at which a shown cursor hides, the tick a hidden cursor's moves started, the point
// where it rests), the mouse's pressed buttons and their drag (where the drag was last taken,
// the first press's message time, whether the press became a drag), and the modal nesting count
// of the menus and dialogs open over the window. The window runs the steps that need it (the
// capture, the frame timer, the context menu, the scrub) on what these operations answer.
//
// Invariants:
// - The cursor is hidden exactly while the system's display count (ShowCursor) is lowered by
//   one on its account: each change of the hidden flag changes the count once, a request that
//   changes nothing leaves it.
// - A hidden cursor comes back only by a move of more than kPreviewCursorReveal pixels from where
//   it rests (or by ShowForAWhile); a shown one hides only when its deadline has come.
// - The modal nesting count is never below 0; while it is above 0 the pointer does not count as
//   over the focused window, so the cursor does not hide.
// - The pressed-button set holds only kPreviewButton* bits. The first press (no button held)
//   takes the drag's position and time and clears drag-started; drag-started stays set until
//   then, so the right button's release after a scrub can tell it from a click.

#include "platform/gdi/UiTypes.h"

/// What a move asks of the cursor's owner after the pointer's state was updated.
enum class LPreviewCursorStep {
    None,          // nothing: the cursor stays as it is
    ShowForAWhile, // show it and start its time again (a reveal or a re-arm)
    AutoHide,      // hide it when its time is up over the focused window, else show it
};

class LPreviewPointer {
public:
    // --- The cursor ---
    [[nodiscard]] bool IsCursorHidden() const noexcept { return m_cursorHidden; }
    /// Hides or shows the pointer through the system's display count, once per change.
    void SetCursorHidden(bool hidden);
    /// Shows a hidden cursor and gives it kPreviewCursorHideDelay ticks from `now`.
    void ShowForAWhile(int now);
    /// Hides a shown cursor whose time is up at tick `now`.
    void HideWhenDue(int now);
    /// The cursor's part of a move to client point `point` at tick `now`: hiding, re-arming,
    /// revealing. The resting point and the move-start tick are updated; the answer says what
    /// the owner runs next.
    [[nodiscard]] LPreviewCursorStep TrackMove(POINT point, int now) noexcept;
    /// True only with no menu or dialog open, in full screen (`fullScreen`), with the focus on
    /// `window` and the pointer over it.
    [[nodiscard]] bool IsOverFocusedWindow(HWND window, bool fullScreen) const;

    // --- Menus and dialogs open over the window ---
    void RaiseModalNesting() noexcept { ++m_modalNesting; }
    /// One fewer; never below 0.
    void LowerModalNesting() noexcept;
    [[nodiscard]] int GetModalNesting() const noexcept { return m_modalNesting; }

    // --- The buttons and the drag ---
    /// The pressed buttons (kPreviewButton* bits).
    [[nodiscard]] int GetPressedButtons() const noexcept { return m_buttons; }
    [[nodiscard]] bool IsDragStarted() const noexcept { return m_dragStarted; }
    /// Whether pressing `button` takes the mouse's capture: it is the left or middle button and
    /// neither is held.
    [[nodiscard]] bool PressTakesCapture(int button) const noexcept;
    /// Whether releasing `button` gives the capture back: the left or middle button is held and
    /// none of them remains without `button`.
    [[nodiscard]] bool ReleaseEndsCapture(int button) const noexcept;
    /// The press of `button` at client point `point` and message time `time`: the first press
    /// takes the drag's start; the button joins the set.
    void Press(int button, POINT point, LONG time) noexcept;
    /// The release of `button`; false when the set did not hold it (it went down elsewhere).
    bool Release(int button) noexcept;
    /// A move's key flags (MK_*) say which buttons are down: a button released where the window
    /// did not see it (the right one is not captured) is no longer held.
    void KeepHeld(UINT keyFlags) noexcept;
    /// The drag's part of a move to client point `point` at message time `time`, with a button
    /// held: false while the press has not become a drag (closer than kPreviewDragDistance on
    /// both axes and no later than kPreviewDragDelay ms after the press). Otherwise the drag has
    /// started, `step` is the move since the last drag position and `point` becomes that.
    [[nodiscard]] bool DragTo(POINT point, LONG time, POINT& step) noexcept;

private:
    // cursor: hidden (the system's display count lowered by one); the tick at which a shown
    // cursor hides; the tick a hidden cursor's moves started (0: none); where it rests
    bool m_cursorHidden = false;
    int m_cursorDeadline = 0;
    int m_cursorMoveStart = 0;
    int m_cursorLastX = 0;
    int m_cursorLastY = 0;
    // raised by LSuperPreviewModalScope
    int m_modalNesting = 0;
    // mouse: the pressed buttons (kPreviewButton* bits); where the drag was last taken and when
    // the first button went down (message time); drag-started stays set until the next first
    // press
    int m_buttons = 0;
    int m_dragX = 0;
    int m_dragY = 0;
    LONG m_pressTime = 0;
    bool m_dragStarted = false;
};
