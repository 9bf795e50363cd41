#include "controller/LZdvDllClient.h"

#include "controller/LZdvLinkContext.h"
#include "tests/controller/ControllerFixtures.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using Reply = FakeZdvController::Reply;
using End = FakeZdvController::End;

constexpr int kControllers = 12;

// Controller `n` (1 to 12): 127.0.0.n.
constexpr uint32_t Address(int n) {
    return FakeZdvController::kLoopback + static_cast<uint32_t>(n - 1);
}

std::vector<uint32_t> Addresses(std::initializer_list<int> controllers) {
    std::vector<uint32_t> addresses;
    for (const int n : controllers) {
        addresses.push_back(Address(n));
    }
    return addresses;
}

Reply Value(uint32_t value) {
    Reply reply;
    reply.value = value;
    return reply;
}

// Twelve controllers on 127.0.0.1 to 127.0.0.12 behind one fake and one control port, the link
// context of the tests, running poll tasks, and a client (made last, gone first, so that its
// connections end before the context and the module).
class ClientTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fake.IsRunning()) << fake.GetSetupError(); }

    std::vector<uint32_t> Cached() const {
        const XArray<uint32_t> cached = client.GetCachedAddresses();
        return {cached.begin(), cached.end()};
    }

    uint32_t CurrentAddress() const {
        const XRef<LZdvDllConnectionToServer> current = client.GetCurrent();
        return current ? current->GetPeerAddress() : 0;
    }

    void Select(int n, int32_t timeout = LZdvDllClient::kDefaultTimeout) {
        const CError result = client.SelectServer(Address(n), timeout);
        EXPECT_FALSE(result.IsError()) << n << ": " << result.GetText().CStr();
    }

    // A value query on the current connection; its result, the value in `value`.
    CError ValueQuery(uint32_t& value) {
        double number = 0;
        return client.Query("ZdvInfo", 0, 0, 0, 0, value, number, nullptr);
    }

    // A value query that must come back sound with `expected`.
    void ExpectSoundQuery(uint32_t expected) {
        fake.QueueReply(Value(expected));
        uint32_t value = 0;
        const CError result = ValueQuery(value);
        EXPECT_FALSE(result.IsError()) << result.GetText().CStr();
        EXPECT_EQ(value, expected);
    }

    FakeZdvController fake{FakeZdvController::kLoopback, 0, kControllers};
    ScopedSocketModule module{SocketPollTasks::Run};
    ScopedZdvLinkContext context{TestLinkSettings(fake.GetControlPort())};
    LZdvDllClient client;
};

// ---------------------------------------------------------------------------------------------
// Selection and the cache.

TEST_F(ClientTest, TheCacheKeepsTheTenLatestIdleConnections) {
    for (int n = 1; n <= kControllers; ++n) {
        Select(n);
    }
    EXPECT_EQ(CurrentAddress(), Address(12));
    EXPECT_EQ(Cached(), Addresses({2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    for (int n = 1; n <= kControllers; ++n) {
        EXPECT_EQ(fake.GetHandshakeCount(Address(n)), 1) << n;
    }
    // The first fell out of the cache, and its connection ended.
    EXPECT_TRUE(fake.WaitForDataClosed(1));

    // The second comes from the cache, without a handshake, and still answers.
    Select(2);
    EXPECT_EQ(fake.GetHandshakeCount(Address(2)), 1);
    EXPECT_EQ(Cached(), Addresses({3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    ExpectSoundQuery(2);

    // The first needs a new handshake; the third, now the oldest, falls out.
    Select(1);
    EXPECT_EQ(fake.GetHandshakeCount(Address(1)), 2);
    EXPECT_EQ(Cached(), Addresses({4, 5, 6, 7, 8, 9, 10, 11, 12, 2}));
    ExpectSoundQuery(1);
}

TEST_F(ClientTest, SelectingTheCurrentControllerAgainOnlyChangesTheTimeout) {
    Select(1);
    const XRef<LZdvDllConnectionToServer> first = client.GetCurrent();
    Select(1, 3000);
    EXPECT_EQ(client.GetCurrent(), first);
    EXPECT_EQ(fake.GetHandshakeCount(), 1);
    EXPECT_EQ(client.GetTimeout(), 3000);
    EXPECT_TRUE(Cached().empty());

    ExpectSoundQuery(7);
    ASSERT_TRUE(fake.WaitForRequests(1));
    EXPECT_EQ(fake.GetRequests().back().bytes, Wire("0B FE 0B B8 07 \"ZdvInfo\" 00 00 00 00"));
}

TEST_F(ClientTest, AFailedHandshakeIsNeitherKeptNorCached) {
    fake.AnnounceDataPort(fake.GetRefusedPort());
    CError result = client.SelectServer(Address(1), LZdvDllClient::kDefaultTimeout);
    EXPECT_STREQ(result.GetErrorText().CStr(), "Cannot connect to ZDV! (2)");
    EXPECT_STREQ(client.GetLastError().GetErrorText().CStr(), "Cannot connect to ZDV! (2)");
    EXPECT_EQ(CurrentAddress(), Address(1));

    fake.AnnounceDataPort(fake.GetDataPort());
    Select(2);
    EXPECT_TRUE(Cached().empty());

    // The next selection of the first makes a new connection, which works.
    Select(1);
    EXPECT_EQ(fake.GetHandshakeCount(Address(1)), 2);
    EXPECT_EQ(Cached(), Addresses({2}));
    ExpectSoundQuery(1);

    // Selecting the failed controller again, while it is current, also makes a new connection.
    Select(3);
    fake.AnnounceDataPort(fake.GetRefusedPort());
    result = client.SelectServer(Address(4), LZdvDllClient::kDefaultTimeout);
    EXPECT_TRUE(result.IsError());
    fake.AnnounceDataPort(fake.GetDataPort());
    Select(4);
    EXPECT_EQ(fake.GetHandshakeCount(Address(4)), 2);
    EXPECT_EQ(Cached(), Addresses({2, 1, 3}));
}

TEST_F(ClientTest, DropAllForgetsEveryConnection) {
    Select(1);
    Select(2);
    Reply busy;
    busy.state = CError::kError;
    busy.text = "Busy";
    fake.QueueReply(busy);
    uint32_t value = 0;
    EXPECT_TRUE(ValueQuery(value).IsError());
    client.DropAll();
    EXPECT_FALSE(client.GetCurrent());
    EXPECT_TRUE(Cached().empty());
    EXPECT_EQ(client.GetLastError().GetState(), CError::kNone);
    EXPECT_TRUE(fake.WaitForDataClosed(2));
    EXPECT_STREQ(ValueQuery(value).GetErrorText().CStr(), "No current connection");
}

// ---------------------------------------------------------------------------------------------
// Requests and their repair.

struct RetryRow {
    const char* name;
    std::function<void(FakeZdvController&)> script; // After the selection.
    int handshakes;                                 // Made by the request.
    size_t requests;                                // Received by the fake.
    int32_t state;
    std::string error; // The error text; empty for none.
    bool sameConnection;
    int32_t code = 0; // The error's code.
};

// The controller's error "Busy" (code 7), with the request's trailing fields.
Reply Busy() {
    Reply reply;
    reply.state = CError::kError;
    reply.code = 7;
    reply.text = "Busy";
    return reply;
}

// A text past the longest an error text keeps.
const std::string kLongText = std::string(LZdvLinkContext::kDefaultErrorTextMax, 'e') + "XYZ";

TEST_F(ClientTest, ARequestIsSentAgainOnlyWhenTheLinkBroke) {
    const RetryRow rows[] = {
        {"a reset mid-reply once",
         [](FakeZdvController& f) {
             f.QueueReply(Ended(End::Reset, 2));
             f.QueueReply(Value(42));
         },
         1, 2, CError::kNone, "", false},
        {"a reset every time",
         [](FakeZdvController& f) {
             f.QueueReply(Ended(End::Reset, 2));
             f.QueueReply(Ended(End::Reset, 2));
         },
         1, 2, CError::kError, "Socket error: Connection reset!", false},
        // An error the controller sends is never repeated, however its reply ends: a frame
        // would be stored, or files loaded, twice.
        {"an error record that ends the reply",
         [](FakeZdvController& f) {
             Reply reply;
             reply.raw = Wire("02 07 04 \"Busy\"");
             f.QueueReply(reply);
         },
         0, 1, CError::kError, "Busy", true, 7},
        {"an error text past the longest kept",
         [](FakeZdvController& f) {
             Reply reply = Busy();
             reply.text = kLongText;
             f.QueueReply(reply);
         },
         0, 1, CError::kError, kLongText.substr(0, LZdvLinkContext::kDefaultErrorTextMax), true, 7},
        {"a reset, then a close on the fresh connection: its error",
         [](FakeZdvController& f) {
             f.QueueReply(Ended(End::Reset, 2));
             f.QueueReply(Ended(End::Close, 3));
         },
         1, 2, CError::kError, "Socket error: Connection shutdown!", false},
        {"a reset, then a fresh handshake that fails",
         [](FakeZdvController& f) {
             f.QueueReply(Ended(End::Reset, 2));
             f.AnnounceDataPort(f.GetRefusedPort());
         },
         1, 1, CError::kError, "Cannot connect to ZDV! (2)", false},
        {"an error record sent by the controller",
         [](FakeZdvController& f) { f.QueueReply(Busy()); }, 0, 1, CError::kError, "Busy", true, 7},
        {"a notice sent by the controller",
         [](FakeZdvController& f) {
             Reply reply = Value(42);
             reply.state = CError::kNotice;
             reply.text = "Warm-up";
             f.QueueReply(reply);
         },
         0, 1, CError::kNotice, "", true},
    };
    // The error record that ends its reply is known so once the link's time-out has passed.
    ScopedZdvLinkContext shortLink(TestLinkSettings(fake.GetControlPort(), kTestShortLinkTimeout));
    for (const RetryRow& row : rows) {
        SCOPED_TRACE(row.name);
        LZdvDllClient fresh;
        ASSERT_FALSE(fresh.SelectServer(Address(1), LZdvDllClient::kDefaultTimeout).IsError());
        const XRef<LZdvDllConnectionToServer> selected = fresh.GetCurrent();
        const int handshakes = fake.GetHandshakeCount();
        const size_t requests = fake.GetRequests().size();
        row.script(fake);

        uint32_t value = 0;
        double number = 0;
        const CError result = fresh.Query("ZdvInfo", 0, 0, 0, 0, value, number, nullptr);
        EXPECT_EQ(result.GetState(), row.state);
        if (!row.error.empty()) {
            EXPECT_EQ(result.GetErrorText().CStr(), row.error);
            EXPECT_EQ(result.GetCode(), row.code);
        } else {
            EXPECT_EQ(value, 42u);
        }
        EXPECT_STREQ(fresh.GetLastError().GetText().CStr(), result.GetText().CStr());
        EXPECT_EQ(fake.GetHandshakeCount() - handshakes, row.handshakes);
        EXPECT_EQ(fake.GetRequests().size() - requests, row.requests);
        EXPECT_EQ(fresh.GetCurrent() == selected, row.sameConnection);
        fake.AnnounceDataPort(fake.GetDataPort());
        ASSERT_TRUE(fake.WaitForRepliesSent());
        if (row.sameConnection) {
            // In step after the error: the next reply is read from where it starts.
            fake.QueueReply(Value(42));
            EXPECT_FALSE(fresh.Query("ZdvInfo", 0, 0, 0, 0, value, number, nullptr).IsError());
            EXPECT_EQ(value, 42u);
        }
    }
}

// A controller that accepts the request and stops answering, or answers a byte at a time: the
// request's repair (a fresh handshake and the request once more) starts only while the
// exchange's deadline has not passed, so the exchange costs that deadline at most.
TEST_F(ClientTest, TheExchangesDeadlineEndsARequestAndItsRepair) {
    Reply silent;
    silent.silent = true;
    Reply drip = Value(1);
    drip.dripMs = 300; // Within each wait of 1 s, but not the whole reply within 1 s.
    struct {
        const char* name;
        Reply fault;
        bool deadline;
        int handshakes;
        size_t requests;
    } rows[] = {
        {"silence, without a deadline: repaired once", silent, false, 1, 2},
        {"silence, past the deadline: no repair", silent, true, 0, 1},
        {"a drip, past the deadline: no repair", drip, true, 0, 1},
    };
    ScopedZdvLinkContext shortLink(TestLinkSettings(fake.GetControlPort(), kTestShortLinkTimeout));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LZdvDllClient fresh;
        // A time-out of 0 for the controller: each wait is the link's time-out, 1 s.
        ASSERT_FALSE(fresh.SelectServer(Address(1), 0).IsError());
        fake.SetReplyAfterScript(row.fault);
        // Shorter than one wait: it passes during the first attempt.
        fresh.SetDeadline(row.deadline ? LZdvDeadline::In(kTestShortLinkTimeout / 2)
                                       : LZdvDeadline());
        const int handshakes = fake.GetHandshakeCount();
        const size_t requests = fake.GetRequests().size();
        uint32_t value = 0;
        double number = 0;
        const CError result = fresh.Query("ZdvInfo", 0, 0, 0, 0, value, number, nullptr);
        EXPECT_STREQ(result.GetErrorText().CStr(), "UnbufferedReadRaw: Timeout!");
        EXPECT_EQ(fake.GetHandshakeCount() - handshakes, row.handshakes);
        EXPECT_EQ(fake.GetRequests().size() - requests, row.requests);
        fake.SetReplyAfterScript(Reply());
    }
}

// Requests that find no connection to send on or to repair.
struct NoConnectionRow {
    const char* name;
    bool select;
    const char* selectError;
    const char* error;
};

TEST_F(ClientTest, ARequestWithoutAUsableConnectionSaysWhy) {
    const NoConnectionRow rows[] = {
        {"before any selection", false, nullptr, "No current connection"},
        {"after selecting address 0", true, "Cannot connect to ZDV!",
         "SYSTEM: Current ZDV address unknown/invalid"},
    };
    for (const NoConnectionRow& row : rows) {
        SCOPED_TRACE(row.name);
        LZdvDllClient fresh;
        if (row.select) {
            EXPECT_STREQ(fresh.SelectServer(0, 300).GetErrorText().CStr(), row.selectError);
        }
        XArray<XAString<char>> files;
        const CError result = fresh.LoadFiles("C", "A", nullptr, &files);
        EXPECT_STREQ(result.GetErrorText().CStr(), row.error);
        EXPECT_STREQ(fresh.GetLastError().GetErrorText().CStr(), row.error);
    }
    EXPECT_EQ(fake.GetHandshakeCount(), 0);
    EXPECT_TRUE(fake.GetRequests().empty());
}

TEST_F(ClientTest, NoMemoryForAConnectionIsOutOfMemory) {
    // A selection: the connection's block is the first allocation.
    {
        ScopedAllocationFailure failure(0);
        const CError result = client.SelectServer(Address(1), LZdvDllClient::kDefaultTimeout);
        EXPECT_TRUE(failure.Failed());
        EXPECT_STREQ(result.GetErrorText().CStr(), "Out of memory!");
    }
    EXPECT_FALSE(client.GetCurrent());
    EXPECT_EQ(fake.GetHandshakeCount(), 0);

    // A repair: the broken link's status text and its copy in the error record take two blocks,
    // then the fresh connection's block fails. The dead connection stays current, so the next
    // request repairs the link.
    Select(1);
    fake.QueueReply(Ended(End::Reset, 2));
    uint32_t value = 0;
    {
        ScopedAllocationFailure failure(2);
        EXPECT_STREQ(ValueQuery(value).GetErrorText().CStr(), "Out of memory!");
        EXPECT_TRUE(failure.Failed());
    }
    EXPECT_EQ(fake.GetHandshakeCount(), 1);
    EXPECT_EQ(CurrentAddress(), Address(1));
    ExpectSoundQuery(3);
    EXPECT_EQ(fake.GetHandshakeCount(), 2);
}

// Requests of several threads go out one after the other on the one link.
TEST_F(ClientTest, RequestsOfManyThreadsAreSerialised) {
    constexpr int kThreads = 4;
    constexpr int kRequests = 25;
    Select(1);
    for (int i = 0; i < kThreads * kRequests; ++i) {
        fake.QueueReply(Value(9));
    }
    std::latch start(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kRequests; ++i) {
                uint32_t value = 0;
                double number = 0;
                if (client.Query("ZdvInfo", t, i, 0, 0, value, number, nullptr).IsError() ||
                    value != 9) {
                    ++failures[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    EXPECT_EQ(fake.GetRequests().size(), static_cast<size_t>(kThreads * kRequests));
    EXPECT_EQ(fake.GetHandshakeCount(), 1);
}

} // namespace
