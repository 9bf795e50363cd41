#pragma once

// The common file dialogs "Open" and "Save As". There is no screen to show them on: every dialog
// is put to a responder, which answers with the file the user would have chosen or with a
// cancel. Tests install a responder that plays a script; the default responder cancels and
// writes the dialog to stderr, so that no question passes unseen.

#include "platform/ui/UiTypes.h"

#include <string>
#include <vector>

/// The dialog as the caller describes it (the fields of Win32's record that this layer uses).
struct OPENFILENAMEA {
    HWND hwndOwner = nullptr;
    /// Pairs of texts, each ending with a NUL, the list with a second NUL: a description and its
    /// patterns ("Settings (*.kfx)\0*.kfx\0All Files (*.*)\0*.*\0\0"); null: no filter.
    LPCSTR lpstrFilter = nullptr;
    /// The filter pair shown first, counted from 1 (0 counts as 1).
    DWORD nFilterIndex = 0;
    /// In: the initial file name (empty for none). Out: the full name of the chosen file.
    LPSTR lpstrFile = nullptr;
    /// The size of lpstrFile in characters, its terminator included.
    DWORD nMaxFile = 0;
    LPCSTR lpstrInitialDir = nullptr;
    /// The caption; null: "Open" or "Save As".
    LPCSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
    /// Added, after a dot, to a chosen name without an extension (null: nothing is added).
    LPCSTR lpstrDefExt = nullptr;
};

// Flags of OPENFILENAMEA::Flags.
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002u;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004u;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008u;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200u;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800u;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000u;
inline constexpr DWORD OFN_EXPLORER = 0x00080000u;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000u;

/// The error of a dialog whose chosen name did not fit lpstrFile (CommDlgExtendedError).
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003u;

/// Answers file dialogs. `Answer` gets the dialog and whether it saves; it returns true with the
/// chosen file's name (a name of the system: Windows path rules and code page) in `file`, or
/// false for a cancel. Called on the thread that shows the dialog.
class FileDialogResponder {
public:
    virtual bool Answer(const OPENFILENAMEA& dialog, bool save, std::string& file) = 0;
    /// The "Open" dialog with OFN_ALLOWMULTISELECT: the chosen files, all of one folder (or as
    /// full names). By default the one file of Answer.
    virtual bool AnswerMany(const OPENFILENAMEA& dialog, std::vector<std::string>& files);

protected:
    ~FileDialogResponder() = default;
};

/// Shows the "Open" dialog (with OFN_ALLOWMULTISELECT: lpstrFile gets the folder, each file's
/// name after it and an empty text, every text ended by a NUL; one file gives its full name and
/// two NULs): the responder's answer, with lpstrDefExt added to a name without an
/// extension, goes to lpstrFile. TRUE when a file was chosen. FALSE for a cancel (the error is
/// then 0), and with FNERR_BUFFERTOOSMALL when the name and its terminator do not fit nMaxFile
/// characters or lpstrFile is null (lpstrFile is then unchanged).
BOOL GetOpenFileNameA(OPENFILENAMEA* dialog) noexcept;

/// The "Save As" dialog, as GetOpenFileNameA. With OFN_OVERWRITEPROMPT and a chosen file that
/// exists, a message box (MessageBoxA, yes and no) asks whether to replace it; "no" cancels.
BOOL GetSaveFileNameA(OPENFILENAMEA* dialog) noexcept;

/// The error of the calling thread's last file dialog: 0 after a choice or a cancel.
DWORD CommDlgExtendedError() noexcept;

/// Makes `responder` answer every dialog from now on and returns the one it replaces; null
/// restores the default responder, which cancels. The responder must outlive its use.
FileDialogResponder* SetFileDialogResponder(FileDialogResponder* responder) noexcept;
