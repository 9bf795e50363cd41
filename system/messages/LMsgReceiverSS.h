#pragma once

// A receiver with at most one source.
//
// Invariants:
// - source is the one source this receiver is connected to, or null. Connecting to another
//   source first asks the current one to disconnect this receiver.
// - The destructor asks the current source to disconnect this receiver.
// - Used on the user-interface thread only; nothing is locked.

#include "system/messages/LMsgReceiverInterface.h"

class LMsgReceiverSS : public LMsgReceiverInterface {
public:
    LMsgReceiverSS() noexcept = default;
    LMsgReceiverSS(const LMsgReceiverSS&) = delete;
    LMsgReceiverSS& operator=(const LMsgReceiverSS&) = delete;

    /// Asks the current source, if any, to disconnect this receiver.
    ~LMsgReceiverSS() override;

    /// When `source` differs from the current source, the current one (if any) is asked to
    /// disconnect this receiver first; then `source` becomes the source. Always accepts.
    bool OnConnect(LMsgSourceInterface* source) override;

    /// Forgets `source` when it is the current source.
    void OnDisconnect(LMsgSourceInterface* source) override;

    /// The current source, or null.
    [[nodiscard]] LMsgSourceInterface* GetSource() const noexcept { return m_source; }

private:
    LMsgSourceInterface* m_source = nullptr;
};
