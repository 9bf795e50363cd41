/*
 * Wraps the given listener context in a message on the stack and sends it.
 */
#include "system/defines/LRegisterValueDependantsMsgEncoder.h"

#include "system/defines/LRegisterValueDependantsMsg.h"

void LRegisterValueDependantsMsgEncoder::SendRegisterDependants(
    LChangeListenersInterface* context) {
    LRegisterValueDependantsMsg message(context);
    Send(message);
}
