#pragma once

// The target of an addressed encoder: a source to send through, or a receiver to call directly.

#include "system/defines/LMsgReceiverInterface.h"
#include "system/defines/LMsgSenderInterface.h"

struct LMsgAddress {
    /// Sends through the sender when one is set (a stamped send, through that source);
    /// otherwise hands the message straight to the receiver's Receive, unstamped. Without either
    /// the message comes back unchanged.
    void Send(LMsg& message) const {
        if (sender != nullptr) {
            sender->Send(message);
        } else if (receiver != nullptr) {
            (void)receiver->Receive(message);
        }
    }

    LMsgSenderInterface* sender = nullptr;
    LMsgReceiverInterface* receiver = nullptr;
};
