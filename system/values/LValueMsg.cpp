/*
 * Decides which reported error a message keeps and when a report ends its delivery.
 */
#include "system/values/LValueMsg.h"

bool LValueMsg::WouldTakeError(const CError& error) const noexcept {
    const int32_t own = m_error.GetState();
    // An empty error passes neither test, so reporting one back after a delivery without errors
    // changes nothing.
    return (own == CError::kNone && error.GetState() != CError::kNone) ||
           (own == CError::kNotice && error.IsError());
}

void LValueMsg::ReportError(const CError& error, int32_t position) noexcept {
    if (IsHandled()) {
        return;
    }
    if (WouldTakeError(error)) {
        m_error = error;
        m_errorPosition = position;
    }
    // An error stops the delivery even when an earlier error keeps its place.
    if (error.IsError()) {
        MarkHandled();
    }
}

void LValueMsg::ReportErrorText(const char* text, int32_t position) noexcept {
    ReportError(CError(text, 0), position);
}
