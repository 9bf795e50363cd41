#pragma once

// The sender of the register-dependants message.

#include "system/messages/LMsg.h"

class LChangeListenersInterface;

class LRegisterValueDependantsMsgEncoder {
public:
    virtual ~LRegisterValueDependantsMsgEncoder() = default;

    /// Delivers the message to the encoder's target.
    virtual void Send(LMsg& message) = 0;

    /// Sends one LRegisterValueDependantsMsg for `context`.
    void SendRegisterDependants(LChangeListenersInterface* context);
};
