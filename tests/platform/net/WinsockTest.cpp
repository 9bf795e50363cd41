/*
 * Checks the Winsock calls, as provided on Linux, with sockets bound to the loopback address. The
 * fixture starts Winsock once for the suite; small helpers build addresses, pick free ports and
 * wait for readiness, and Socket closes what a test opens. Most tests look at a call's result and
 * then at WSAGetLastError, which must be read before another socket call can replace it. Several
 * expectations cover points where Winsock and plain Linux sockets differ, such as inherited
 * non-blocking mode, oversized datagrams and closing a socket that is being polled.
 */
#include "platform/net/Winsock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Takes the port in host order and stores it in network order. Port 0 lets bind choose a free one.
sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The result points into `address`, so it is valid only as long as that object lives.
const sockaddr* AsGeneric(const sockaddr_in& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

// A socket closed at the end of the scope.
class Socket {
public:
    // An int is a socket type to open, while a SOCKET, as from accept, is a handle to take over.
    // Failure is not checked here: Get() then returns INVALID_SOCKET and the test decides.
    Socket(int type) : m_socket(::socket(AF_INET, type, 0)) {}
    explicit Socket(SOCKET s) : m_socket(s) {}
    // A copy would close the same handle a second time.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { Close(); }
    SOCKET Get() const { return m_socket; }
    // May be called more than once. Forgetting the handle keeps the destructor from closing a
    // number that the system may meanwhile have given to another socket.
    void Close() {
        if (m_socket != INVALID_SOCKET) {
            closesocket(m_socket);
            m_socket = INVALID_SOCKET;
        }
    }

private:
    SOCKET m_socket;
};

// Binds `s` to 127.0.0.1 on a port the system picks and returns the port.
uint16_t BindLoopback(SOCKET s) {
    // Letting the system choose avoids clashes with ports in use; getsockname then tells which one
    // it was. The checks are EXPECT because ASSERT needs a function that returns void.
    const sockaddr_in any = Loopback(0);
    EXPECT_EQ(bind(s, AsGeneric(any), sizeof any), 0) << WSAGetLastError();
    sockaddr_in bound{};
    int length = sizeof bound;
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    return ntohs(bound.sin_port);
}

void MakeNonBlocking(SOCKET s) {
    unsigned long on = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
}

// WSAPoll for one socket; returns its revents (0 after the time-out).
short PollOne(SOCKET s, short events, int milliseconds) {
    // A result may hold error flags that were not asked for, so callers that need a certain event
    // mask the returned value.
    WSAPOLLFD entry{s, events, 0};
    const int ready = WSAPoll(&entry, 1, milliseconds);
    EXPECT_GE(ready, 0);
    return entry.revents;
}

// Reads the pending error, which also clears it. The start value -1 makes a call that writes
// nothing stand out from "no error".
int SoError(SOCKET s) {
    int error = -1;
    int length = sizeof error;
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length), 0);
    return error;
}

class WinsockTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The low byte of the version is the major number and the high byte the minor one, so
        // 0x0002 is 2.0.
        WSADATA data;
        ASSERT_EQ(WSAStartup(0x0002, &data), 0);
    }
};

// A request from 1.1 up to 2.0 is granted as asked, a higher one gets 2.0, and one below 1.1 is
// refused. For example 0x0202 is 2.2 and yields 0x0002, while 0x0001 is 1.0 and fails.
TEST_F(WinsockTest, StartupGrantsUpToVersionTwo) {
    struct Row {
        WORD requested;
        int result;
        WORD granted;
    };
    const Row rows[] = {
        {0x0002, 0, 0x0002}, // 2.0
        {0x0101, 0, 0x0101}, // 1.1
        {0x0202, 0, 0x0002}, // 2.2 asks for more than there is
        {0x0003, 0, 0x0002},
        {0x0001, WSAVERNOTSUPPORTED, 0}, // 1.0
        {0x0000, WSAVERNOTSUPPORTED, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.requested);
        WSADATA data{};
        EXPECT_EQ(WSAStartup(row.requested, &data), row.result);
        // The version fields are compared only after success. The highest version is 2.0 whatever
        // was asked for.
        if (row.result == 0) {
            EXPECT_EQ(data.wVersion, row.granted);
            EXPECT_EQ(data.wHighVersion, 0x0002);
        }
    }
    EXPECT_EQ(WSAStartup(0x0002, nullptr), WSAEFAULT);
}

TEST_F(WinsockTest, CallsRefuseBadArguments) {
    // Stays unbound and unconnected throughout, which is what the two WSAENOTCONN rows rely on.
    Socket udp(SOCK_DGRAM);
    ASSERT_NE(udp.Get(), INVALID_SOCKET);
    const sockaddr_in loopback = Loopback(9);
    sockaddr_in other = Loopback(9);
    // The length passed with this address is right, so the family alone is the reason for refusal.
    other.sin_family = 23;
    int value = 1;
    char byte = 0;
    unsigned long on = 1;
    struct Row {
        const char* call;
        std::function<int()> run;
        int error;
    };
    // Brings socket() into the 0 or SOCKET_ERROR form of the other calls, so that one loop can
    // check all rows. A socket that opens against expectation is closed again.
    const auto socketResult = [](int af, int type, int protocol) {
        const SOCKET s = socket(af, type, protocol);
        if (s != INVALID_SOCKET) {
            closesocket(s);
            return 0;
        }
        return SOCKET_ERROR;
    };
    const SOCKET u = udp.Get();
    // Each row spoils one argument or lacks one condition. The lambdas refer to the locals above
    // and run in the loop below, while those still exist.
    const Row rows[] = {
        {"socket family", [&] { return socketResult(23, SOCK_STREAM, 0); }, WSAEAFNOSUPPORT},
        {"socket type", [&] { return socketResult(AF_INET, 5, 0); }, WSAESOCKTNOSUPPORT},
        {"socket protocol", [&] { return socketResult(AF_INET, SOCK_STREAM, IPPROTO_UDP); },
         WSAEPROTONOSUPPORT},
        {"closesocket none", [&] { return closesocket(INVALID_SOCKET); }, WSAENOTSOCK},
        {"bind short", [&] { return bind(u, AsGeneric(loopback), 8); }, WSAEFAULT},
        {"bind family", [&] { return bind(u, AsGeneric(other), sizeof other); }, WSAEAFNOSUPPORT},
        {"ioctlsocket command", [&] { return ioctlsocket(u, 0x4004667F, &on); }, WSAEINVAL},
        {"setsockopt unknown", [&] { return setsockopt(u, SOL_SOCKET, 0x0080, &byte, 4); },
         WSAENOPROTOOPT},
        {"setsockopt short",
         [&] {
             // The option is known and the value is an int, but the stated length of 1 is too
             // short for it.
             return setsockopt(u, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&value), 1);
         },
         WSAEFAULT},
        {"send flags", [&] { return send(u, &byte, 1, MSG_PEEK); }, WSAEOPNOTSUPP},
        {"recv negative length", [&] { return recv(u, &byte, -1, 0); }, WSAEINVAL},
        {"shutdown side", [&] { return shutdown(u, 7); }, WSAEINVAL},
        {"shutdown unconnected", [&] { return shutdown(u, SD_SEND); }, WSAENOTCONN},
        {"getpeername unconnected",
         [&] {
             sockaddr_in peer{};
             int length = sizeof peer;
             return getpeername(u, reinterpret_cast<sockaddr*>(&peer), &length);
         },
         WSAENOTCONN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // Cleared first, so that an error left by the row before cannot pass for this one's.
        WSASetLastError(0);
        EXPECT_EQ(row.run(), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), row.error);
    }
}

TEST_F(WinsockTest, OptionsReadBack) {
    Socket tcp(SOCK_STREAM);
    struct Row {
        int level;
        int name;
    };
    const Row rows[] = {
        {SOL_SOCKET, SO_REUSEADDR}, {SOL_SOCKET, SO_BROADCAST}, {IPPROTO_TCP, TCP_NODELAY}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // On first and then off: the second round shows that the option can be cleared again and
        // that the first did not merely read back a fixed value.
        for (int wanted : {1, 0}) {
            ASSERT_EQ(setsockopt(tcp.Get(), row.level, row.name,
                                 reinterpret_cast<const char*>(&wanted), sizeof wanted),
                      0);
            // The value -1 is neither of the two expected, so an output that is never written
            // fails the check.
            int read = -1;
            int length = sizeof read;
            ASSERT_EQ(
                getsockopt(tcp.Get(), row.level, row.name, reinterpret_cast<char*>(&read), &length),
                0);
            EXPECT_EQ(read, wanted);
            EXPECT_EQ(length, 4);
        }
    }
}

// Follows one connection through its life: connect, accept, transfer in parts, and close of one
// direction. Waits are bounded by 5 seconds, so a fault ends in a failure and not in a hang.
TEST_F(WinsockTest, NonBlockingConnectAcceptAndTransfer) {
    Socket listener(SOCK_STREAM);
    const uint16_t port = BindLoopback(listener.Get());
    ASSERT_EQ(listen(listener.Get(), SOMAXCONN), 0);
    // Has to come before accept, because the accepted socket takes this mode from its listener.
    // Linux's own accept does not pass it on.
    MakeNonBlocking(listener.Get());

    Socket client(SOCK_STREAM);
    MakeNonBlocking(client.Get());
    const sockaddr_in server = Loopback(port);
    const int connected = connect(client.Get(), AsGeneric(server), sizeof server);
    // On loopback the connection may be made at once or still be under way; both are accepted.
    if (connected == SOCKET_ERROR) {
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    }

    // Waiting first matters because accept on a non-blocking listener fails while no connection is
    // pending.
    ASSERT_NE(PollOne(listener.Get(), POLLRDNORM, 5000) & POLLRDNORM, 0);
    sockaddr_in peer{};
    int peerLength = sizeof peer;
    Socket accepted(accept(listener.Get(), reinterpret_cast<sockaddr*>(&peer), &peerLength));
    ASSERT_NE(accepted.Get(), INVALID_SOCKET);
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    // Becoming writable only says that the attempt has ended; SO_ERROR of 0 says that it
    // succeeded.
    ASSERT_NE(PollOne(client.Get(), POLLWRNORM, 5000) & POLLWRNORM, 0);
    EXPECT_EQ(SoError(client.Get()), 0);
    sockaddr_in local{};
    int localLength = sizeof local;
    ASSERT_EQ(getsockname(client.Get(), reinterpret_cast<sockaddr*>(&local), &localLength), 0);
    // Both ports are in network order, so they compare without conversion. Equality shows that
    // accept reported this very client.
    EXPECT_EQ(local.sin_port, peer.sin_port);
    // The first call after the attempt ended may still report its success.
    static_cast<void>(connect(client.Get(), AsGeneric(server), sizeof server));
    EXPECT_EQ(connect(client.Get(), AsGeneric(server), sizeof server), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEISCONN);

    // The accepted socket is non-blocking like its listener.
    char buffer[16] = {};
    // Nothing has been sent yet, so a blocking socket would hang here.
    EXPECT_EQ(recv(accepted.Get(), buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    ASSERT_EQ(send(client.Get(), "hello", 5, 0), 5);
    ASSERT_NE(PollOne(accepted.Get(), POLLRDNORM, 5000) & POLLRDNORM, 0);
    // Peeking leaves the data in place: all 5 bytes are still there afterwards, and come out as
    // "hel" and then "lo" because a stream keeps no message borders.
    EXPECT_EQ(recv(accepted.Get(), buffer, sizeof buffer, MSG_PEEK), 5);
    EXPECT_EQ(recv(accepted.Get(), buffer, 3, 0), 3);
    EXPECT_EQ(std::memcmp(buffer, "hel", 3), 0);
    EXPECT_EQ(recv(accepted.Get(), buffer, sizeof buffer, 0), 2);
    EXPECT_EQ(std::memcmp(buffer, "lo", 2), 0);

    // An orderly close reads as 0 bytes.
    ASSERT_EQ(shutdown(client.Get(), SD_SEND), 0);
    // The end of the stream counts as readable, which is why the wait returns although no data
    // follows.
    ASSERT_NE(PollOne(accepted.Get(), POLLRDNORM, 5000) & POLLRDNORM, 0);
    EXPECT_EQ(recv(accepted.Get(), buffer, sizeof buffer, 0), 0);
    // Only the sending side was shut down, and a send there fails with an error of its own.
    EXPECT_EQ(send(client.Get(), "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
}

TEST_F(WinsockTest, RefusedConnectIsReportedThroughSoError) {
    // A bound socket that does not listen refuses connections to its port.
    Socket bound(SOCK_STREAM);
    // The port stays reserved by `bound` for the whole test, so no other program can start
    // listening on it.
    const uint16_t port = BindLoopback(bound.Get());

    Socket client(SOCK_STREAM);
    MakeNonBlocking(client.Get());
    const sockaddr_in server = Loopback(port);
    if (connect(client.Get(), AsGeneric(server), sizeof server) == SOCKET_ERROR &&
        WSAGetLastError() == WSAECONNREFUSED) {
        return; // refused at once: as good
    }
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // Any event will do, since a failed attempt may be reported by error flags in place of
    // POLLWRNORM. SO_ERROR then gives the reason.
    const short revents = PollOne(client.Get(), POLLWRNORM, 5000);
    EXPECT_NE(revents, 0);
    EXPECT_EQ(SoError(client.Get()), WSAECONNREFUSED);
    EXPECT_EQ(SoError(client.Get()), 0); // reading clears it
}

// On Linux a write to a broken connection raises SIGPIPE by default, which would end the test
// program; the call has to return an error and raise nothing.
TEST_F(WinsockTest, SendingToAVanishedPeerFailsWithoutASignal) {
    Socket listener(SOCK_STREAM);
    const uint16_t port = BindLoopback(listener.Get());
    ASSERT_EQ(listen(listener.Get(), 1), 0);
    Socket client(SOCK_STREAM);
    const sockaddr_in server = Loopback(port);
    // This blocking connect returns before accept is called, because the system completes the
    // connection in the listener's queue.
    ASSERT_EQ(connect(client.Get(), AsGeneric(server), sizeof server), 0);
    Socket accepted(accept(listener.Get(), nullptr, nullptr));
    ASSERT_NE(accepted.Get(), INVALID_SOCKET);
    // Unread data makes the close a reset.
    ASSERT_EQ(send(client.Get(), "abc", 3, 0), 3);
    // Makes sure the three bytes have arrived before the close, as they must be there unread.
    ASSERT_NE(PollOne(accepted.Get(), POLLRDNORM, 5000), 0);
    accepted.Close();

    int result = 0;
    // The first sends can succeed, because the reset may not have been noticed yet. The loop
    // allows up to 100 tries with a pause of at most 10 ms each, about a second in all.
    for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) {
        result = send(client.Get(), "more", 4, 0);
        if (result != SOCKET_ERROR) {
            static_cast<void>(PollOne(client.Get(), POLLRDNORM, 10));
        }
    }
    ASSERT_EQ(result, SOCKET_ERROR);
    const int error = WSAGetLastError();
    // Which of the two comes depends on whether the send meets the reset itself or a connection
    // already marked as broken.
    EXPECT_TRUE(error == WSAECONNRESET || error == WSAESHUTDOWN) << error;
}

TEST_F(WinsockTest, DatagramsKeepTheirSendersAndLongOnesAreDropped) {
    Socket receiver(SOCK_DGRAM);
    const uint16_t port = BindLoopback(receiver.Get());
    Socket first(SOCK_DGRAM);
    // Binding the senders makes their ports known in advance, to be compared with what recvfrom
    // reports.
    const uint16_t firstPort = BindLoopback(first.Get());
    Socket second(SOCK_DGRAM);
    const uint16_t secondPort = BindLoopback(second.Get());
    const sockaddr_in to = Loopback(port);

    // Four times the size of the 16 byte receive buffer, and sent first so that it is at the head
    // of the queue.
    char longDatagram[64];
    std::memset(longDatagram, 'L', sizeof longDatagram);
    ASSERT_EQ(sendto(first.Get(), longDatagram, sizeof longDatagram, 0, AsGeneric(to), sizeof to),
              64);
    ASSERT_EQ(sendto(first.Get(), "one", 3, 0, AsGeneric(to), sizeof to), 3);
    ASSERT_EQ(sendto(second.Get(), "two!", 4, 0, AsGeneric(to), sizeof to), 4);

    char buffer[16];
    sockaddr_in from{};
    int fromLength = sizeof from;
    ASSERT_NE(PollOne(receiver.Get(), POLLRDNORM, 5000), 0);
    // A plain Linux recvfrom would return the first 16 bytes as a success. Here the call fails,
    // and the datagram is gone all the same: the next one read is "one".
    EXPECT_EQ(recvfrom(receiver.Get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                       &fromLength),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);

    struct Expected {
        const char* text;
        uint16_t port;
    };
    for (const Expected& expected : {Expected{"one", firstPort}, Expected{"two!", secondPort}}) {
        SCOPED_TRACE(expected.text);
        ASSERT_NE(PollOne(receiver.Get(), POLLRDNORM, 5000), 0);
        // The length is both input and output, so it is set to the full size before each call.
        fromLength = sizeof from;
        const int length = recvfrom(receiver.Get(), buffer, sizeof buffer, 0,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
        // The exact length shows that datagrams are not joined, 3 bytes and then 4, and it keeps
        // the comparison below within what was received.
        ASSERT_EQ(length, static_cast<int>(std::strlen(expected.text)));
        EXPECT_EQ(std::memcmp(buffer, expected.text, static_cast<size_t>(length)), 0);
        EXPECT_EQ(ntohs(from.sin_port), expected.port);
        EXPECT_EQ(ntohl(from.sin_addr.s_addr), INADDR_LOOPBACK);
    }
}

// True once the thread `tid` of this process is blocked in the system's poll call, as the
// kernel reports it; false when it is not there within `limit` (the limit only ends a test that
// fails).
bool WaitUntilInPoll(long tid, std::chrono::seconds limit) {
    // The file starts with the number of the system call the thread is blocked in, or says
    // "running" when it is not blocked.
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        long number = -1;
        // The file is opened afresh on each pass to get the current state. Text that is no number,
        // or a file that cannot be opened, does not yield the number of a poll call, so the loop
        // goes on.
        std::ifstream(path) >> number;
        // The C library may carry out a poll through either call.
        if (number == SYS_poll || number == SYS_ppoll) {
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

// On Linux, closing a descriptor does not by itself wake a thread that polls it, so this wake-up
// has to come from the Winsock layer.
TEST_F(WinsockTest, ClosingASocketEndsAnotherThreadsWait) {
    Socket receiver(SOCK_DGRAM);
    static_cast<void>(BindLoopback(receiver.Get()));
    // A copy for the waiter: Close() overwrites the handle inside `receiver`, which the other
    // thread must not read at that time.
    const SOCKET s = receiver.Get();
    const auto started = std::chrono::steady_clock::now();
    // Needs no atomic, because it is read only after join, when the waiter has finished writing.
    short revents = 0;
    std::atomic<long> waiterId{0};
    std::thread waiter([&] {
        // The kernel's thread id, which names the directory read by WaitUntilInPoll. It also tells
        // the main thread that the waiter runs, 0 meaning not yet.
        waiterId = static_cast<long>(::syscall(SYS_gettid));
        // The 60 seconds lie well above the 30 allowed at the end, so a wait that merely timed out
        // cannot pass.
        revents = PollOne(s, POLLRDNORM, 60000);
    });
    while (waiterId.load() == 0) {
        std::this_thread::yield();
    }
    // The close comes while the waiter is inside its wait.
    EXPECT_TRUE(WaitUntilInPoll(waiterId.load(), std::chrono::seconds(30)));
    receiver.Close();
    waiter.join();
    EXPECT_NE(revents, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST_F(WinsockTest, PollReportsSocketsThatAreNone) {
    // The second handle is an arbitrary number for which this test opened no socket. Both entries
    // count as ready, giving 2, and each is marked in its own revents.
    WSAPOLLFD entries[2] = {{INVALID_SOCKET, POLLRDNORM, 0}, {12345, POLLRDNORM, 0}};
    EXPECT_EQ(WSAPoll(entries, 2, 1000), 2);
    EXPECT_EQ(entries[0].revents, POLLNVAL);
    EXPECT_EQ(entries[1].revents, POLLNVAL);
}

TEST_F(WinsockTest, SimulatedFailuresEndAfterTheirCount) {
    // The setting outlives this statement and affects later socket calls, so the loop has to use
    // up both failures before an ordinary socket can be opened.
    SimulateSocketFailures(2, WSAEAFNOSUPPORT);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
        EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    }
    Socket third(SOCK_DGRAM);
    EXPECT_NE(third.Get(), INVALID_SOCKET);
}

// A name and a dotted address go through the same call, and both must come back as 4 byte
// addresses.
TEST_F(WinsockTest, HostNamesResolveToIPv4Addresses) {
    for (const char* name : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(name);
        const hostent* host = gethostbyname(name);
        ASSERT_NE(host, nullptr) << WSAGetLastError();
        EXPECT_EQ(host->h_addrtype, AF_INET);
        EXPECT_EQ(host->h_length, 4);
        bool loopback = false;
        // The list ends with a null pointer. A host may have several addresses, so one loopback
        // entry is enough.
        for (char** entry = host->h_addr_list; *entry != nullptr; ++entry) {
            uint32_t address;
            // The entries are plain bytes in network order; copying them avoids relying on their
            // alignment.
            std::memcpy(&address, *entry, sizeof address);
            loopback = loopback || ntohl(address) == INADDR_LOOPBACK;
        }
        EXPECT_TRUE(loopback);
    }
    EXPECT_EQ(gethostbyname(nullptr), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

} // namespace
