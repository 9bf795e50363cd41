#pragma once

// The base of every parameter page and of the page container (LDialogManager).
//
// A page is a modeless child dialog made from a template. It remembers the LDialog it was
// created in (its parent page, normally the container) and passes three things up that chain to
// the outermost page, which acts on them:
//
//     control focus      --> OnControlFocus / OnControlKillFocus --> parent page ... container
//     visibility request --> EnsureVisible                       --> parent page ... container
//     drag scrolling     --> ScrollBy                            --> parent page ... container
//
// Drag scrolling: the left or middle button held on the page's background scrolls the
// container with the pointer (moving the pointer up by n pixels scrolls by +n), with the mouse
// captured and the open-hand cursor (resource 2194) shown; it ends when the last of the two
// buttons is released, on a right click or when another window takes the capture.
//
//     idle --(left or middle down)--> scrolling --(both up, right down, capture lost)--> idle
//
// Enter and Esc reach the focused control (an edit field commits or restores with them); a
// default button never closes a page (OnOK does nothing). Pages carry WS_EX_CONTROLPARENT, so
// Tab walks from the enclosing window into their controls. User-interface thread only.

#include "platform/classlib/Dlg.h"

/// The open-hand cursor of drag scrolling (32 x 32, hot spot 16, 14).
inline constexpr UINT kGrabCursorId = 2194;

class LDialog : public CDialog {
public:
    /// A page of template `templateId`; no window yet.
    explicit LDialog(UINT templateId = 0, CWnd* parent = nullptr) noexcept;
    /// Destroys the window when it still exists.
    ~LDialog() override;

    /// Remembers `parent` as the parent page when it is an LDialog (none otherwise), loads the
    /// grab cursor from the resource module and makes the modeless dialog of `templateId`.
    /// FALSE when the dialog could not be made.
    BOOL Create(UINT templateId, CWnd* parent);

    /// Brings `rect` (screen coordinates) with 2 pixels above and below into the outermost
    /// page's client area with the least scrolling; a rectangle taller than the client area is
    /// aligned at its top. A page with a parent page passes the request on.
    void EnsureVisible(const RECT& rect);

    /// A control got the focus (`takesText` for edit fields): passed to the parent page.
    virtual void OnControlFocus(bool takesText, HWND control);
    /// A control lost the focus: passed to the parent page.
    virtual void OnControlKillFocus(bool takesText);
    /// Scrolls the container's content by `dy` pixels (positive moves it up): passed to the
    /// parent page; the container scrolls.
    virtual void ScrollBy(int dy);
    /// Starts drag scrolling when none runs and the cursor position can be read.
    virtual void BeginDragScroll();
    /// While drag scrolling: ScrollBy(last y - cursor y).
    virtual void DragScrollMove();
    /// Ends drag scrolling once neither the left nor the middle button is held.
    virtual void EndDragScroll();
    /// Forgets both buttons, then EndDragScroll.
    virtual void CancelDragScroll();

    /// Nothing: a default button never closes a page.
    void OnOK() override;
    /// Enter and Esc skip the dialog keys and reach the focused control; everything else as a
    /// dialog.
    BOOL PreTranslateMessage(MSG* message) override;
    /// Adds WS_EX_CONTROLPARENT.
    void PreSubclassWindow() override;

    /// The page this page was created in, when that is an LDialog; else null.
    [[nodiscard]] LDialog* GetParentPage() const noexcept { return m_parentPage; }
    /// A drag scroll runs.
    [[nodiscard]] bool IsDragScrolling() const noexcept { return m_dragScrolling; }

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMButtonDown(UINT flags, CPoint point);
    void OnMButtonDblClk(UINT flags, CPoint point);
    void OnMButtonUp(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnCaptureChanged(CWnd* window);

    DECLARE_MESSAGE_MAP()

private:
    // A left or middle press on the background: default handling, then drag scrolling.
    void PressForDragScroll(bool& buttonDown);
    // A release: the button forgotten, drag scrolling ended when it was the last, default.
    void ReleaseForDragScroll(bool& buttonDown);

    LDialog* m_parentPage = nullptr;
    bool m_leftDown = false;
    bool m_middleDown = false;
    bool m_dragScrolling = false;
    POINT m_lastCursor{0, 0};
    HCURSOR m_grabCursor = nullptr;
    HCURSOR m_previousCursor = nullptr;
};
