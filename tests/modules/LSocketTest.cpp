/*
 * Tests the socket module over real loopback connections, from the handle LSocket down to the
 * implementation LiSocketVCpp and the module's table of live sockets. Most tests build a
 * LoopbackPair, act on one end and read the result, the status and the bytes at the other. In the
 * ManualSocketTest cases the tests call VisitFast and VisitSlow themselves, so they decide when
 * buffered bytes leave, while the PolledSocketTest cases leave that to the poll tasks. Simulated
 * socket failures and library versions are process-wide state, so a test that sets them also puts
 * them back.
 */
#include "modules/lsockwin/LSocket.h"

#include "modules/lsockwin/SocketStatus.h"
#include "platform/net/Winsock.h"
#include "system/tasks/Diagnostics.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/SysTime.h"
#include "tests/modules/SocketFixtures.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/ScriptedReportOutlet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace SocketStatus;

constexpr int kShortWait = 30; // ticks a test waits for something that must not come

// The letters repeat every 26 bytes and 1460 is no multiple of 26, so successive full buffers
// start on different letters: the first with 'a', the second with 'e' (1460 % 26 = 4). A
// comparison therefore notices neighbouring buffers that were swapped or sent twice.
std::vector<char> Pattern(int length) {
    std::vector<char> bytes(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
    }
    return bytes;
}

// The bytes the server end has received by now, without waiting.
int ReceivedNow(const XRef<LiSocketBase>& server) {
    char buffer[4096];
    int total = 0;
    for (;;) {
        // Minimum 0 and wait 0 make this a poll. Both 0 (nothing there) and -1 (a failure or a
        // closed peer) end the loop, so callers learn only the count. The bytes themselves are
        // consumed and dropped.
        const int got = server->Receive(buffer, 0, sizeof buffer, 0, 0);
        if (got <= 0) {
            return total;
        }
        total += got;
    }
}

// Waits (up to kLongWait) until the server end has received exactly `count` bytes.
void ExpectReceived(const XRef<LiSocketBase>& server, int count) {
    // The extra byte keeps the vector non-empty for a count of 0. Minimum and maximum below are
    // both `count`, so the receive waits for all of them and takes none beyond.
    std::vector<char> buffer(static_cast<size_t>(count) + 1);
    EXPECT_EQ(server->Receive(buffer.data(), count, count, kLongWait, 0), count);
}

// Ticks since `start`.
TEST_F(ManualSocketTest, OpenChecksTypeAndProtocol) {
    struct Row {
        int protocol;
        int type;
        bool opened;
        int status;
    };
    // The last row has both arguments wrong and expects kInvalidType, which fixes the order of the
    // checks: type first, then protocol.
    const Row rows[] = {
        {LSocket::kProtocolTcp, 0, true, kNoError},
        {LSocket::kProtocolUdp, 0, true, kNoError},
        {LSocket::kProtocolTcp, 1, false, kInvalidType},
        {5, 0, false, kInvalidProtocol},
        {5, 1, false, kInvalidType},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.protocol << ", " << row.type);
        LSocket socket;
        EXPECT_EQ(socket.Open(row.protocol, row.type), row.opened);
        EXPECT_EQ(socket.GetStatus(), row.status);
    }
    LSocket socket;
    {
        // The inner block confines the limit to this one Open. The handle itself lives outside it,
        // so its status can be read after allocation works again.
        ScopedAllocationLimit exhausted(0);
        EXPECT_FALSE(socket.Open(LSocket::kProtocolTcp, 0));
    }
    EXPECT_EQ(socket.GetStatus(), kOutOfMemory);
}

// A handle that was never opened has nothing to pass a call on to. Each call must then fail with
// the failure value of its own kind, false or -1, and set kInvalidSocket on the handle.
TEST_F(ManualSocketTest, AHandleWithoutImplementationFailsEveryCall) {
    LSocket socket;
    char buffer[4] = {};
    uint32_t address = 0;
    uint16_t port = 0;
    struct Row {
        const char* call;
        // Calls that return bool are mapped to 1 or 0 so that they fit one signature with the
        // calls that return a byte count. The expected failure is thus 0 for the first kind and -1
        // for the second.
        std::function<int()> run;
        int result;
    };
    const Row rows[] = {
        {"Bind", [&] { return socket.Bind(kLoopback, 0) ? 1 : 0; }, 0},
        {"Connect", [&] { return socket.Connect(kLoopback, 9, 0) ? 1 : 0; }, 0},
        {"GetPeerAddress", [&] { return socket.GetPeerAddress(address, port) ? 1 : 0; }, 0},
        {"GetLocalAddress", [&] { return socket.GetLocalAddress(address, port) ? 1 : 0; }, 0},
        {"Receive", [&] { return socket.Receive(buffer, 1, 4, 0, 0); }, -1},
        {"ReceiveFrom", [&] { return socket.ReceiveFrom(buffer, 1, 4, 0, 0, address, port); }, -1},
        {"Send", [&] { return socket.Send(buffer, 4, 0, 0); }, -1},
        {"SendTo", [&] { return socket.SendTo(buffer, 4, 0, 0, kLoopback, 9); }, -1},
        {"Flush", [&] { return socket.Flush() ? 1 : 0; }, 0},
        {"FlushSoon", [&] { return socket.FlushSoon() ? 1 : 0; }, 0},
        {"Shutdown", [&] { return socket.Shutdown(false) ? 1 : 0; }, 0},
        {"Close", [&] { return socket.Close(false) ? 1 : 0; }, 0},
        {"CloseGraceful", [&] { return socket.CloseGraceful(0, false) ? 1 : 0; }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        EXPECT_EQ(row.run(), row.result);
        EXPECT_EQ(socket.GetStatus(), kInvalidSocket);
    }
}

// The implementation lives as long as one handle refers to it. Closing a handle only detaches that
// handle, and the system connection ends with the last one.
TEST_F(ManualSocketTest, HandlesShareAnImplementationUntilTheLastCloses) {
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    LSocket second;
    EXPECT_TRUE(second.Assign(pair.client));
    EXPECT_TRUE(second.Assign(pair.client)); // already shared: nothing changes
    // The three entries are the listener, the client's implementation and the accepted server end.
    // Handles are not counted, so the second handle adds nothing.
    EXPECT_EQ(module.Get().GetEntryCount(), 3);

    EXPECT_TRUE(pair.client.Close(false)); // the second handle keeps the connection
    EXPECT_EQ(pair.client.Send("x", 1, 0, 0), -1);
    EXPECT_EQ(pair.client.GetStatus(), kInvalidSocket);
    // The send through the remaining handle proves that the first Close did not touch the
    // connection. kSendFlush makes the bytes leave without a visit.
    EXPECT_EQ(second.Send("abc", 3, kLongWait, LSocket::kSendFlush), 3);
    ExpectReceived(pair.server, 3);

    EXPECT_TRUE(second.Close(false)); // the last handle closes the connection
    EXPECT_EQ(module.Get().GetEntryCount(), 2);
    char buffer[4];
    // The minimum of 1 makes the receive wait until the peer's close has arrived. The end of the
    // stream is then reported as -1 with kShutdown, not as 0 bytes.
    EXPECT_EQ(pair.server->Receive(buffer, 1, 4, kLongWait, 0), -1);
    EXPECT_EQ(pair.server->GetStatus(), kShutdown);

    LSocket empty;
    // The handle is opened again so that it has an implementation to give up when the empty one is
    // assigned.
    ASSERT_TRUE(second.Open(LSocket::kProtocolTcp, 0));
    EXPECT_FALSE(second.Assign(empty)); // closes its own and takes the empty handle's status
    EXPECT_EQ(second.GetStatus(), kInvalidSocket);
}

TEST_F(ManualSocketTest, ListenersAndAcceptedConnections) {
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    EXPECT_TRUE(pair.server->WaitConnected(0));
    EXPECT_TRUE(pair.server->IsReady());
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(pair.client.GetPeerAddress(address, port));
    EXPECT_EQ(address, kLoopback);
    EXPECT_EQ(port, pair.port);
    ASSERT_TRUE(pair.server->GetLocalAddress(address, port));
    EXPECT_EQ(port, pair.port); // the listener's address

    // No second connection comes.
    XRef<LiSocketBase> none;
    // The pair's own connection was already taken by its Connect, so the listener's queue is empty
    // and the wait has to run out.
    EXPECT_FALSE(pair.listener->Accept(kShortWait, none));
    EXPECT_EQ(pair.listener->GetStatus(), kTimeout);

    XRef<LiSocketVCpp> udp = LiSocketVCpp::Create(LiSocketVCpp::Protocol::Udp);
    XRef<LiSocketVCpp> idle = LiSocketVCpp::Create(LiSocketVCpp::Protocol::Tcp);
    struct Row {
        const char* call;
        LiSocketVCpp* socket;
        // Byte counts are turned into bool with `>= 0`, because only -1 means failure; a send that
        // took 0 bytes would count as success here.
        std::function<bool()> run;
        int status;
    };
    // A call the protocol has no use for gives kNotSupported. A call that comes at the wrong time
    // gives a status of its own: kGeneralError for Accept and WaitConnected, kInvalid for a
    // missing local address, kNotConnected for a send.
    const Row rows[] = {
        {"Listen on UDP", udp.Get(), [&] { return udp->Listen(1); }, kNotSupported},
        {"Accept on UDP", udp.Get(), [&] { return udp->Accept(0, none); }, kNotSupported},
        {"Accept without listening", idle.Get(), [&] { return idle->Accept(0, none); },
         kGeneralError},
        {"WaitConnected without connecting", idle.Get(), [&] { return idle->WaitConnected(0); },
         kGeneralError},
        {"GetLocalAddress without address", idle.Get(),
         [&] { return idle->GetLocalAddress(address, port); }, kInvalid},
        {"Send without connection", idle.Get(), [&] { return idle->Send("x", 1, 0, 0) >= 0; },
         kNotConnected},
        {"SendTo on TCP", idle.Get(), [&] { return idle->SendTo("x", 1, 0, 0, kLoopback, 9) >= 0; },
         kNotSupported},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        EXPECT_FALSE(row.run());
        EXPECT_EQ(row.socket->GetStatus(), row.status);
    }
    static_cast<void>(udp->Close());
}

TEST_F(ManualSocketTest, BindFailuresAreReported) {
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Listen());
    struct Row {
        const char* what;
        uint32_t address;
        uint16_t port;
    };
    // The first address belongs to a range reserved for documentation, so no interface of the test
    // machine should carry it. The second row asks for a port that pair.listener already holds.
    const Row rows[] = {
        {"address of another host", 0xC0000201, 0}, // 192.0.2.1
        {"port of a listening socket", kLoopback, pair.port},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LSocket socket;
        ASSERT_TRUE(socket.Open(LSocket::kProtocolTcp, 0));
        EXPECT_FALSE(socket.Bind(row.address, row.port));
        EXPECT_EQ(socket.GetStatus(), kGeneralError);
        // The failed address is forgotten: the socket still connects from any address.
        EXPECT_TRUE(socket.Connect(kLoopback, pair.port, kLongWait));
        XRef<LiSocketBase> accepted;
        // Both rows use the same listener, so each connection is accepted and closed before the
        // next row starts.
        ASSERT_TRUE(pair.listener->Accept(kLongWait, accepted));
        static_cast<void>(accepted->Close());
    }
}

TEST_F(ManualSocketTest, BufferedSendLeavesFullBuffersAndKeepsTheRest) {
    // 3000 bytes with flags 0: two full 1460-byte buffers leave while copying, 80 bytes wait.
    struct Row {
        const char* what;
        // How the row gets the 80 bytes out that are still buffered. It gets both the pair and the
        // module, because some rows act on the client and others on a visit.
        std::function<void(LoopbackPair&, LSockWin&)> release;
    };
    const Row rows[] = {
        {"Flush", [](LoopbackPair& pair, LSockWin&) { EXPECT_TRUE(pair.client.Flush()); }},
        {"FlushSoon and the 10 ms visit",
         [](LoopbackPair& pair, LSockWin& module) {
             EXPECT_TRUE(pair.client.FlushSoon());
             // FlushSoon only marks the bytes. They must still be in the buffer here, and the fast
             // visit that follows takes them.
             EXPECT_EQ(ReceivedNow(pair.server), 0);
             module.VisitFast();
         }},
        {"the 100 ms visit", [](LoopbackPair&, LSockWin& module) { module.VisitSlow(); }},
    };
    const std::vector<char> data = Pattern(3000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LoopbackPair pair;
        ASSERT_NO_FATAL_FAILURE(pair.Connect());
        EXPECT_EQ(pair.client.Send(data.data(), 3000, kLongWait, 0), 3000);
        std::vector<char> received(3000);
        // The minimum is the 2 * 1460 = 2920 bytes of the two full buffers, but the maximum is all
        // 3000. If the last 80 bytes had left as well, the count could exceed 2920 and the check
        // would fail.
        ASSERT_EQ(pair.server->Receive(received.data(), 2920, 3000, kLongWait, 0), 2920);
        EXPECT_EQ(ReceivedNow(pair.server), 0);
        module.Get().VisitFast(); // nothing is marked for it
        EXPECT_EQ(ReceivedNow(pair.server), 0);
        row.release(pair, module.Get());
        // The rest is appended behind the first 2920 bytes, so the comparison below covers the
        // order across both parts as well as the content.
        ASSERT_EQ(pair.server->Receive(received.data() + 2920, 80, 80, kLongWait, 0), 80);
        EXPECT_EQ(received, data);
    }
}

TEST_F(ManualSocketTest, FullBuffersLeaveAtOnceAndTheRestWaits) {
    // Every full 1460-byte buffer leaves while a send copies, the last one only when more bytes
    // follow it: of n bytes in all, ((n - 1) / 1460) * 1460 leave at once, whether they pass
    // through the buffer or go straight from the caller's bytes.
    struct Row {
        int before; // bytes sent and left buffered first
        int length; // then one send of this many
        int atOnce;
    };
    // Two cases at the limits: {0, 1460} fills a buffer exactly, (1459 / 1460) * 1460 = 0, so it
    // stays until another byte follows. {1459, 2922} makes 4381 bytes, (4380 / 1460) * 1460 =
    // 4380, so three buffers leave and one byte waits.
    const Row rows[] = {
        {0, 1460, 0},      {0, 1461, 1460},     {0, 2920, 1460},      {0, 3000, 2920},
        {100, 3000, 2920}, {1000, 500, 1460},   {1460, 1, 1460},      {1459, 2922, 4380},
        {0, 16384, 16060}, {700, 16384, 16060}, {1460, 16384, 17520},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.before << " then " << row.length);
        LoopbackPair pair;
        ASSERT_NO_FATAL_FAILURE(pair.Connect());
        const int total = row.before + row.length;
        const std::vector<char> data = Pattern(total);
        // Where `before` is 0 this is a send of nothing, which returns 0 and leaves the buffer
        // empty for the send that follows.
        EXPECT_EQ(pair.client.Send(data.data(), row.before, kLongWait, 0), row.before);
        EXPECT_EQ(pair.client.Send(data.data() + row.before, row.length, kLongWait, 0), row.length);
        std::vector<char> received(static_cast<size_t>(total));
        // With atOnce 0 the receive would have a minimum of 0 and would not wait. ReceivedNow
        // below covers that case by itself.
        if (row.atOnce > 0) {
            ASSERT_EQ(pair.server->Receive(received.data(), row.atOnce, total, kLongWait, 0),
                      row.atOnce);
        }
        EXPECT_EQ(ReceivedNow(pair.server), 0);
        EXPECT_TRUE(pair.client.Flush());
        // The rest is always between 1 and 1460 bytes, because the formula holds back the last
        // buffer even when it is exactly full. The Flush above therefore has something to send in
        // each row.
        const int rest = total - row.atOnce;
        ASSERT_EQ(pair.server->Receive(received.data() + row.atOnce, rest, rest, kLongWait, 0),
                  rest);
        EXPECT_EQ(received, data);
    }
}

// Sends the same 20 bytes with each flag, far too few to fill a buffer, so only the flag decides
// when they leave. The visits are run one after the other, with a check before each that the bytes
// have not left too early.
TEST_F(ManualSocketTest, EachFlagFlushesItsOwnWay) {
    enum class Leaves { AtOnce, WithFastVisit, WithSlowVisit };
    struct Row {
        int flags;
        Leaves leaves;
    };
    const Row rows[] = {
        {LSocket::kSendFlush, Leaves::AtOnce},
        {LSocket::kSendPush, Leaves::AtOnce},
        {LSocket::kSendFlushSoonNoDelay, Leaves::WithFastVisit},
        {LSocket::kSendFlushSoon, Leaves::WithFastVisit},
        {0, Leaves::WithSlowVisit},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        LoopbackPair pair;
        ASSERT_NO_FATAL_FAILURE(pair.Connect());
        EXPECT_EQ(pair.client.Send("twenty bytes of data", 20, kLongWait, row.flags), 20);
        // Rows that wait for the slow visit pass through here too. The fast visit must leave their
        // bytes alone, which the next block checks before it runs the slow one.
        if (row.leaves != Leaves::AtOnce) {
            EXPECT_EQ(ReceivedNow(pair.server), 0);
            module.Get().VisitFast();
        }
        if (row.leaves == Leaves::WithSlowVisit) {
            EXPECT_EQ(ReceivedNow(pair.server), 0);
            module.Get().VisitSlow();
        }
        ExpectReceived(pair.server, 20);
    }
}

TEST_F(ManualSocketTest, OnlyWhenEmptyTakesNothingWhileBytesWait) {
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    // The first send finds the buffer empty and takes its three bytes, which then wait because
    // nothing flushes them. That makes the second send return 0: it took nothing, but it is no
    // failure.
    EXPECT_EQ(pair.client.Send("abc", 3, kLongWait, LSocket::kSendOnlyWhenEmpty), 3);
    EXPECT_EQ(pair.client.Send("def", 3, kLongWait, LSocket::kSendOnlyWhenEmpty), 0);
    EXPECT_TRUE(pair.client.Flush());
    char buffer[8] = {};
    // The maximum of 8 has room for both texts, so bytes wrongly taken from the second send could
    // show up in the count.
    EXPECT_EQ(pair.server->Receive(buffer, 3, 8, kLongWait, 0), 3);
    EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
}

// Only one send at a time may be under way on an implementation. Another one is turned away with
// kBusy instead of waiting for its turn, while a Flush is still accepted.
TEST_F(ManualSocketTest, ASecondSendWhileOneWaitsIsBusy) {
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    LSocket second;
    // Both handles lead to the same implementation, so the send on this thread meets the one
    // waiting in the other thread.
    ASSERT_TRUE(second.Assign(pair.client));
    // More than the loopback buffers of both ends hold, so the first send waits.
    const std::vector<char> big(32 << 20, 'b');
    std::atomic<int> sent{0};
    std::thread sender(
        [&] { sent = pair.client.Send(big.data(), static_cast<int>(big.size()), kLongWait, 0); });
    bool busy = false;
    const int start = GetSysTicks();
    // The sender thread needs some time to get into its wait, and until then the empty send
    // succeeds. The loop repeats it until it is refused, and gives up after kLongWait.
    while (!busy && Elapsed(start) < kLongWait) {
        // A send of nothing changes nothing when it gets through.
        busy = second.Send(nullptr, 0, 0, 0) == -1;
        if (!busy) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(busy);
    EXPECT_EQ(second.GetStatus(), kBusy);
    EXPECT_STREQ(second.GetStatusText().CStr(), "Socket error: Busy!");
    // A flush meanwhile only marks the bytes for the waiting send.
    EXPECT_TRUE(second.Flush());
    // The server end goes away; the waiting send ends with what it handed over.
    static_cast<void>(pair.server->Close());
    sender.join();
    // The interrupted send returns the bytes it had already handed over rather than -1. The value
    // lies strictly between 0 and the 32 MiB asked for, and it is read only after the join, when
    // the thread has stored it.
    EXPECT_GT(sent.load(), 0);
    EXPECT_LT(sent.load(), static_cast<int>(big.size()));
}

TEST_F(ManualSocketTest, ReceiveWaitsForTheMinimumOrTheTimeout) {
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    char buffer[16] = {};

    // Minimum 0 does not wait.
    int start = GetSysTicks();
    // Even without any waiting, fewer bytes than the maximum and none at all are reported as 0
    // with kTimeout. A caller that polls must take that status as "nothing yet" and not as a
    // broken connection.
    EXPECT_EQ(pair.client.Receive(buffer, 0, sizeof buffer, kLongWait, 0), 0);
    EXPECT_LT(Elapsed(start), kLongWait);
    EXPECT_EQ(pair.client.GetStatus(), kTimeout);

    // Minimum 4 waits for bytes that come in two pieces: the second is sent only once the
    // receive, called under the SystemLock, has given the lock up to wait for more.
    ASSERT_EQ(pair.server->Send("ab", 2, kLongWait, LSocket::kSendFlush), 2);
    std::atomic<bool> receiving{false};
    std::thread later([&] {
        // The thread spins until the receiver holds the lock, and then blocks on the same lock. It
        // gets through only when Receive releases it, at which point "ab" alone has arrived.
        while (!receiving.load()) {
            std::this_thread::yield();
        }
        SystemLockGuard waiting;
        EXPECT_EQ(pair.server->Send("cd", 2, kLongWait, LSocket::kSendFlush), 2);
    });
    {
        SystemLockGuard lock;
        // Set only once this thread holds the lock. Set earlier, it would let the other thread
        // take the lock first and send "cd" before the receive had begun, and no wait would be
        // tested.
        receiving = true;
        EXPECT_EQ(pair.client.Receive(buffer, 4, sizeof buffer, kLongWait, 0), 4);
    }
    later.join();
    EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);

    // A time-out returns the bytes so far, or 0.
    ASSERT_EQ(pair.server->Send("ef", 2, kLongWait, LSocket::kSendFlush), 2);
    // Two bytes against a minimum of 4: the call waits the full kShortWait, then hands over what
    // it has. The count is positive, so only the status shows that the minimum was missed.
    EXPECT_EQ(pair.client.Receive(buffer, 4, sizeof buffer, kShortWait, 0), 2);
    EXPECT_EQ(pair.client.GetStatus(), kTimeout);
    EXPECT_EQ(pair.client.Receive(buffer, 4, sizeof buffer, kShortWait, 0), 0);
    EXPECT_EQ(pair.client.GetStatus(), kTimeout);

    // The minimum is lowered to a smaller maximum; flags are refused.
    ASSERT_EQ(pair.server->Send("ghij", 4, kLongWait, LSocket::kSendFlush), 4);
    // The minimum of 10 becomes 2, so the call returns at once with "gh" and leaves "ij" in the
    // socket.
    EXPECT_EQ(pair.client.Receive(buffer, 10, 2, kLongWait, 0), 2);
    // "ij" is still waiting, so the refusal comes from the flag and not from a lack of data.
    EXPECT_EQ(pair.client.Receive(buffer, 1, 4, kLongWait, MSG_PEEK), -1);
    EXPECT_EQ(pair.client.GetStatus(), kNotSupported);
}

// The system lock is recursive, and a waiting receive has to release all levels its thread holds.
// If it gave up only one of the two, the sender could not get in and the receive would time out.
TEST_F(ManualSocketTest, ReceiveGivesTheLockUpWhileItWaits) {
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    char buffer[8] = {};
    std::latch waiting(1);
    // The sender needs the system lock, which the receiver holds twice around its wait.
    std::thread sender([&] {
        waiting.wait();
        EXPECT_EQ(pair.server->Send("wxyz", 4, kLongWait, LSocket::kSendFlush), 4);
    });
    SystemLock.Enter();
    SystemLock.Enter();
    // Counted down only after both Enter calls, so the sender cannot send before the lock is held
    // twice.
    waiting.count_down();
    EXPECT_EQ(pair.client.Receive(buffer, 4, sizeof buffer, kLongWait, 0), 4);
    // Leave returns the number of levels that remain. 1 and then 0 show that the receive took back
    // exactly the two levels it had released.
    EXPECT_EQ(SystemLock.Leave(), 1);
    EXPECT_EQ(SystemLock.Leave(), 0);
    sender.join();
}

// Bytes that arrived before the peer closed are still delivered, even when they fall short of the
// minimum. Only the next receive, which finds nothing left, returns -1.
TEST_F(ManualSocketTest, APeerThatClosesEndsTheReceive) {
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    ASSERT_EQ(pair.server->Send("xyz", 3, kLongWait, LSocket::kSendFlush), 3);
    static_cast<void>(pair.server->Close());
    char buffer[16] = {};
    const int start = GetSysTicks();
    EXPECT_EQ(pair.client.Receive(buffer, 10, sizeof buffer, kLongWait, 0), 3);
    EXPECT_EQ(pair.client.GetStatus(), kShutdown);
    EXPECT_EQ(pair.client.Receive(buffer, 1, sizeof buffer, kLongWait, 0), -1);
    EXPECT_EQ(pair.client.GetStatus(), kShutdown);
    // `start` was taken before both receives, so this shows that the close ended them and that
    // neither waited for its time-out.
    EXPECT_LT(Elapsed(start), kLongWait);
    EXPECT_STREQ(pair.client.GetStatusText().CStr(), "Socket error: Connection shutdown!");
}

// Failures whose reason a status text names say so: a connection the peer reset, and no
// descriptor left for another socket.
TEST_F(ManualSocketTest, FailuresKeepTheirReason) {
    // A connection never accepted is reset when its listener closes.
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Listen());
    ASSERT_TRUE(pair.client.Open(LSocket::kProtocolTcp, 0));
    // The connect succeeds although nobody calls Accept, because the system completes connections
    // into the listener's queue on its own.
    ASSERT_TRUE(pair.client.Connect(kLoopback, pair.port, kLongWait));
    static_cast<void>(pair.listener->Close());
    char buffer[8];
    EXPECT_EQ(pair.client.Receive(buffer, 1, sizeof buffer, kLongWait, 0), -1);
    EXPECT_EQ(pair.client.GetStatus(), kConnectionReset);
    EXPECT_STREQ(pair.client.GetStatusText().CStr(), "Socket error: Connection reset!");

    // The process has no descriptor left.
    SimulateSocketFailures(1, WSAEMFILE);
    LSocket socket;
    // Open succeeds under the simulated failure because it creates no system socket yet. The first
    // call that needs one, here Bind, is the one that fails.
    ASSERT_TRUE(socket.Open(LSocket::kProtocolTcp, 0));
    EXPECT_FALSE(socket.Bind(kLoopback, 0));
    SimulateSocketFailures(0, 0);
    EXPECT_STREQ(socket.GetStatusText().CStr(), "Socket error: Too many sockets!");
}

// A socket library that grants neither version the module asks for is reported once through the
// failure report, naming the socket layer; the module starts anyway.
TEST(SocketModuleTest, AnUnsupportedWinsockIsReportedThroughTheFailureReport) {
    // The simulated version and the diagnostics state outlast this test, so a destructor puts them
    // back even when the ASSERT_EQ below leaves the function early.
    struct Restore {
        ~Restore() {
            SimulateWinsockVersion(0);
            ResetDiagnostics();
        }
    } restore;
    struct Row {
        const char* name;
        // Winsock keeps the major version in the low byte and the minor version in the high byte:
        // 0x0002 is 2.0, 0x0101 is 1.1 and 0x0001 is 1.0.
        WORD highest;
        size_t boxes;
        WORD version;
    };
    const Row rows[] = {
        {"2.0", 0x0002, 0, 0x0002},
        {"1.1 only", 0x0101, 0, 0x0101},
        {"nothing from 1.1 on", 0x0001, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetDiagnostics();
        ScriptedReportOutlet responder({ReportBoxAnswer::Yes});
        // Set before the module is created and started, so that its request meets the simulated
        // library. The outlet is declared before the module and therefore outlives it in each
        // round.
        SimulateWinsockVersion(row.highest);
        LSockWin module(SocketPollTasks::Manual);
        module.Start();
        EXPECT_EQ(module.GetWinsockVersion(), row.version);
        const std::vector<ScriptedReportOutlet::Box> boxes = responder.Boxes();
        // An ASSERT, because the checks below read boxes[0]. For the two granted versions the
        // expected number is 0 and the block after it is skipped.
        ASSERT_EQ(boxes.size(), row.boxes);
        if (!boxes.empty()) {
            EXPECT_EQ(boxes[0].caption, "System Failure!");
            EXPECT_NE(boxes[0].text.find("modules/lsockwin"), std::string::npos);
            EXPECT_NE(boxes[0].text.find("Unsupported version of winsock.dll!"), std::string::npos);
        }
    }
}

// A refusal is an answer, so the connect has to fail well before its time-out, and with
// kGeneralError rather than kTimeout.
TEST_F(ManualSocketTest, ARefusedConnectFailsAtOnce) {
    // A bound socket that does not listen refuses connections to its port.
    XRef<LiSocketVCpp> bound = LiSocketVCpp::Create(LiSocketVCpp::Protocol::Tcp);
    ASSERT_TRUE(bound->Bind(kLoopback, 0));
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(bound->GetLocalAddress(address, port));
    LSocket socket;
    ASSERT_TRUE(socket.Open(LSocket::kProtocolTcp, 0));
    // The second round shows that a failed attempt leaves the handle fit for another one, with the
    // same result and no leftover state.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const int start = GetSysTicks();
        EXPECT_FALSE(socket.Connect(kLoopback, port, kLongWait));
        EXPECT_LT(Elapsed(start), kLongWait / 2);
        EXPECT_EQ(socket.GetStatus(), kGeneralError);
        EXPECT_FALSE(socket.GetPeerAddress(address, port));
    }
    EXPECT_TRUE(socket.Close(false));
    static_cast<void>(bound->Close());
}

TEST_F(ManualSocketTest, DatagramsStayApartWithTheirSenders) {
    struct Endpoint {
        XRef<LiSocketVCpp> socket;
        uint16_t port = 0;
    };
    // An ASSERT in a lambda leaves only the lambda. The callers therefore wrap it in
    // ASSERT_NO_FATAL_FAILURE, which ends the test when an endpoint could not be set up.
    const auto open = [](Endpoint& endpoint) {
        endpoint.socket = LiSocketVCpp::Create(LiSocketVCpp::Protocol::Udp);
        ASSERT_TRUE(endpoint.socket);
        ASSERT_TRUE(endpoint.socket->Bind(kLoopback, 0));
        uint32_t address = 0;
        ASSERT_TRUE(endpoint.socket->GetLocalAddress(address, endpoint.port));
    };
    Endpoint receiver, first, second;
    ASSERT_NO_FATAL_FAILURE(open(receiver));
    ASSERT_NO_FATAL_FAILURE(open(first));
    ASSERT_NO_FATAL_FAILURE(open(second));
    EXPECT_EQ(module.Get().GetEntryCount(), 0); // UDP sockets are not in the live table

    // Four times the size of the 16-byte receive buffer below, so that it cannot fit.
    const std::vector<char> longDatagram = Pattern(64);
    EXPECT_EQ(first.socket->SendTo("one", 3, kLongWait, 0, kLoopback, receiver.port), 3);
    // These two flag bits are let through for UDP, while the flag value 1 further down is refused
    // with kNotSupported.
    EXPECT_EQ(
        second.socket->SendTo("two!", 4, kLongWait, 0x2000 | 0x4000, kLoopback, receiver.port), 4);
    EXPECT_EQ(first.socket->SendTo(longDatagram.data(), 64, kLongWait, 0, kLoopback, receiver.port),
              64);
    EXPECT_EQ(second.socket->SendTo("", 0, kLongWait, 0, kLoopback, receiver.port), 0);
    EXPECT_EQ(first.socket->SendTo("z", 1, kLongWait, 0, kLoopback, receiver.port), 1);
    EXPECT_EQ(first.socket->SendTo("x", 1, kLongWait, 1, kLoopback, receiver.port), -1);
    EXPECT_EQ(first.socket->GetStatus(), kNotSupported);

    struct Expected {
        const char* text;
        uint16_t port;
    };
    char buffer[16];
    // One datagram comes per call, in the order sent. The first call returns 3 bytes although the
    // buffer has room for more and "two!" is already waiting, and each call names the sender of
    // its own datagram.
    for (const Expected& expected : {Expected{"one", first.port}, Expected{"two!", second.port}}) {
        SCOPED_TRACE(expected.text);
        uint32_t address = 0;
        uint16_t port = 0;
        const int length =
            receiver.socket->ReceiveFrom(buffer, 1, sizeof buffer, kLongWait, 0, address, port);
        ASSERT_EQ(length, static_cast<int>(std::strlen(expected.text)));
        EXPECT_EQ(std::memcmp(buffer, expected.text, static_cast<size_t>(length)), 0);
        EXPECT_EQ(address, kLoopback);
        EXPECT_EQ(port, expected.port);
    }
    // The long datagram is dropped, not cut; the empty one is passed by.
    uint32_t address = 0;
    uint16_t port = 0;
    EXPECT_EQ(receiver.socket->ReceiveFrom(buffer, 1, sizeof buffer, kLongWait, 0, address, port),
              -1);
    EXPECT_EQ(receiver.socket->GetStatus(), kGeneralError);
    // This call meets the empty datagram first. It does not satisfy the minimum of 1, so the call
    // goes on to "z" instead of returning 0.
    EXPECT_EQ(receiver.socket->ReceiveFrom(buffer, 1, sizeof buffer, kLongWait, 0, address, port),
              1);
    EXPECT_EQ(buffer[0], 'z');

    for (Endpoint* endpoint : {&receiver, &first, &second}) {
        static_cast<void>(endpoint->socket->Close());
    }
}

// Shutdown ends sending and receiving but is not a Close: the handle keeps its implementation, so
// later calls fail with kShutdown and not with kInvalidSocket.
TEST_F(ManualSocketTest, ShutdownEndsBothSides) {
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    EXPECT_EQ(pair.client.Send("ten bytes!", 10, kLongWait, 0), 10); // buffered
    EXPECT_TRUE(pair.client.Shutdown(false));
    // The buffered bytes leave before the sending side is shut.
    char buffer[16];
    // These ten bytes were only buffered when Shutdown was called. The receive after this one
    // meets the end of the stream, which must not overtake them.
    EXPECT_EQ(pair.server->Receive(buffer, 10, sizeof buffer, kLongWait, 0), 10);
    EXPECT_EQ(pair.server->Receive(buffer, 1, sizeof buffer, kLongWait, 0), -1);
    EXPECT_EQ(pair.server->GetStatus(), kShutdown);
    EXPECT_EQ(pair.client.Send("x", 1, kLongWait, 0), -1);
    EXPECT_EQ(pair.client.GetStatus(), kShutdown);
    EXPECT_EQ(pair.client.Receive(buffer, 1, sizeof buffer, kLongWait, 0), -1);
    EXPECT_EQ(pair.client.GetStatus(), kShutdown);
    EXPECT_TRUE(pair.client.Shutdown(false)); // once more: nothing to do
}

// A shut-down the system refuses (the connection is gone after a reset) closes the socket and
// reports its own cause, not the one an earlier call left in the status.
TEST_F(ManualSocketTest, ARefusedShutdownReportsItsOwnCause) {
    struct Row {
        const char* side;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        bool (*shutDown)(LiSocketBase& socket);
    };
    static const Row rows[] = {
        {"receive", [](LiSocketBase& socket) { return socket.ShutdownReceive(false); }},
        {"send", [](LiSocketBase& socket) { return socket.ShutdownSend(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.side);
        LoopbackPair pair;
        ASSERT_NO_FATAL_FAILURE(pair.Listen());
        // The test works on the implementation itself because each row shuts one side alone,
        // whereas Shutdown on a handle ends both.
        const XRef<LiSocketVCpp> client = LiSocketVCpp::Create(LiSocketVCpp::Protocol::Tcp);
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->Connect(kLoopback, pair.port, kLongWait));
        // A connection never accepted is reset when its listener closes; the receive that
        // meets the reset leaves kConnectionReset, the cause a refused shut-down must replace.
        static_cast<void>(pair.listener->Close());
        char buffer[8];
        ASSERT_EQ(client->Receive(buffer, 1, sizeof buffer, kLongWait, 0), -1);
        ASSERT_EQ(client->GetStatus(), kConnectionReset);

        EXPECT_FALSE(row.shutDown(*client));
        EXPECT_EQ(client->GetStatus(), kNotConnected);
        uint32_t address = 0;
        uint16_t port = 0;
        EXPECT_FALSE(client->GetPeerAddress(address, port)); // closed
    }
}

// ShutdownReceive(true) returns before the peer has closed. From then on Receive is refused, but
// arriving bytes still collect in the system socket, and the slow visit has to read and drop them.
TEST_F(ManualSocketTest, ADrainingReceiveSideIsFinishedByTheSlowVisit) {
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    EXPECT_TRUE(pair.server->ShutdownReceive(true)); // the peer has not closed yet
    EXPECT_EQ(pair.client.Send("drop these", 10, kLongWait, LSocket::kSendFlush), 10);
    EXPECT_TRUE(pair.client.Close(false));
    char buffer[16];
    EXPECT_EQ(pair.server->Receive(buffer, 1, sizeof buffer, 0, 0), -1);
    EXPECT_EQ(pair.server->GetStatus(), kShutdown);
    // The bytes wait until the visit drops them.
    const int start = GetSysTicks();
    // The bytes take a moment to cross the loopback, so the test polls for them. Running the visit
    // too early would find nothing to drop and prove nothing.
    while (pair.server->BytesAvailable() == 0 && Elapsed(start) < kLongWait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(pair.server->BytesAvailable(), 10);
    module.Get().VisitSlow();
    EXPECT_EQ(pair.server->BytesAvailable(), 0);
}

// A graceful close sends the buffered bytes, ends the sending side and then waits for the peer's
// own close. It blocks meanwhile, so it runs in a thread while this one plays the peer.
TEST_F(ManualSocketTest, AGracefulCloseWaitsForThePeerToClose) {
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    EXPECT_EQ(pair.client.Send("last words", 10, kLongWait, 0), 10); // buffered
    const int start = GetSysTicks();
    std::atomic<bool> closed{false};
    std::thread closer([&] { closed = pair.client.CloseGraceful(kLongWait, false); });
    char buffer[16];
    EXPECT_EQ(pair.server->Receive(buffer, 10, sizeof buffer, kLongWait, 0), 10);
    EXPECT_EQ(std::memcmp(buffer, "last words", 10), 0);
    // The server already sees the end of the stream while the closer is still waiting. Its own
    // Close just below is what lets CloseGraceful finish.
    EXPECT_EQ(pair.server->Receive(buffer, 1, sizeof buffer, kLongWait, 0), -1);
    EXPECT_EQ(pair.server->GetStatus(), kShutdown);
    static_cast<void>(pair.server->Close());
    closer.join();
    EXPECT_TRUE(closed.load());
    EXPECT_LT(Elapsed(start), kLongWait);
}

// An entry of the table is taken when the system socket is made, not by Open. Opening one handle
// too many therefore works, and its Bind and Connect are refused.
TEST_F(ManualSocketTest, TheTableRefusesTheSocketAfterTheLast) {
    std::vector<LSocket> sockets(LSockWin::kMaxSockets);
    for (LSocket& socket : sockets) {
        ASSERT_TRUE(socket.Open(LSocket::kProtocolTcp, 0));
        ASSERT_TRUE(socket.Bind(kLoopback, 0)) << socket.GetStatusText().CStr();
    }
    EXPECT_EQ(module.Get().GetEntryCount(), LSockWin::kMaxSockets);
    LSocket extra;
    ASSERT_TRUE(extra.Open(LSocket::kProtocolTcp, 0));
    EXPECT_FALSE(extra.Bind(kLoopback, 0));
    EXPECT_EQ(extra.GetStatus(), kTooManySockets);
    // With no entry to be had the attempt never reaches the network, so the status is again
    // kTooManySockets and not that of a failed connection.
    EXPECT_FALSE(extra.Connect(kLoopback, 9, 0));
    EXPECT_EQ(extra.GetStatus(), kTooManySockets);
    // UDP sockets do not count.
    LSocket udp;
    ASSERT_TRUE(udp.Open(LSocket::kProtocolUdp, 0));
    EXPECT_TRUE(udp.Bind(kLoopback, 0));
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(udp.GetLocalAddress(address, port)); // the port the system picked
    EXPECT_EQ(address, kLoopback);
    EXPECT_NE(port, 0);
    // A closed socket makes room.
    EXPECT_TRUE(sockets.back().Close(false));
    // The handle that was refused twice needs no new Open. Its next Bind tries again and takes the
    // entry that was just given back.
    EXPECT_TRUE(extra.Bind(kLoopback, 0));
    EXPECT_EQ(module.Get().GetEntryCount(), LSockWin::kMaxSockets);
}

TEST_F(ManualSocketTest, CreatingASocketRetriesWithoutTheLock) {
    // The system reports the address family missing for a while (as while the network starts).
    struct Simulation {
        // With 1000 failures in store the Bind keeps failing until the test ends the simulation.
        // The destructor clears what is left if an ASSERT ends the test early.
        Simulation() { SimulateSocketFailures(1000, WSAEAFNOSUPPORT); }
        ~Simulation() { SimulateSocketFailures(0, 0); }
    } simulation;
    LSocket socket;
    ASSERT_TRUE(socket.Open(LSocket::kProtocolUdp, 0));
    std::atomic<bool> done{false};
    // Bind does not return while creation keeps failing in this way, so it runs in its own thread
    // and `done` tells when it has come through.
    std::thread binder([&] {
        EXPECT_TRUE(socket.Bind(kLoopback, 0));
        done = true;
    });
    // Two failures used up: the binder has paused once and tried again.
    while (SimulatedSocketFailuresLeft() > 998) {
        std::this_thread::yield();
    }
    {
        // Taken while the binder is still retrying.
        SystemLockGuard lock;
        EXPECT_FALSE(done.load());
        SimulateSocketFailures(0, 0);
    }
    binder.join();
    EXPECT_TRUE(done.load());
}

// The tests compare these names instead of the enum values, so a failed check prints a readable
// stage. A new stage needs a case here, since all unlisted values give the same "?".
const char* StageName(LiSocketVCpp::Stage stage) {
    switch (stage) {
    case LiSocketVCpp::Stage::Closed:
        return "Closed";
    case LiSocketVCpp::Stage::Open:
        return "Open";
    case LiSocketVCpp::Stage::Listening:
        return "Listening";
    case LiSocketVCpp::Stage::Connecting:
        return "Connecting";
    case LiSocketVCpp::Stage::Connected:
        return "Connected";
    }
    return "?";
}

// Every operation that reads or moves the stage, from every stage of a TCP implementation: its
// result, the status it leaves (kNoError: untouched) and the stage after.
TEST_F(ManualSocketTest, EachOperationMovesTheStageByTheRules) {
    using Stage = LiSocketVCpp::Stage;
    enum class Op { Bind, Listen, Connect, Accept, WaitConnected, GetPeerAddress, Shutdown, Close };
    // Indexed by the numeric value of Op, so both lists must keep the same order. Op::Shutdown
    // appears as ShutdownReceive, which is the call it runs.
    const char* const opNames[] = {"Bind",          "Listen",         "Connect",         "Accept",
                                   "WaitConnected", "GetPeerAddress", "ShutdownReceive", "Close"};
    struct Row {
        Stage from;
        Op op;
        bool result;
        int status;
        Stage to;
    };
    const Row rows[] = {
        // No socket: a call that needs one makes it.
        {Stage::Closed, Op::Bind, true, kNoError, Stage::Open},
        {Stage::Closed, Op::Listen, true, kNoError, Stage::Listening},
        {Stage::Closed, Op::Connect, true, kNoError, Stage::Connected},
        {Stage::Closed, Op::Accept, false, kGeneralError, Stage::Closed},
        {Stage::Closed, Op::WaitConnected, false, kGeneralError, Stage::Closed},
        {Stage::Closed, Op::GetPeerAddress, false, kNotConnected, Stage::Closed},
        {Stage::Closed, Op::Shutdown, true, kNoError, Stage::Closed},
        {Stage::Closed, Op::Close, true, kNoError, Stage::Closed},
        // A bound socket.
        {Stage::Open, Op::Bind, true, kNoError, Stage::Open},
        {Stage::Open, Op::Listen, true, kNoError, Stage::Listening},
        {Stage::Open, Op::Connect, true, kNoError, Stage::Connected},
        {Stage::Open, Op::Accept, false, kGeneralError, Stage::Open},
        {Stage::Open, Op::WaitConnected, false, kGeneralError, Stage::Open},
        {Stage::Open, Op::GetPeerAddress, false, kNotConnected, Stage::Open},
        {Stage::Open, Op::Shutdown, true, kNoError, Stage::Closed},
        {Stage::Open, Op::Close, true, kNoError, Stage::Closed},
        // A listener: Bind starts again with a new socket.
        {Stage::Listening, Op::Bind, true, kNoError, Stage::Open},
        {Stage::Listening, Op::Listen, true, kNoError, Stage::Listening},
        {Stage::Listening, Op::Accept, false, kTimeout, Stage::Listening},
        {Stage::Listening, Op::WaitConnected, false, kGeneralError, Stage::Listening},
        {Stage::Listening, Op::GetPeerAddress, false, kNotConnected, Stage::Listening},
        {Stage::Listening, Op::Shutdown, true, kNoError, Stage::Closed},
        {Stage::Listening, Op::Close, true, kNoError, Stage::Closed},
        // An attempt the peer does not answer (its backlog is full): the waits time out.
        {Stage::Connecting, Op::Bind, false, kGeneralError, Stage::Connecting},
        {Stage::Connecting, Op::Listen, false, kGeneralError, Stage::Connecting},
        {Stage::Connecting, Op::Connect, false, kTimeout, Stage::Connecting},
        {Stage::Connecting, Op::Accept, false, kGeneralError, Stage::Connecting},
        {Stage::Connecting, Op::WaitConnected, false, kTimeout, Stage::Connecting},
        {Stage::Connecting, Op::GetPeerAddress, true, kNoError, Stage::Connecting},
        {Stage::Connecting, Op::Close, true, kNoError, Stage::Closed},
        // A connection: shutting the receiving side keeps it.
        {Stage::Connected, Op::Bind, false, kGeneralError, Stage::Connected},
        {Stage::Connected, Op::Listen, false, kGeneralError, Stage::Connected},
        {Stage::Connected, Op::Connect, true, kNoError, Stage::Connected},
        {Stage::Connected, Op::Accept, false, kGeneralError, Stage::Connected},
        {Stage::Connected, Op::WaitConnected, true, kNoError, Stage::Connected},
        {Stage::Connected, Op::GetPeerAddress, true, kNoError, Stage::Connected},
        {Stage::Connected, Op::Shutdown, true, kNoError, Stage::Connected},
        {Stage::Connected, Op::Close, true, kNoError, Stage::Closed},
    };

    // A listener that takes every attempt, and one whose backlog of 0 is full, so the system
    // drops further attempts unanswered.
    LoopbackPair taking;
    LoopbackPair full;
    ASSERT_NO_FATAL_FAILURE(taking.Listen());
    // A second Listen on a listener only changes its backlog. Nobody accepts these connections, so
    // every one made by the table stays in the queue until the test ends.
    ASSERT_TRUE(taking.listener->Listen(64)); // room for every connection of the table
    full.listener = LiSocketVCpp::Create(LiSocketVCpp::Protocol::Tcp);
    ASSERT_TRUE(full.listener->Bind(kLoopback, 0));
    ASSERT_TRUE(full.listener->Listen(0));
    uint32_t address = 0;
    ASSERT_TRUE(full.listener->GetLocalAddress(address, full.port));
    ASSERT_TRUE(full.client.Open(LSocket::kProtocolTcp, 0));
    ASSERT_TRUE(full.client.Connect(kLoopback, full.port, kLongWait));
    // The backlog is full once the listener holds the connection.
    const int start = GetSysTicks();
    // The client's Connect can return slightly before the listener reports the connection. Going
    // on too early could leave room in the queue, and an attempt meant to hang would get through.
    while (!full.listener->IsReady() && Elapsed(start) < kLongWait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Brings a new TCP implementation to the wanted stage through ordinary calls. The result goes
    // out through a reference because ASSERT macros need a function that returns void.
    const auto make = [&](Stage stage, XRef<LiSocketVCpp>& socket) {
        socket = LiSocketVCpp::Create(LiSocketVCpp::Protocol::Tcp);
        ASSERT_TRUE(socket);
        switch (stage) {
        case Stage::Closed:
            break;
        case Stage::Open:
            ASSERT_TRUE(socket->Bind(kLoopback, 0));
            break;
        case Stage::Listening:
            ASSERT_TRUE(socket->Bind(kLoopback, 0));
            ASSERT_TRUE(socket->Listen(1));
            break;
        case Stage::Connecting:
            // A wait of 0 on the full listener returns false with kTimeout, but the attempt stays
            // under way, and that is the Connecting stage.
            ASSERT_FALSE(socket->Connect(kLoopback, full.port, 0));
            ASSERT_EQ(socket->GetStatus(), kTimeout);
            break;
        case Stage::Connected:
            ASSERT_TRUE(socket->Connect(kLoopback, taking.port, kLongWait));
            break;
        }
        // Checks the starting point itself, so that a row cannot pass or fail because the setup
        // ended in another stage.
        ASSERT_STREQ(StageName(socket->GetStage()), StageName(stage));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << StageName(row.from) << ": " << opNames[static_cast<int>(row.op)]);
        XRef<LiSocketVCpp> socket;
        ASSERT_NO_FATAL_FAILURE(make(row.from, socket));
        // Waits only where something comes: the attempt on the full listener is never answered.
        const int wait = row.from == Stage::Connecting ? 0 : kLongWait;
        XRef<LiSocketBase> accepted;
        uint16_t port = 0;
        // Reaching a stage can leave a status behind, such as kTimeout for Connecting. Without
        // this reset, the rows that expect kNoError could not show that the operation left the
        // status alone.
        socket->SetStatus(kNoError);
        bool result = false;
        switch (row.op) {
        case Op::Bind:
            result = socket->Bind(kLoopback, 0);
            break;
        case Op::Listen:
            result = socket->Listen(1);
            break;
        case Op::Connect:
            result = socket->Connect(kLoopback, taking.port, wait);
            break;
        case Op::Accept:
            // Nothing ever connects to this listener, so a wait of 0 is enough to reach the
            // kTimeout its row expects.
            result = socket->Accept(0, accepted);
            break;
        case Op::WaitConnected:
            result = socket->WaitConnected(wait);
            break;
        case Op::GetPeerAddress:
            result = socket->GetPeerAddress(address, port);
            break;
        case Op::Shutdown:
            result = socket->ShutdownReceive(false);
            break;
        case Op::Close:
            result = socket->Close();
            break;
        }
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(socket->GetStatus(), row.status);
        EXPECT_STREQ(StageName(socket->GetStage()), StageName(row.to));
        // Gives the system socket and its table entry back before the next row. For rows that
        // already ended in Closed this is harmless, as the Closed and Close row shows.
        static_cast<void>(socket->Close());
    }
}

// No visit is called here, so the bytes can arrive only if the module's own tasks run. The flags
// are the three that leave a short send in the buffer.
TEST_F(PolledSocketTest, ThePollTasksSendWhatIsLeft) {
    for (int flags : {0, LSocket::kSendFlushSoon, LSocket::kSendFlushSoonNoDelay}) {
        SCOPED_TRACE(flags);
        LoopbackPair pair;
        ASSERT_NO_FATAL_FAILURE(pair.Connect());
        EXPECT_EQ(pair.client.Send("twenty bytes of data", 20, kLongWait, flags), 20);
        ExpectReceived(pair.server, 20);
    }
}

TEST_F(PolledSocketTest, AfterTheTasksStopFlushSoonLeavesTheBytesBuffered) {
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    // From here on no task visits the sockets, while the connection and the module itself stay
    // usable.
    StopSocketPollTasks();
    EXPECT_TRUE(module.Get().IsStopped());
    EXPECT_EQ(pair.client.Send("twenty bytes of data", 20, kLongWait, 0), 20);
    // Marking the bytes still succeeds, but with the tasks gone nobody acts on the mark. The
    // receive below waits kShortWait and gets nothing, and only the explicit Flush sends the 20
    // bytes.
    EXPECT_TRUE(pair.client.FlushSoon());
    char buffer[32];
    EXPECT_EQ(pair.server->Receive(buffer, 1, sizeof buffer, kShortWait, 0), 0);
    EXPECT_TRUE(pair.client.Flush());
    ExpectReceived(pair.server, 20);
}

} // namespace
