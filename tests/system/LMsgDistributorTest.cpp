#include "system/messages/LMsgDistributor.h"

#include "system/messages/LMsgReceiverSS.h"
#include "system/messages/LMsgSourceSR.h"
#include "system/values/LValueMsg.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/LogReceiver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// What a receiver does the first time it hears a message.
enum class Act {
    DisconnectSelf,
    Disconnect,         // disconnects `other`
    Connect,            // connects `other` with `priority`
    DestroyReceiver,    // destroys `other`
    DestroyDistributor, // destroys the distributor
    Handle,             // reports an error, which handles the message
    DeliverAgain,       // delivers the message once more (a nested delivery)
};

// `who` '*' runs the act before the delivery, as the test itself.
struct Reaction {
    char who;
    Act act;
    char other = ' ';
    int32_t priority = 0;
};

struct Scenario {
    const char* name;
    // Receivers connected before the scenario, in order: a letter and its priority.
    const char* connected;
    std::vector<Reaction> reactions;
    // The log of the first delivery, with what the reactions caused.
    const char* heard;
    // The log of a second delivery of a fresh message; null when the distributor is gone.
    const char* heardAgain;
};

// The storage a scenario starts on: a fresh distributor, or one that has held enough receivers
// for its index and has free slots at its front (receivers of the highest priority, connected
// before the scenario's and removed again after them).
enum class History { Fresh, Indexed };

class DistributorScenario {
public:
    DistributorScenario(const Scenario& s, History history) : m_distributor(new LMsgDistributor) {
        for (char name = 'A'; name <= 'F'; ++name) {
            m_receivers[name] = std::make_unique<LogReceiver>(std::string(1, name), &m_log);
        }
        std::vector<std::unique_ptr<LogReceiver>> earlier;
        std::string earlierLog;
        if (history == History::Indexed) {
            for (int32_t i = 0; i < LMsgDistributor::kIndexedFrom; ++i) {
                earlier.push_back(std::make_unique<LogReceiver>("earlier", &earlierLog));
                EXPECT_TRUE(m_distributor->Connect(earlier.back().get(), INT32_MAX));
            }
        }
        std::istringstream in(s.connected);
        std::string token;
        while (in >> token) {
            EXPECT_TRUE(m_distributor->Connect(Receiver(token[0]), std::atoi(token.c_str() + 1)));
        }
        for (const auto& receiver : earlier) {
            EXPECT_TRUE(m_distributor->Disconnect(receiver.get()));
        }
        m_log.clear();
        for (const Reaction& r : s.reactions) {
            if (r.who == '*') {
                React(r, nullptr);
            } else {
                Receiver(r.who)->reaction = [this, r](LMsg& m) { React(r, &m); };
            }
        }
    }

    ~DistributorScenario() {
        m_distributor.reset();
        m_receivers.clear();
    }

    // Delivers a fresh message; returns the log since the last delivery (or since the
    // receivers were connected) and starts a new one.
    std::string Deliver() {
        LValueMsg message;
        m_distributor->Deliver(message);
        return std::exchange(m_log, std::string());
    }

    bool HasDistributor() const { return m_distributor != nullptr; }

private:
    LogReceiver* Receiver(char name) { return m_receivers[name].get(); }

    void React(const Reaction& r, LMsg* message) {
        switch (r.act) {
        case Act::DisconnectSelf:
            EXPECT_TRUE(m_distributor->Disconnect(Receiver(r.who)));
            break;
        case Act::Disconnect:
            EXPECT_TRUE(m_distributor->Disconnect(Receiver(r.other)));
            break;
        case Act::Connect:
            EXPECT_TRUE(m_distributor->Connect(Receiver(r.other), r.priority));
            break;
        case Act::DestroyReceiver:
            m_receivers[r.other].reset();
            break;
        case Act::DestroyDistributor:
            m_distributor.reset();
            break;
        case Act::Handle:
            static_cast<LValueMsg*>(message)->ReportErrorText("stop", -1);
            break;
        case Act::DeliverAgain:
            m_distributor->Deliver(*message);
            break;
        }
    }

    std::string m_log;
    std::map<char, std::unique_ptr<LogReceiver>> m_receivers;
    std::unique_ptr<LMsgDistributor> m_distributor;
};

TEST(LMsgDistributorTest, DeliveryScenarios) {
    using A = Act;
    const Scenario scenarios[] = {
        // Order.
        {"higher priority first, then connection order", "A0 B-1 C0 D5", {}, "D A C B", "D A C B"},
        {"reconnecting with the same priority changes nothing",
         "A0 B0",
         {{'*', A::Connect, 'A', 0}},
         "A B",
         "A B"},
        {"reconnecting with another priority moves the receiver",
         "A0 B0",
         {{'*', A::Connect, 'A', -1}},
         "-A +A B A",
         "B A"},
        // Disconnections during a delivery.
        {"a receiver disconnecting itself does not skip the next",
         "A0 B0 C0",
         {{'A', A::DisconnectSelf}},
         "A -A B C",
         "B C"},
        {"the last receiver disconnecting itself ends the delivery",
         "A0 B0",
         {{'B', A::DisconnectSelf}},
         "A B -B",
         "A"},
        {"a receiver not yet reached is disconnected",
         "A0 B0 C0",
         {{'A', A::Disconnect, 'B'}},
         "A -B C",
         "A C"},
        {"a receiver already reached is disconnected",
         "A0 B0 C0",
         {{'B', A::Disconnect, 'A'}},
         "A B -A C",
         "B C"},
        {"a receiver not yet reached is destroyed",
         "A0 B0 C0",
         {{'A', A::DestroyReceiver, 'B'}},
         "A -B C",
         "A C"},
        // Connections during a delivery.
        {"a receiver connected behind the position is reached",
         "A0 B0",
         {{'A', A::Connect, 'D', 0}},
         "A +D B D",
         "A B D"},
        {"a receiver connected ahead of the position is skipped",
         "A0 B0",
         {{'B', A::Connect, 'D', 5}},
         "A B +D",
         "D A B"},
        {"a receiver connected at the position is skipped",
         "A5 B0",
         {{'A', A::Connect, 'D', 3}},
         "A +D B",
         "A D B"},
        {"a receiver connected by the last one is not reached",
         "A0 B0",
         {{'B', A::Connect, 'D', 0}},
         "A B +D",
         "A B D"},
        {"a receiver moved behind the position is reached again",
         "A0 B0 C0",
         {{'B', A::Connect, 'A', -1}},
         "A B -A +A C A",
         "B C A"},
        // The end of a delivery.
        {"the distributor destroyed inside a receiver",
         "A0 B0 C0",
         {{'B', A::DestroyDistributor}},
         "A B -C -B -A",
         nullptr},
        {"a handled message reaches no further receiver",
         "A0 B0 C0",
         {{'B', A::Handle}},
         "A B",
         "A B C"},
        // Nested deliveries.
        {"a nested delivery and a disconnection",
         "A0 B0 C0",
         {{'A', A::DeliverAgain}, {'B', A::DisconnectSelf}},
         "A A B -B C C",
         "A C"},
        {"the distributor destroyed inside a nested delivery",
         "A0 B0 C0",
         {{'A', A::DeliverAgain}, {'B', A::DestroyDistributor}},
         "A A B -C -B -A",
         nullptr},
    };
    for (const History history : {History::Fresh, History::Indexed}) {
        SCOPED_TRACE(history == History::Fresh ? "fresh" : "indexed, free slots at the front");
        for (const Scenario& s : scenarios) {
            SCOPED_TRACE(s.name);
            DistributorScenario run(s, history);
            EXPECT_EQ(run.Deliver(), s.heard);
            ASSERT_EQ(run.HasDistributor(), s.heardAgain != nullptr);
            if (s.heardAgain != nullptr) {
                EXPECT_EQ(run.Deliver(), s.heardAgain);
            }
        }
    }
}

// A long list used as a queue, as the change transaction uses its lists: receivers join at the
// end and leave from the front while others join, and every look-up agrees with the order.
TEST(LMsgDistributorTest, ALongQueueKeepsItsOrder) {
    constexpr int kCount = 100;
    std::string log;
    std::vector<std::unique_ptr<LogReceiver>> receivers;
    for (int i = 0; i < kCount; ++i) {
        receivers.push_back(std::make_unique<LogReceiver>(std::to_string(i), &log));
    }
    LMsgDistributor queue;
    int joined = 0;
    int left = 0;
    // Three join for every two that leave, until everyone has joined; then the rest leave.
    while (left < kCount) {
        for (int k = 0; k < 3 && joined < kCount; ++k, ++joined) {
            ASSERT_TRUE(queue.Connect(receivers[static_cast<size_t>(joined)].get(), 0));
        }
        for (int k = 0; k < (joined < kCount ? 2 : kCount); ++k) {
            if (left == joined) {
                break;
            }
            LMsgReceiverInterface* first = queue.FirstReceiver();
            ASSERT_EQ(first, receivers[static_cast<size_t>(left)].get());
            ASSERT_TRUE(queue.Disconnect(first));
            ++left;
        }
        ASSERT_EQ(queue.GetReceiverCount(), joined - left);
        for (int i = 0; i < kCount; ++i) {
            const bool connected = i >= left && i < joined;
            ASSERT_EQ(queue.IsConnected(receivers[static_cast<size_t>(i)].get()), connected) << i;
            if (connected) {
                ASSERT_EQ(queue.GetReceiver(i - left), receivers[static_cast<size_t>(i)].get());
            }
        }
        // Connecting a member again with its priority changes nothing.
        if (left < joined) {
            log.clear();
            EXPECT_TRUE(queue.Connect(receivers[static_cast<size_t>(left)].get(), 0));
            EXPECT_EQ(log, "");
        }
    }
    EXPECT_EQ(queue.GetReceiverCount(), 0);
}

// A receiver that forwards what it hears through a second source and records the stamps it
// sees before and after.
class Forwarder : public LMsgReceiverMS {
public:
    explicit Forwarder(LMsgSourceInterface* next) : m_next(next) {}
    bool Receive(LMsg& message) override {
        stamps.push_back(message.GetSenderStamp());
        m_next->Send(message);
        stamps.push_back(message.GetSenderStamp());
        return true;
    }
    std::vector<const LMsgSourceID*> stamps;

private:
    LMsgSourceInterface* m_next;
};

TEST(LMsgDistributorTest, NestedSendsRestoreTheStamp) {
    std::string log;
    LMsgDistributor outer;
    LMsgDistributor inner;
    Forwarder forwarder(&inner);
    LogReceiver probe("P", &log);
    ASSERT_TRUE(outer.Connect(&forwarder, 0));
    ASSERT_TRUE(inner.Connect(&probe, 0));
    LMsgSourceSR earlier;

    const LMsgSourceID* const starts[] = {nullptr, &earlier};
    for (const LMsgSourceID* start : starts) {
        SCOPED_TRACE(start == nullptr ? "a fresh message" : "a message stamped before");
        forwarder.stamps.clear();
        LValueMsg message;
        message.SetSenderStamp(start);
        outer.Send(message);
        const std::vector<const LMsgSourceID*> seen{&outer, &outer};
        EXPECT_EQ(forwarder.stamps, seen);
        EXPECT_EQ(probe.lastStamp, &inner);
        EXPECT_EQ(message.GetSenderStamp(), start);
    }
}

TEST(LMsgDistributorTest, ConnectionsOfSingleAndMultipleEnds) {
    std::string log;
    LogReceiver a("A", &log);
    LogReceiver b("B", &log);
    LogReceiver refusing("R", &log);
    refusing.accept = false;

    // A single-receiver source replaces its receiver and refuses nothing else.
    LMsgSourceSR single;
    EXPECT_TRUE(single.Connect(&a, 0));
    EXPECT_TRUE(single.Connect(&a, 7));
    EXPECT_TRUE(single.Connect(&b, 0));
    EXPECT_FALSE(single.Disconnect(&a));
    EXPECT_FALSE(single.Connect(&refusing, 0));
    EXPECT_EQ(single.GetReceiver(), nullptr);
    EXPECT_EQ(log, "+A -A +B -B +R");

    // A distributor removes a receiver that refuses.
    log.clear();
    LMsgDistributor first;
    EXPECT_FALSE(first.Connect(&refusing, 0));
    EXPECT_FALSE(first.IsConnected(&refusing));
    EXPECT_EQ(log, "+R -R");

    // A receiver of many sources records each once and leaves them all when destroyed.
    LMsgDistributor second;
    {
        LogReceiver many("M", &log);
        ASSERT_TRUE(first.Connect(&many, 0));
        ASSERT_TRUE(first.Connect(&many, 1));
        ASSERT_TRUE(second.Connect(&many, 0));
        EXPECT_EQ(many.GetSourceCount(), 2);
        EXPECT_EQ(first.FirstReceiver(), &many);
    }
    EXPECT_EQ(first.GetReceiverCount(), 0);
    EXPECT_EQ(second.GetReceiverCount(), 0);

    // A receiver of one source leaves the old source when another connects it.
    class Single : public LMsgReceiverSS {
    public:
        bool Receive(LMsg&) override { return true; }
    } one;
    ASSERT_TRUE(first.Connect(&one, 0));
    ASSERT_TRUE(second.Connect(&one, 0));
    EXPECT_FALSE(first.IsConnected(&one));
    EXPECT_EQ(one.GetSource(), &second);
}

TEST(LMsgDistributorTest, AConnectThatCannotGrowTellsNobody) {
    std::string log;
    LogReceiver a("A", &log);
    LMsgDistributor distributor;
    {
        ScopedAllocationLimit limit(0);
        EXPECT_FALSE(distributor.Connect(&a, 0));
    }
    EXPECT_FALSE(distributor.IsConnected(&a));
    EXPECT_EQ(log, "");

    // The connect that makes the list long enough for its index: whichever allocation fails,
    // the new receiver is not connected (told of it only when its own record failed), and the
    // others stay as they were.
    std::vector<std::unique_ptr<LogReceiver>> others;
    for (int32_t i = 0; i < LMsgDistributor::kIndexedFrom - 1; ++i) {
        others.push_back(std::make_unique<LogReceiver>("O", &log));
        ASSERT_TRUE(distributor.Connect(others.back().get(), 0));
    }
    for (int32_t failing = 0;; ++failing) {
        SCOPED_TRACE(failing);
        log.clear();
        bool connected = false;
        bool failed = false;
        {
            ScopedAllocationFailure failure(failing);
            connected = distributor.Connect(&a, 0);
            failed = failure.Failed();
        }
        EXPECT_EQ(connected, !failed);
        EXPECT_EQ(distributor.IsConnected(&a), connected);
        if (connected) {
            EXPECT_EQ(log, "+A");
        } else {
            EXPECT_TRUE(log.empty() || log == "+A -A") << log;
        }
        EXPECT_EQ(distributor.GetReceiverCount(),
                  LMsgDistributor::kIndexedFrom - (connected ? 0 : 1));
        for (const auto& other : others) {
            EXPECT_TRUE(distributor.IsConnected(other.get()));
        }
        if (connected) {
            break;
        }
    }
}

} // namespace
