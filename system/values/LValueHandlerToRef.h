#pragma once

// A reference that sends modify messages to the handler registered at a path; program code holds
// one to change a value by path.
//
//     ref.SetPath("Converter.max", nullptr);
//     ref.SendInt(LValueMsg::kFlagsProgrammatic, 3, kValueFieldCurrent);

#include "system/messages/LMsgRegistryRef.h"
#include "system/values/LValueHandlerRef.h"
#include "system/values/LValueModifyMsgEncoder.h"

class LValueHandlerToRef : public LMsgRegistryToRef,
                           public LValueHandlerRef,
                           public LValueModifyMsgEncoder {
public:
    LValueHandlerToRef() noexcept = default;

    /// Handler known: true. Otherwise connects to the path's node, queries it and, when a
    /// handler answers, binds the inner source straight to it. Without an answer the reference
    /// stays connected to the node and asks again on its next use.
    bool Resolve() override;

    /// Clears resolved and forgets the handler.
    void MarkUnresolved() override;

    /// Stamps the message with this reference's identity, resolves when no handler is known,
    /// and hands the message straight to the handler's Receive; without a handler it is
    /// dropped (it comes back unchanged).
    void Send(LMsg& message) override;
};
