/*
 * Ties CDialog objects to dialog windows made from resource templates, and wraps the common file
 * dialogs. Creating a dialog installs a hook that attaches the object before the window's first
 * message, so WM_INITDIALOG already reaches CDialog::WindowProc and from there OnInitDialog, which
 * runs the data exchange that attaches the controls. Commands go through the message map first and
 * fall back to OnOK and OnCancel. CFileDialog keeps its strings in its own members, lets m_ofn
 * point at them, and reads the chosen names back out of the lpstrFile buffer.
 */
#include "platform/classlib/Dlg.h"

#include "platform/controls/MessageBox.h"
#include "platform/user/Resources.h"
#include "platform/user/UserHooks.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Shared by the whole process: dialog templates here and toolbar resources in
// CToolBar::LoadToolBar are both looked up in this module. It is atomic so that one thread may set
// it while another reads it.
std::atomic<HINSTANCE> g_resourceModule{nullptr};

// Attaches the dialog object to the dialog window before its first message.
void AttachDialog(HWND window, void* data) {
    static_cast<CDialog*>(data)->SubclassWindow(window);
}

// The procedure under DefDlgProcA of a CDialog: everything reaches the object through its message
// map first, so nothing is left for it.
INT_PTR AfxDlgProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

} // namespace

void AfxSetResourceHandle(HINSTANCE module) noexcept {
    g_resourceModule = module;
}

HINSTANCE AfxGetResourceHandle() noexcept {
    return g_resourceModule;
}

void DDX_Control(CDataExchange* exchange, int id, CWnd& control) noexcept {
    // The exchange runs again with each UpdateData, in both directions, so a control that already
    // has a window must be skipped here rather than subclassed a second time.
    if (exchange == nullptr || exchange->m_pDlgWnd == nullptr || control.m_hWnd != nullptr) {
        return;
    }
    control.SubclassDlgItem(static_cast<UINT>(id), exchange->m_pDlgWnd);
}

CDialog::CDialog(UINT templateId, CWnd* parent) noexcept
    : m_nIDHelp(templateId), m_pParentWnd(parent) {}

BOOL CDialog::CreateIndirect(const DialogResource* resource, CWnd* parent) {
    if (parent != nullptr) {
        m_pParentWnd = parent;
    }
    // The hook must be set before the create call, since messages such as WM_INITDIALOG arrive
    // during that call. It is cleared afterwards so that it does not outlive this creation.
    ui::SetCreationHook(AttachDialog, this);
    HWND window = CreateDialogIndirectParamA(
        AfxGetResourceHandle(), resource, m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr,
        &AfxDlgProc, 0);
    ui::SetCreationHook(nullptr, nullptr);
    // A window alone is not enough: it must also be the one the hook attached to this object.
    return window != nullptr && window == m_hWnd ? TRUE : FALSE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    // An explicit id replaces the one from construction and stays in m_nIDHelp, so a later
    // Create(0) uses it again.
    if (templateId != 0) {
        m_nIDHelp = templateId;
    }
    const auto* resource = static_cast<const DialogResource*>(
        FindModuleResource(AfxGetResourceHandle(), RT_DIALOG,
                           MAKEINTRESOURCEA(static_cast<WORD>(m_nIDHelp)), nullptr));
    if (resource == nullptr) {
        return FALSE;
    }
    m_lpDialogTemplate = resource;
    return CreateIndirect(resource, parent);
}

INT_PTR CDialog::DoModal() {
    // A template remembered by an earlier Create wins over a lookup by m_nIDHelp.
    const DialogResource* resource = m_lpDialogTemplate;
    if (resource == nullptr) {
        resource = static_cast<const DialogResource*>(
            FindModuleResource(AfxGetResourceHandle(), RT_DIALOG,
                               MAKEINTRESOURCEA(static_cast<WORD>(m_nIDHelp)), nullptr));
    }
    if (resource == nullptr) {
        return -1;
    }
    HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    // Without a parent window the main window becomes the owner, if there is one.
    if (owner == nullptr && AfxGetMainWnd() != nullptr) {
        owner = AfxGetMainWnd()->m_hWnd;
    }
    ui::SetCreationHook(AttachDialog, this);
    const INT_PTR result =
        DialogBoxIndirectParamA(AfxGetResourceHandle(), resource, owner, &AfxDlgProc, 0);
    ui::SetCreationHook(nullptr, nullptr);
    return result;
}

BOOL CDialog::OnInitDialog() {
    // Controls bound with DDX_Control get their windows here, so an override has to call this base
    // version before it uses them.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

void CDialog::EndDialog(int result) {
    ::EndDialog(m_hWnd, result);
}

void CDialog::OnOK() {
    if (UpdateData(TRUE)) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        LRESULT handled = 0;
        // A message map entry for WM_INITDIALOG replaces OnInitDialog altogether; its result is
        // returned directly.
        if (OnWndMsg(message, wParam, lParam, &handled)) {
            return handled;
        }
        return OnInitDialog();
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // The message map comes first, so an entry for IDOK or IDCANCEL keeps OnOK or OnCancel from
    // running by default.
    if (CWnd::OnCmdMsg(id, code, extra, handlerInfo)) {
        return TRUE;
    }
    if (code == static_cast<int>(BN_CLICKED) && id == static_cast<UINT>(IDOK)) {
        OnOK();
        return TRUE;
    }
    if (code == static_cast<int>(BN_CLICKED) && id == static_cast<UINT>(IDCANCEL)) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::PreTranslateMessage(MSG* message) {
    if (message == nullptr || m_hWnd == nullptr) {
        return FALSE;
    }
    // Keys only: other messages are dispatched by the loop that took them.
    if (message->message != WM_KEYDOWN && message->message != WM_CHAR &&
        message->message != WM_SYSCHAR) {
        return FALSE;
    }
    // TRUE means the key was already processed as dialog input, and the caller must not translate
    // or dispatch it again.
    return IsDialogMessageA(m_hWnd, message);
}

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags,
                         LPCSTR filter, CWnd* parent)
    : m_bOpenFileDialog(openFileDialog) {
    if (filter != nullptr) {
        m_filter = filter;
        // Turns "Text|*.txt||" into the null-separated list the file dialog expects. The extra
        // null added below, with the string's own terminator, closes the list even when the filter
        // lacks the final "||".
        for (char& c : m_filter) {
            if (c == '|') {
                c = '\0';
            }
        }
        m_filter.push_back('\0');
    }
    if (defaultExtension != nullptr) {
        m_defaultExtension = defaultExtension;
    }
    if (fileName != nullptr) {
        // Cuts a proposed name to 259 characters and keeps the terminator.
        std::snprintf(m_szFileName, sizeof(m_szFileName), "%s", fileName);
    }
    m_ofn.hwndOwner = parent != nullptr ? parent->m_hWnd : nullptr;
    m_ofn.lpstrFilter = filter != nullptr ? m_filter.c_str() : nullptr;
    // m_ofn now points into this object's own members, which is why the class cannot be copied.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof(m_szFileName);
    // OFN_EXPLORER makes a multiple selection come back separated by nulls, the layout
    // GetNextPathName parses.
    m_ofn.Flags = flags | OFN_EXPLORER;
    m_ofn.lpstrDefExt = defaultExtension != nullptr ? m_defaultExtension.c_str() : nullptr;
}

INT_PTR CFileDialog::DoModal() {
    const BOOL chosen = m_bOpenFileDialog ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
    return chosen != FALSE ? IDOK : IDCANCEL;
}

std::string CFileDialog::GetPathName() const {
    POSITION position = GetStartPosition();
    return position != nullptr ? GetNextPathName(position) : std::string();
}

// A position is simply a pointer into the lpstrFile buffer. Only the buffer's content is tested,
// not the result of DoModal, so a name proposed at construction also counts as a first file.
POSITION CFileDialog::GetStartPosition() const {
    return m_ofn.lpstrFile != nullptr && m_ofn.lpstrFile[0] != '\0'
               ? reinterpret_cast<POSITION>(m_ofn.lpstrFile)
               : nullptr;
}

std::string CFileDialog::GetNextPathName(POSITION& position) const {
    const char* at = reinterpret_cast<const char*>(position);
    if (at == nullptr) {
        return std::string();
    }
    const char* buffer = m_ofn.lpstrFile;
    const char* end = buffer + m_ofn.nMaxFile;
    // Bounded by nMaxFile, so text without a terminator ends at the end of the buffer.
    const auto length = [end](const char* text) {
        const void* zero = std::memchr(text, 0, static_cast<size_t>(end - text));
        return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text)
                               : static_cast<size_t>(end - text);
    };
    const size_t first = length(buffer);
    // Even with OFN_ALLOWMULTISELECT a single choice is one full path with nothing after it; only
    // a second non-empty string means a folder followed by names.
    const bool many = (m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0 && buffer + first + 1 < end &&
                      buffer[first + 1] != '\0';
    if (!many) {
        position = nullptr;
        return std::string(buffer, first);
    }
    // A multiple selection: the folder first, then the names; a name with a drive or a leading
    // separator is full already.
    if (at == buffer) {
        at = buffer + first + 1;
    }
    const size_t size = length(at);
    std::string name(at, size);
    const char* next = at + size + 1;
    position =
        next < end && *next != '\0' ? reinterpret_cast<POSITION>(const_cast<char*>(next)) : nullptr;
    if (name.find(':') != std::string::npos || (!name.empty() && name[0] == '\\')) {
        return name;
    }
    std::string folder(buffer, first);
    // A root folder such as "C:\" already ends in a separator and must not get another.
    if (!folder.empty() && folder.back() != '\\') {
        folder += '\\';
    }
    return folder + name;
}
