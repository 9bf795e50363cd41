#pragma once

// A reference that receives the notifications of the handler registered at a path and passes
// them to one receiver; listeners hold one.
//
// Until a handler is found it listens at the path's node, so it hears everything that reaches
// the node (also from a handler registered there later); once found (on Resolve or
// GetHandler) it listens to the handler's distributor directly.

#include "system/messages/LMsgRegistryRef.h"
#include "system/values/LValueHandlerRef.h"

class LValueHandlerFromRef : public LMsgRegistryFromRef, public LValueHandlerRef {
public:
    LValueHandlerFromRef() noexcept = default;

    /// Handler known: true. Otherwise connects the receiving side to the path's node, finds the
    /// handler with a temporary sending reference and binds to its distributor. Without a
    /// handler the reference stays connected at the node.
    bool Resolve() override;

    /// Clears resolved and forgets the handler.
    void MarkUnresolved() override;
};
