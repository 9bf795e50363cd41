#pragma once

// The mix-in through which listeners recognise notifications.
//
// It takes a message only when its run-time type is exactly LValueNotifyMsg (an object of a
// derived class is not taken), then dispatches on the kind alone; it never looks at the flags.
// The three slots do nothing by default.

#include "system/messages/LMsg.h"
#include "system/values/LValueNotifyMsg.h"

class LValueNotifyMsgDecoder {
public:
    virtual ~LValueNotifyMsgDecoder() = default;

    /// Takes the message only when its run-time type is exactly LValueNotifyMsg; returns what
    /// Dispatch returns.
    virtual bool Receive(LMsg& message);

    /// Calls the slot of kinds 0, 1 and 2 and returns true; any other kind returns false.
    virtual bool Dispatch(LValueNotifyMsg& message);

    virtual void OnChanging(LValueNotifyMsg& /*message*/) {}
    virtual void OnRolledBack(LValueNotifyMsg& /*message*/) {}
    virtual void OnCommitted(LValueNotifyMsg& /*message*/) {}
};
