#pragma once

// The header of one page in the page container: an owner-drawn button, bound to no value, that
// shows a plus (page closed) or minus (page open) and the page title, and opens or closes its
// page on a click.
//
//     +--frame 9 (8 when pressed)----------------------------------------+
//     |edge 8 (9 when pressed)                                           |
//     |   -+-   Title text, one line, ellipsis at the end ...            |   face: role 6
//     +------------------------------------------------------------------+
//      left+7: the 7-pixel sign (role 7); left+21: the text (role 7, moved by 1, 1 when pressed)
//
// A click toggles the open state, has the owner lay out its pages and makes the header, with
// the page below it when now open (the extra height), visible. Focus and its loss are reported
// to the owner. A header whose creation failed has no owner and does nothing of its own.

#include "dialogs/LOwnerDrawnButton.h"

class LDialogManager;

class LCaptionButton : public LPressButton {
public:
    LCaptionButton() noexcept = default;
    /// Clears the owner before the window goes.
    ~LCaptionButton() override;

    /// Makes the header: a child of `owner` with the caption as its text, visible, tab stop,
    /// owner-drawn (and WS_GROUP when `group`), an empty rectangle and id 0, in the owner's font
    /// (set without redraw). FALSE when it could not be made; the owner is then cleared.
    BOOL Create(const char* caption, LDialogManager* owner, bool open, bool group);

    /// The height of the page below the header (pixels), which a click that opens the page
    /// makes visible with the header.
    void SetExtraHeight(int pixels) noexcept { m_extraHeight = pixels; }
    [[nodiscard]] int GetExtraHeight() const noexcept { return m_extraHeight; }
    /// The page below is shown.
    [[nodiscard]] bool IsOpen() const noexcept { return m_open; }
    [[nodiscard]] LDialogManager* GetOwner() const noexcept { return m_owner; }

    void Paint(HDC dc, const RECT& rect, UINT state) override;

protected:
    void OnClicked();
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);

    DECLARE_MESSAGE_MAP()

private:
    LDialogManager* m_owner = nullptr;
    bool m_open = true;
    int m_extraHeight = 0;
};
