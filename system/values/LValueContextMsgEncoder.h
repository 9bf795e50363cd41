#pragma once

// The senders of the change transaction's messages to value handlers.

#include "system/messages/LMsg.h"

class LValueChangeContext;
class LValueMsg;

class LValueContextMsgEncoder {
public:
    virtual ~LValueContextMsgEncoder() = default;

    /// Delivers the message to the encoder's target.
    virtual void Send(LMsg& message) = 0;

    /// Kind 0 (apply) for `context`, built from `from`; afterwards the error the handler or its
    /// listeners reported into the message is reported into `from`, with its position.
    void SendApply(LValueChangeContext* context, LValueMsg& from);

    /// Kind 1 (commit), a fresh message: flags 0, no error.
    void SendCommit();

    /// Kind 2 (roll back), a fresh message.
    void SendRollBack();

    /// Kind 3 (tell rolled back), built from `from`.
    void SendNotifyRolledBack(const LValueMsg& from);

    /// Kind 4 (tell committed), built from `from`.
    void SendNotifyCommitted(const LValueMsg& from);
};
