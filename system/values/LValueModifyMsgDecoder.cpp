/*
 * Sorts messages into operation slots: Receive filters by exact type and peels off the query, and
 * Dispatch picks the slot for the rest. A true result means that the op was recognised, not that a
 * slot changed anything.
 */
#include "system/values/LValueModifyMsgDecoder.h"

bool LValueModifyMsgDecoder::Receive(LMsg& message) {
    LValueModifyMsg* modify = ExactMessageCast<LValueModifyMsg>(message);
    if (modify == nullptr) {
        return false;
    }
    // Handled ahead of Dispatch, so a subclass that overrides Dispatch to wrap the changing
    // operations leaves queries untouched.
    if (modify->op == LValueModifyMsg::kOpQueryTarget) {
        OnQuery(*modify);
        return true;
    }
    return Dispatch(*modify);
}

bool LValueModifyMsgDecoder::Dispatch(LValueModifyMsg& message) {
    switch (message.op) {
    case LValueModifyMsg::kOpSetBool:
        OnSetBool(message);
        return true;
    case LValueModifyMsg::kOpSetInt:
        OnSetInt(message);
        return true;
    case LValueModifyMsg::kOpSetDouble:
        OnSetDouble(message);
        return true;
    case LValueModifyMsg::kOpSetText:
        OnSetText(message);
        return true;
    case LValueModifyMsg::kOpSetRangePos:
        OnSetRangePos(message);
        return true;
    case LValueModifyMsg::kOpStep:
        OnStep(message);
        return true;
    case LValueModifyMsg::kOpCycle:
        OnCycle(message);
        return true;
    case LValueModifyMsg::kOpReset:
        OnReset(message);
        return true;
    default:
        // The op is a plain 32-bit word that may hold any value; unknown ops are not taken.
        return false;
    }
}
