#include "dialogs/LAutoValueHandlerDialog.h"

#include "dialogs/LDialogManager.h"
#include "dialogs/ParameterFrameInternal.h"

// clang-format off
BEGIN_MESSAGE_MAP(LAutoValueHandlerDialog, CDialog)
    ON_WM_CREATE()
    ON_WM_NCHITTEST()
    ON_WM_GETMINMAXINFO()
    ON_WM_SIZE()
    ON_WM_ACTIVATE()
    ON_WM_SHOWWINDOW()
    ON_WM_CLOSE()
END_MESSAGE_MAP()
// clang-format on

LAutoValueHandlerDialog::LAutoValueHandlerDialog() noexcept : CDialog(kFrameDialogTemplateId) {}

LAutoValueHandlerDialog::~LAutoValueHandlerDialog() {
    Close();
}

bool LAutoValueHandlerDialog::SetTitle(const char* title) {
    if (m_hWnd != nullptr) {
        return false;
    }
    m_title = title != nullptr ? title : "";
    return true;
}

bool LAutoValueHandlerDialog::Create(CWnd* parent, UINT toolbarId) {
    if (m_hWnd != nullptr) {
        return false;
    }
    if (!CDialog::Create(kFrameDialogTemplateId, parent)) {
        return false;
    }
    SetWindowText(m_title.CStr() != nullptr ? m_title.CStr() : "");
    if (toolbarId != 0) {
        // The toolbar's tooltip control asks this window for its texts (OnNotify).
        if (m_toolbar.New() == nullptr ||
            !m_toolbar->CreateEx(this, TBSTYLE_FLAT,
                                 WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM |
                                     CBRS_FLYBY | CBRS_TOOLTIPS) ||
            !m_toolbar->LoadToolBar(toolbarId)) {
            Close();
            return false;
        }
    }
    if (!CreatePages()) {
        Close();
        return false;
    }
    // Runs the WM_SIZE layout once with the pages present.
    CRect rect;
    GetWindowRect(&rect);
    MoveWindow(&rect, TRUE);
    m_manager->NotifyOpened();
    return true;
}

void LAutoValueHandlerDialog::Close() {
    if (m_manager) {
        m_manager->NotifyClosed();
    }
    m_toolbar.Reset();
    m_manager.Reset();
    if (m_hWnd != nullptr) {
        DestroyWindow();
    }
}

bool LAutoValueHandlerDialog::BringToFront() {
    if (m_hWnd == nullptr) {
        return false;
    }
    SetWindowPos(CWnd::FromHandle(HWND_TOP), 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    if (m_manager) {
        m_manager->SetFocusToSelf();
    }
    return true;
}

void LAutoValueHandlerDialog::Hide() {
    if (m_hWnd != nullptr) {
        ShowWindow(SW_HIDE);
    }
}

void LAutoValueHandlerDialog::SetCallback(LCvtParsDialogCallbackInterface* callback) {
    if (m_manager) {
        m_manager->SetCallback(callback);
    }
}

bool LAutoValueHandlerDialog::CreatePages() {
    if (m_manager.New() == nullptr) {
        return false;
    }
    if (!m_manager->Create(kDialogManagerTemplateId, this)) {
        return false;
    }
    return BuildPages();
}

void LAutoValueHandlerDialog::OnOK() {}

void LAutoValueHandlerDialog::DoDataExchange(CDataExchange* exchange) {
    DDX_Control(exchange, kFrameSeparatorId, m_separator);
}

BOOL LAutoValueHandlerDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && ParameterFrameTooltip(*header, result)) {
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

int LAutoValueHandlerDialog::OnCreate(LPCREATESTRUCTA create) {
    if (CDialog::OnCreate(create) == -1) {
        return -1;
    }
    ParameterFrameAddSizingStyles(*this);
    return 0;
}

LRESULT LAutoValueHandlerDialog::OnNcHitTest(CPoint point) {
    return ParameterFrameHitTest(CDialog::OnNcHitTest(point));
}

void LAutoValueHandlerDialog::OnGetMinMaxInfo(MINMAXINFO* info) {
    CDialog::OnGetMinMaxInfo(info);
    if (info != nullptr) {
        ParameterFrameMinMaxInfo(*this, m_manager.Get(), *info);
    }
}

void LAutoValueHandlerDialog::OnSize(UINT kind, int cx, int cy) {
    CDialog::OnSize(kind, cx, cy);
    ParameterFrameLayout(*this, m_toolbar.Get(), m_separator, m_manager.Get());
}

void LAutoValueHandlerDialog::OnActivate(UINT state, CWnd* other, BOOL minimised) {
    // Activation never scrolls the pages.
    if (m_manager) {
        m_manager->SetActive(false);
    }
    CDialog::OnActivate(state, other, minimised);
    if (m_manager) {
        m_manager->SetActive(true);
    }
}

void LAutoValueHandlerDialog::OnShowWindow(BOOL show, UINT status) {
    ParameterFrameRestoreBeforeHiding(*this, show);
    CDialog::OnShowWindow(show, status);
}

void LAutoValueHandlerDialog::OnClose() {
    Hide();
}
