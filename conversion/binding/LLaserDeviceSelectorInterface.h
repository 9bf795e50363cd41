#pragma once

// The device selection dialog as the parameter manager runs it (LCvtParManager::ChooseDevice):
// the laser controller link implements it with its modal dialog over the controllers it finds on
// the network, and the plug-in's start-up gives it to the manager
// (LCvtParManager::SetDeviceSelector).

#include "platform/gdi/UiTypes.h"
#include "system/base/XAString.h"

class LLaserDeviceSelectorInterface {
public:
    virtual ~LLaserDeviceSelectorInterface() = default;

    /// Runs the dialog modally over `parent` (null: no owner), starting with the device `name`
    /// and the remember flag `remember`; `ld2000Option` offers the LD2000 output among the
    /// devices. True when the user confirmed: `name` and `remember` then hold the choice. False
    /// when the user cancelled, with `name` and `remember` unchanged. Called on the
    /// user-interface thread.
    virtual bool SelectLaserDevice(HWND parent, XAString<char>& name, bool& remember,
                                   bool ld2000Option) = 0;
};
