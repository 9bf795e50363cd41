#include "plugin/CAboutDlg.h"

void RunAboutDialog(HWND owner) {
    // The owner is the host's window: the class library gives a temporary object for it, which
    // lives as long as the window and is not kept here.
    CAboutDlg box(owner != nullptr ? CWnd::FromHandle(owner) : nullptr);
    static_cast<void>(box.DoModal());
}
