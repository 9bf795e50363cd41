#pragma once

// The message through which the change transaction drives the value handlers.
//
// Kinds: 0 apply (announce the change to the listeners and enrol the registry ancestors), 1
// commit (the pending copy becomes the live value), 2 roll back (the pending copy is dropped),
// 3 tell rolled back, 4 tell committed. Kinds 0, 3 and 4 carry the flags and error of the
// transaction's first message; kinds 1 and 2 are fresh messages.

#include "system/values/LValueMsg.h"

#include <cstdint>

class LValueChangeContext;

class LValueContextMsg : public LValueMsg {
public:
    enum Kind : int32_t {
        kApply = 0,
        kCommit = 1,
        kRollBack = 2,
        kNotifyRolledBack = 3,
        kNotifyCommitted = 4,
    };

    /// A fresh message of `kind`: flags 0, no error, no context.
    explicit LValueContextMsg(int32_t contextKind) noexcept : kind(contextKind) {}

    /// A message of `kind` for `changeContext` built from `from` (flags, error position, error).
    LValueContextMsg(int32_t contextKind, LValueChangeContext* changeContext,
                     const LValueMsg& from) noexcept
        : LValueMsg(from), kind(contextKind), context(changeContext) {}

    /// 0 to 4; any other value is taken by no decoder.
    int32_t kind;
    /// The change context whose listeners the handler's ancestors join; set in kind 0 only.
    LValueChangeContext* context = nullptr;
};
