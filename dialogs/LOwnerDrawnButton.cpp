/*
 * Gives owner-drawn buttons their painting and mouse behaviour. Draw requests arrive through
 * OnChildNotify and end in the derived class's Paint, while the mouse handlers turn their events
 * into left-button messages sent back to the same window.
 */
#include "dialogs/LOwnerDrawnButton.h"

#include "platform/gdi/Gdi.h"

// clang-format off
BEGIN_MESSAGE_MAP(LOwnerDrawnButton, CWnd)
    ON_WM_MBUTTONDOWN()
    ON_WM_MBUTTONUP()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(LPressButton, LOwnerDrawnButton)
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MBUTTONDBLCLK()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()
// clang-format on

BOOL LOwnerDrawnButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_DRAWITEM && lParam != 0) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        Paint(item->hDC, item->rcItem, item->itemState);
        if (result != nullptr) {
            *result = TRUE;
        }
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, result);
}

void LOwnerDrawnButton::OnMButtonDown(UINT, CPoint) {
    SendToSelf(WM_LBUTTONDOWN);
}

void LOwnerDrawnButton::OnMButtonUp(UINT, CPoint) {
    SendToSelf(WM_LBUTTONUP);
}

void LOwnerDrawnButton::SendToSelf(UINT message) {
    // Sent, not posted: the control has handled the left-button message before the mouse handler
    // returns.
    SendMessage(message, 0, 0);
}

void LPressButton::OnLButtonDblClk(UINT, CPoint) {
    SendToSelf(WM_LBUTTONDOWN);
}

void LPressButton::OnMButtonDblClk(UINT, CPoint) {
    SendToSelf(WM_LBUTTONDOWN);
}

BOOL LPressButton::OnEraseBkgnd(CDC*) {
    // TRUE reports the background as erased, so Paint must cover the whole item rectangle.
    return TRUE;
}

HGDIOBJ SelectControlFont(HDC dc, HWND window) {
    const auto font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    // The caller selects a non-null result back when done drawing.
    return font != nullptr ? SelectObject(dc, font) : nullptr;
}
