#pragma once

// A receiver that logs what it hears, and when it is connected and disconnected, into a log
// shared by several receivers, and that runs a scripted reaction the first time it hears a
// message. Scenario tests compare the log with the expected course of events:
//
//     "A"   A received a message       "+A"  a source connected A       "-A"  a source removed A

#include "system/messages/LMsg.h"
#include "system/messages/LMsgReceiverMS.h"

#include <functional>
#include <string>
#include <utility>

class LogReceiver : public LMsgReceiverMS {
public:
    LogReceiver(std::string name, std::string* log) : m_name(std::move(name)), m_log(log) {}

    /// Disconnects here, so that the disconnections are logged too.
    ~LogReceiver() override { DisconnectAll(); }

    bool Receive(LMsg& message) override {
        lastStamp = message.GetSenderStamp();
        ++heard;
        Log(m_name);
        if (reaction) {
            // Once only; the reaction may destroy this receiver, so nothing of it is touched
            // afterwards.
            std::function<void(LMsg&)> react = std::move(reaction);
            reaction = nullptr;
            react(message);
        }
        return true;
    }

    bool OnConnect(LMsgSourceInterface* source) override {
        Log("+" + m_name);
        return accept && LMsgReceiverMS::OnConnect(source);
    }

    void OnDisconnect(LMsgSourceInterface* source) override {
        Log("-" + m_name);
        LMsgReceiverMS::OnDisconnect(source);
    }

    /// Run the first time a message arrives.
    std::function<void(LMsg&)> reaction;
    /// Whether OnConnect accepts.
    bool accept = true;
    /// The stamp of the last message heard.
    const LMsgSourceID* lastStamp = nullptr;
    /// Number of messages heard.
    int heard = 0;

private:
    void Log(const std::string& event) {
        if (!m_log->empty()) {
            *m_log += ' ';
        }
        *m_log += event;
    }

    std::string m_name;
    std::string* m_log;
};
