#pragma once

// The About box: dialog template 100 ("About vorPane max ZDV") with the program's name and date,
// three lines about it and its two bitmaps (126 and 109), closed with OK.

#include "platform/classlib/Dlg.h"

class CAboutDlg : public CDialog {
public:
    /// The template of the box.
    static constexpr UINT kTemplate = 100;

    /// A box over `parent` (null: the application's main window, or none).
    explicit CAboutDlg(CWnd* parent = nullptr) noexcept : CDialog(kTemplate, parent) {}
};

/// Runs the About box modally over `owner` (the host's main window; null: none), through a
/// temporary window object of the owner, which is disabled meanwhile.
void RunAboutDialog(HWND owner);
