/*
 * Builds the message on the stack, so it is valid only until the virtual Send returns.
 */
#include "system/messages/LRegisterValueDependantsMsgEncoder.h"

#include "system/messages/LRegisterValueDependantsMsg.h"

void LRegisterValueDependantsMsgEncoder::SendRegisterDependants(
    LChangeListenersInterface* context) {
    LRegisterValueDependantsMsg message(context);
    Send(message);
}
