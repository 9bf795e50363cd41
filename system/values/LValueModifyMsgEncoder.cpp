/*
 * Builds each modify message on the stack, hands it to the virtual Send and reads the answer, the
 * error or the unused step movement back out of it. Send therefore has to finish delivery before
 * it returns, and a receiver must not keep a pointer to the message.
 */
#include "system/values/LValueModifyMsgEncoder.h"

#include "system/base/SaturatingCast.h"
#include "system/values/LValueModifyMsg.h"

LValueHandler* LValueModifyMsgEncoder::QueryHandler() {
    LValueModifyMsg message(LValueModifyMsg::kOpQueryTarget, 0, 0);
    Send(message);
    // An error reported during the query is not passed on; the answer is all the caller sees.
    return message.answer;
}

LValueModifyResult LValueModifyMsgEncoder::SendBool(uint32_t flags, bool value, int32_t field) {
    LValueModifyMsg message(LValueModifyMsg::kOpSetBool, field, flags);
    message.intValue = value ? 1 : 0;
    message.doubleValue = value ? 1.0 : 0.0;
    return SendAndCollect(message);
}

LValueModifyResult LValueModifyMsgEncoder::SendInt(uint32_t flags, int32_t value, int32_t field) {
    LValueModifyMsg message(LValueModifyMsg::kOpSetInt, field, flags);
    message.intValue = value;
    message.doubleValue = value;
    return SendAndCollect(message);
}

LValueModifyResult LValueModifyMsgEncoder::SendDouble(uint32_t flags, double value, int32_t field) {
    LValueModifyMsg message(LValueModifyMsg::kOpSetDouble, field, flags);
    // Both operands are filled so that a receiver can read either: 2.9 travels as 2 and 2.9, 1e12
    // as 2147483647 and 1e12.
    message.intValue = SaturateToInt32(value);
    message.doubleValue = value;
    return SendAndCollect(message);
}

LValueModifyResult LValueModifyMsgEncoder::SendString(uint32_t flags, const XAString<char>& text,
                                                      int32_t field) {
    LValueModifyMsg message(LValueModifyMsg::kOpSetText, field, flags);
    message.SetText(text);
    return SendAndCollect(message);
}

LValueModifyResult LValueModifyMsgEncoder::SendCString(uint32_t flags, const char* text,
                                                       int32_t field) {
    return SendString(flags, XAString<char>(text), field);
}

LValueModifyResult LValueModifyMsgEncoder::SendStep(uint32_t flags, int32_t& carry,
                                                    int32_t& movement, int32_t field) {
    LValueModifyMsg message(LValueModifyMsg::kOpStep, field, flags);
    message.stepCarry = carry;
    message.stepMovement = movement;
    LValueModifyResult result = SendAndCollect(message);
    // Copied back even when the send reports an error. If no receiver touches the message, a
    // movement of 65536 comes back as 65536, one full step still unused.
    carry = message.stepCarry;
    movement = message.stepMovement;
    return result;
}

LValueModifyResult LValueModifyMsgEncoder::SendCycle(uint32_t flags, int32_t field) {
    LValueModifyMsg message(LValueModifyMsg::kOpCycle, field, flags);
    return SendAndCollect(message);
}

LValueModifyResult LValueModifyMsgEncoder::SendReset(uint32_t flags, int32_t field) {
    LValueModifyMsg message(LValueModifyMsg::kOpReset, field, flags);
    return SendAndCollect(message);
}

LValueModifyResult LValueModifyMsgEncoder::SendAndCollect(LValueModifyMsg& message) {
    Send(message);
    // The error is copied out because the message ends with the sender that built it.
    return LValueModifyResult{message.GetError(), message.GetErrorPosition()};
}
