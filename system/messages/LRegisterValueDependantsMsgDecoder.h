#pragma once

// The mix-in through which registry nodes recognise the register-dependants message: only an
// object whose run-time type is exactly LRegisterValueDependantsMsg is taken.

#include "system/messages/LMsg.h"
#include "system/messages/LRegisterValueDependantsMsg.h"

class LRegisterValueDependantsMsgDecoder {
public:
    virtual ~LRegisterValueDependantsMsgDecoder() = default;

    /// Passes an exact LRegisterValueDependantsMsg to OnRegisterDependants and returns true;
    /// false for every other message.
    virtual bool Receive(LMsg& message);

    /// Does nothing by default.
    virtual void OnRegisterDependants(LRegisterValueDependantsMsg& /*message*/) {}
};
