#pragma once

// A laser controller on loopback for the tests of the controller link. It speaks the controller's
// side of the connect handshake and of the four requests on POSIX sockets, in a thread of its
// own, independently of the link's code:
//
//     control port:  sends the version pair (scripted), reads the client's pair, announces the
//                    data port (the real one, or a scripted count such as 0 or 70000)
//     data port:     frames each request (opcodes 11, 12, 13, 17), records its bytes and answers
//                    with the next scripted reply (a sound empty reply when the script is out);
//                    a frame sent with noWait gets no reply
//
// A reply carries every trailing field of its request and can be paced or broken: a delay before
// its first byte, a drip of one byte at a time, a close or a reset after some bytes, silence, or
// raw bytes in its place. The pacing is the fake's own; tests wait for what the fake records
// (WaitFor...) and never sleep.
//
// Several fakes may share one control port on different loopback addresses (127.0.0.x), the way
// controllers on a network share port 8204; one fake can also serve a run of addresses on one
// control port and one data port, counting the handshakes of each (a network of controllers with
// one script). The fake listens on its loopback addresses only.
//
// The UDP side of the discovery: every served address listens on one UDP port (as controllers
// share port 8201), records each datagram it receives, and answers a request to announce
// (peer message of sub-type 2 or 3) with an announcement of each served address, sent from that
// address to the requester; when the fake ends, each served address sends a leave message to
// the last requester. Tests send announcements, time codes and malformed datagrams from any
// 127.0.0.x with SendDatagram. The datagrams are encoded here from the format (32-bit
// big-endian words: type, 1, 0, payload length, payload), independently of the link's code.
//
// Invariants: the script, the handshake settings and the records are guarded by `m_mutex`; the
// sockets belong to the fake's thread alone between construction and destruction (SendDatagram
// uses a socket of its own).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeZdvController {
public:
    static constexpr uint32_t kLoopback = 0x7F000001;
    /// How long a WaitFor... waits before it gives up: only a failing test waits that long.
    static constexpr std::chrono::seconds kWaitLimit{60};

    /// How a reply ends: the connection stays, is closed, or is reset.
    enum class End { Keep, Close, Reset };

    /// What the fake answers to one request.
    struct Reply {
        /// The error record: state, and for states other than 0 the code and the text.
        int32_t state = 0;
        int32_t code = 0;
        std::string text;
        /// Requests 11 and 13: the value and the number; request 13 also the text.
        uint32_t value = 0;
        double number = 0;
        std::string queryText;
        /// Request 12 with an answerMax above 0: the answer.
        std::string answer;
        /// When not empty, sent in place of the encoded reply.
        std::vector<uint8_t> raw;
        /// Nothing is sent; the connection stays open.
        bool silent = false;
        /// Milliseconds before the first byte.
        int delayMs = 0;
        /// When above 0, the bytes go one at a time, this many milliseconds apart.
        int dripMs = 0;
        /// With Close or Reset, the connection ends after the first `endAfter` bytes.
        End end = End::Keep;
        size_t endAfter = 0;
        /// When below the reply's size, the bytes after the first `holdAfter` wait until the
        /// test releases them (ReleaseHeld); the replies queued behind them wait too.
        size_t holdAfter = SIZE_MAX;
    };

    /// One datagram the UDP side received.
    struct Datagram {
        uint32_t from = 0;
        uint16_t fromPort = 0;
        std::vector<uint8_t> bytes;
    };

    /// Datagram types and peer-message sub-types of the discovery.
    static constexpr uint32_t kTimeCodeType = 1;
    static constexpr uint32_t kPeerType = 2;
    static constexpr uint32_t kCheckedType = 3;
    static constexpr uint32_t kAnnounce = 0;
    static constexpr uint32_t kLeave = 1;
    static constexpr uint32_t kRequest = 2;
    static constexpr uint32_t kQuickRequest = 3;

    /// One request as it arrived.
    struct Request {
        int32_t opcode = 0;
        int32_t timeout = 0;
        /// Request 12: the answer limit and the noWait flag.
        int32_t answerMax = 0;
        bool noWait = false;
        /// Every byte of the request, opcode first.
        std::vector<uint8_t> bytes;
    };

    /// Listens on `address` (a 127.x.x.x address) and the `addressCount` - 1 addresses after it,
    /// each at `controlPort` (0: one the system picks) and at one data port the system picks,
    /// and for datagrams at `udpPort` (0: one the system picks, the fake's alone; otherwise that
    /// port, shared with the other sockets bound to it as a controller shares the discovery
    /// port), and starts the thread. IsRunning tells whether that worked.
    explicit FakeZdvController(uint32_t address = kLoopback, uint16_t controlPort = 0,
                               int addressCount = 1, uint16_t udpPort = 0);
    FakeZdvController(const FakeZdvController&) = delete;
    FakeZdvController& operator=(const FakeZdvController&) = delete;

    /// Stops the thread and closes every socket.
    ~FakeZdvController();

    [[nodiscard]] bool IsRunning() const { return m_thread.joinable(); }
    /// Why the fake is not running.
    [[nodiscard]] const std::string& GetSetupError() const { return m_setupError; }

    /// A datagram of `type` whose header gives the payload length `length` (the payload's
    /// own unless set) followed by `payload`.
    static std::vector<uint8_t> EncodeDatagram(uint32_t type, const std::vector<uint8_t>& payload,
                                               int64_t length = -1);
    /// A peer message: sub-type, number, address and the name, zero-padded to 36 bytes.
    static std::vector<uint8_t> EncodePeerMessage(uint32_t subType, uint32_t number,
                                                  uint32_t address, const std::string& name);
    /// A time code of `rate` and `value`.
    static std::vector<uint8_t> EncodeTimeCode(uint32_t rate, int32_t value);
    /// The payload of a checked message of `size` bytes (at least 16, zero-padded) whose length
    /// word says `length` and whose CRC-32 covers the bytes from the length word to `length`
    /// (or to the end, when that comes first).
    static std::vector<uint8_t> EncodeCheckedMessage(uint32_t subType, uint32_t size,
                                                     uint32_t length);

    /// The first address served.
    [[nodiscard]] uint32_t GetAddress() const { return m_address; }
    [[nodiscard]] uint16_t GetControlPort() const { return m_controlPort; }
    [[nodiscard]] uint16_t GetDataPort() const { return m_dataPort; }
    /// A port on the fake's first address that is bound but never listens: connecting to it is
    /// refused.
    [[nodiscard]] uint16_t GetRefusedPort() const { return m_refusedPort; }

    /// The UDP port every served address listens on.
    [[nodiscard]] uint16_t GetUdpPort() const { return m_udpPort; }

    /// The name each served address announces: `name` followed by its number, 1 for the
    /// first ("Fake1" unless set); without `numbered`, `name` alone.
    void SetAnnouncedName(std::string name, bool numbered = true);

    /// Sends `bytes` as one datagram from `from` (a 127.x.x.x address, any port) to
    /// `to`:`toPort`; false when it did not go out whole.
    static bool SendDatagram(uint32_t from, uint32_t to, uint16_t toPort,
                             const std::vector<uint8_t>& bytes);

    /// The datagrams received so far, in order.
    [[nodiscard]] std::vector<Datagram> GetDatagrams();
    /// Waits until `n` datagrams have arrived.
    bool WaitForDatagrams(size_t n);

    /// The version pair the handshake sends (1, 0 unless set).
    void SetVersion(int32_t version, int32_t oldest);
    /// The count announced as the data port in place of the real one (any value: negatives go
    /// out in the 32-bit form).
    void AnnounceDataPort(int64_t port);
    /// Appends a reply to the script.
    void QueueReply(Reply reply);
    /// A controller that fails in the middle of a render: from now on, every frame request (12)
    /// after the next `answered` ones gets `reply`, in place of the script's.
    void FailFramesAfter(size_t answered, Reply reply);
    /// The reply to every request once the script is out (a sound empty reply unless set).
    void SetReplyAfterScript(Reply reply);

    /// The requests received so far, in order.
    [[nodiscard]] std::vector<Request> GetRequests();
    /// Handshakes that reached the data port's announcement, on every address.
    [[nodiscard]] int GetHandshakeCount();
    /// Those on `address`.
    [[nodiscard]] int GetHandshakeCount(uint32_t address);
    /// The bytes of the version pair the client sent in the last handshake.
    [[nodiscard]] std::vector<uint8_t> GetClientVersionBytes();
    /// Data connections accepted.
    [[nodiscard]] int GetDataConnectionCount();

    /// Waits until `n` requests have arrived; false after kWaitLimit.
    bool WaitForRequests(size_t n);
    /// Waits until `n` data connections have been accepted.
    bool WaitForDataConnections(int n);
    /// Waits until the client has ended `n` control connections.
    bool WaitForControlClosed(int n);
    /// Waits until the client has ended `n` data connections.
    bool WaitForDataClosed(int n);
    /// Waits until every reply queued so far has been sent (or its connection ended).
    bool WaitForRepliesSent();
    /// Waits until the bytes of a reply before its hold (Reply::holdAfter) have been sent.
    bool WaitForHold();
    /// Lets the held bytes of the reply at the hold go out.
    void ReleaseHeld();

private:
    struct Chunk {
        std::vector<uint8_t> bytes;
        int gapMs = 0; // After the previous chunk (or the request), before this one.
        End end = End::Keep;
        bool held = false; // Sent only once the test releases it.
    };
    struct Listener {
        int fd = -1;
        bool control = false;
    };
    struct Connection {
        int fd = -1;
        bool control = false;
        uint32_t local = 0; // The address the client connected to.
        bool versionRead = false;
        std::vector<uint8_t> in;
        std::deque<Chunk> out;
        size_t sentOfFront = 0;
        std::chrono::steady_clock::time_point due;
    };

    // Binds the listeners and the UDP sockets on every address; false with m_setupError set.
    bool Listen(uint16_t controlPort);
    // Reads the datagrams waiting on the UDP socket of served address `index` and answers the
    // requests among them.
    void ReceiveDatagrams(size_t index);
    // Sends the announcement (or leave message) of every served address to `to`:`port`.
    void AnnounceAll(uint32_t subType, uint32_t to, uint16_t port);
    void Run();
    void Accept(const Listener& listener);
    // Reads what arrived; false when the connection ended.
    bool Receive(Connection& connection);
    void HandleControl(Connection& connection);
    // False when the connection must end (a request it cannot frame).
    bool HandleData(Connection& connection);
    // Sends what is due; false when the connection ended.
    bool SendDue(Connection& connection);
    // Whether the connection's next chunk waits for the test's release.
    bool Holding(const Connection& connection);
    void Queue(Connection& connection, std::vector<Chunk> chunks);
    std::vector<Chunk> MakeReply(const Request& request);
    void Close(Connection& connection, End how);
    bool WaitFor(const std::function<bool()>& done);

    uint32_t m_address;
    int m_addressCount;
    uint16_t m_sharedUdpPort = 0;
    uint16_t m_controlPort = 0;
    uint16_t m_dataPort = 0;
    uint16_t m_refusedPort = 0;
    uint16_t m_udpPort = 0;
    std::vector<Listener> m_listeners;
    std::vector<int> m_udp; // Per served address.
    int m_refused = -1;
    int m_wake[2] = {-1, -1};
    std::string m_setupError;
    std::vector<Connection> m_connections; // The thread's own.
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    int32_t m_version = 1;
    int32_t m_oldest = 0;
    bool m_announce = false;
    int64_t m_announcedPort = 0;
    std::deque<Reply> m_script;
    // FailFramesAfter: frame requests answered before the failure, the failure's reply, and the
    // frame requests seen since.
    size_t m_framesBeforeFailure = SIZE_MAX;
    Reply m_frameFailure;
    size_t m_frameRequests = 0;
    Reply m_afterScript;
    std::vector<Request> m_requests;
    std::vector<uint8_t> m_clientVersion;
    std::vector<int> m_handshakes; // Per address, from the first on.
    int m_dataConnections = 0;
    int m_dataClosed = 0;
    int m_controlClosed = 0;
    int m_repliesPending = 0;
    bool m_atHold = false; // A held chunk has come to the front of its connection's queue.
    int m_releases = 0;    // Releases of held chunks not yet used.
    std::string m_announcedName = "Fake";
    bool m_numbered = true;
    std::vector<Datagram> m_datagrams;
    bool m_requested = false; // A request arrived; its sender is the requester.
    uint32_t m_requester = 0;
    uint16_t m_requesterPort = 0;
};
