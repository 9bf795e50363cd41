#pragma once

// The file dialog helpers of the parameter windows:
//
//     LFileDialog                the class library's file dialog with a file-name buffer of its
//                                own, large enough for a long multiple selection
//     BrowseForFile              a one-call "Open" or "Save As" dialog on a path string
//     BrowseForLppFile           the same for preview parameter files (.lpp)
//     RemoveExtraMenuSeparators  tidies a menu after items were taken out of it
//
// User-interface thread only.

#include "platform/classlib/Dlg.h"
#include "platform/user/Menus.h"
#include "system/base/XAString.h"
#include "system/base/XArray.h"
#include "system/base/XRef.h"

/// The file-name buffer of LFileDialog: room for kCapacity characters and a terminator.
struct LFileNameBuffer {
    static constexpr int kCapacity = 32000;
    char text[kCapacity + 1];
};

/// The flags of BrowseForFile's dialogs: the open dialog wants an existing file, the save
/// dialog asks before it overwrites one.
inline constexpr DWORD kBrowseOpenFlags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                                          OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
inline constexpr DWORD kBrowseSaveFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                                          OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;

/// The filter and extension of the preview parameter files.
inline constexpr const char* kLppFileFilter =
    "Lpv Parameter Files (*.lpp)|*.lpp|All Files (*.*)|*.*||";
inline constexpr const char* kLppFileExtension = "lpp";

class LFileDialog : public CFileDialog {
public:
    /// The class library's dialog with these arguments, then the file buffer: the initial file
    /// name the library stored (its first kCapacity - 1 characters) copied into a buffer of its
    /// own of kCapacity characters. When that buffer cannot be had, the library's own stays.
    /// `newStyle` chooses the library's new-style dialog (the only one here).
    LFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags,
                LPCSTR filter, CWnd* parent, BOOL newStyle = TRUE);
    /// Points the dialog away from the buffer, then releases it.
    ~LFileDialog() override;

    /// Runs the class library's dialog: IDOK or IDCANCEL.
    INT_PTR DoModal() override;

    /// The chosen path into `path`; true when it is not empty.
    bool GetPathName(XAString<char>& path) const;
    /// Every chosen path, in the order of the selection, into `paths` (emptied first); false when
    /// an append fails (the paths appended so far stay).
    bool GetPathNames(XArray<XAString<char>>& paths) const;

private:
    XRef<LFileNameBuffer> m_buffer;
};

/// Shows the "Open" (`save` false) or "Save As" dialog with `path` as the initial file name and
/// its folder (without trailing separators) as the initial folder, `title` as caption (null: the
/// system's), `filter` in the class library's "description|pattern|...||" form and
/// `defaultExtension`. On a choice `path` becomes the chosen file and the result is true; a
/// cancel, a failure or an empty choice leaves `path` as it was and gives false.
bool BrowseForFile(XAString<char>& path, bool save, CWnd* parent, const char* title,
                   const char* filter, const char* defaultExtension);

/// BrowseForFile for preview parameter files (.lpp).
bool BrowseForLppFile(XAString<char>& path, bool save, CWnd* parent, const char* title);

/// Removes the separators at either end of `menu` and every separator that follows another
/// (an item of command 0 counts as a separator; sub-menus never do). Nothing for null.
void RemoveExtraMenuSeparators(HMENU menu);
