/*
 * Builds, shows, hides and takes down the frame of the conversion parameter pages, and passes
 * toolbar commands on to the page manager. Create publishes the parameter paths, makes the frame,
 * then has BuildPages add toolbar, manager and pages in that order; a failure at that last stage
 * unwinds through DestroyPages. The command handlers share one pattern: test m_manager, forward
 * the call, hand the focus back.
 */
#include "dialogs/LCvtParsDialog.h"

#include "conversion/binding/LCvtParHandlers.h"
#include "dialogs/LCvtParsDialogCallbackInterface.h"
#include "dialogs/LCvtParsPageFactory.h"
#include "dialogs/LDialogManager.h"
#include "platform/user/Menus.h"
#include "platform/user/Resources.h"

// clang-format off
BEGIN_MESSAGE_MAP(LCvtParsDialog, LParameterFrame)
    ON_WM_CLOSE()
    ON_COMMAND(kCvtParsResetCommand, OnResetToDefaults)
    ON_COMMAND(kCvtParsDefaultRealtimeCommand, OnDefaultRealtime)
    ON_COMMAND(kCvtParsDefaultRenderCommand, OnDefaultRender)
    ON_COMMAND(kCvtParsOpenCommand, OnOpenParameters)
    ON_COMMAND(kCvtParsSaveCommand, OnSaveParameters)
    ON_CONTROL(CBN_SELENDOK, kCvtParsSetSelectorId, OnComboDone)
    ON_CONTROL(CBN_SELENDCANCEL, kCvtParsSetSelectorId, OnComboDone)
END_MESSAGE_MAP()
// clang-format on

LCvtParsDialog::LCvtParsDialog() noexcept = default;

// DestroyPages must run first: the closing is reported through the manager, and the toolbar and
// page objects have to outlive their windows. Only then are the references dropped.
LCvtParsDialog::~LCvtParsDialog() {
    DestroyPages();
    m_callback = nullptr;
    m_manager.Reset();
    m_toolbar.Reset();
}

void LCvtParsDialog::SetCallback(LCvtParsDialogCallbackInterface* callback) {
    m_callback = callback;
    // Two copies are kept in step: OnClose reports through m_callback, while the manager reports
    // through the pointer it is given here.
    if (m_manager) {
        m_manager->SetCallback(callback);
    }
}

bool LCvtParsDialog::Create(CWnd* parent, int) {
    if (m_hWnd != nullptr) {
        return false;
    }
    // Every path a page binds must lead to a published value before the pages are made.
    RegisterCvtParHandlers(nullptr);
    // The qualified name is needed because this class's own Create hides the base one.
    if (!CDialog::Create(kFrameDialogTemplateId, parent)) {
        return false;
    }
    SetWindowText("Conversion Parameters");
    // DestroyWindow clears m_hWnd and the resets empty both references, so a later Create passes
    // the test at the top and starts afresh.
    if (!BuildPages()) {
        DestroyPages();
        m_manager.Reset();
        m_toolbar.Reset();
        return false;
    }
    // The opening is reported last, so the callback hears of a window that is already complete and
    // laid out.
    LayOutOnce();
    m_manager->NotifyOpened();
    return true;
}

bool LCvtParsDialog::BuildPages() {
    // The toolbar first: the layout places it above the pages.
    if (m_toolbar.New() == nullptr || !m_toolbar->SetupSetSelector(this)) {
        return false;
    }
    if (m_manager.New() == nullptr || !m_manager->Create(kDialogManagerTemplateId, this)) {
        return false;
    }
    // Hands over a callback that was stored before the manager existed.
    m_manager->SetCallback(m_callback);
    for (int index = 0; index < kCvtParsPageCount; ++index) {
        const CvtParsPageInfo& info = kCvtParsPages[static_cast<size_t>(index)];
        XRef<LDialog> page = MakePage(index);
        // An empty page stops the chain before AddPage sees it, and one failed page fails the
        // whole window.
        if (!page || !m_manager->AddPage(page, info.templateId, info.title, false)) {
            return false;
        }
    }
    if (LDialog* first = m_manager->GetPage(0); first != nullptr) {
        first->SetFocus();
    }
    return true;
}

XRef<LDialog> LCvtParsDialog::MakePage(int index) {
    return MakeCvtParsPage(index);
}

bool LCvtParsDialog::BringToFront() {
    return ShowFrameOnTop();
}

void LCvtParsDialog::HideWindow() {
    if (m_hWnd != nullptr) {
        ShowWindow(SW_HIDE);
    }
}

void LCvtParsDialog::OnClose() {
    HideWindow();
    if (m_callback != nullptr) {
        m_callback->OnWindowHidden(-1);
    }
}

void LCvtParsDialog::DestroyPages() {
    // The report comes before DestroyWindow, while the window and its pages still exist. The
    // manager is kept here; the callers reset it.
    if (m_manager) {
        m_manager->NotifyClosed();
    }
    if (m_hWnd != nullptr) {
        DestroyWindow();
    }
}

BOOL LCvtParsDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->code == TBN_DROPDOWN && header->idFrom == AFX_IDW_TOOLBAR) {
        // NMTOOLBARA begins with an NMHDR, so the cast holds once the code is known to be
        // TBN_DROPDOWN.
        OnToolbarDropDown(reinterpret_cast<const NMTOOLBARA*>(header)->iItem);
        if (result != nullptr) {
            *result = TBDDRET_DEFAULT;
        }
        return TRUE;
    }
    return LParameterFrame::OnNotify(wParam, lParam, result);
}

void LCvtParsDialog::LoadDefaultsAndRefocus(int which) {
    if (m_manager) {
        m_manager->LoadDefaults(which);
        m_manager->SetFocusToSelf();
    }
}

void LCvtParsDialog::OnResetToDefaults() {
    LoadDefaultsAndRefocus(0);
}

void LCvtParsDialog::OnDefaultRealtime() {
    LoadDefaultsAndRefocus(1);
}

void LCvtParsDialog::OnDefaultRender() {
    LoadDefaultsAndRefocus(2);
}

void LCvtParsDialog::OnOpenParameters() {
    if (m_manager) {
        m_manager->OnOpen();
        m_manager->SetFocusToSelf();
    }
}

void LCvtParsDialog::OnSaveParameters() {
    if (m_manager) {
        m_manager->OnSave();
        m_manager->SetFocusToSelf();
    }
}

void LCvtParsDialog::OnComboDone() {
    if (m_manager) {
        m_manager->SetFocusToSelf();
    }
}

void LCvtParsDialog::OnToolbarDropDown(int item) {
    if (item != static_cast<int>(kCvtParsResetCommand) || !m_toolbar) {
        return;
    }
    HMENU menu =
        LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(static_cast<WORD>(kCvtParsResetMenuId)));
    if (menu == nullptr) {
        return;
    }
    if (HMENU popup = GetSubMenu(menu, 0); popup != nullptr) {
        CRect button;
        m_toolbar->GetToolBarCtrl().GetRect(static_cast<int>(kCvtParsResetCommand), &button);
        m_toolbar->ClientToScreen(&button);
        // The button's screen rectangle is the area the popup must not cover: it opens at the
        // button's lower left corner and moves clear of the button when there is too little room
        // below.
        TPMPARAMS exclude{sizeof(TPMPARAMS), button};
        // Without TPM_RETURNCMD the choice reaches this window as WM_COMMAND, and so the message
        // map's handlers.
        TrackPopupMenuEx(popup, TPM_VERTICAL, button.left, button.bottom, m_hWnd, &exclude);
    }
    // The popup belongs to the loaded menu and goes with it, so this waits until tracking has
    // ended.
    DestroyMenu(menu);
}
