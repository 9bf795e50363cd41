#pragma once

// The senders of notifications.
//
// Each sender builds an LValueNotifyMsg from a given value message (copying its flags, error
// position and error), passes it to the encoder's Send and destroys it. The forms without a
// handler name the shared dummy handler, as the change transaction does when it notifies a
// registry node itself.

#include "system/messages/LMsg.h"

class LValueHandler;
class LValueMsg;

class LValueNotifyMsgEncoder {
public:
    virtual ~LValueNotifyMsgEncoder() = default;

    /// Delivers the message to the encoder's target.
    virtual void Send(LMsg& message) = 0;

    /// Kind 0 from `handler`; afterwards the error the listeners reported into the notification
    /// is reported into `from`, with its position.
    void SendChanging(LValueHandler* handler, LValueMsg& from);
    void SendChanging(LValueMsg& from);

    /// Kind 1 from `handler`.
    void SendRolledBack(LValueHandler* handler, const LValueMsg& from);
    void SendRolledBack(const LValueMsg& from);

    /// Kind 2 from `handler`.
    void SendCommitted(LValueHandler* handler, const LValueMsg& from);
    void SendCommitted(const LValueMsg& from);
};
