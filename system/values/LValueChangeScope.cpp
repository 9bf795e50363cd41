/*
 * Chooses the context once, at construction, so that Join and the destructor's Leave address the
 * same context with the same message.
 */
#include "system/values/LValueChangeScope.h"

#include "system/values/LValueChangeContext.h"
#include "system/values/LValueHandler.h"

LValueChangeScope::LValueChangeScope(LValueHandler* handler, LValueMsg& message) noexcept
    : m_handler(handler), m_message(message),
      m_context(handler != nullptr ? handler->GetChangeContext() : GetValueChangeContext()) {}

LValueChangeScope::~LValueChangeScope() {
    if (m_joined) {
        m_joined = false;
        static_cast<void>(m_context->Leave(m_message));
    }
}

bool LValueChangeScope::Join() {
    // A second Join would raise the nesting twice, though the destructor leaves only once.
    if (m_joined || m_context == nullptr) {
        return false;
    }
    m_joined = m_context->Join(m_handler, m_message);
    return m_joined;
}
