#pragma once

// A message source: an identity, a sender, and the receivers connected to it.

#include "system/messages/LMsgReceiverInterface.h"
#include "system/messages/LMsgSenderInterface.h"
#include "system/messages/LMsgSourceID.h"

#include <cstdint>

class LMsgSourceInterface : public LMsgSourceID, public LMsgSenderInterface {
public:
    /// Connects a receiver with a priority (receivers of higher priority hear a message first);
    /// returns success. The receiver is told through its OnConnect and may refuse.
    virtual bool Connect(LMsgReceiverInterface* receiver, int32_t priority) = 0;

    /// Removes a receiver and tells it through its OnDisconnect; returns whether it was connected.
    virtual bool Disconnect(LMsgReceiverInterface* receiver) = 0;

    /// Delivers the message stamped with this source's identity.
    void Send(LMsg& message) override { SendStamped(message, *this); }
};
