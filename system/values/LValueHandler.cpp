#include "system/values/LValueHandler.h"

#include "system/messages/LMsgRegistryNode.h"
#include "system/values/LValue.h"
#include "system/values/LValueChangeContext.h"
#include "system/values/LValueChangeScope.h"
#include "system/values/LValueContextMsg.h"
#include "system/values/LValueModifyMsg.h"

#include <utility>

LValueHandler::LValueHandler(LValue* value) noexcept : m_liveValue(value), m_workingValue(value) {}

LValueHandler::~LValueHandler() {
    Withdraw();
    if (m_destroyedWatch != nullptr) {
        *m_destroyedWatch = true;
    }
}

bool LValueHandler::Receive(LMsg& message) {
    return LValueModifyMsgDecoder::Receive(message) || LValueContextMsgDecoder::Receive(message);
}

bool LValueHandler::BeginChange() {
    return HasPending() || TakePending();
}

LValueChangeContext* LValueHandler::GetChangeContext() {
    return GetValueChangeContext();
}

void LValueHandler::Register(const char* path, LMsgRegistryNode* node) {
    if (node == nullptr) {
        node = GetMsgRegistryRoot();
    }
    static_cast<void>(node->ConnectBothAt(static_cast<LMsgDistributor*>(this),
                                          static_cast<LMsgReceiverMS*>(this), path, 0));
}

void LValueHandler::AnswerQuery(LValueModifyMsg& message) {
    message.answer = this;
}

bool LValueHandler::ApplyModify(LValueModifyMsg& message) {
    // The scope's destructor leaves the context; for the outermost scope the whole transaction
    // runs to its end there. Nothing of this handler is touched afterwards, so a listener may
    // destroy it in a final notification.
    LValueChangeScope scope(this, message);
    if (scope.Join()) {
        static_cast<void>(m_workingValue->Receive(message));
    }
    return true;
}

void LValueHandler::OnApply(LValueContextMsg& message) {
    // A listener may destroy this handler while it hears the change; the destructor sets the
    // flag, and nothing of the handler is touched then.
    bool destroyed = false;
    bool* const outerWatch = std::exchange(m_destroyedWatch, &destroyed);
    SendChanging(this, message);
    if (destroyed) {
        if (outerWatch != nullptr) {
            *outerWatch = true;
        }
        return;
    }
    m_destroyedWatch = outerWatch;
    if (message.context != nullptr) {
        SendRegisterDependants(message.context);
    }
}

void LValueHandler::OnCommit(LValueContextMsg& /*message*/) {
    static_cast<void>(Commit());
}

void LValueHandler::OnRollBack(LValueContextMsg& /*message*/) {
    static_cast<void>(DropPending());
}

void LValueHandler::OnNotifyRolledBack(LValueContextMsg& message) {
    SendRolledBack(this, message);
}

void LValueHandler::OnNotifyCommitted(LValueContextMsg& message) {
    SendCommitted(this, message);
}

void LValueHandler::Send(LMsg& message) {
    LMsgDistributor::Send(message);
}

void LValueHandler::Withdraw() {
    LMsgDistributor::DisconnectAll();
    LMsgReceiverMS::DisconnectAll();
}
