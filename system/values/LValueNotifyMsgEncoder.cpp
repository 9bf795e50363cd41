/*
 * Wraps the message behind a change in a notification and passes it to the virtual Send. Only the
 * changing phase feeds an error back to the source; the other two take it as const and drop what
 * listeners report.
 */
#include "system/values/LValueNotifyMsgEncoder.h"

#include "system/values/LValueHandlerDummy.h"
#include "system/values/LValueNotifyMsg.h"

void LValueNotifyMsgEncoder::SendChanging(LValueHandler* handler, LValueMsg& from) {
    LValueNotifyMsg message(LValueNotifyMsg::kChanging, handler, from);
    Send(message);
    // A notice copied from the source comes back here too, but a notice never replaces a notice.
    from.ReportError(message.GetError(), message.GetErrorPosition());
}

void LValueNotifyMsgEncoder::SendChanging(LValueMsg& from) {
    SendChanging(GetDummyValueHandler(), from);
}

void LValueNotifyMsgEncoder::SendRolledBack(LValueHandler* handler, const LValueMsg& from) {
    LValueNotifyMsg message(LValueNotifyMsg::kRolledBack, handler, from);
    Send(message);
}

void LValueNotifyMsgEncoder::SendRolledBack(const LValueMsg& from) {
    SendRolledBack(GetDummyValueHandler(), from);
}

void LValueNotifyMsgEncoder::SendCommitted(LValueHandler* handler, const LValueMsg& from) {
    LValueNotifyMsg message(LValueNotifyMsg::kCommitted, handler, from);
    Send(message);
}

void LValueNotifyMsgEncoder::SendCommitted(const LValueMsg& from) {
    SendCommitted(GetDummyValueHandler(), from);
}
