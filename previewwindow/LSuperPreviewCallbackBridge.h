#pragma once

// The bridge through which the Super Preview's windows report focus changes to the plug-in's
// callback object (none while it has none). The "Conversion Parameters" window's bridge
// (LParametersWindowBridge) adds its other reports.

#include "dialogs/LCvtParsDialogCallbackInterface.h"

class LCvtParsDialogManagerCallbackInterface;

/// Hands the focus reports of the window to the plug-in's callback object.
class LSuperPreviewCallbackBridge : public LCvtParsDialogCallbackInterface {
public:
    void SetTarget(LCvtParsDialogManagerCallbackInterface* target) noexcept { m_target = target; }
    [[nodiscard]] LCvtParsDialogManagerCallbackInterface* GetTarget() const noexcept {
        return m_target;
    }
    void OnControlFocused(bool takesText) override;
    void OnControlLostFocus(bool takesText) override;

private:
    LCvtParsDialogManagerCallbackInterface* m_target = nullptr;
};
