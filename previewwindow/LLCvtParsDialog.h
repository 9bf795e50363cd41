#pragma once

// The plug-in's "Conversion Parameters" window: the dialogs' window with the plug-in's one change
// (Esc closes it as the close box does). User-interface thread only.

#include "dialogs/LCvtParsDialog.h"

/// The plug-in's parameter window.
class LLCvtParsDialog final : public LCvtParsDialog {
public:
    /// The dialog's cancel (Esc) hides the window and tells the callback, as the close box does.
    void OnCancel() override;
};
