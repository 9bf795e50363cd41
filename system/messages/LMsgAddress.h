#pragma once

// The target of an addressed encoder: a source to send through, or a receiver to call directly.

#include "system/messages/LMsgReceiverInterface.h"
#include "system/messages/LMsgSenderInterface.h"

struct LMsgAddress {
    /// Sends through the sender when one is set (a stamped send, through that source);
    /// otherwise hands the message straight to the receiver's Receive, unstamped. Without either
    /// the message comes back unchanged.
    void Send(LMsg& message) const {
        if (sender != nullptr) {
            sender->Send(message);
        } else if (receiver != nullptr) {
            static_cast<void>(receiver->Receive(message));
        }
    }

    LMsgSenderInterface* sender = nullptr;
    LMsgReceiverInterface* receiver = nullptr;
};

/// An encoder addressed to one target: the encoder's Send is LMsgAddress::Send. The modify, notify
/// and context encoders are addressed this way (LValueModifyMsgTo, LValueNotifyMsgTo,
/// LValueContextMsgTo).
template <class Encoder>
class LMsgAddressedEncoder : public Encoder {
public:
    LMsgAddressedEncoder(LMsgSenderInterface* sender, LMsgReceiverInterface* receiver) noexcept
        : m_address{sender, receiver} {}

    /// LMsgAddress::Send to the encoder's target.
    void Send(LMsg& message) override { m_address.Send(message); }

    /// The receiver called when there is no source, or null.
    [[nodiscard]] LMsgReceiverInterface* GetReceiver() const noexcept { return m_address.receiver; }

private:
    LMsgAddress m_address;
};
