#pragma once

// A device dialog that records how it was opened and answers as the test says: cancel, or
// confirm with a name and a "remember" choice.

#include "conversion/binding/LLaserDeviceSelectorInterface.h"
#include "platform/gdi/UiTypes.h"
#include "system/base/XAString.h"

#include <string>

class ScriptedDeviceSelector final : public LLaserDeviceSelectorInterface {
public:
    bool SelectLaserDevice(HWND parent, XAString<char>& name, bool& remember,
                           bool ld2000Option) override {
        ++calls;
        shownParent = parent;
        shownName = name.CStr();
        shownRemember = remember;
        offeredLD2000 = ld2000Option;
        if (!confirm) {
            return false;
        }
        name = answerName.c_str();
        remember = answerRemember;
        return true;
    }

    bool confirm = true;
    std::string answerName;
    bool answerRemember = true;

    int calls = 0;
    HWND shownParent = nullptr;
    std::string shownName;
    bool shownRemember = false;
    bool offeredLD2000 = true;
};
