#include "system/values/LValueContextMsgDecoder.h"

bool LValueContextMsgDecoder::Receive(LMsg& message) {
    LValueContextMsg* context = ExactMessageCast<LValueContextMsg>(message);
    return context != nullptr && Dispatch(*context);
}

bool LValueContextMsgDecoder::Dispatch(LValueContextMsg& message) {
    switch (message.kind) {
    case LValueContextMsg::kApply:
        OnApply(message);
        return true;
    case LValueContextMsg::kCommit:
        OnCommit(message);
        return true;
    case LValueContextMsg::kRollBack:
        OnRollBack(message);
        return true;
    case LValueContextMsg::kNotifyRolledBack:
        OnNotifyRolledBack(message);
        return true;
    case LValueContextMsg::kNotifyCommitted:
        OnNotifyCommitted(message);
        return true;
    default:
        // The kind is a plain 32-bit word that may hold any value; unknown kinds are not taken.
        return false;
    }
}
