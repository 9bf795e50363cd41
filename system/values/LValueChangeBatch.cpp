#include "system/values/LValueChangeBatch.h"

LValueChangeBatch::LValueChangeBatch(uint32_t flags) noexcept
    : m_message(LValueModifyMsg::kOpSetInt, kValueFieldCurrent, flags),
      m_scope(nullptr, m_message) {
    // Refused only while a surrounding transaction has failed; the sends in the batch are then
    // refused as well.
    static_cast<void>(m_scope.Join());
}
