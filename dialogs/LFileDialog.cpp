/*
 * Gives the class library's file dialog a larger name buffer, wraps it in one-call browse
 * functions on a path string, and tidies menus. The constructor points the dialog structure at the
 * buffer, which must stay alive through DoModal and the reading of the paths; the destructor
 * detaches it before releasing it.
 */
#include "dialogs/LFileDialog.h"

#include "platform/controls/MessageBox.h"
#include "system/files/XAFsName.h"

#include <cstring>
#include <new>

LFileDialog::LFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags,
                         LPCSTR filter, CWnd* parent, BOOL /*newStyle*/)
    : CFileDialog(openFileDialog, defaultExtension, fileName, flags, filter, parent) {
    try {
        static_cast<void>(m_buffer.New());
    } catch (const std::bad_alloc&) {
        m_buffer.Reset();
    }
    if (!m_buffer) {
        return;
    }
    char* text = m_buffer->text;
    std::size_t length = 0;
    if (m_ofn.lpstrFile != nullptr) {
        // At most 31999 characters are copied, so the terminator lands at index 31999 at the
        // latest, inside the 32000 announced in nMaxFile.
        length = ::strnlen(m_ofn.lpstrFile, LFileNameBuffer::kCapacity - 1);
        std::memcpy(text, m_ofn.lpstrFile, length);
    }
    text[length] = '\0';
    m_ofn.lpstrFile = text;
    m_ofn.nMaxFile = LFileNameBuffer::kCapacity;
}

LFileDialog::~LFileDialog() {
    // The base destructor runs after this one and must not find a pointer to released memory. A
    // library buffer kept after a failed allocation is left alone.
    if (m_buffer && m_ofn.lpstrFile == m_buffer->text) {
        m_ofn.lpstrFile = nullptr;
        m_ofn.nMaxFile = 0;
    }
    m_buffer.Reset();
}

INT_PTR LFileDialog::DoModal() {
    return CFileDialog::DoModal();
}

bool LFileDialog::GetPathName(XAString<char>& path) const {
    path = CFileDialog::GetPathName().c_str();
    return !path.IsEmpty();
}

bool LFileDialog::GetPathNames(XArray<XAString<char>>& paths) const {
    // A refused reservation is ignored because Append reports its own failure.
    static_cast<void>(paths.SetSizeAndReserve(0, 256));
    bool appended = true;
    POSITION position = GetStartPosition();
    while (position != nullptr && appended) {
        appended = paths.Append(XAString<char>(GetNextPathName(position).c_str()));
    }
    static_cast<void>(paths.SetReserve(0));
    return appended;
}

bool BrowseForFile(XAString<char>& path, bool save, CWnd* parent, const char* title,
                   const char* filter, const char* defaultExtension) {
    LFileDialog dialog(save ? FALSE : TRUE, defaultExtension,
                       path.IsEmpty() ? nullptr : path.CStr(),
                       save ? kBrowseSaveFlags : kBrowseOpenFlags, filter, parent, TRUE);
    const XAFsName<char> folder = StripTrailingSlashes(XAFsName<char>(path).GetDirectory());
    if (!folder.IsEmpty()) {
        // The structure only borrows this pointer, so `folder` has to live until DoModal returns.
        dialog.m_ofn.lpstrInitialDir = folder.CStr();
    }
    dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    XAString<char> chosen;
    if (!dialog.GetPathName(chosen)) {
        return false;
    }
    path = chosen;
    return true;
}

bool BrowseForLppFile(XAString<char>& path, bool save, CWnd* parent, const char* title) {
    return BrowseForFile(path, save, parent, title, kLppFileFilter, kLppFileExtension);
}

void RemoveExtraMenuSeparators(HMENU menu) {
    if (menu == nullptr) {
        return;
    }
    int count = GetMenuItemCount(menu);
    int position = 0;
    while (position < count) {
        const auto isSeparator = [menu](int at) { return GetMenuItemID(menu, at) == 0; };
        // The end positions are tested first, which keeps both neighbour indexes in range.
        // Separator, A, separator, separator, B, separator becomes A, separator, B.
        if (isSeparator(position) && (position == 0 || position == count - 1 ||
                                      isSeparator(position - 1) || isSeparator(position + 1))) {
            // After a removal the next item slides into this position, so it is not advanced. A
            // failed removal must leave the loop, or the same item would be tried forever.
            if (!RemoveMenu(menu, static_cast<UINT>(position), MF_BYPOSITION)) {
                return;
            }
            count = GetMenuItemCount(menu);
        } else {
            ++position;
        }
    }
}
