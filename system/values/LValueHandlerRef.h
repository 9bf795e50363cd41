#pragma once

// The handler-finding part of every handler reference (LValueHandlerToRef,
// LValueHandlerFromRef, LValueHandlerBiRef).
//
// A handler reference resolves its path once, through the registry: it connects to the path's
// node, asks who answers there (a query, op 0) and, when a handler answers, replaces its registry
// connections by direct ones to that handler. From then on it talks to the handler past the
// registry, until the handler goes away; its next use resolves through the registry again.
//
// Invariant: handler is set only while the reference is bound directly to that handler; losing
// the binding (MarkUnresolved) clears it.

class LMsg;
class LMsgSenderInterface;
class LMsgSourceID;
class LValueHandler;

class LValueHandlerRef {
public:
    LValueHandlerRef() noexcept = default;
    LValueHandlerRef(const LValueHandlerRef&) = delete;
    LValueHandlerRef& operator=(const LValueHandlerRef&) = delete;
    virtual ~LValueHandlerRef() = default;

    /// Finds the handler behind the path and binds to it; returns success.
    virtual bool Resolve() = 0;

    /// The handler, resolving first when none is known; the shared dummy handler when none can
    /// be found. Never null.
    [[nodiscard]] LValueHandler* GetHandler();

    /// The handler found, or null; resolves nothing.
    [[nodiscard]] LValueHandler* GetFoundHandler() const noexcept { return m_handler; }

protected:
    void SetFoundHandler(LValueHandler* handler) noexcept { m_handler = handler; }

    /// Sends a query (op 0) through `registrySide`, the reference's connection to the path's
    /// node, and returns the handler that answered, or null.
    [[nodiscard]] static LValueHandler* QueryThrough(LMsgSenderInterface& registrySide);

    /// The send of the sending references: stamps the message with `identity`, resolves when no
    /// handler is known, and hands the message straight to the handler's Receive; without a
    /// handler the message is dropped. The stamp is back when it returns.
    void SendToHandler(LMsg& message, const LMsgSourceID& identity);

private:
    LValueHandler* m_handler = nullptr;
};
