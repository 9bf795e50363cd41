/*
 * Turns each step of a change transaction into a message on the stack and passes it to Send.
 */
#include "system/values/LValueContextMsgEncoder.h"

#include "system/values/LValueContextMsg.h"

void LValueContextMsgEncoder::SendApply(LValueChangeContext* context, LValueMsg& from) {
    LValueContextMsg message(LValueContextMsg::kApply, context, from);
    Send(message);
    // Receivers report into the local copy; without this hand-back, the outermost Leave would miss
    // their error.
    from.ReportError(message.GetError(), message.GetErrorPosition());
}

void LValueContextMsgEncoder::SendCommit() {
    LValueContextMsg message(LValueContextMsg::kCommit);
    Send(message);
}

void LValueContextMsgEncoder::SendRollBack() {
    LValueContextMsg message(LValueContextMsg::kRollBack);
    Send(message);
}

void LValueContextMsgEncoder::SendNotifyRolledBack(const LValueMsg& from) {
    LValueContextMsg message(LValueContextMsg::kNotifyRolledBack, nullptr, from);
    Send(message);
}

void LValueContextMsgEncoder::SendNotifyCommitted(const LValueMsg& from) {
    // Errors reported by receivers stay in this copy; Finish has already committed by then.
    LValueContextMsg message(LValueContextMsg::kNotifyCommitted, nullptr, from);
    Send(message);
}
