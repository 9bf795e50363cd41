#pragma once

// A distributor that sends the change transaction's messages: the encoder's Send is the
// distributor's stamped send, so a message goes to all receivers in order, stopping when it
// becomes handled.

#include "system/messages/LMsgDistributor.h"
#include "system/values/LValueContextMsgEncoder.h"

class LValueContextMsgDistributor : public LMsgDistributor, public LValueContextMsgEncoder {
public:
    LValueContextMsgDistributor() noexcept = default;

    /// The distributor's stamped send, for both parts.
    void Send(LMsg& message) override { LMsgDistributor::Send(message); }
};
