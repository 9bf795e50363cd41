/*
 * Runs a modal window in which the user picks a controller from a polled list or types its name,
 * and hands the choice back only on confirmation. The name has one home, m_name: after the start
 * it is written only when the edit box reports a change, so a pick in the list reaches it by way
 * of the edit box. The free function and the selector object at the end both lead into the same
 * dialog.
 */
#include "controller/LSelectZdvDialog.h"

#include "controller/LZdvLinkContext.h"
#include "controller/NetZdvComHandler.h"
#include "platform/controls/Controls.h"
#include "platform/controls/MessageBox.h"

#include <new>

BEGIN_MESSAGE_MAP(LSelectZdvDialog, CDialog)
ON_CONTROL(EN_CHANGE, LSelectZdvDialog::kNameId, OnEditChange)
ON_CONTROL(LBN_SELCHANGE, LSelectZdvDialog::kListId, OnListSelChange)
ON_CONTROL(LBN_DBLCLK, LSelectZdvDialog::kListId, OnListDoubleClick)
ON_BN_CLICKED(LSelectZdvDialog::kRememberId, OnRememberClicked)
END_MESSAGE_MAP()

LSelectZdvDialog::LSelectZdvDialog(CWnd* parent) noexcept : CDialog(kTemplate, parent) {}

bool LSelectZdvDialog::Run(XAString<char>& name, bool& remember) {
    // Must come before the modal run, since OnInitDialog reads both fields to fill the controls.
    Setup(name, remember);
    return GetResult(DoModal(), name, remember);
}

void LSelectZdvDialog::Setup(const XAString<char>& name, bool remember) {
    m_name = name;
    m_remember = remember;
}

bool LSelectZdvDialog::GetResult(INT_PTR result, XAString<char>& name, bool& remember) const {
    if (result != IDOK) {
        return false;
    }
    name = m_name;
    remember = m_remember;
    return true;
}

void LSelectZdvDialog::DoDataExchange(CDataExchange* exchange) {
    DDX_Control(exchange, kListId, m_listBox);
    DDX_Control(exchange, kNameId, m_nameEdit);
}

BOOL LSelectZdvDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_listBox.SetParent(this);
    // Opening the dialog starts the discovery if nothing did before.
    GetZdvLinkContext().GetComHandler().Start(true);
    CheckDlgButton(m_hWnd, kRememberId, m_remember ? BST_CHECKED : BST_UNCHECKED);
    // The text goes in before the list is filled: its change selects nothing yet.
    m_nameEdit.SetWindowText(m_name.CStr());
    m_listBox.SetFocus();
    m_listBox.StartPolling();
    // The dialog then focuses its first tab stop, which is the list.
    return TRUE;
}

void LSelectZdvDialog::OnListChanged() {
    // With no entry to select, the name stays empty and the next list change tries again. Once an
    // entry has been copied, the name is no longer empty, so later changes keep it instead of
    // jumping to the first entry.
    if (m_name.IsEmpty()) {
        static_cast<void>(m_listBox.SelectFirst());
        OnListSelChange();
    } else {
        static_cast<void>(m_listBox.SelectText(m_name.CStr()));
    }
}

void LSelectZdvDialog::OnEditChange() {
    m_name = XAString<char>(m_nameEdit.GetWindowText().c_str());
    static_cast<void>(m_listBox.SelectText(m_name.CStr()));
}

void LSelectZdvDialog::OnListSelChange() {
    const XAString<char> selected = m_listBox.GetSelectedText();
    if (!selected.IsEmpty()) {
        // The edit box tells of its change (EN_CHANGE), which runs OnEditChange.
        m_nameEdit.SetWindowText(selected.CStr());
    }
}

void LSelectZdvDialog::OnListDoubleClick() {
    OnOK();
}

void LSelectZdvDialog::OnRememberClicked() {
    m_remember = IsDlgButtonChecked(m_hWnd, kRememberId) == BST_CHECKED;
}

void LSelectZdvDialog::OnOK() {
    const XAString<char> selected = m_listBox.GetSelectedText();
    if (!selected.IsEmpty()) {
        m_nameEdit.SetWindowText(selected.CStr());
    }
    CDialog::OnOK();
}

bool SelectLaserDevice(HWND parent, XAString<char>& name, bool& remember) {
    LSelectZdvDialog dialog(parent != nullptr ? CWnd::FromHandle(parent) : nullptr);
    return dialog.Run(name, remember);
}

bool LZdvDeviceSelector::SelectLaserDevice(HWND parent, XAString<char>& name, bool& remember,
                                           bool) {
    // The leading :: is needed: inside the class the plain name finds this four-argument member,
    // not the free function.
    return ::SelectLaserDevice(parent, name, remember);
}

LZdvDeviceSelector& GetZdvDeviceSelector() noexcept {
    // Built in place on first use and never destroyed, as the link's other program-wide parts.
    alignas(LZdvDeviceSelector) static unsigned char storage[sizeof(LZdvDeviceSelector)];
    // The initialiser runs once even when several threads arrive together, and as no destructor is
    // registered the reference stays valid during program exit.
    static LZdvDeviceSelector* const selector = new (storage) LZdvDeviceSelector();
    return *selector;
}
