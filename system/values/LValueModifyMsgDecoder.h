#pragma once

// The mix-in through which a receiver recognises modify messages.
//
// A decoder takes a message only when its run-time type is exactly LValueModifyMsg (an object of
// a derived class is not taken), then dispatches on the op alone; it never looks at the flags.
// Every operation slot does nothing by default. A receiver that mixes in several decoders offers
// the message to each in turn and stops at the first that takes it.

#include "system/messages/LMsg.h"
#include "system/values/LValueModifyMsg.h"

class LValueModifyMsgDecoder {
public:
    virtual ~LValueModifyMsgDecoder() = default;

    /// Takes the message only when its run-time type is exactly LValueModifyMsg: op 0 calls
    /// OnQuery and is always taken; any other op returns what Dispatch returns.
    virtual bool Receive(LMsg& message);

    /// Op 0, query target. Does nothing by default (the answer then stays null).
    virtual void OnQuery(LValueModifyMsg& /*message*/) {}

    /// Calls the slot of ops 1 to 8 and returns true; any other op calls nothing and returns
    /// false.
    virtual bool Dispatch(LValueModifyMsg& message);

    virtual void OnSetBool(LValueModifyMsg& /*message*/) {}
    virtual void OnSetInt(LValueModifyMsg& /*message*/) {}
    virtual void OnSetDouble(LValueModifyMsg& /*message*/) {}
    virtual void OnSetText(LValueModifyMsg& /*message*/) {}
    virtual void OnSetRangePos(LValueModifyMsg& /*message*/) {}
    virtual void OnStep(LValueModifyMsg& /*message*/) {}
    virtual void OnCycle(LValueModifyMsg& /*message*/) {}
    virtual void OnReset(LValueModifyMsg& /*message*/) {}
};
