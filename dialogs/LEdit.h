#pragma once

// The bound text field of the pages: an "EDIT" window that shows one published value as text and
// sends what the user types while the typing goes on.
//
// Typing (operation 4, the whole window text, flags 0x1000C plus the phase):
//
//     idle --first change--> open (0x1030C) --each further change--> open (0x1020C)
//     open --Enter, focus loss, Esc (text restored first)--> idle (0x1040C), value shown again
//     idle --Enter--> idle (0x1040C): Enter always commits, also without typing
//
// Keys: Page Up and Page Down step a numeric value by +-100 units as one final step (0x1040C,
// plus 0x1000 with Ctrl); Ctrl+D resets a value with reference marking. Enter and Esc stay with
// the field (its dialog code wants them; their characters are swallowed), so a dialog never
// turns them into its default or cancel command.
//
// Mouse: a button held on the field selects text as usual; a vertical flick of more than 10 px
// within 0.2 s (20 ticks) turns it into a drag that steps a numeric value by 10 units a pixel
// (up increases) like a spinner, with the pointer hidden and held at the press point:
//
//     idle --left/middle down--> held --|dy| > 10 px within 20 ticks--> dragging (0x10309, 0)
//     dragging --move--> (last y - y) x 10 units (0x10209, plus 0x1000 when fine), pointer back
//     dragging --last button up, right button, lost capture or focus, Esc--> idle (0x10409, 0)
//
// A fine step is the middle button held or the control key down. Steps go to field 1 through a
// movement accumulator in 1/65536 units that keeps what the value did not use; a text value gets
// no steps at all.
//
// Colours: at the reference the field answers no brush to its reflected colour request, so its
// parent's (normally the platform's) colours apply; off the reference it draws role 13 on role
// 14 with a brush it keeps until role 14's colour changes.
//
// Invariants:
// - The field never replaces the text being typed with the echo of its own change: while it
//   sends (not sending false) a committed notification only updates the reference look.
// - Text the field sets itself never produces a message (live updates are off meanwhile).
// - Every first or intermediate message is followed by its final one, also when the window goes
//   away in the middle of the typing or of the drag; a drag that hid the pointer shows it again.
// - A value disabled during a drag leaves the field enabled until the drag ends.
// User-interface thread only.

#include "dialogs/LBoundControl.h"
#include "system/base/XAString.h"

#include <cstdint>

/// What a field's text is: plain text, or the path of a file, which the field shows and takes in
/// the Linux form ("/home/you/a.bmp") while the value keeps the system's (UserPathOf,
/// SystemPathOf).
enum class LEditTextForm {
    kText,
    kPath,
};

/// The flag word of the field's text messages without their phase: quiet, by the user, act on
/// the final step only.
inline constexpr uint32_t kEditTextFlags = 0x1000C;
/// Units of one Page Up or Page Down, and of one pixel of drag.
inline constexpr int32_t kEditPageUnits = 100;
inline constexpr int32_t kEditPixelUnits = 10;
/// Vertical pixels the pointer must move (strictly more) within kEditFlickTicks to start a drag.
inline constexpr int kEditFlickPixels = 10;
/// Ticks of 1/100 s after which the flick test starts again from the pointer's position.
inline constexpr int kEditFlickTicks = 20;

class LEdit : public CWnd, public LBoundControl {
public:
    LEdit() noexcept;
    /// Deletes the background brush; the reference disconnects as a member.
    ~LEdit() override;

    /// Shows the value (the subclass's ShowValue) when the field is not sending its own change;
    /// while it is, only the reference look follows.
    void OnValueNotify() override;
    /// Puts the value into the window: the subclass decides how.
    virtual void ShowValue() = 0;
    /// The reference-look rule; repaints (without erasing) when the look changed, then updates
    /// the window at once. The text is not touched.
    void UpdateReferenceLook();

    /// Sends the window text as operation 4: `final` closes the live change (0x1040C) and shows
    /// the value again, else the first (0x1030C) or a further (0x1020C) live message.
    void SendText(bool final);
    /// Sends a step of `movement` units when field 1 is numeric: `finalOnly` for a key step
    /// (0x4, else 0x1), phase first, else last, else intermediate; 0x1000 when `fine`.
    void SendStep(int32_t movement, bool fine, bool first, bool last, bool finalOnly);
    /// Middle button held or control key down.
    [[nodiscard]] bool IsFineStep() const;

    /// Adds the sunken client edge.
    void PreSubclassWindow() override;
    /// The reflected colour requests (WM_CTLCOLOREDIT and WM_CTLCOLORSTATIC) reach CtlColor;
    /// a null brush leaves them to the parent.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    /// Null at the reference (the parent's colours apply); off it sets role 13 text on role 14
    /// into `dc` and returns the kept brush, made again when role 14's colour changed.
    HBRUSH CtlColor(HDC dc);

    /// How the text is shown and sent; plain text unless set. Set before the value is shown.
    void SetTextForm(LEditTextForm form) noexcept { m_textForm = form; }

    [[nodiscard]] bool IsLiveChangeOpen() const noexcept { return m_liveChangeOpen; }
    [[nodiscard]] bool IsDragging() const noexcept { return m_dragging; }
    [[nodiscard]] const XAString<char>& GetCapturedText() const noexcept { return m_capturedText; }
    /// The movement accumulator (1/65536 units).
    [[nodiscard]] int32_t GetAccumulator() const noexcept { return m_accumulator; }
    /// The kept background brush and its colour.
    [[nodiscard]] HBRUSH GetBackgroundBrush() const noexcept { return m_backgroundBrush; }
    [[nodiscard]] COLORREF GetBackgroundColour() const noexcept { return m_backgroundColour; }

protected:
    /// The window text, live updates off meanwhile (no message); selects all and scrolls the
    /// caret into view when the field has the focus.
    void SetTextQuietly(const char* text);
    /// The value's text as the field shows it: a path in the Linux form (the system's form when
    /// it has none), other text as it is.
    [[nodiscard]] XAString<char> ShownText(const XAString<char>& valueText) const;
    /// The window text as the value takes it: a path typed in the Linux form in the system's
    /// form (the value's own text while the field shows it unchanged), other text as it is;
    /// empty without a window.
    [[nodiscard]] XAString<char> TextToSend();
    /// Selects all text and scrolls the caret into view.
    void SelectAllAndShow();
    /// The enabled state of a value: a drag in progress keeps a disabled value's field enabled.
    void ShowEnabled(bool valueEnabled);

    void OnUpdate();
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnChar(UINT key, UINT repeat, UINT flags);
    LRESULT OnGetDlgCodeQuery(WPARAM wParam, LPARAM lParam);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMButtonDown(UINT flags, CPoint point);
    void OnMButtonDblClk(UINT flags, CPoint point);
    void OnMButtonUp(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnCaptureChanged(CWnd* window);
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

    bool m_keepEnabled = false;
    bool m_notSending = true;
    bool m_liveUpdatesOn = true;
    bool m_liveChangeOpen = false;
    LEditTextForm m_textForm = LEditTextForm::kText;
    // The text as shown when the typing began (the Linux form for a path), restored by Esc.
    XAString<char> m_capturedText;

private:
    // A left or middle press: its flag, the focus, the capture, the flick test's start.
    void Press(bool& buttonDown, CPoint point);
    // A release: its flag cleared; the gesture ends when neither button is held.
    void Release(bool& buttonDown);
    // Both flags cleared and the gesture ended.
    void CancelGesture();
    // Leaves the drag, releases the capture and drops a kept enabled state.
    void EndGesture();
    void StartDrag(CPoint point);
    void LeaveDrag();
    // The press point in screen coordinates, where the pointer is held while dragging.
    void MovePointerToPressPoint();

    int32_t m_secondWord = 0;
    int32_t m_accumulator = 0;
    bool m_leftDown = false;
    bool m_middleDown = false;
    CPoint m_pressPoint;
    CPoint m_referencePoint;
    int m_referenceTime = 0;
    bool m_dragging = false;
    int m_lastY = 0;
    COLORREF m_backgroundColour;
    HBRUSH m_backgroundBrush;
};

/// The field the pages create: shows the value's own text (ints in decimal, doubles in the
/// value's format, texts as they are).
class LEditString : public LEdit {
public:
    /// Reference look, then the text when field 1 reads as one (kept when it does not; the
    /// captured text follows), then the enabled state; updates the window at once. A field
    /// without a window does nothing.
    void ShowValue() override;
};
