#pragma once

// The handler that stands wherever a handler is wanted and none is known: what an unresolved
// reference hands out, and what the change transaction names as the handler of the
// notifications it sends itself.
//
// Its value is an LValueDummy (every read fails: the defaults of the getters). It takes no
// message, takes no pending copy, and sends nothing. One shared instance lives in static storage
// from its first use on and is never destroyed; it is never registered.

#include "system/values/LValueDummy.h"
#include "system/values/LValueHandler.h"

class LValueHandlerDummy : public LValueHandler {
public:
    LValueHandlerDummy() noexcept : LValueHandler(&m_value) {}
    ~LValueHandlerDummy() override { Withdraw(); }

    /// Takes nothing.
    bool Receive(LMsg& /*message*/) override { return false; }
    bool TakePending() override { return false; }
    bool Commit() override { return false; }
    bool DropPending() override { return false; }

    /// Sends nothing (also for the notify and register-dependants encoder parts).
    void Send(LMsg& /*message*/) override {}

private:
    LValueDummy m_value;
};

/// The shared dummy handler, built in static storage on the first call and never destroyed.
[[nodiscard]] LValueHandlerDummy* GetDummyValueHandler() noexcept;
