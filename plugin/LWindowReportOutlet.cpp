/*
 * Turns report requests into window-layer calls, mapping buttons and icon to MessageBoxA flags and
 * the pressed button back to a ReportBoxAnswer, and serves as the installed outlet for as long as
 * the object lives.
 */
#include "plugin/LWindowReportOutlet.h"

#include "platform/controls/MessageBox.h"
#include "platform/user/DebugOutput.h"
#include "platform/user/Input.h"

LWindowReportOutlet::LWindowReportOutlet() noexcept : m_previous(SetReportOutlet(this)) {}

LWindowReportOutlet::~LWindowReportOutlet() {
    // Outlets must be destroyed in reverse order of construction, or this would put back one that
    // is already gone.
    SetReportOutlet(m_previous);
}

ReportBoxAnswer LWindowReportOutlet::ShowBox(const char* text, const char* caption,
                                             ReportBoxButtons buttons, ReportBoxIcon icon) {
    // The flags combine by OR: YesNo with Question gives 0x4 | 0x20 = 0x24.
    UINT type = 0;
    switch (buttons) {
    case ReportBoxButtons::YesNo:
        type = MB_YESNO;
        break;
    case ReportBoxButtons::YesNoCancel:
        type = MB_YESNOCANCEL;
        break;
    }
    switch (icon) {
    case ReportBoxIcon::Error:
        type |= MB_ICONERROR;
        break;
    case ReportBoxIcon::Question:
        type |= MB_ICONQUESTION;
        break;
    case ReportBoxIcon::Information:
        type |= MB_ICONINFORMATION;
        break;
    }
    // The box is modal to the window the user works in, whichever asked for it.
    switch (MessageBoxA(GetActiveWindow(), text, caption, type)) {
    case IDYES:
        return ReportBoxAnswer::Yes;
    case IDNO:
        return ReportBoxAnswer::No;
    case IDCANCEL:
        return ReportBoxAnswer::Cancel;
    // MessageBoxA returns 0 when it fails, which ends up here.
    default:
        return ReportBoxAnswer::NotShown;
    }
}

void LWindowReportOutlet::WriteDebugger(const char* text) {
    OutputDebugStringA(text);
}
