#pragma once

// The mix-in through which value handlers recognise the messages of the change transaction.
//
// It takes a message only when its run-time type is exactly LValueContextMsg, then dispatches
// on the kind alone. The five slots do nothing by default.

#include "system/messages/LMsg.h"
#include "system/values/LValueContextMsg.h"

class LValueContextMsgDecoder {
public:
    virtual ~LValueContextMsgDecoder() = default;

    /// Takes the message only when its run-time type is exactly LValueContextMsg; returns what
    /// Dispatch returns.
    virtual bool Receive(LMsg& message);

    /// Calls the slot of kinds 0 to 4 and returns true; any other kind returns false.
    virtual bool Dispatch(LValueContextMsg& message);

    virtual void OnApply(LValueContextMsg& /*message*/) {}
    virtual void OnCommit(LValueContextMsg& /*message*/) {}
    virtual void OnRollBack(LValueContextMsg& /*message*/) {}
    virtual void OnNotifyRolledBack(LValueContextMsg& /*message*/) {}
    virtual void OnNotifyCommitted(LValueContextMsg& /*message*/) {}
};
