#pragma once

// The class library's control classes: thin CWnd wrappers over the button and trackbar messages,
// attached to a dialog's controls by DDX_Control. Unattached, each call answers 0 and does
// nothing (SendMessage to a null window).

#include "platform/classlib/Wnd.h"
#include "platform/controls/CommonControls.h"
#include "platform/controls/Controls.h"
#include "platform/user/MessageQueue.h"

#pragma GCC visibility push(default)

class CButton : public CWnd {
public:
    /// BM_GETSTATE: BST_PUSHED while the button is held down, with the check state.
    [[nodiscard]] UINT GetState() const {
        return static_cast<UINT>(::SendMessageA(m_hWnd, BM_GETSTATE, 0, 0));
    }
};

class CSliderCtrl : public CWnd {
public:
    /// TBM_SETRANGE: the range [minimum, maximum], redrawn when `redraw`.
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE) {
        ::SendMessageA(m_hWnd, TBM_SETRANGE, static_cast<WPARAM>(redraw),
                       MAKELPARAM(static_cast<WORD>(minimum), static_cast<WORD>(maximum)));
    }
    /// TBM_SETPOS with redraw: the thumb moves without a notification.
    void SetPos(int position) {
        ::SendMessageA(m_hWnd, TBM_SETPOS, TRUE, static_cast<LPARAM>(position));
    }
    /// TBM_GETPOS.
    [[nodiscard]] int GetPos() const {
        return static_cast<int>(::SendMessageA(m_hWnd, TBM_GETPOS, 0, 0));
    }
};

#pragma GCC visibility pop
