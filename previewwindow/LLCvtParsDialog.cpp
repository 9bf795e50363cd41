/*
 * Sends the dialog's cancel command through its close handling instead.
 */
#include "previewwindow/LLCvtParsDialog.h"

void LLCvtParsDialog::OnCancel() {
    OnClose();
}
