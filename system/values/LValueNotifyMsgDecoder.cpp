#include "system/values/LValueNotifyMsgDecoder.h"

bool LValueNotifyMsgDecoder::Receive(LMsg& message) {
    LValueNotifyMsg* notify = ExactMessageCast<LValueNotifyMsg>(message);
    return notify != nullptr && Dispatch(*notify);
}

bool LValueNotifyMsgDecoder::Dispatch(LValueNotifyMsg& message) {
    switch (message.kind) {
    case LValueNotifyMsg::kChanging:
        OnChanging(message);
        return true;
    case LValueNotifyMsg::kRolledBack:
        OnRolledBack(message);
        return true;
    case LValueNotifyMsg::kCommitted:
        OnCommitted(message);
        return true;
    default:
        // The kind is a plain 32-bit word that may hold any value; unknown kinds are not taken.
        return false;
    }
}
