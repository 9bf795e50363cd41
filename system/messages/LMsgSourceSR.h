#pragma once

// A source with at most one receiver.
//
// Invariants:
// - receiver is the one connected receiver, or null; the priority given to Connect is ignored.
// - The destructor disconnects the receiver (Drop), so the receiver never keeps a pointer to a
//   dead source.
// - Used on the user-interface thread only; nothing is locked.

#include "system/messages/LMsgSourceInterface.h"

#include <cstdint>

class LMsgSourceSR : public LMsgSourceInterface {
public:
    LMsgSourceSR() noexcept = default;
    LMsgSourceSR(const LMsgSourceSR&) = delete;
    LMsgSourceSR& operator=(const LMsgSourceSR&) = delete;

    /// Disconnects the receiver, if any.
    ~LMsgSourceSR() override;

    /// True at once when `receiver` is already the receiver. Another receiver is disconnected
    /// first (through the virtual Disconnect); when one is still set afterwards the connect fails.
    /// Then `receiver` is stored and told through OnConnect; when it refuses it is cleared again
    /// and the connect fails. A null receiver is refused.
    bool Connect(LMsgReceiverInterface* receiver, int32_t priority) override;

    /// When `receiver` is the receiver: clears it, tells it through OnDisconnect, returns true.
    /// Otherwise false.
    bool Disconnect(LMsgReceiverInterface* receiver) override;

    /// Hands the message to the receiver's Receive when there is one.
    void Deliver(LMsg& message) override;

    /// Disconnects the receiver, if any, through the virtual Disconnect.
    void Drop();

    /// The connected receiver, or null.
    [[nodiscard]] LMsgReceiverInterface* GetReceiver() const noexcept { return m_receiver; }

private:
    LMsgReceiverInterface* m_receiver = nullptr;
};
