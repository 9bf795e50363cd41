#pragma once

// The common file dialogs "Open" and "Save As". Every dialog is put to a responder, which
// answers with the file the user chose or with a cancel. Without one installed, a thread whose
// windows show on the X server shows the dialog as a window (FileDialogWindowResponder); anywhere
// else the dialog is cancelled and written to stderr, so that no question passes unseen. Tests
// install a responder that plays a script; the host program installs the console responder when
// it runs at a terminal.

#include "platform/gdi/UiTypes.h"

#include <cstdio>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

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

// The controls of the dialog window (FileDialogWindowResponder), by the numbers of the system's
// own dialog.
inline constexpr int psh1 = 0x0400; ///< Up: the folder above
inline constexpr int stc1 = 0x0440; ///< the folder shown (in the Linux form)
inline constexpr int lst1 = 0x0460; ///< the folder's folders (their names ending in '/') and files
inline constexpr int cmb1 = 0x0470; ///< the filters
inline constexpr int edt1 = 0x0480; ///< the file name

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
    /// Whether the responder checks the names itself as the user gives them (the default
    /// extension, OFN_PATHMUSTEXIST, OFN_FILEMUSTEXIST, OFN_OVERWRITEPROMPT), so that the dialog
    /// asks nothing more; false by default.
    [[nodiscard]] virtual bool ChecksNames() const { return false; }

protected:
    ~FileDialogResponder() = default;
};

/// The dialog as a modal window of the layer, owned by hwndOwner: the folder (lpstrInitialDir,
/// else the initial name's, else the folder of the file chosen last in a dialog of its kind,
/// "Open" and "Save As" alike, else the start folder (SetFileDialogStartFolder), else the current
/// folder), its folders and the files the chosen
/// filter's patterns match, each in natural order ("a9" before "a10"); the name field (the
/// initial name's file part); the filter list (nFilterIndex); Up, OK and Cancel. A folder is
/// entered by a double click, or by OK with its name typed or chosen; a pattern typed lists what
/// it matches. With OFN_ALLOWMULTISELECT Ctrl and Shift choose several files of the folder. OK
/// takes the names (the default extension added to a name without one) once they pass the flags'
/// checks: the folder must exist (OFN_PATHMUSTEXIST, OFN_FILEMUSTEXIST), the file must exist
/// (OFN_FILEMUSTEXIST), and a file to be replaced is asked about (OFN_OVERWRITEPROMPT); each
/// refusal or question is a box over the dialog, and the dialog stays until it passes. The
/// current folder never changes. Runs on the calling thread (DialogBoxIndirectParamA): on the X
/// server for a thread whose windows show there, headless with the thread's modal idle hook.
class FileDialogWindowResponder final : public FileDialogResponder {
public:
    bool Answer(const OPENFILENAMEA& dialog, bool save, std::string& file) override;
    bool AnswerMany(const OPENFILENAMEA& dialog, std::vector<std::string>& files) override;
    [[nodiscard]] bool ChecksNames() const override { return true; }
};

/// Asks on a console, unless the thread's windows show on the X server (the dialog window asks
/// there): writes the caption, the folder (lpstrInitialDir, else the folder of the file chosen
/// last in a dialog of its kind, else the start folder, else the current folder) and the filter to
/// `out` and reads a file name, a line of `in` (a name relative to that folder, or a full one); an
/// empty line or the end of the input cancels. A name that OFN_FILEMUSTEXIST or OFN_PATHMUSTEXIST
/// refuses is said and asked again; the question before a file is replaced goes to MessageBoxA.
class FileDialogConsoleResponder final : public FileDialogResponder {
public:
    FileDialogConsoleResponder(FILE* in, FILE* out) noexcept : m_in(in), m_out(out) {}
    bool Answer(const OPENFILENAMEA& dialog, bool save, std::string& file) override;
    bool AnswerMany(const OPENFILENAMEA& dialog, std::vector<std::string>& files) override;
    [[nodiscard]] bool ChecksNames() const override { return true; }

private:
    FILE* m_in;
    FILE* m_out;
};

/// Shows the "Open" dialog (with OFN_ALLOWMULTISELECT: lpstrFile gets the folder, each file's
/// name after it and an empty text, every text ended by a NUL; one file gives its full name and
/// two NULs): the responder's answer, with lpstrDefExt added to a name without an extension
/// (unless the responder checks names itself), goes to lpstrFile. TRUE when a file was chosen.
/// FALSE for a cancel (the error is then 0), and with FNERR_BUFFERTOOSMALL when the name and its
/// terminator do not fit nMaxFile characters or lpstrFile is null (lpstrFile is then unchanged).
/// The folder of the file chosen is remembered for the dialog's kind of file (its filter and
/// default extension) for the life of the process: the window and the console show it when a
/// dialog of that kind names no folder of its own.
BOOL GetOpenFileNameA(OPENFILENAMEA* dialog) noexcept;

/// The "Save As" dialog, as GetOpenFileNameA. With OFN_OVERWRITEPROMPT and a chosen file that
/// exists, a message box (MessageBoxA, yes and no) asks whether to replace it; "no" cancels (a
/// responder that checks names itself asks in its own way).
BOOL GetSaveFileNameA(OPENFILENAMEA* dialog) noexcept;

/// The error of the calling thread's last file dialog: 0 after a choice or a cancel.
DWORD CommDlgExtendedError() noexcept;

/// The folder (a name of the system) a dialog shows that names none of its own and has none
/// remembered for its kind, in place of the current folder: the folder of the file the program
/// works on (the host's scene). Null or empty: none.
void SetFileDialogStartFolder(const char* folder) noexcept;

/// The start folder as a Linux path, for a folder the system's names cannot name (a character
/// beyond Windows-1252 in it): a dialog that would start in the start folder starts there, as in
/// a current folder of that kind ("Look in" shows it, '?' for each such character, and Up leads
/// out). Takes the place of SetFileDialogStartFolder's folder, as that takes the place of this
/// one. Null or empty: none.
void SetFileDialogStartLinuxFolder(const char* folder) noexcept;

/// Makes `responder` answer every dialog from now on and returns the one it replaces; null
/// restores the default (the window where windows show on the X server, else a cancel). The
/// responder must outlive its use.
FileDialogResponder* SetFileDialogResponder(FileDialogResponder* responder) noexcept;

#pragma GCC visibility pop
