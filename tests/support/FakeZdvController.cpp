/*
 * Plays the controller's end of a TCP and UDP protocol on one thread that serves non-blocking
 * sockets. Run polls, accepts connections, gathers bytes and hands them to HandleControl or
 * HandleData, which decode them with a Cursor and queue reply chunks; SendDue sends the chunks
 * when they fall due. A control connection gets a version pair and then the data port; a data
 * connection gets the replies that a test has scripted. Tests set the script and read the records
 * under m_mutex, while the connections belong to the Run thread.
 */
#include "tests/support/FakeZdvController.h"

#include <algorithm>
#include <arpa/inet.h>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The request's reading side: a cursor over the bytes received so far that notes when they run
// out before the request does, and when a count cannot be right.
class Cursor {
public:
    explicit Cursor(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    [[nodiscard]] bool Complete() const { return !m_short && !m_bad; }
    [[nodiscard]] bool Short() const { return m_short; }
    [[nodiscard]] bool Bad() const { return m_bad; }
    [[nodiscard]] size_t Position() const { return m_position; }

    // A number below 254 is its own byte; 254 announces two bytes and 255 four, high byte first:
    // 254, 1, 44 is 300. The four-byte form is signed, so it is the one that can give a negative
    // count.
    int64_t Count() {
        const uint8_t first = Byte();
        if (first < 254) {
            return first;
        }
        if (first == 254) {
            // Named first: the operands of | are evaluated in no fixed order.
            const uint8_t high = Byte();
            const uint8_t low = Byte();
            return static_cast<int64_t>(high) << 8 | low;
        }
        return static_cast<int32_t>(U32());
    }

    uint32_t U32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = value << 8 | Byte();
        }
        return value;
    }

    // A count of items of `size` bytes, and the items.
    void Array(size_t size) {
        const int64_t n = Count();
        if (n < 0) {
            m_bad = true;
            return;
        }
        Skip(static_cast<size_t>(n) * size);
    }

    void String() { Array(1); }

    void StringList() {
        const int64_t n = Count();
        if (n < 0) {
            m_bad = true;
        }
        // Stops at the first string that runs short, so a large count over few bytes does not
        // spin.
        for (int64_t i = 0; i < n && Complete(); ++i) {
            String();
        }
    }

    void Skip(size_t n) {
        if (m_short || m_bytes.size() - m_position < n) {
            m_short = true;
            return;
        }
        m_position += n;
    }

    // Past the end it returns 0 and sets m_short, which stays set. A decoder can therefore run
    // through a whole request and ask once at the end whether the bytes were enough.
    uint8_t Byte() {
        if (m_short || m_position >= m_bytes.size()) {
            m_short = true;
            return 0;
        }
        return m_bytes[m_position++];
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_position = 0;
    bool m_short = false;
    bool m_bad = false;
};

// The controller's encoding of what it sends: big-endian numbers and compact counts.
void PutCount(std::vector<uint8_t>& out, int64_t value) {
    // The inverse of Cursor::Count, in the shortest form: 253 takes one byte, 254 becomes 254, 0,
    // 254, and 65536 takes five bytes. Negative values use the long form too, so -1 is 255 five
    // times.
    if (value >= 0 && value < 254) {
        out.push_back(static_cast<uint8_t>(value));
    } else if (value >= 254 && value <= 65535) {
        out.push_back(254);
        out.push_back(static_cast<uint8_t>(value >> 8));
        out.push_back(static_cast<uint8_t>(value));
    } else {
        out.push_back(255);
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> shift));
        }
    }
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void PutDouble(std::vector<uint8_t>& out, double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    PutU32(out, static_cast<uint32_t>(bits >> 32));
    PutU32(out, static_cast<uint32_t>(bits));
}

void PutString(std::vector<uint8_t>& out, const std::string& text) {
    PutCount(out, static_cast<int64_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

sockaddr_in ToSockaddr(uint32_t address, uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = htonl(address);
    return result;
}

// A TCP socket bound to `address`:`port` (listening unless `listen` is false), and the port it
// got; -1 with `error` set on failure.
int BoundSocket(uint32_t address, uint16_t& port, bool listening, std::string& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    const int on = 1;
    // Lets a fixed port be bound again while connections of an earlier test still linger in
    // TIME_WAIT.
    static_cast<void>(::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on));
    sockaddr_in where = ToSockaddr(address, port);
    socklen_t length = sizeof where;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        (listening && ::listen(fd, 16) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        error = std::string("bind/listen: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    port = ntohs(where.sin_port);
    return fd;
}

// A UDP socket bound to `address`:`port`, and the port it got; -1 with `error` set on failure.
// Not shared unless `shared` (SO_REUSEADDR): a port the system picks stays the fake's, while a
// given one is shared as a controller shares the discovery port with the stations on its machine.
int BoundDatagramSocket(uint32_t address, uint16_t& port, std::string& error, bool shared = false) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    if (shared) {
        const int on = 1;
        static_cast<void>(::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on));
    }
    sockaddr_in where = ToSockaddr(address, port);
    socklen_t length = sizeof where;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        error = std::string("bind (UDP): ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    port = ntohs(where.sin_port);
    return fd;
}

// The standard CRC-32 (reflected polynomial 0xEDB88320), bit by bit.
uint32_t Crc32Of(const uint8_t* bytes, size_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch. The text "123456789" gives 0xCBF43926.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value = value << 8 | bytes[offset + i];
    }
    return value;
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

FakeZdvController::FakeZdvController(uint32_t address, uint16_t controlPort, int addressCount,
                                     uint16_t udpPort)
    : m_address(address), m_addressCount(std::max(addressCount, 1)), m_sharedUdpPort(udpPort),
      m_handshakes(static_cast<size_t>(m_addressCount), 0) {
    // The ports the system picks on the first address may be taken on another one: a few tries
    // with fresh ports.
    constexpr int kListenAttempts = 8;
    bool listening = false;
    for (int attempt = 0; attempt < kListenAttempts && !listening; ++attempt) {
        listening = Listen(controlPort);
    }
    if (listening) {
        // Bound but not listening: the port stays taken, and a client that connects to it is
        // refused.
        m_refused = BoundSocket(address, m_refusedPort, false, m_setupError);
    }
    if (m_refused >= 0 && ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_setupError = std::string("pipe2: ") + std::strerror(errno);
    }
    // Started last, since Run reads the listeners and UDP sockets without the lock. The two lists
    // then stay as they are until the destructor has joined the thread.
    if (m_wake[0] >= 0) {
        m_thread = std::thread([this] { Run(); });
    }
}

// Opens one UDP, one control and one data socket on each of the consecutive addresses from
// m_address, with the same three ports on all. A port of 0 is picked by the system on the first
// address; the reference then carries the result to the next ones, where it may be taken. Sockets
// of a failed attempt are closed at the start of the next.
bool FakeZdvController::Listen(uint16_t controlPort) {
    for (Listener& listener : m_listeners) {
        CloseFd(listener.fd);
    }
    m_listeners.clear();
    for (int& fd : m_udp) {
        CloseFd(fd);
    }
    m_udp.clear();
    m_controlPort = controlPort;
    m_dataPort = 0;
    m_udpPort = m_sharedUdpPort;
    for (int i = 0; i < m_addressCount; ++i) {
        const int udp = BoundDatagramSocket(m_address + static_cast<uint32_t>(i), m_udpPort,
                                            m_setupError, m_sharedUdpPort != 0);
        if (udp < 0) {
            return false;
        }
        m_udp.push_back(udp);
        for (const bool control : {true, false}) {
            uint16_t& port = control ? m_controlPort : m_dataPort;
            const int fd =
                BoundSocket(m_address + static_cast<uint32_t>(i), port, true, m_setupError);
            if (fd < 0) {
                return false;
            }
            m_listeners.push_back(Listener{fd, control});
        }
    }
    m_setupError.clear();
    return true;
}

// The thread is woken through the pipe and joined first, so that no socket is closed while it is
// polled. The leave messages go out before the UDP sockets close, since AnnounceAll sends through
// them, and only when somebody had asked for an announcement.
FakeZdvController::~FakeZdvController() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    if (m_thread.joinable()) {
        const char stop = 1;
        static_cast<void>(!::write(m_wake[1], &stop, 1));
        m_thread.join();
    }
    if (m_requested) {
        AnnounceAll(kLeave, m_requester, m_requesterPort);
    }
    for (int& fd : m_udp) {
        CloseFd(fd);
    }
    for (Connection& connection : m_connections) {
        CloseFd(connection.fd);
    }
    for (Listener& listener : m_listeners) {
        CloseFd(listener.fd);
    }
    CloseFd(m_refused);
    CloseFd(m_wake[0]);
    CloseFd(m_wake[1]);
}

// A 16-byte header of four big-endian words, then the payload. A `length` of 0 or more is written
// in place of the true size, so a test can send a header that disagrees with its payload.
std::vector<uint8_t> FakeZdvController::EncodeDatagram(uint32_t type,
                                                       const std::vector<uint8_t>& payload,
                                                       int64_t length) {
    std::vector<uint8_t> bytes;
    PutU32(bytes, type);
    PutU32(bytes, 1);
    PutU32(bytes, 0);
    PutU32(bytes,
           static_cast<uint32_t>(length < 0 ? static_cast<int64_t>(payload.size()) : length));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::vector<uint8_t> FakeZdvController::EncodePeerMessage(uint32_t subType, uint32_t number,
                                                          uint32_t address,
                                                          const std::string& name) {
    std::vector<uint8_t> payload;
    PutU32(payload, subType);
    PutU32(payload, number);
    PutU32(payload, address);
    // The name field is 36 bytes, zero-filled; a name of 36 or more characters fills it without a
    // terminator. With three words before it the payload is 48 bytes and the datagram 64, the
    // sizes ReceiveDatagrams asks of a request.
    std::string field = name.substr(0, 36);
    field.resize(36, '\0');
    payload.insert(payload.end(), field.begin(), field.end());
    return EncodeDatagram(kPeerType, payload);
}

std::vector<uint8_t> FakeZdvController::EncodeTimeCode(uint32_t rate, int32_t value) {
    std::vector<uint8_t> payload;
    PutU32(payload, rate);
    PutU32(payload, 0);
    PutU32(payload, static_cast<uint32_t>(value));
    return EncodeDatagram(kTimeCodeType, payload);
}

// Returns a payload without the datagram header. `size` is the number of bytes built, at least 16,
// and `length` the size the message claims; the two may differ. The checksum covers the bytes from
// 8 up to the claimed length, cut to what exists: size 32 with length 24 covers bytes 8 to 23, and
// a length of 8 or less covers none, which gives 0.
std::vector<uint8_t> FakeZdvController::EncodeCheckedMessage(uint32_t subType, uint32_t size,
                                                             uint32_t length) {
    std::vector<uint8_t> payload;
    PutU32(payload, 0x23DF1A4Bu);
    PutU32(payload, 0);
    PutU32(payload, length);
    PutU32(payload, subType);
    payload.resize(std::max<size_t>(size, payload.size()), 0);
    const size_t end = std::min<size_t>(std::max<uint32_t>(length, 8), payload.size());
    const uint32_t crc = Crc32Of(payload.data() + 8, end - 8);
    for (size_t i = 0; i < 4; ++i) {
        payload[4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    return payload;
}

bool FakeZdvController::SendDatagram(uint32_t from, uint32_t to, uint16_t toPort,
                                     const std::vector<uint8_t>& bytes) {
    std::string error;
    uint16_t port = 0;
    int fd = BoundDatagramSocket(from, port, error);
    if (fd < 0) {
        return false;
    }
    const sockaddr_in where = ToSockaddr(to, toPort);
    const ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&where), sizeof where);
    CloseFd(fd);
    return sent == static_cast<ssize_t>(bytes.size());
}

void FakeZdvController::SetAnnouncedName(std::string name, bool numbered) {
    std::lock_guard lock(m_mutex);
    m_announcedName = std::move(name);
    m_numbered = numbered;
}

std::vector<FakeZdvController::Datagram> FakeZdvController::GetDatagrams() {
    std::lock_guard lock(m_mutex);
    return m_datagrams;
}

bool FakeZdvController::WaitForDatagrams(size_t n) {
    return WaitFor([&] { return m_datagrams.size() >= n; });
}

void FakeZdvController::ReceiveDatagrams(size_t index) {
    for (;;) {
        uint8_t bytes[65536];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(m_udp[index], bytes, sizeof bytes, 0,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            return; // Nothing more waits (or the socket failed: the fake goes on without it).
        }
        Datagram datagram{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port),
                          std::vector<uint8_t>(bytes, bytes + n)};
        // 64 bytes are the 16-byte header and a 48-byte payload. The size is tested first, as
        // U32At does not check its offset, and the claimed length must fit in what arrived.
        const std::vector<uint8_t>& in = datagram.bytes;
        // A request to announce: a peer message with its whole payload and sub-type 2 or 3.
        const bool request = in.size() >= 64 && U32At(in, 0) == kPeerType && U32At(in, 12) >= 48 &&
                             U32At(in, 12) <= in.size() - 16 &&
                             (U32At(in, 16) == kRequest || U32At(in, 16) == kQuickRequest);
        {
            std::lock_guard lock(m_mutex);
            if (request) {
                m_requested = true;
                m_requester = datagram.from;
                m_requesterPort = datagram.fromPort;
            }
            m_datagrams.push_back(std::move(datagram));
            m_changed.notify_all();
        }
        // Done after the lock is released, because AnnounceAll takes m_mutex itself.
        if (request) {
            AnnounceAll(kAnnounce, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
        }
    }
}

// Sends one peer message per address, each through that address's own UDP socket, so source and
// content agree. Numbers start at 1: with the name "Z" numbered and two addresses, the messages
// carry Z1 and Z2. The name is copied under the lock, which is not held while sending.
void FakeZdvController::AnnounceAll(uint32_t subType, uint32_t to, uint16_t port) {
    std::string name;
    bool numbered = true;
    {
        std::lock_guard lock(m_mutex);
        name = m_announcedName;
        numbered = m_numbered;
    }
    const sockaddr_in where = ToSockaddr(to, port);
    for (size_t i = 0; i < m_udp.size(); ++i) {
        const std::vector<uint8_t> bytes = EncodePeerMessage(
            subType, static_cast<uint32_t>(i + 1), m_address + static_cast<uint32_t>(i),
            numbered ? name + std::to_string(i + 1) : name);
        static_cast<void>(::sendto(m_udp[i], bytes.data(), bytes.size(), 0,
                                   reinterpret_cast<const sockaddr*>(&where), sizeof where));
    }
}

void FakeZdvController::SetVersion(int32_t version, int32_t oldest) {
    std::lock_guard lock(m_mutex);
    m_version = version;
    m_oldest = oldest;
}

void FakeZdvController::AnnounceDataPort(int64_t port) {
    std::lock_guard lock(m_mutex);
    m_announce = true;
    m_announcedPort = port;
}

void FakeZdvController::QueueReply(Reply reply) {
    std::lock_guard lock(m_mutex);
    m_script.push_back(std::move(reply));
}

// Counting starts anew here: with `answered` 2, the next two frame requests (opcode 12) go their
// usual way and each one after them gets `reply`.
void FakeZdvController::FailFramesAfter(size_t answered, Reply reply) {
    std::lock_guard lock(m_mutex);
    m_framesBeforeFailure = answered;
    m_frameFailure = std::move(reply);
    m_frameRequests = 0;
}

void FakeZdvController::SetReplyAfterScript(Reply reply) {
    std::lock_guard lock(m_mutex);
    m_afterScript = std::move(reply);
}

std::vector<FakeZdvController::Request> FakeZdvController::GetRequests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int FakeZdvController::GetHandshakeCount() {
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const int n : m_handshakes) {
        total += n;
    }
    return total;
}

int FakeZdvController::GetHandshakeCount(uint32_t address) {
    std::lock_guard lock(m_mutex);
    // An address below m_address wraps to a large index, so the one test rejects addresses on both
    // sides.
    const uint32_t index = address - m_address;
    return index < m_handshakes.size() ? m_handshakes[index] : 0;
}

std::vector<uint8_t> FakeZdvController::GetClientVersionBytes() {
    std::lock_guard lock(m_mutex);
    return m_clientVersion;
}

int FakeZdvController::GetDataConnectionCount() {
    std::lock_guard lock(m_mutex);
    return m_dataConnections;
}

// `done` runs with m_mutex held, so it reads the fields directly rather than through the getters,
// which lock. Code that makes such a condition true must notify m_changed. The result is false if
// `done` still fails after kWaitLimit.
bool FakeZdvController::WaitFor(const std::function<bool()>& done) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kWaitLimit, done);
}

bool FakeZdvController::WaitForRequests(size_t n) {
    return WaitFor([&] { return m_requests.size() >= n; });
}

bool FakeZdvController::WaitForDataConnections(int n) {
    return WaitFor([&] { return m_dataConnections >= n; });
}

bool FakeZdvController::WaitForControlClosed(int n) {
    return WaitFor([&] { return m_controlClosed >= n; });
}

bool FakeZdvController::WaitForDataClosed(int n) {
    return WaitFor([&] { return m_dataClosed >= n; });
}

// Counts chunks queued and not yet sent, greetings included, and is true at once while nothing is
// queued. Wait for the request first: HandleData queues the reply before it records the request,
// so by then it is counted.
bool FakeZdvController::WaitForRepliesSent() {
    return WaitFor([&] { return m_repliesPending == 0; });
}

bool FakeZdvController::WaitForHold() {
    return WaitFor([&] { return m_atHold; });
}

// Releases are counted, so one given before the hold is reached lets the next held chunk through
// without a stop. The pipe wakes Run, which does not poll a held connection for sending and might
// sleep without a limit.
void FakeZdvController::ReleaseHeld() {
    {
        std::lock_guard lock(m_mutex);
        ++m_releases;
    }
    const char wake = 1;
    static_cast<void>(!::write(m_wake[1], &wake, 1));
}

// True while the front chunk waits for a release. It also reports the hold to WaitForHold: a held
// chunk reaches the front only when the bytes before it have been handed to the socket, so a test
// that sees the hold knows they were sent.
bool FakeZdvController::Holding(const Connection& connection) {
    if (connection.out.empty() || !connection.out.front().held) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_atHold = true;
    m_changed.notify_all();
    return m_releases == 0;
}

void FakeZdvController::Run() {
    std::vector<pollfd> polled;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) {
                return;
            }
        }
        // What to wait for: the listeners, every connection's bytes, and the sending of what is
        // due; the poll ends when the next paced chunk falls due.
        polled.clear();
        // The order is fixed: the pipe, the listeners, the UDP sockets, the connections. The
        // handling below finds each by its index; with two addresses there are four listeners and
        // two UDP sockets, so connections start at 7.
        polled.push_back({m_wake[0], POLLIN, 0});
        for (const Listener& listener : m_listeners) {
            polled.push_back({listener.fd, POLLIN, 0});
        }
        for (const int fd : m_udp) {
            polled.push_back({fd, POLLIN, 0});
        }
        const Clock::time_point now = Clock::now();
        int timeoutMs = -1;
        for (const Connection& connection : m_connections) {
            short events = POLLIN;
            if (!connection.out.empty() && !Holding(connection)) {
                if (connection.due <= now) {
                    events |= POLLOUT;
                } else {
                    // Rounded up: rounded down, a wait under a millisecond would become 0 and the
                    // loop would spin until the chunk is due.
                    const auto wait =
                        std::chrono::ceil<std::chrono::milliseconds>(connection.due - now);
                    const int ms = static_cast<int>(std::min<int64_t>(wait.count(), INT_MAX));
                    timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
                }
            }
            polled.push_back({connection.fd, events, 0});
        }
        if (::poll(polled.data(), polled.size(), timeoutMs) < 0 && errno != EINTR) {
            return;
        }
        if ((polled[0].revents & POLLIN) != 0) {
            char wakes[64];
            while (::read(m_wake[0], wakes, sizeof wakes) > 0) {
            }
        }
        const size_t udpFirst = 1 + m_listeners.size();
        const size_t first = udpFirst + m_udp.size();
        for (size_t i = 1; i < udpFirst; ++i) {
            if ((polled[i].revents & POLLIN) != 0) {
                Accept(m_listeners[i - 1]);
            }
        }
        for (size_t i = udpFirst; i < first; ++i) {
            if ((polled[i].revents & POLLIN) != 0) {
                ReceiveDatagrams(i - udpFirst);
            }
        }
        // Connections accepted now were not polled: they start at index `first` + the old count.
        const size_t polledConnections = polled.size() - first;
        for (size_t i = 0; i < polledConnections; ++i) {
            // The reference holds through the turn: Accept, which adds to m_connections, has
            // already run, and removal waits until after the loop, which also keeps the indexes in
            // step with `polled`.
            Connection& connection = m_connections[i];
            const short revents = polled[first + i].revents;
            bool alive = true;
            if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                alive = Receive(connection);
                if (alive) {
                    if (connection.control) {
                        HandleControl(connection);
                    } else {
                        alive = HandleData(connection);
                    }
                }
            }
            if (alive) {
                // Tried even without POLLOUT, so a reply queued just now and due at once goes out
                // in this round.
                alive = SendDue(connection);
            }
            if (!alive) {
                Close(connection, End::Keep);
            }
        }
        std::erase_if(m_connections, [](const Connection& c) { return c.fd < 0; });
    }
}

void FakeZdvController::Accept(const Listener& listener) {
    const int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const int on = 1;
    static_cast<void>(::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on));
    Connection connection;
    connection.fd = fd;
    connection.control = listener.control;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        connection.local = ntohl(local.sin_addr.s_addr);
    }
    if (connection.control) {
        // The greeting: the controller's version pair.
        std::vector<uint8_t> greeting;
        {
            std::lock_guard lock(m_mutex);
            PutCount(greeting, m_version);
            PutCount(greeting, m_oldest);
        }
        Queue(connection, {Chunk{std::move(greeting), 0, End::Keep}});
    } else {
        std::lock_guard lock(m_mutex);
        ++m_dataConnections;
        m_changed.notify_all();
    }
    m_connections.push_back(std::move(connection));
}

// Reads until nothing is waiting. False means that the connection has ended: the bytes gathered
// are decoded first, so a test that waits for the close finds the last request in the records. The
// two closed counters rise only here, so an end that the fake itself makes is not counted.
bool FakeZdvController::Receive(Connection& connection) {
    uint8_t bytes[4096];
    for (;;) {
        const ssize_t n = ::recv(connection.fd, bytes, sizeof bytes, 0);
        if (n > 0) {
            connection.in.insert(connection.in.end(), bytes, bytes + n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The client ended the connection (or it failed). What it sent before still counts.
        if (connection.control) {
            HandleControl(connection);
        } else {
            static_cast<void>(HandleData(connection));
        }
        std::lock_guard lock(m_mutex);
        ++(connection.control ? m_controlClosed : m_dataClosed);
        m_changed.notify_all();
        return false;
    }
}

// Waits until both counts of the client's version are there; an incomplete pair stays in
// connection.in and is decoded anew from its start with the next bytes. The answer is one count,
// the data port or the number set by AnnounceDataPort. versionRead keeps later bytes from being
// answered.
void FakeZdvController::HandleControl(Connection& connection) {
    if (connection.versionRead) {
        return;
    }
    Cursor cursor(connection.in);
    static_cast<void>(cursor.Count());
    static_cast<void>(cursor.Count());
    if (!cursor.Complete()) {
        return;
    }
    connection.versionRead = true;
    std::vector<uint8_t> port;
    {
        std::lock_guard lock(m_mutex);
        m_clientVersion.assign(connection.in.begin(),
                               connection.in.begin() + static_cast<ptrdiff_t>(cursor.Position()));
        PutCount(port, m_announce ? m_announcedPort : m_dataPort);
        const uint32_t index = connection.local - m_address;
        if (index < m_handshakes.size()) {
            ++m_handshakes[index];
        }
        m_changed.notify_all();
    }
    Queue(connection, {Chunk{std::move(port), 0, End::Keep}});
}

// Takes whole requests off the front of connection.in one by one and answers each. Nothing is
// removed until a request is complete, so a partial one is decoded again from its start when more
// arrives. False asks Run to end the connection.
bool FakeZdvController::HandleData(Connection& connection) {
    for (;;) {
        if (connection.in.empty()) {
            return true;
        }
        Cursor cursor(connection.in);
        Request request;
        request.opcode = static_cast<int32_t>(cursor.Count());
        request.timeout = static_cast<int32_t>(cursor.Count());
        switch (request.opcode) {
        case 11:
        case 13:
            if (request.opcode == 13) {
                static_cast<void>(cursor.Count());
            }
            cursor.String();
            for (int i = 0; i < 4; ++i) {
                static_cast<void>(cursor.Count());
            }
            break;
        case 12: {
            // `kind` decides which optional parts follow: 1 and above add a count and an array of
            // 3-byte items, 2 and above one more word. The smallest request, kind 0 with empty
            // array and strings, is 23 bytes. answerMax and noWait are kept because MakeReply
            // needs them; the rest is only stepped over to find the end.
            const int64_t kind = cursor.Count();
            if (kind >= 1) {
                static_cast<void>(cursor.Count());
            }
            static_cast<void>(cursor.U32());
            cursor.Array(8);
            if (kind >= 1) {
                cursor.Array(3);
            }
            if (kind >= 2) {
                static_cast<void>(cursor.U32());
            }
            request.answerMax = static_cast<int32_t>(cursor.U32());
            static_cast<void>(cursor.U32());
            cursor.Skip(3);
            cursor.String();
            cursor.String();
            cursor.String();
            request.noWait = cursor.Byte() != 0;
            break;
        }
        case 17: {
            const int64_t hasSecond = cursor.Count();
            cursor.String();
            cursor.String();
            cursor.StringList();
            if (hasSecond != 0) {
                cursor.StringList();
            }
            cursor.Skip(2);
            break;
        }
        default:
            if (!cursor.Short()) {
                // A request the fake cannot frame: recorded as it stands, and the link ends.
                std::lock_guard lock(m_mutex);
                request.bytes = connection.in;
                m_requests.push_back(std::move(request));
                m_changed.notify_all();
                return false;
            }
            break;
        }
        if (cursor.Short()) {
            return true;
        }
        if (cursor.Bad()) {
            return false;
        }
        const auto end = connection.in.begin() + static_cast<ptrdiff_t>(cursor.Position());
        request.bytes.assign(connection.in.begin(), end);
        connection.in.erase(connection.in.begin(), end);
        // Queued before the request is recorded, so that a test that sees the request finds its
        // chunks in m_repliesPending. The lock is taken only afterwards, as MakeReply and Queue
        // take it themselves.
        Queue(connection, MakeReply(request));
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
        m_changed.notify_all();
    }
}

// Picks the reply, encodes it for the request's opcode and cuts it into chunks. A failing frame
// comes before all else and is answered even when the client asked for no wait; other no-wait
// frames get nothing and leave the script untouched. A silent reply does use up its place in the
// script.
std::vector<FakeZdvController::Chunk> FakeZdvController::MakeReply(const Request& request) {
    Reply reply;
    bool failing = false;
    {
        std::lock_guard lock(m_mutex);
        if (request.opcode == 12 && m_frameRequests++ >= m_framesBeforeFailure) {
            reply = m_frameFailure;
            failing = true;
        }
    }
    if (request.opcode == 12 && request.noWait && !failing) {
        return {};
    }
    if (!failing) {
        std::lock_guard lock(m_mutex);
        if (!m_script.empty()) {
            reply = std::move(m_script.front());
            m_script.pop_front();
        } else {
            reply = m_afterScript;
        }
    }
    if (reply.silent) {
        return {};
    }
    std::vector<uint8_t> bytes = reply.raw;
    // A non-empty `raw` replaces the encoding. Otherwise a state other than 0 adds code and text,
    // and the opcode decides the rest: state 0 for opcode 11 makes 13 bytes, one for the state,
    // four for value and eight for number.
    if (bytes.empty()) {
        PutCount(bytes, reply.state);
        if (reply.state != 0) {
            PutCount(bytes, reply.code);
            PutString(bytes, reply.text);
        }
        if (request.opcode == 11 || request.opcode == 13) {
            PutU32(bytes, reply.value);
            PutDouble(bytes, reply.number);
        }
        if (request.opcode == 13) {
            PutString(bytes, reply.queryText);
        }
        if (request.opcode == 12 && request.answerMax > 0) {
            PutString(bytes, reply.answer);
        }
    }
    if (reply.end != End::Keep) {
        bytes.resize(std::min(bytes.size(), reply.endAfter));
    }
    std::vector<Chunk> chunks;
    // One chunk for each byte: 13 bytes with dripMs 20 take at least 240 ms after the first. A
    // drip takes precedence over a hold.
    if (reply.dripMs > 0) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            chunks.push_back(Chunk{{bytes[i]}, i == 0 ? reply.delayMs : reply.dripMs, End::Keep});
        }
    } else if (reply.holdAfter < bytes.size()) {
        std::vector<uint8_t> held(bytes.begin() + static_cast<ptrdiff_t>(reply.holdAfter),
                                  bytes.end());
        bytes.resize(reply.holdAfter);
        chunks.push_back(Chunk{std::move(bytes), reply.delayMs, End::Keep});
        chunks.push_back(Chunk{std::move(held), 0, End::Keep, true});
    } else if (!bytes.empty()) {
        chunks.push_back(Chunk{std::move(bytes), reply.delayMs, End::Keep});
    }
    if (reply.end != End::Keep) {
        // The end sits on the last chunk, so the bytes go out before it. With no bytes to send, an
        // empty chunk carries it, still after delayMs.
        if (chunks.empty()) {
            chunks.push_back(Chunk{{}, reply.delayMs, End::Keep});
        }
        chunks.back().end = reply.end;
    }
    return chunks;
}

void FakeZdvController::Queue(Connection& connection, std::vector<Chunk> chunks) {
    if (chunks.empty()) {
        return;
    }
    // The gap is set here only for an idle connection; behind other chunks, SendDue sets it when
    // the one before is done.
    if (connection.out.empty()) {
        connection.due = Clock::now() + std::chrono::milliseconds(chunks.front().gapMs);
        connection.sentOfFront = 0;
    }
    {
        std::lock_guard lock(m_mutex);
        m_repliesPending += static_cast<int>(chunks.size());
    }
    for (Chunk& chunk : chunks) {
        connection.out.push_back(std::move(chunk));
    }
}

// Sends the chunks that are due until one blocks, is held or lies ahead in time. False means that
// sending failed and Run is to close; an end the script asked for is carried out here and returns
// true with fd at -1, for Run to remove.
bool FakeZdvController::SendDue(Connection& connection) {
    while (!connection.out.empty() && connection.due <= Clock::now()) {
        Chunk& front = connection.out.front();
        if (front.held) {
            if (Holding(connection)) {
                return true;
            }
            std::lock_guard lock(m_mutex);
            --m_releases;
            m_atHold = false;
            front.held = false;
        }
        while (connection.sentOfFront < front.bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
            // SIGPIPE, which would by default end the test program.
            const ssize_t n =
                ::send(connection.fd, front.bytes.data() + connection.sentOfFront,
                       front.bytes.size() - connection.sentOfFront, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return true; // The rest when the socket is writable again.
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            connection.sentOfFront += static_cast<size_t>(n);
        }
        const End end = front.end;
        connection.out.pop_front();
        connection.sentOfFront = 0;
        {
            std::lock_guard lock(m_mutex);
            --m_repliesPending;
            m_changed.notify_all();
        }
        if (end != End::Keep) {
            Close(connection, end);
            return true;
        }
        if (!connection.out.empty()) {
            connection.due = Clock::now() + std::chrono::milliseconds(connection.out.front().gapMs);
        }
    }
    return true;
}

// Acts once per connection, as the descriptor is -1 afterwards. Chunks never sent are taken out of
// m_repliesPending, or WaitForRepliesSent would wait for them in vain.
void FakeZdvController::Close(Connection& connection, End how) {
    if (connection.fd < 0) {
        return;
    }
    if (how == End::Reset) {
        // Linger on with a time of 0 makes close send a reset in place of the orderly end.
        const linger reset{1, 0};
        static_cast<void>(::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset));
    }
    CloseFd(connection.fd);
    std::lock_guard lock(m_mutex);
    m_repliesPending -= static_cast<int>(connection.out.size());
    connection.out.clear();
    m_changed.notify_all();
}
