/*
 * Runs a popup frame that stacks a toolbar, a separator line and a page manager, and answers the
 * tooltip requests of its controls. The subclass supplies toolbar and manager through two virtual
 * calls; the handlers ask for them anew and test for null, because messages can arrive before
 * either exists. Sizing is split in two: OnGetMinMaxInfo pins the width to what the manager needs,
 * and OnSize hands the manager the height left under the bars.
 */
#include "dialogs/LParameterFrame.h"

#include "dialogs/LDialogManager.h"
#include "platform/classlib/ControlBars.h"
#include "platform/controls/CommonControls.h"
#include "platform/controls/Toolbar.h"
#include "platform/user/StringResource.h"
#include "system/base/CharSets.h"

#include <cstring>

namespace {

constexpr int kParameterFrameMinHeight = 100;
constexpr int kParameterFrameManagerGap = 3; // Between the separator and the manager.
// A tooltip request's buffer holds 80 characters; 79 and a terminator are answered.
constexpr int kParameterFrameTipLength = 79;

} // namespace

// clang-format off
BEGIN_MESSAGE_MAP(LParameterFrame, CDialog)
    ON_WM_CREATE()
    ON_WM_NCHITTEST()
    ON_WM_GETMINMAXINFO()
    ON_WM_SIZE()
    ON_WM_ACTIVATE()
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()
// clang-format on

LParameterFrame::LParameterFrame() noexcept : CDialog(kFrameDialogTemplateId) {}

// The base version would end the dialog, which for a modeless window only hides it; the empty body
// keeps the Enter key from doing that.
void LParameterFrame::OnOK() {}

void LParameterFrame::DoDataExchange(CDataExchange* exchange) {
    DDX_Control(exchange, kFrameSeparatorId, m_separator);
}

BOOL LParameterFrame::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && AnswerTooltip(*header, result)) {
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

bool LParameterFrame::AnswerTooltip(NMHDR& header, LRESULT* result) {
    const bool wide = header.code == TTN_NEEDTEXTW;
    if (!wide && header.code != TTN_NEEDTEXTA) {
        return false;
    }
    UINT_PTR id = header.idFrom;
    // The two layouts differ after the header: each request's flags are read from its own.
    const UINT flags = wide ? reinterpret_cast<NMTTDISPINFOW&>(header).uFlags
                            : reinterpret_cast<NMTTDISPINFOA&>(header).uFlags;
    if ((flags & TTF_IDISHWND) != 0) {
        // With the flag set, idFrom is a window handle. GetDlgCtrlID gives 0 on failure, which the
        // next test turns away.
        id = static_cast<UINT_PTR>(::GetDlgCtrlID(reinterpret_cast<HWND>(id)));
    }
    if (id == 0) {
        return false;
    }
    char text[kParameterFrameTipLength + 1] = {};
    if (LoadStringA(AfxGetResourceHandle(), static_cast<UINT>(id), text, sizeof text) == 0) {
        return false;
    }
    if (wide) {
        auto& request = reinterpret_cast<NMTTDISPINFOW&>(header);
        AnsiToUnicodeText(text, request.szText, kParameterFrameTipLength + 1, u'?');
        // The answer points into the request's own buffer, because the local text is gone once
        // this method returns.
        request.lpszText = request.szText;
    } else {
        auto& request = reinterpret_cast<NMTTDISPINFOA&>(header);
        std::memcpy(request.szText, text, sizeof text);
        request.lpszText = request.szText;
    }
    if (result != nullptr) {
        *result = 0;
    }
    return true;
}

bool LParameterFrame::ShowFrameOnTop() {
    if (m_hWnd == nullptr) {
        return false;
    }
    SetWindowPos(CWnd::FromHandle(HWND_TOP), 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    if (LDialogManager* manager = FrameManager(); manager != nullptr) {
        manager->SetFocusToSelf();
    }
    return true;
}

void LParameterFrame::LayOutOnce() {
    CRect rect;
    GetWindowRect(&rect);
    MoveWindow(&rect, TRUE);
}

int LParameterFrame::OnCreate(LPCREATESTRUCTA create) {
    if (CDialog::OnCreate(create) == -1) {
        return -1;
    }
    ModifyStyle(0, WS_THICKFRAME | WS_MINIMIZEBOX);
    return 0;
}

// Corners would resize both ways at once, so they are narrowed to the horizontal edge they touch;
// the sides report client area and so offer no resizing.
LRESULT LParameterFrame::OnNcHitTest(CPoint point) {
    const LRESULT hit = CDialog::OnNcHitTest(point);
    if (hit == HTTOPLEFT || hit == HTTOPRIGHT) {
        return HTTOP;
    }
    if (hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) {
        return HTBOTTOM;
    }
    if (hit == HTLEFT || hit == HTRIGHT) {
        return HTCLIENT;
    }
    return hit;
}

void LParameterFrame::OnGetMinMaxInfo(MINMAXINFO* info) {
    CDialog::OnGetMinMaxInfo(info);
    const LDialogManager* manager = FrameManager();
    if (info == nullptr || manager == nullptr) {
        return;
    }
    // The client rectangle as a window rectangle: its left edge is minus the left frame.
    CRect frame;
    GetClientRect(&frame);
    AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
    // With a manager minimum of 300 and a left frame of 4, frame.left is -4 and the width is 300 -
    // (-4) = 304. Equal minimum and maximum track sizes leave the user only the height to change.
    const int fixedWidth = manager->GetMinWidth() - frame.left;
    info->ptMinTrackSize.x = fixedWidth;
    info->ptMaxTrackSize.x = fixedWidth;
    info->ptMaxSize.x = fixedWidth;
    info->ptMinTrackSize.y = kParameterFrameMinHeight;
}

void LParameterFrame::OnSize(UINT kind, int cx, int cy) {
    CDialog::OnSize(kind, cx, cy);
    LDialogManager* manager = FrameManager();
    if (manager == nullptr || manager->m_hWnd == nullptr) {
        return;
    }
    CWnd* toolbar = FrameToolbar();
    if (toolbar != nullptr) {
        RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0);
    }
    CRect area;
    GetClientRect(&area);
    if (toolbar != nullptr) {
        CRect bar;
        toolbar->GetWindowRect(&bar);
        CRect line;
        m_separator.GetWindowRect(&line);
        m_separator.MoveWindow(0, bar.Height(), area.Width(), line.Height());
        area.top += bar.Height() + line.Height() + kParameterFrameManagerGap;
    }
    manager->MoveWindow(&area, TRUE);
}

// The state is not consulted: the manager ends active after a deactivation too. The pointer is
// fetched once, so both calls reach the same manager.
void LParameterFrame::OnActivate(UINT state, CWnd* other, BOOL minimised) {
    LDialogManager* manager = FrameManager();
    if (manager != nullptr) {
        manager->SetActive(false);
    }
    CDialog::OnActivate(state, other, minimised);
    if (manager != nullptr) {
        manager->SetActive(true);
    }
}

void LParameterFrame::OnShowWindow(BOOL show, UINT status) {
    if (!show && IsIconic()) {
        ShowWindow(SW_RESTORE);
    }
    CDialog::OnShowWindow(show, status);
}
