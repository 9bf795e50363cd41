#pragma once

// The notification through which listeners hear about a change of a published value.
//
// Kinds: 0 changing (the change is under way: the handler's live value still holds the old
// value, its working value the new one), 1 rolled back, 2 committed. The flags, error and error
// position are those of the message that started the change transaction, so listeners see the
// flags of the change (0x8 made by the user, 0x4 with 0x400 act on the final step, ...).

#include "system/values/LValueMsg.h"

#include <cstdint>

class LValueHandler;

class LValueNotifyMsg : public LValueMsg {
public:
    enum Kind : int32_t {
        kChanging = 0,
        kRolledBack = 1,
        kCommitted = 2,
    };

    /// A notification of `kind` from `handler` carrying the flags, error position and error of
    /// `from`; unhandled and unstamped.
    LValueNotifyMsg(int32_t notifyKind, LValueHandler* sender, const LValueMsg& from) noexcept
        : LValueMsg(from), kind(notifyKind), handler(sender) {}

    /// 0 changing, 1 rolled back, 2 committed; any other value is taken by no decoder.
    int32_t kind;
    /// The handler whose value changes; the shared dummy handler when the change transaction
    /// itself notifies a registry node.
    LValueHandler* handler;
};
