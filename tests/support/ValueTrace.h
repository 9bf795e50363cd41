#pragma once

// Value handlers and listeners that write what they hear into one shared trace, so that change
// transactions can be compared with their expected course of events:
//
//     "A.apply"          handler A got the apply message (likewise commit, rollback, and
//                        "A.committed" / "A.rolledback" for the tell-the-listeners messages)
//     "L:changing:A:8"   listener L heard a changing notification from handler A with flags 0x8
//                        ("-" names the dummy handler, which the transaction itself names when
//                        it notifies a registry node); kinds: changing, rolledback, committed
//
// ValueFixture also checks that a test leaves the change context idle and the registry as it
// found it.

#include "system/messages/LMsgReceiverMS.h"
#include "system/values/LValueChangeContext.h"
#include "system/values/LValueHandlerDummy.h"
#include "system/values/LValueHandlerT.h"
#include "system/values/LValueInt.h"
#include "system/values/LValueNotifyMsgDecoder.h"
#include "tests/support/RegistryFixture.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>

/// The shared trace and the names of the handlers in it.
class ValueTrace {
public:
    void Add(const std::string& event) {
        if (!text.empty()) {
            text += ' ';
        }
        text += event;
    }

    /// The name of a handler; "-" for the dummy, "?" for an unknown one.
    std::string NameOf(const LValueHandler* handler) const {
        if (handler == GetDummyValueHandler()) {
            return "-";
        }
        const auto found = names.find(handler);
        return found != names.end() ? found->second : "?";
    }

    std::string text;
    std::map<const LValueHandler*, std::string> names;
};

/// An integer value handler that traces the messages of the change transaction.
class TracedHandler : public LValueHandlerT<LValueInt> {
public:
    TracedHandler(std::string name, ValueTrace* trace, const LValueInt& value)
        : LValueHandlerT<LValueInt>(value), m_name(std::move(name)), m_trace(trace) {
        m_trace->names[this] = m_name;
    }
    ~TracedHandler() override { m_trace->names.erase(this); }

    bool TakePending() override {
        ++pendingTaken;
        return LValueHandlerT<LValueInt>::TakePending();
    }
    void OnApply(LValueContextMsg& message) override {
        m_trace->Add(m_name + ".apply");
        LValueHandlerT<LValueInt>::OnApply(message);
    }
    void OnCommit(LValueContextMsg& message) override {
        m_trace->Add(m_name + ".commit");
        LValueHandlerT<LValueInt>::OnCommit(message);
    }
    void OnRollBack(LValueContextMsg& message) override {
        m_trace->Add(m_name + ".rollback");
        LValueHandlerT<LValueInt>::OnRollBack(message);
    }
    void OnNotifyRolledBack(LValueContextMsg& message) override {
        m_trace->Add(m_name + ".rolledback");
        LValueHandlerT<LValueInt>::OnNotifyRolledBack(message);
    }
    void OnNotifyCommitted(LValueContextMsg& message) override {
        m_trace->Add(m_name + ".committed");
        LValueHandlerT<LValueInt>::OnNotifyCommitted(message);
    }

    /// The committed current value.
    [[nodiscard]] int32_t Live() const { return GetLiveValue().GetIntValue(1); }

    /// Number of pending copies taken.
    int pendingTaken = 0;

private:
    std::string m_name;
    ValueTrace* m_trace;
};

/// A listener that traces the notifications it hears and runs a scripted reaction the first
/// time it hears each kind.
class TraceListener : public LMsgReceiverMS, public LValueNotifyMsgDecoder {
public:
    TraceListener(std::string name, ValueTrace* trace) : m_name(std::move(name)), m_trace(trace) {}
    ~TraceListener() override { LMsgReceiverMS::DisconnectAll(); }

    bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }

    void OnChanging(LValueNotifyMsg& message) override { Hear("changing", message, onChanging); }
    void OnRolledBack(LValueNotifyMsg& message) override {
        Hear("rolledback", message, onRolledBack);
    }
    void OnCommitted(LValueNotifyMsg& message) override { Hear("committed", message, onCommitted); }

    /// Run once, the first time the kind is heard.
    std::function<void(LValueNotifyMsg&)> onChanging;
    std::function<void(LValueNotifyMsg&)> onRolledBack;
    std::function<void(LValueNotifyMsg&)> onCommitted;

private:
    void Hear(const char* kind, LValueNotifyMsg& message,
              std::function<void(LValueNotifyMsg&)>& reaction) {
        char flags[16];
        std::snprintf(flags, sizeof flags, "%x", message.GetFlags());
        m_trace->Add(m_name + ":" + kind + ":" + m_trace->NameOf(message.handler) + ":" + flags);
        if (reaction) {
            std::function<void(LValueNotifyMsg&)> react = std::move(reaction);
            reaction = nullptr;
            react(message);
        }
    }

    std::string m_name;
    ValueTrace* m_trace;
};

/// RegistryFixture that also checks that every test leaves the change context idle.
class ValueFixture : public RegistryFixture {
protected:
    void TearDown() override {
        RegistryFixture::TearDown();
        const LValueChangeContext* context = GetValueChangeContext();
        EXPECT_EQ(context->GetState(), LValueChangeContext::kIdle);
        EXPECT_EQ(context->GetNesting(), 0);
        EXPECT_EQ(context->GetFirstMessage(), nullptr);
    }

    ValueTrace m_trace;
};
