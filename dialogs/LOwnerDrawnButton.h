#pragma once

// The owner-drawn button controls of the pages (check box, push button, page header): a
// "BUTTON" window whose WM_DRAWITEM, reflected from the parent, reaches Paint, and whose middle
// mouse button acts as the left one. The pointer position is not passed on: the forwarded
// messages carry 0 in both parameters.
//
//     LOwnerDrawnButton   middle down -> left down, middle up -> left up
//       LPressButton      also left and middle double click -> left down (a fast second click
//                         is a second press); the background is never erased

#include "platform/classlib/Wnd.h"

class LOwnerDrawnButton : public CWnd {
public:
    /// Paints the item rectangle `rect` in the owner-draw state `state` (ODS_*).
    virtual void Paint(HDC dc, const RECT& rect, UINT state) = 0;

    /// WM_DRAWITEM for this control runs Paint; the rest as CWnd.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    void OnMButtonDown(UINT flags, CPoint point);
    void OnMButtonUp(UINT flags, CPoint point);
    /// Sends `message` to the control itself with both parameters 0.
    void SendToSelf(UINT message);

    DECLARE_MESSAGE_MAP()
};

class LPressButton : public LOwnerDrawnButton {
protected:
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnMButtonDblClk(UINT flags, CPoint point);
    BOOL OnEraseBkgnd(CDC* dc);

    DECLARE_MESSAGE_MAP()
};

/// Selects the window's font (WM_GETFONT) into `dc`, since the owner-draw context has none of
/// its own, and gives back the object it replaced; null when the window has no font (nothing
/// was selected).
HGDIOBJ SelectControlFont(HDC dc, HWND window);
