#pragma once

// The "Conversion Parameters" window's reports turned into calls of the shell's callback object:
//
//     LCvtParsDialog --reports--> LParametersWindowBridge --calls--> shell's callback object
//     focus, lost focus           the same
//     opened, destroyed           with the window's handle (the host routes its keys to it)
//     LoadDefaults, open, save    the same

#include "previewwindow/LSuperPreviewCallbackBridge.h"

class LDialogManager;

/// The window's reports to the shell's callback object (none while it has none).
class LParametersWindowBridge final : public LSuperPreviewCallbackBridge {
public:
    void OnWindowOpened(LDialogManager* manager) override;
    void OnWindowDestroyed(LDialogManager* manager) override;
    void LoadDefaults(int which) override;
    void OnOpen() override;
    void OnSave() override;
};
