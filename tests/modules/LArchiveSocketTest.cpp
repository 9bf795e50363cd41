#include "modules/LArchiveSocket.h"

#include "modules/lsockwin/SocketStatus.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/SysTime.h"
#include "tests/modules/SocketFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A connected pair whose client end the archive shares.
class ArchiveSocketTest : public ManualSocketTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(pair.Connect());
        ASSERT_TRUE(archive.SetSocket(pair.client));
    }

    // The bytes the server end has received by now, without waiting.
    std::vector<uint8_t> ReceivedNow() {
        std::vector<uint8_t> bytes(4096);
        const int got = pair.server->Receive(bytes.data(), 0, 4096, 0, 0);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return bytes;
    }

    void ServerSends(const void* data, int length) {
        ASSERT_EQ(pair.server->Send(data, length, kLongWait, LSocket::kSendFlush), length);
    }

    LoopbackPair pair;
    LArchiveSocket archive;
};

TEST_F(ArchiveSocketTest, TheWireCarriesTheArchiveBytes) {
    archive.WriteVersion(2, 1);
    archive.WriteU32(0x01020304);
    archive.WriteDouble(1.0);
    archive.WriteCString("ok");
    archive.FlushNow();
    const uint8_t expected[] = {0x02, 0x01, 0x01, 0x02, 0x03, 0x04, 0x3F, 0xF0, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 'o',  'k'};
    std::vector<uint8_t> received(sizeof expected);
    ASSERT_EQ(pair.server->Receive(received.data(), sizeof expected, sizeof expected, kLongWait, 0),
              static_cast<int>(sizeof expected));
    EXPECT_EQ(received, std::vector<uint8_t>(expected, expected + sizeof expected));

    // The same bytes read back through the archive.
    ServerSends(expected, sizeof expected);
    EXPECT_TRUE(archive.ReadVersion(2, 1));
    EXPECT_EQ(archive.ReadU32(), 0x01020304u);
    EXPECT_EQ(archive.ReadDouble(), 1.0);
    XAString<char> text;
    EXPECT_EQ(archive.ReadString(text, 10), 2);
    EXPECT_STREQ(text.CStr(), "ok");
    EXPECT_FALSE(archive.HasError());
}

TEST_F(ArchiveSocketTest, AReplyArrivingInPiecesIsReadWhole) {
    ServerSends("0123", 4);
    // The rest is sent only once the read, made under the SystemLock, has given the lock up to
    // wait for more.
    std::atomic<bool> reading{false};
    std::thread rest([&] {
        while (!reading.load()) {
            std::this_thread::yield();
        }
        SystemLockGuard waiting;
        EXPECT_EQ(pair.server->Send("456789", 6, kLongWait, LSocket::kSendFlush), 6);
    });
    char reply[10] = {};
    {
        SystemLockGuard lock;
        reading = true;
        EXPECT_EQ(archive.ReadRaw(reply, 10, 10), 10);
    }
    rest.join();
    EXPECT_EQ(std::memcmp(reply, "0123456789", 10), 0);
    EXPECT_FALSE(archive.HasError());
}

TEST_F(ArchiveSocketTest, NoReplyWithinTheTimeout) {
    archive.SetTimeout(20);
    const int start = GetSysTicks();
    EXPECT_EQ(archive.ReadU32(), 0u);
    EXPECT_LT(Elapsed(start), kLongWait);
    EXPECT_STREQ(archive.GetErrorText().CStr(), "UnbufferedReadRaw: Timeout!");
}

TEST_F(ArchiveSocketTest, APeerClosingMidReplyLeavesTheSocketsText) {
    ServerSends("abc", 3);
    static_cast<void>(pair.server->Close());
    char reply[10] = {};
    EXPECT_EQ(archive.ReadRaw(reply, 10, 10), 3);
    EXPECT_EQ(std::memcmp(reply, "abc", 3), 0);
    EXPECT_STREQ(archive.GetErrorText().CStr(), "Socket error: Connection shutdown!");
}

TEST_F(ArchiveSocketTest, ASlowPeerIsBoundedByTheTotal) {
    archive.SetTimeout(20);
    archive.SetTotalTimeout(50);
    EXPECT_EQ(archive.GetTotalTimeout(), 50);
    std::atomic<bool> stop{false};
    // One byte every 30 ms: no single wait ever runs out.
    std::thread trickle([&] {
        while (!stop) {
            if (pair.server->Send("x", 1, kLongWait, LSocket::kSendFlush) != 1) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    std::vector<char> reply(1000);
    const int start = GetSysTicks();
    const int32_t got = archive.ReadRaw(reply.data(), 1000, 1000);
    stop = true;
    trickle.join();
    EXPECT_GT(got, 0);
    EXPECT_LT(got, 1000);
    EXPECT_LT(Elapsed(start), kLongWait);
    EXPECT_STREQ(archive.GetErrorText().CStr(), "UnbufferedReadRaw: Timeout!");
}

// A time-out of 0 (and so a total of 0) polls once: bytes that wait are read, written bytes reach
// the socket, and only a read that finds nothing times out.
TEST_F(ArchiveSocketTest, ATimeoutOfZeroStillTriesOnce) {
    archive.SetTimeout(0);
    archive.WriteU32(0x01020304);
    archive.FlushNow();
    EXPECT_FALSE(archive.HasError()) << archive.GetErrorText().CStr();
    std::vector<uint8_t> received(4);
    EXPECT_EQ(pair.server->Receive(received.data(), 4, 4, kLongWait, 0), 4);
    EXPECT_EQ(received, (std::vector<uint8_t>{1, 2, 3, 4}));
    const uint8_t waiting[] = {0, 0, 0, 7};
    ServerSends(waiting, sizeof waiting);
    EXPECT_EQ(archive.ReadU32(), 7u);
    EXPECT_FALSE(archive.HasError()) << archive.GetErrorText().CStr();
    EXPECT_EQ(archive.ReadU8(), 0u);
    EXPECT_STREQ(archive.GetErrorText().CStr(), "UnbufferedReadRaw: Timeout!");
}

TEST_F(ArchiveSocketTest, TheTotalDefaultsToAMultipleOfTheTimeout) {
    EXPECT_EQ(archive.GetTimeout(), LArchiveSocket::kDefaultTimeout);
    EXPECT_EQ(archive.GetTotalTimeout(),
              LArchiveSocket::kTotalTimeoutFactor * LArchiveSocket::kDefaultTimeout);
    archive.SetTimeout(1000);
    EXPECT_EQ(archive.GetTotalTimeout(), LArchiveSocket::kTotalTimeoutFactor * 1000);
}

// A deadline bounds every wait, however long each may be: a read that reaches it fails instead
// of waiting its time-out; past it the archive only takes the bytes that wait, and once an error
// stands it moves none until the deadline is cleared.
TEST_F(ArchiveSocketTest, ADeadlineBoundsEveryWait) {
    archive.SetTimeout(kLongWait);
    archive.SetDeadlineIn(5);
    EXPECT_TRUE(archive.HasDeadline());
    EXPECT_EQ(archive.GetTotalTimeout(), LArchiveSocket::kTotalTimeoutFactor * kLongWait);
    EXPECT_EQ(archive.ReadU8(), 0u);
    EXPECT_STREQ(archive.GetErrorText().CStr(), "UnbufferedReadRaw: Timeout!");

    archive.Reset();
    archive.SetDeadline(TickAdd(GetSysTicks(), -1));
    const uint8_t waiting[] = {0, 0, 0, 7};
    ServerSends(waiting, sizeof waiting);
    EXPECT_EQ(archive.ReadU32(), 7u);
    archive.WriteU32(0x01020304);
    archive.FlushNow();
    EXPECT_FALSE(archive.HasError()) << archive.GetErrorText().CStr();
    std::vector<uint8_t> received(4);
    EXPECT_EQ(pair.server->Receive(received.data(), 4, 4, kLongWait, 0), 4);
    EXPECT_EQ(archive.ReadU8(), 0u);
    EXPECT_STREQ(archive.GetErrorText().CStr(), "UnbufferedReadRaw: Timeout!");

    // The error stands: nothing moves in either direction while the deadline is set.
    ServerSends(waiting, sizeof waiting);
    EXPECT_EQ(archive.ReadU32(), 0u);
    archive.WriteU32(0x05060708);
    archive.FlushNow();
    EXPECT_TRUE(ReceivedNow().empty());
    archive.ClearDeadline();
    EXPECT_FALSE(archive.HasDeadline());
    EXPECT_EQ(archive.ReadU32(), 7u);
}

TEST_F(ArchiveSocketTest, FlushNowSendsAtOnceAndFlushLazyLeavesItToTheFastTask) {
    archive.WriteRaw("twenty bytes of data", 20);
    EXPECT_TRUE(ReceivedNow().empty()); // in the archive's buffer
    archive.FlushNow();
    std::vector<uint8_t> received(20);
    EXPECT_EQ(pair.server->Receive(received.data(), 20, 20, kLongWait, 0), 20);

    archive.WriteRaw("twenty more bytes!!!", 20);
    archive.FlushLazy();
    // Handed to the socket, but not sent by this thread.
    EXPECT_TRUE(ReceivedNow().empty());
    module.Get().VisitFast();
    EXPECT_EQ(pair.server->Receive(received.data(), 20, 20, kLongWait, 0), 20);
    EXPECT_EQ(std::memcmp(received.data(), "twenty more bytes!!!", 20), 0);
}

TEST_F(ArchiveSocketTest, WritingKeepsUnreadReplyBytes) {
    const uint8_t reply[] = {0, 0, 0, 1, 0, 0, 0, 2};
    ServerSends(reply, sizeof reply);
    std::vector<uint8_t> wait(sizeof reply);
    // Both values are in the read buffer after the first read.
    EXPECT_EQ(archive.ReadU32(), 1u);
    EXPECT_EQ(archive.GetReadAvail(), 4);
    archive.WriteU32(0xAABBCCDD);
    archive.FlushNow();
    EXPECT_EQ(archive.ReadU32(), 2u);
    const std::vector<uint8_t> request = {0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_EQ(pair.server->Receive(wait.data(), 4, 4, kLongWait, 0), 4);
    wait.resize(4);
    EXPECT_EQ(wait, request);
    EXPECT_FALSE(archive.HasError());
}

TEST_F(ArchiveSocketTest, SeekingIsRefused) {
    archive.WriteU8(1);
    const int32_t position = archive.Tell();
    EXPECT_EQ(archive.Seek(position + 10), position);
    EXPECT_EQ(archive.Tell(), position);
    EXPECT_EQ(archive.GetSize(), 0);
    EXPECT_STREQ(archive.GetErrorText().CStr(), "LArchiveBase::SeekRel () unsupported!");
}

TEST_F(ArchiveSocketTest, CloseSendsWhatIsPendingAndReleasesTheConnection) {
    archive.WriteRaw("bye!!", 5);
    EXPECT_TRUE(archive.Close(false));
    // The client handle still shares the connection; closing it ends the connection.
    EXPECT_TRUE(pair.client.Close(false));
    char received[8] = {};
    EXPECT_EQ(pair.server->Receive(received, 5, 8, kLongWait, 0), 5);
    EXPECT_EQ(std::memcmp(received, "bye!!", 5), 0);
    EXPECT_EQ(pair.server->Receive(received, 1, 8, kLongWait, 0), -1);
    EXPECT_EQ(pair.server->GetStatus(), SocketStatus::kShutdown);

    // Without a connection, writing records the socket's text; Reset keeps the buffers.
    archive.WriteU8(7);
    archive.FlushNow();
    EXPECT_STREQ(archive.GetErrorText().CStr(), "Socket error: Invalid socket!");
    EXPECT_FALSE(archive.Close(false));
    archive.Reset();
    EXPECT_FALSE(archive.HasError());
    EXPECT_TRUE(archive.HasReadBuffer());
    EXPECT_TRUE(archive.HasWriteBuffer());
}

} // namespace
