#pragma once

#include "system/messages/LMsgReceiverMS.h"
#include "system/values/LValueHandlerBiRef.h"
#include "system/values/LValueModifyMsg.h"
#include "system/values/LValueNotifyMsgDecoder.h"

#include <cstdint>

// A listener that counts committed notifications, as the conversion kicker and a bound control
// do before they act.
class CommitCounter : public LMsgReceiverMS, public LValueNotifyMsgDecoder {
public:
    ~CommitCounter() override { LMsgReceiverMS::DisconnectAll(); }
    bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
    void OnCommitted(LValueNotifyMsg& /*message*/) override { ++commits; }
    int64_t commits = 0;
};

// A spin button bound to the value at a path through a two-way reference: each Step moves the
// value one full step, up and down in turn, with the flags of an intermediate step by the user
// (0x10009 with the intermediate phase); the button counts the commits it hears.
class SpinControl : public CommitCounter {
public:
    explicit SpinControl(const char* path) {
        static_cast<void>(m_ref.Connect(this, path, nullptr));
    }

    void Step() {
        constexpr uint32_t kSpinFlags = 0x10009 | LValueMsg::kFlagPhaseIntermediate;
        int32_t carry = 0;
        int32_t movement = m_direction;
        static_cast<void>(m_ref.SendStep(kSpinFlags, carry, movement, kValueFieldCurrent));
        m_direction = -m_direction;
    }

private:
    LValueHandlerBiRef m_ref;
    int32_t m_direction = 65536;
};
