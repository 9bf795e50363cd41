#pragma once

// The class library's dialog: CDialog over the dialog calls of Dialog.h, with its data exchange
// (DDX_Control). A CDialog is attached to its dialog window from the window's first message, so
// its message map sees everything; WM_INITDIALOG runs OnInitDialog, and IDOK and IDCANCEL that
// no map entry takes run OnOK and OnCancel. A modeless dialog (Create) gets the dialog keys
// through PreTranslateMessage; a modal one (DoModal) through the modal loop.

#include "platform/ui/Dialog.h"
#include "platform/ui/Wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) noexcept
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

/// Attaches `control` to the dialog's control `id` (SubclassDlgItem) the first time; nothing
/// once it is attached. A missing control leaves `control` unattached.
void DDX_Control(CDataExchange* exchange, int id, CWnd& control) noexcept;

class CDialog : public CWnd {
public:
    CDialog() noexcept = default;
    /// A dialog of template `templateId` of the resource module (AfxSetResourceHandle).
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) noexcept;

    /// Makes the modeless dialog of template `templateId` (or of the one given at construction
    /// with 0), a child of `parent` for DS_CONTROL templates. FALSE when it could not be made
    /// (the error as CreateDialogParamA).
    BOOL Create(UINT templateId = 0, CWnd* parent = nullptr);
    BOOL CreateIndirect(const DialogResource* resource, CWnd* parent = nullptr);

    /// Runs the dialog modally (DialogBoxParamA) and returns EndDialog's result; -1 when it could
    /// not be made.
    virtual INT_PTR DoModal();

    /// Exchanges data (UpdateData(FALSE)) and answers TRUE: the focus goes to the first tab stop.
    virtual BOOL OnInitDialog();
    /// The data exchange of the dialog's controls; nothing here.
    virtual void DoDataExchange(CDataExchange* exchange);
    /// Runs DoDataExchange in the direction asked; TRUE.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void EndDialog(int result);
    /// UpdateData(TRUE) and EndDialog(IDOK).
    virtual void OnOK();
    /// EndDialog(IDCANCEL).
    virtual void OnCancel();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    BOOL PreTranslateMessage(MSG* message) override;

    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;
    const DialogResource* m_lpDialogTemplate = nullptr;
};

/// The module whose templates CDialog uses (the plug-in's, set as it starts); null: none.
void AfxSetResourceHandle(HINSTANCE module) noexcept;
HINSTANCE AfxGetResourceHandle() noexcept;
