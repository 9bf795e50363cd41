#pragma once

// One change transaction around many sends: program code that writes many values at once (a
// parameter record written to its values, a two-axis control setting both of its values) wraps
// its sends in a batch, most often with the flags 0x10400.
//
//     {
//         LValueChangeBatch batch(LValueMsg::kFlagsProgrammatic);
//         LValueModifyMsgToReceiver(&a).SendInt(LValueMsg::kFlagsProgrammatic, 1, 1);
//         LValueModifyMsgToReceiver(&b).SendInt(LValueMsg::kFlagsProgrammatic, 2, 1);
//     }   // both committed (or rolled back) here, listeners notified once
//
// Every modify message sent while the batch lives joins its transaction one level deeper, so
// none of them ends it; their errors reach the batch's message as "Indirect " + text, and every
// final notification carries the batch's flags. Batches nest.

#include "system/values/LValueChangeScope.h"
#include "system/values/LValueModifyMsg.h"

#include <cstdint>

class LValueChangeBatch {
public:
    /// Builds the batch's message (set int, field 1, `flags`), which carries only the flags and
    /// collects errors, and joins the global change transaction with it.
    explicit LValueChangeBatch(uint32_t flags) noexcept;
    LValueChangeBatch(const LValueChangeBatch&) = delete;
    LValueChangeBatch& operator=(const LValueChangeBatch&) = delete;

    /// Leaves the transaction, which ends it when the batch was the outermost scope.
    ~LValueChangeBatch() = default;

    /// The batch's message: its error is the first error of the sends in the batch.
    [[nodiscard]] const LValueModifyMsg& GetMessage() const noexcept { return m_message; }

private:
    // Declared before the scope, so the scope leaves before the message goes.
    LValueModifyMsg m_message;
    LValueChangeScope m_scope;
};
