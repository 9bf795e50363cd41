#pragma once

// Modify encoders addressed to one target.

#include "system/defines/LMsgAddress.h"
#include "system/defines/LValueModifyMsgEncoder.h"

/// Sends through a source when one is given (stamped, through that source), otherwise straight to
/// the receiver's Receive with no stamp and no registry look-up.
class LValueModifyMsgTo : public LValueModifyMsgEncoder {
public:
    LValueModifyMsgTo(LMsgSenderInterface* sender, LMsgReceiverInterface* receiver) noexcept
        : m_address{sender, receiver} {}

    /// LMsgAddress::Send to the encoder's target.
    void Send(LMsg& message) override { m_address.Send(message); }

    /// The source sent through, or null.
    [[nodiscard]] LMsgSenderInterface* GetSender() const noexcept { return m_address.sender; }

    /// The receiver called when there is no source, or null.
    [[nodiscard]] LMsgReceiverInterface* GetReceiver() const noexcept { return m_address.receiver; }

private:
    LMsgAddress m_address;
};

/// A modify encoder addressed straight to one receiver (a value handler), without a source.
class LValueModifyMsgToReceiver : public LValueModifyMsgTo {
public:
    explicit LValueModifyMsgToReceiver(LMsgReceiverInterface* receiver) noexcept
        : LValueModifyMsgTo(nullptr, receiver) {}
};
