#pragma once

// A two-way reference to the handler registered at a path: it sends modify messages to the
// handler and passes the handler's notifications to its receiver. Every bound control holds one.
//
//     ref.Connect(&control, "Converter.max", nullptr);
//     ref.SendStep(0x10009 | phase, carry, movement, kValueFieldCurrent);

#include "system/messages/LMsgRegistryRef.h"
#include "system/values/LValueHandlerRef.h"
#include "system/values/LValueModifyMsgEncoder.h"

class LValueHandlerBiRef : public LMsgRegistryBiRef,
                           public LValueHandlerRef,
                           public LValueModifyMsgEncoder {
public:
    LValueHandlerBiRef() noexcept = default;

    /// Handler known: true. Otherwise connects both directions at the path, queries through the
    /// sending direction and, when a handler answers, listens to its distributor and sends to
    /// it directly. Without an answer the reference stays connected at the node.
    bool Resolve() override;

    /// Clears resolved and forgets the handler.
    void MarkUnresolved() override;

    /// Stamps the message with this reference's identity, resolves when no handler is known,
    /// and hands the message straight to the handler's Receive; without a handler it is
    /// dropped (it comes back unchanged).
    void Send(LMsg& message) override;
};
