#include "controller/NetZdvComHandler.h"

#include "controller/LZdvLinkContext.h"
#include "controller/NetZdvComDatagram.h"
#include "system/base/XAString.h"
#include "system/base/XArray.h"
#include "system/tasks/LTask.h"
#include "system/tasks/SysTime.h"
#include "tests/controller/ControllerFixtures.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/PrintffCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Fake = FakeZdvController;

constexpr uint32_t kLoopbackNet = 0x7F000000; // 127.0.0.0
// Addresses that announcements name (never sent to).
constexpr uint32_t kNamed = 0x7F000100; // 127.0.1.0

// A handler of its own context: listening on 127.0.0.1 at a port the system picks, its requests
// aimed at the fake's UDP port, no randomness, and a hand-moved clock that starts at 1000.
class ComHandlerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fake.IsRunning()) << fake.GetSetupError(); }

    LZdvLinkContext::Settings Settings() const {
        LZdvLinkContext::Settings settings;
        settings.discoveryAddress = kLoopback;
        settings.discoveryPort = 0;
        settings.requestAddress = kLoopback;
        settings.requestPort = fake.GetUdpPort();
        settings.randomBelow = &NoRandom;
        settings.tickSource = &clock;
        return settings;
    }

    // Starts the handler and learns its port.
    void Start() {
        handler.Start(true);
        uint32_t address = 0;
        ASSERT_TRUE(handler.GetLocalAddress(address, port));
        EXPECT_EQ(address, kLoopback);
    }

    // Sends `bytes` from 127.0.0.`host` to the handler.
    void SendFrom(uint32_t host, const Bytes& bytes) {
        ASSERT_TRUE(Fake::SendDatagram(kLoopbackNet + host, kLoopback, port, bytes));
    }

    int64_t Handled() {
        const NetZdvComHandler::Counts counts = handler.GetCounts();
        return counts.accepted + counts.refused;
    }

    bool Listed(uint32_t address) {
        for (const NetPeerEntry& entry : context.GetPeerTable().Snapshot()) {
            if (entry.address == address) {
                return true;
            }
        }
        return false;
    }

    Fake fake{kLoopback, 0, 2};
    ScopedSocketModule module{SocketPollTasks::Run};
    HandClock clock{1000};
    LZdvLinkContext context{Settings()};
    NetZdvComHandler& handler = context.GetComHandler();
    uint16_t port = 0;
};

// One row of the datagram table: the bytes, whether they are accepted, the fault a refusal
// names, how many controllers the table lists afterwards when the rows run in order, and the
// host 127.0.0.`from` that sends the row over the socket (0: one of the row's own; the first row
// comes from kFirstHost).
struct DatagramRow {
    const char* name;
    Bytes bytes;
    bool accepted;
    std::string fault;
    size_t listed;
    uint32_t from = 0;
};

constexpr uint32_t kFirstHost = 10;

Bytes Announce(uint32_t address, const std::string& name) {
    return Fake::EncodePeerMessage(Fake::kAnnounce, 7, address, name);
}

std::vector<DatagramRow> DatagramRows() {
    const Bytes announce = Announce(kNamed + 1, "Beamer");
    Bytes wordTwo = announce;
    wordTwo[11] = 2;
    const Bytes peerPayload(announce.begin() + 16, announce.end());
    Bytes badCrc = Fake::EncodeDatagram(Fake::kCheckedType, Fake::EncodeCheckedMessage(1, 28, 28));
    badCrc[16 + 20] ^= 0x01;
    return {
        // The controller announces an address other than the sender's (one with several
        // interfaces does): it is listed all the same.
        {"announce", announce, true, "", 1},
        {"15 bytes", Bytes(announce.begin(), announce.begin() + 15), false,
         "15 bytes, fewer than the 16 of a header", 1},
        {"273 bytes", Fake::EncodeDatagram(Fake::kPeerType, Bytes(257, 0)), false,
         "273 bytes, more than the 272 a datagram holds", 1},
        {"n beyond the bytes", Fake::EncodeDatagram(Fake::kPeerType, peerPayload, 49), false,
         "payload length 49 beyond the 48 bytes that came", 1},
        {"header word 2 = 2", wordTwo, false, "header word 2 is 2, above 1", 1},
        {"n = 0xFFFFFFFF", Fake::EncodeDatagram(Fake::kPeerType, peerPayload, 0xFFFFFFFF), false,
         "payload length 0xFFFFFFFF beyond the 48 bytes that came", 1},
        {"type 2 with n = 12", Fake::EncodeDatagram(Fake::kPeerType, Bytes(12, 0)), false,
         "peer message of 12 bytes, fewer than its 48", 1},
        {"type 1 with n = 8", Fake::EncodeDatagram(Fake::kTimeCodeType, Bytes(8, 0)), false,
         "time code of 8 bytes, fewer than its 12", 1},
        {"CRC bad", badCrc, false, "checked message with a wrong CRC", 1},
        {"L = 1024",
         Fake::EncodeDatagram(Fake::kCheckedType, Fake::EncodeCheckedMessage(1, 28, 1024)), false,
         "checked length 1024 outside 28 to 28", 1},
        {"L = 27", Fake::EncodeDatagram(Fake::kCheckedType, Fake::EncodeCheckedMessage(1, 28, 27)),
         false, "checked length 27 outside 28 to 28", 1},
        {"magic wrong", Fake::EncodeDatagram(Fake::kCheckedType, Bytes(28, 0)), false,
         "checked message without its magic word", 1},
        {"type 9", Fake::EncodeDatagram(9, peerPayload), false, "type 9 is not a type of the link",
         1},
        {"sub-type 4", Fake::EncodePeerMessage(4, 0, kNamed + 2, "X"), false,
         "peer message of the unknown sub-type 4", 1},
        {"announce with address 0", Announce(0, "Ghost"), false, "announcement without an address",
         1},
        {"leave with address 0", Fake::EncodePeerMessage(Fake::kLeave, 0, 0, ""), false,
         "leave message without an address", 1},
        {"time code of rate 7", Fake::EncodeTimeCode(7, 5), false,
         "time code of the unknown rate 7", 1},
        {"good CRC message (no effect)",
         Fake::EncodeDatagram(Fake::kCheckedType, Fake::EncodeCheckedMessage(2, 40, 36)), true, "",
         1},
        // Anyone may send a leave message: only the one from where the controller announced
        // itself removes it.
        {"leave from another station (kept)",
         Fake::EncodePeerMessage(Fake::kLeave, 0, kNamed + 1, ""), true, "", 1},
        {"leave from the announcer (removes)",
         Fake::EncodePeerMessage(Fake::kLeave, 0, kNamed + 1, ""), true, "", 0, kFirstHost},
    };
}

TEST(NetZdvComDatagramTest, ReaderRefusesHostileDatagramsWithTheirFault) {
    constexpr uint32_t kSender = 0x7F000007;
    for (const DatagramRow& row : DatagramRows()) {
        SCOPED_TRACE(row.name);
        NetZdvComMessage message;
        CError error;
        EXPECT_EQ(ParseZdvComDatagram(row.bytes.data(), static_cast<int32_t>(row.bytes.size()),
                                      kSender, 8201, message, error),
                  row.accepted);
        EXPECT_EQ(error.GetText().CStr(),
                  row.accepted ? std::string() : "UDP datagram from 127.0.0.7:8201: " + row.fault);
    }
}

// The reader reads the fields where the format puts them; a name without a zero byte fills its
// field, and nothing past the bytes given is read (the sanitizers watch the exact-size copies).
TEST(NetZdvComDatagramTest, ReaderTakesTheFieldsAndANameUpToItsFieldsEnd) {
    const std::string longName(40, 'N');
    const Bytes bytes = Fake::EncodePeerMessage(Fake::kQuickRequest, 0x01020304, 0, longName);
    const std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    NetZdvComMessage message;
    CError error;
    ASSERT_TRUE(ParseZdvComDatagram(exact.data(), static_cast<int32_t>(exact.size()), 1, 2, message,
                                    error));
    EXPECT_EQ(message.kind, NetZdvComMessage::Kind::Peer);
    EXPECT_EQ(message.subType, NetZdvComMessage::kQuickRequest);
    EXPECT_EQ(message.number, 0x01020304u);
    EXPECT_EQ(message.address, 0u);
    EXPECT_EQ(std::string(XAString<char>(message.name, NetZdvComMessage::kNameSize).CStr()),
              longName.substr(0, 36));

    const Bytes time = Fake::EncodeTimeCode(30, -7);
    ASSERT_TRUE(
        ParseZdvComDatagram(time.data(), static_cast<int32_t>(time.size()), 1, 2, message, error));
    EXPECT_EQ(message.kind, NetZdvComMessage::Kind::TimeCode);
    EXPECT_EQ(message.rate, 30u);
    EXPECT_EQ(message.value, -7);

    EXPECT_FALSE(ParseZdvComDatagram(nullptr, 100, 1, 2, message, error));
}

TEST(NetZdvComDatagramTest, QuickRequestBytes) {
    uint8_t payload[kZdvComPeerPayload];
    BuildZdvComPeerPayload(payload, NetZdvComMessage::kQuickRequest, 0, 0, nullptr);
    uint8_t datagram[kZdvComDatagramMax];
    const int32_t size = BuildZdvComDatagram(datagram, kZdvComPeer, payload, kZdvComPeerPayload);
    Bytes expected = Wire("00 00 00 02 00 00 00 01 00 00 00 00 00 00 00 30 00 00 00 03");
    expected.resize(64, 0);
    EXPECT_EQ(Bytes(datagram, datagram + size), expected);

    // A name is cut at its field and zero-padded; a payload the datagram cannot hold is refused.
    BuildZdvComPeerPayload(payload, 0, 0x11223344, 0xC0A80114, "Laser");
    EXPECT_EQ(Bytes(payload, payload + 17), Wire("00 00 00 00 11 22 33 44 C0 A8 01 14 \"Laser\""));
    EXPECT_EQ(Bytes(payload + 17, payload + 48), Bytes(31, 0));
    EXPECT_EQ(BuildZdvComDatagram(datagram, kZdvComPeer, payload, 257), 0);
    EXPECT_EQ(BuildZdvComDatagram(datagram, kZdvComPeer, payload, -1), 0);
    EXPECT_EQ(BuildZdvComDatagram(datagram, kZdvComPeer, nullptr, 4), 0);
    EXPECT_EQ(BuildZdvComDatagram(datagram, kZdvComPeer, nullptr, 0), 16);
}

// Every rate at 0, at its largest valid value, one above and at -1: the microsecond time, and the
// frame record only for valid values and -1. "(none)" is the record before any time code.
TEST(NetZdvComDatagramTest, TimeCodesByRate) {
    constexpr int64_t k100Hours = 360000000000;
    struct Row {
        uint32_t rate;
        int32_t value;
        bool accepted;
        int64_t timeUs;
        int32_t frameValue;
        uint32_t frameRate;
    };
    const Row rows[] = {
        {0, 0, true, 0, 0, 25},
        {0, 8999999, true, 359999960000, 8999999, 25},
        {0, 9000000, true, k100Hours, -1, 0},
        {0, -1, true, -1, -1, 25},
        {25, 0, true, 0, 0, 25},
        {25, 8999999, true, 359999960000, 8999999, 25},
        {25, 9000000, true, k100Hours, -1, 0},
        {25, -1, true, -1, -1, 25},
        {24, 0, true, 0, 0, 24},
        {24, 8639999, true, 359999958333, 8639999, 24},
        {24, 8640000, true, k100Hours, -1, 0},
        {24, -1, true, -1, -1, 24},
        {30, 0, true, 0, 0, 30},
        {30, 10799999, true, 359999966666, 10799999, 30},
        {30, 10800000, true, k100Hours, -1, 0},
        {30, -1, true, -1, -1, 30},
        {50, 0, true, 0, 0, 50},
        {50, 17999999, true, 359999980000, 17999999, 50},
        {50, 18000000, true, k100Hours, -1, 0},
        {50, -1, true, -1, -1, 50},
        {60, 0, true, 0, 0, 60},
        {60, 21599999, true, 359999983333, 21599999, 60},
        {60, 21600000, true, k100Hours, -1, 0},
        {60, -1, true, -1, -1, 60},
        {100, 0, true, 0, 0, 100},
        {100, 35999999, true, 359999990000, 35999999, 100},
        {100, 36000000, true, k100Hours, -1, 0},
        {100, -1, true, -1, -1, 100},
        // Milliseconds: the time only, never a frame record.
        {1, 0, true, 0, -1, 0},
        {1, 2147483647, true, 2147483647000, -1, 0},
        {1, -1, true, -1, -1, 0},
        // Another negative value means no time, but is no frame value either.
        {25, -2, true, -1, -1, 0},
        {7, 5, false, -1, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "rate " << row.rate << " value " << row.value);
        auto context = std::make_unique<LZdvLinkContext>();
        NetZdvComHandler& handler = context->GetComHandler();
        const Bytes bytes = Fake::EncodeTimeCode(row.rate, row.value);
        EXPECT_EQ(handler.HandleDatagram(bytes.data(), static_cast<int32_t>(bytes.size()),
                                         kLoopback, 8201),
                  row.accepted);
        const NetZdvComTimeCode time = handler.GetTimeCode();
        EXPECT_EQ(time.timeUs, row.timeUs);
        EXPECT_EQ(time.frameValue, row.frameValue);
        EXPECT_EQ(time.frameRate, row.frameRate);
    }
}

// A time code replaces the microsecond time but leaves the last valid frame record in place
// when its value is not a frame value.
TEST(NetZdvComDatagramTest, AnInvalidFrameValueKeepsTheLastFrameRecord) {
    LZdvLinkContext context;
    NetZdvComHandler& handler = context.GetComHandler();
    for (const Bytes& bytes : {Fake::EncodeTimeCode(24, 100), Fake::EncodeTimeCode(50, 18000000),
                               Fake::EncodeTimeCode(1, 5)}) {
        EXPECT_TRUE(handler.HandleDatagram(bytes.data(), static_cast<int32_t>(bytes.size()),
                                           kLoopback, 8201));
    }
    const NetZdvComTimeCode time = handler.GetTimeCode();
    EXPECT_EQ(time.timeUs, 5000);
    EXPECT_EQ(time.frameValue, 100);
    EXPECT_EQ(time.frameRate, 24u);
}

// The table once more over a real socket, in order: the receiver counts what it accepts and
// refuses, keeps the last refusal's error, and changes the peer table only as the rows say.
TEST_F(ComHandlerTest, DatagramsOverTheSocket) {
    Start();
    const std::vector<DatagramRow> rows = DatagramRows();
    int64_t accepted = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const DatagramRow& row = rows[i];
        SCOPED_TRACE(row.name);
        const uint32_t host = row.from != 0 ? row.from : kFirstHost + static_cast<uint32_t>(i);
        SendFrom(host, row.bytes);
        ASSERT_TRUE(Eventually([&] { return Handled() == static_cast<int64_t>(i) + 1; }));
        const NetZdvComHandler::Counts counts = handler.GetCounts();
        accepted += row.accepted ? 1 : 0;
        EXPECT_EQ(counts.accepted, accepted);
        if (!row.accepted) {
            const std::string text = counts.lastRefusal.GetText().CStr();
            EXPECT_EQ(text.rfind("UDP datagram from 127.0.0." + std::to_string(host) + ":", 0), 0u)
                << text;
            EXPECT_TRUE(text.ends_with(": " + row.fault)) << text;
        }
        EXPECT_EQ(context.GetPeerTable().Snapshot().GetCount(), static_cast<int32_t>(row.listed));
    }
}

TEST_F(ComHandlerTest, AnnouncementsAndTimeCodesFromTheFake) {
    Start();
    SendFrom(30, Announce(kLoopbackNet + 30, "Front"));
    SendFrom(31, Announce(kLoopbackNet + 31, "Rear"));
    SendFrom(30, Announce(kLoopbackNet + 30, "FRONT")); // A refresh: names differ in case only.
    SendFrom(31, Fake::EncodeTimeCode(25, 90000));
    ASSERT_TRUE(Eventually([&] { return Handled() == 4; }));
    const XArray<NetPeerEntry> listed = context.GetPeerTable().Snapshot();
    ASSERT_EQ(listed.GetCount(), 2);
    EXPECT_STREQ(listed[0].name.CStr(), "Front");
    EXPECT_EQ(listed[0].address, kLoopbackNet + 30);
    EXPECT_EQ(listed[0].number, 7u);
    EXPECT_STREQ(listed[1].name.CStr(), "Rear");
    const NetZdvComTimeCode time = handler.GetTimeCode();
    EXPECT_EQ(time.timeUs, 3600000000);
    EXPECT_EQ(time.frameValue, 90000);
    EXPECT_EQ(time.frameRate, 25u);
}

// The window follows the context clock: 100 ticks left 50 ticks after the start, closed at 200,
// and closed it stays. A second Start changes nothing (neither the window nor the socket).
TEST_F(ComHandlerTest, DiscoveryWindowOnTheContextClock) {
    EXPECT_FALSE(handler.IsStarted());
    Start();
    const uint16_t first = port;
    clock.Set(1050);
    handler.Start(true);
    EXPECT_EQ(handler.DiscoveryWaitLeft(), 100);
    uint32_t address = 0;
    ASSERT_TRUE(handler.GetLocalAddress(address, port));
    EXPECT_EQ(port, first);
    // A clock far before the start (the wrap away): the whole window, no overflow.
    clock.Set(TickAdd(1000, INT32_MIN));
    EXPECT_EQ(handler.DiscoveryWaitLeft(), 150);
    clock.Set(1200);
    EXPECT_EQ(handler.DiscoveryWaitLeft(), 0);
    clock.Set(1050);
    EXPECT_EQ(handler.DiscoveryWaitLeft(), 0);
    EXPECT_TRUE(handler.Stop());
}

// DiscoveryWaitLeft starts a handler that has not started; WaitDiscovery sleeps the rest of the
// window on the context clock and closes it.
TEST_F(ComHandlerTest, WaitDiscoverySleepsTheRestOfTheWindow) {
    EXPECT_EQ(handler.DiscoveryWaitLeft(), 150);
    EXPECT_TRUE(handler.IsStarted());
    clock.Set(1030);
    handler.WaitDiscovery();
    EXPECT_EQ(clock.Sleeps(), std::vector<int32_t>{120});
    EXPECT_EQ(clock.GetTicks(), 1150);
    EXPECT_EQ(handler.DiscoveryWaitLeft(), 0);
    handler.WaitDiscovery();
    EXPECT_EQ(clock.Sleeps().size(), 1u);
}

// The schedule as the fake hears it: the clock moves to each step, a datagram wakes the
// receiver and a second one, once listed, shows the step taken. Five quick requests, then three
// slow ones, then none; the fake answers each request with an announcement of its controllers.
// A foreign quick request sends nothing more. Stop then ends a receive of 2000 ticks (its join
// waits 1000 at most), and closes the peer table.
TEST_F(ComHandlerTest, ScheduleAsTheFakeHearsIt) {
    Start();
    uint32_t marker = 0;
    const auto step = [&](int32_t ticks) {
        clock.Advance(ticks);
        ++marker;
        SendFrom(40, Announce(kNamed + 2 * marker, "Wake"));
        SendFrom(40, Announce(kNamed + 2 * marker + 1, "Sync"));
        return Eventually([&] { return Listed(kNamed + 2 * marker + 1); });
    };
    // The requests the fake received: at least `requests` of them (the receiver may send a step's
    // request just after it listed the step's datagrams), then a datagram of the test's own marks
    // the end of what it heard.
    const auto heard = [&](size_t requests) {
        Eventually([&] {
            size_t sent = 0;
            for (const Fake::Datagram& datagram : fake.GetDatagrams()) {
                sent += datagram.bytes.size() == 64 ? 1 : 0;
            }
            return sent >= requests;
        });
        const size_t before = fake.GetDatagrams().size();
        EXPECT_TRUE(Fake::SendDatagram(kLoopbackNet + 41, kLoopback, fake.GetUdpPort(), {0xEE}));
        EXPECT_TRUE(fake.WaitForDatagrams(before + 1));
        std::vector<Fake::Datagram> datagrams = fake.GetDatagrams();
        std::vector<uint32_t> subTypes;
        for (const Fake::Datagram& datagram : datagrams) {
            if (datagram.bytes.size() == 64) {
                EXPECT_EQ(datagram.from, kLoopback);
                EXPECT_EQ(datagram.fromPort, port);
                subTypes.push_back(datagram.bytes[19]);
            } else {
                EXPECT_EQ(datagram.bytes, Bytes{0xEE});
            }
        }
        return subTypes;
    };

    const std::vector<std::pair<int32_t, std::vector<uint32_t>>> steps = {
        {20, {3}},
        {20, {3, 3}},
        {20, {3, 3, 3}},
        {20, {3, 3, 3, 3}},
        {20, {3, 3, 3, 3, 3}},
        {100, {3, 3, 3, 3, 3, 2}},
        {100, {3, 3, 3, 3, 3, 2, 2}},
        {100, {3, 3, 3, 3, 3, 2, 2, 2}},
        {100, {3, 3, 3, 3, 3, 2, 2, 2}},
        {100, {3, 3, 3, 3, 3, 2, 2, 2}},
        {2000, {3, 3, 3, 3, 3, 2, 2, 2}},
    };
    // The receiver has scheduled its first step at the start's tick once it has handled a
    // datagram.
    ASSERT_TRUE(step(0));
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i + 1);
        // One tick short of the step: nothing is sent.
        ASSERT_TRUE(step(steps[i].first - 1));
        ASSERT_TRUE(step(1));
        EXPECT_EQ(heard(steps[i].second.size()), steps[i].second);
    }
    Bytes golden = Wire("00 00 00 02 00 00 00 01 00 00 00 00 00 00 00 30 00 00 00 03");
    golden.resize(64, 0);
    EXPECT_EQ(fake.GetDatagrams().front().bytes, golden);
    // The fake's two controllers answered.
    EXPECT_TRUE(Eventually([&] { return Listed(kLoopback) && Listed(kLoopback + 1); }));

    // A foreign quick request: its steps (NetZdvComScheduleTest) send nothing.
    SendFrom(42, Fake::EncodePeerMessage(Fake::kQuickRequest, 0, 0, ""));
    ASSERT_TRUE(step(0));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(step(20));
    }
    ASSERT_TRUE(step(2000));
    EXPECT_EQ(heard(8).size(), 8u);

    EXPECT_TRUE(handler.Stop());
    EXPECT_TRUE(context.GetPeerTable().IsClosed());
    EXPECT_EQ(context.GetPeerTable().Snapshot().GetCount(), 0);
    uint32_t address = 0;
    EXPECT_FALSE(handler.GetLocalAddress(address, port));
    // Stopped for good: a later start does nothing.
    handler.Start(true);
    EXPECT_FALSE(handler.GetLocalAddress(address, port));
}

// The fake's controllers answer the first request; when the fake ends, their leave messages
// take them off the table.
TEST_F(ComHandlerTest, LeaveMessagesOfAFakeThatStops) {
    auto second = std::make_unique<Fake>(kLoopbackNet + 60, 0, 3);
    ASSERT_TRUE(second->IsRunning()) << second->GetSetupError();
    second->SetAnnouncedName("Stage");
    LZdvLinkContext::Settings settings = Settings();
    settings.requestAddress = second->GetAddress();
    settings.requestPort = second->GetUdpPort();
    LZdvLinkContext own(settings);
    NetZdvComHandler& other = own.GetComHandler();
    other.Start(true);
    uint32_t address = 0;
    uint16_t otherPort = 0;
    ASSERT_TRUE(other.GetLocalAddress(address, otherPort));
    // Once a datagram is handled the first step is scheduled at the start's tick; the clock
    // moves to it and a second datagram wakes the receiver for it.
    ASSERT_TRUE(Fake::SendDatagram(kLoopbackNet + 50, kLoopback, otherPort, {0}));
    ASSERT_TRUE(Eventually([&] { return other.GetCounts().refused == 1; }));
    clock.Advance(20);
    ASSERT_TRUE(Fake::SendDatagram(kLoopbackNet + 50, kLoopback, otherPort, {0}));
    ASSERT_TRUE(second->WaitForDatagrams(1));
    ASSERT_TRUE(Eventually([&] { return own.GetPeerTable().Snapshot().GetCount() == 3; }));
    const XArray<NetPeerEntry> listed = own.GetPeerTable().Snapshot();
    EXPECT_STREQ(listed[0].name.CStr(), "Stage1");
    EXPECT_EQ(listed[2].address, kLoopbackNet + 62);
    EXPECT_EQ(listed[2].number, 3u);
    second.reset();
    EXPECT_TRUE(Eventually([&] { return own.GetPeerTable().Snapshot().GetCount() == 0; }));
    EXPECT_TRUE(other.Stop());
}

// A port held elsewhere: the failed bind is logged, and the receiver runs regardless.
TEST_F(ComHandlerTest, APortHeldElsewhereLogsTheBindFailure) {
    PrintffCapture log;
    LZdvLinkContext::Settings settings = Settings();
    settings.discoveryPort = fake.GetUdpPort();
    LZdvLinkContext own(settings);
    NetZdvComHandler& other = own.GetComHandler();
    other.Start(true);
    EXPECT_TRUE(other.IsStarted());
    EXPECT_EQ(log.Text().rfind("NZdvCom Receiver: cannot listen on UDP 127.0.0.1:" +
                                   std::to_string(fake.GetUdpPort()) + " (",
                               0),
              0u)
        << log.Text();
    EXPECT_TRUE(other.Stop());
}

// Without a socket every receive fails at once: the receiver waits out each time-out on the
// context clock instead of spinning, follows its schedule, and Stop wakes its wait.
TEST_F(ComHandlerTest, WithoutASocketTheReceiverWaitsOutEachTimeOut) {
    PrintffCapture log;
    clock.BlockAfter(12);
    {
        ScopedAllocationFailure failure(0);
        handler.Start(true);
        EXPECT_TRUE(failure.Failed());
    }
    EXPECT_EQ(log.Text().rfind("NZdvCom Receiver: cannot open its UDP socket (", 0), 0u)
        << log.Text();
    ASSERT_TRUE(clock.WaitForSleeps(12));
    EXPECT_EQ(clock.Sleeps(),
              (std::vector<int32_t>{20, 20, 20, 20, 20, 100, 100, 100, 100, 100, 2000, 2000}));
    EXPECT_TRUE(handler.Stop());
    EXPECT_EQ(fake.GetDatagrams().size(), 0u);
}

} // namespace
