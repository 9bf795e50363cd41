#pragma once

// The class library's dialog: CDialog over the dialog calls of Dialog.h, with its data exchange
// (DDX_Control). A CDialog is attached to its dialog window from the window's first message, so
// its message map sees everything; WM_INITDIALOG runs OnInitDialog, and IDOK and IDCANCEL that
// no map entry takes run OnOK and OnCancel. A modeless dialog (Create) gets the dialog keys
// through PreTranslateMessage; a modal one (DoModal) through the modal loop.

#include "platform/classlib/Wnd.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/FileDialog.h"

#pragma GCC visibility push(default)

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

/// A place in a list of the class library (GetStartPosition, GetNextPathName); null: the end.
struct POSITION__;
using POSITION = POSITION__*;

/// The class library's file dialog over GetOpenFileNameA and GetSaveFileNameA. The filter's
/// pairs are separated by "|" (the list ends with "||"). lpstrFile is the object's own buffer of
/// MAX_PATH characters unless the caller points m_ofn at a larger one (as a multiple selection
/// needs).
class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension = nullptr, LPCSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                CWnd* parent = nullptr);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;
    virtual ~CFileDialog() = default;

    /// Shows the dialog: IDOK for a choice, IDCANCEL for a cancel or a failure (its error from
    /// CommDlgExtendedError).
    virtual INT_PTR DoModal();

    /// The chosen file's full name (the first of a multiple selection).
    std::string GetPathName() const;
    /// The first file of the choice; null when there is none.
    POSITION GetStartPosition() const;
    /// The full name of the file at `position`, which moves on to the next one (null after the
    /// last).
    std::string GetNextPathName(POSITION& position) const;

    OPENFILENAMEA m_ofn{};

private:
    BOOL m_bOpenFileDialog;
    std::string m_filter;
    std::string m_defaultExtension;
    char m_szFileName[260] = {};
};

/// The module whose templates CDialog uses (the plug-in's, set as it starts); null: none.
void AfxSetResourceHandle(HINSTANCE module) noexcept;
HINSTANCE AfxGetResourceHandle() noexcept;

#pragma GCC visibility pop
