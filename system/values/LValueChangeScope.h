#pragma once

// The membership of one handler (or of a batch) in the change transaction for the duration of
// one message; an object on the stack of whoever handles the message.
//
// Invariant: joined is true exactly while the scope holds one successful Join of its context,
// which its destructor gives back with Leave. Leaving may run the whole transaction to its end.

#include "system/values/LValueMsg.h"

class LValueChangeContext;
class LValueHandler;

class LValueChangeScope {
public:
    /// A scope for `handler` (or for none) and `message`; its context is the handler's change
    /// context, or the global one without a handler. Not joined yet.
    LValueChangeScope(LValueHandler* handler, LValueMsg& message) noexcept;
    LValueChangeScope(const LValueChangeScope&) = delete;
    LValueChangeScope& operator=(const LValueChangeScope&) = delete;

    /// Leaves the context when joined.
    ~LValueChangeScope();

    /// Joins the context with the handler and message; false when already joined or refused.
    [[nodiscard]] bool Join();

private:
    LValueHandler* m_handler;
    LValueMsg& m_message;
    LValueChangeContext* m_context;
    bool m_joined = false;
};
