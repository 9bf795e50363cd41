#pragma once

// The sending half of every message source.

#include "system/messages/LMsg.h"
#include "system/messages/LMsgSourceID.h"

class LMsgSenderInterface {
public:
    virtual ~LMsgSenderInterface() = default;

    /// Hands the message to this source's receivers without stamping it.
    virtual void Deliver(LMsg& message) = 0;

    /// Hands the message to this source's receivers stamped with the source's identity; the
    /// previous stamp is back when it returns. Sources implement it with SendStamped.
    virtual void Send(LMsg& message) = 0;

protected:
    /// The stamped send: saves the message's stamp, stamps it with `identity`, calls Deliver and
    /// puts the saved stamp back however Deliver ends. Nothing of this object is touched after
    /// Deliver, so a receiver may destroy the source during the delivery.
    void SendStamped(LMsg& message, const LMsgSourceID& identity) {
        LMsgStampScope stamp(message, &identity);
        Deliver(message);
    }
};
