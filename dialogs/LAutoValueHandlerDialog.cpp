/*
 * Builds a modeless dialog frame in stages and takes it down again. Create makes the window first,
 * because the toolbar and the page manager are created with it as parent, and a failure in either
 * stage unwinds through Close. The null tests on m_hWnd and m_manager let Close handle a
 * half-built frame or a repeated call.
 */
#include "dialogs/LAutoValueHandlerDialog.h"

#include "dialogs/LDialogManager.h"

// clang-format off
BEGIN_MESSAGE_MAP(LAutoValueHandlerDialog, LParameterFrame)
    ON_WM_CLOSE()
END_MESSAGE_MAP()
// clang-format on

LAutoValueHandlerDialog::LAutoValueHandlerDialog() noexcept = default;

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
    LayOutOnce();
    // Comes last, so a Create that fails earlier has reported no opening.
    m_manager->NotifyOpened();
    return true;
}

void LAutoValueHandlerDialog::Close() {
    // The report goes out first, while the manager, its pages and the window still exist.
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
    return ShowFrameOnTop();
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
    // Runs once the manager has its own window, so the subclass can add pages to it.
    return BuildPages();
}

void LAutoValueHandlerDialog::OnClose() {
    // The base handler is not called, so the close box leaves the window and its pages alive for
    // BringToFront.
    Hide();
}
