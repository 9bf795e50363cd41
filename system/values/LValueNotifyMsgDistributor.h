#pragma once

// A distributor that sends notifications: the encoder's Send is the distributor's stamped send,
// so a notification goes to all receivers in order, stopping when it becomes handled.

#include "system/messages/LMsgDistributor.h"
#include "system/values/LValueNotifyMsgEncoder.h"

class LValueNotifyMsgDistributor : public LMsgDistributor, public LValueNotifyMsgEncoder {
public:
    LValueNotifyMsgDistributor() noexcept = default;

    /// The distributor's stamped send, for both parts.
    void Send(LMsg& message) override { LMsgDistributor::Send(message); }
};
