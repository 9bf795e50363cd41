/*
 * Carries Winsock-style socket calls over to the net_posix functions, which return a negated errno
 * on failure. A typical call checks its arguments, turns the SOCKET into a descriptor with ToFd,
 * converts addresses, options or flags to the net_posix types, and sends a negative result through
 * FailErrno, which looks the errno up in kErrnoTable and records the WSAE code as the thread's
 * last error. Argument errors skip the table and go straight to Fail. State shared between threads
 * is limited to the reporter of unmapped errno values and the atomics behind the simulation hooks;
 * host look-ups use per-thread storage.
 */
#include "platform/net/Winsock.h"

#include "platform/net/NetInternal.h"
#include "platform/win/LastError.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// One row of the table: several errno values may share a WSAE code, but the search stops at the
// first row for an errno, so a second row for the same errno would have no effect.
struct ErrnoMapping {
    int error;
    int wsa;
};

// The one errno table of this layer.
constexpr ErrnoMapping kErrnoTable[] = {
    {0, 0},
    {EINTR, WSAEINTR},
    // A descriptor that is closed, or not a socket, names no socket.
    {EBADF, WSAENOTSOCK},
    {ENOTSOCK, WSAENOTSOCK},
    {EPERM, WSAEACCES},
    {EACCES, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    // Writing to a stream whose sending side is shut, or whose connection is gone.
    {EPIPE, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

// Takes the errno values that kErrnoTable lacks; the string names the code callers receive
// instead.
constinit UnmappedErrnoReporter g_unmapped("platform/net", "WSASYSCALLFAILURE");

// How many further socket calls are to fail, and with which code; zero means no simulation.
// Atomics allow a test to set them while other threads create sockets, and constinit makes them
// ready before any dynamic initialisation runs.
constinit std::atomic<int> g_simulatedFailures{0};
constinit std::atomic<int> g_simulatedError{0};
// The highest version WSAStartup offers (low byte major, high byte minor).
constexpr WORD kHighestVersion = 0x0002; // 2.0
// Variable only for SimulateWinsockVersion; WSAStartup reads it once per call, so its checks and
// the reported version agree.
constinit std::atomic<WORD> g_highestVersion{kHighestVersion};

// A version as one comparable number: major * 256 + minor.
int VersionRank(WORD version) {
    // The major version sits in the low byte, so raw words compare wrongly: 1.1 is 0x0101 and 2.0
    // is 0x0002, yet their ranks are 257 and 512.
    return (version & 0xFF) * 256 + (version >> 8);
}

// Linear search of the table. Zero is a row of its own and maps to zero, which getsockopt relies
// on when SO_ERROR has nothing pending.
int WsaErrorFromErrno(int error) {
    for (const ErrnoMapping& mapping : kErrnoTable) {
        if (mapping.error == error) {
            return mapping.wsa;
        }
    }
    // Reached only when no row matched, so a new errno shows up as a report here rather than being
    // silently taken for a known error.
    g_unmapped.Report(error);
    return WSASYSCALLFAILURE;
}

// Returns SOCKET_ERROR so that int calls can fail in one statement; calls that return a SOCKET or
// a pointer ignore the result and return their own failure value.
int Fail(int wsaError) {
    WSASetLastError(wsaError);
    return SOCKET_ERROR;
}

// Records the error of a negated errno result.
int FailErrno(long negatedErrno) {
    // The sign is flipped back before the look-up: a result of -ECONNREFUSED is searched as
    // ECONNREFUSED and recorded as WSAECONNREFUSED.
    return Fail(WsaErrorFromErrno(static_cast<int>(-negatedErrno)));
}

// The descriptor a SOCKET names, or -1 for a value no descriptor has.
int ToFd(SOCKET s) {
    // The comparison is made in the unsigned SOCKET type, before narrowing. INVALID_SOCKET, all
    // bits set, is far above INT_MAX and gives -1; a plain cast of some larger 64-bit value could
    // otherwise hit a descriptor that is really open.
    return s <= static_cast<SOCKET>(INT_MAX) ? static_cast<int>(s) : -1;
}

// Reads the IPv4 address at `name`; 0 or a WSAE code.
int ReadAddress(const sockaddr* name, int length, net_posix::Address* address) {
    // A longer length is accepted and the excess ignored. `address` is written only on success, so
    // callers must test the result before using it.
    if (name == nullptr || length < static_cast<int>(sizeof(sockaddr_in))) {
        return WSAEFAULT;
    }
    // Copied rather than cast, because the caller's sockaddr need not be aligned for, or be, a
    // sockaddr_in object. Address and port stay in network byte order.
    sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != AF_INET) {
        return WSAEAFNOSUPPORT;
    }
    *address = net_posix::Address{in.sin_addr.s_addr, in.sin_port};
    return 0;
}

// Writes `address` to `name` as a sockaddr_in; 0, or WSAEFAULT when there is no room.
int WriteAddress(net_posix::Address address, sockaddr* name, int* length) {
    // Tested before anything is written, so on failure the caller's buffer and length keep their
    // values.
    if (name == nullptr || length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in))) {
        return WSAEFAULT;
    }
    // Value-initialised so that the sin_zero padding reaches the caller as zeros, not as stack
    // contents.
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = address.port;
    in.sin_addr.s_addr = address.address;
    std::memcpy(name, &in, sizeof in);
    *length = sizeof in;
    return 0;
}

// The layer's option for a Winsock level and name (Error only when reading).
bool ToOption(int level, int name, net_posix::Option* option) {
    // Level and name must match together, as the numbers overlap between levels. On false `option`
    // stays unset and must not be read.
    if (level == SOL_SOCKET && name == SO_REUSEADDR) {
        *option = net_posix::Option::ReuseAddress;
    } else if (level == SOL_SOCKET && name == SO_BROADCAST) {
        *option = net_posix::Option::Broadcast;
    } else if (level == SOL_SOCKET && name == SO_ERROR) {
        *option = net_posix::Option::Error;
    } else if (level == IPPROTO_TCP && name == TCP_NODELAY) {
        *option = net_posix::Option::NoDelay;
    } else {
        return false;
    }
    return true;
}

// getsockname and getpeername through `read`.
int ReadName(int (*read)(int, net_posix::Address*), SOCKET s, sockaddr* name, int* length) {
    net_posix::Address address;
    // The socket is queried before the output arguments are checked, so a socket error takes
    // precedence over WSAEFAULT for a missing or short buffer.
    const int result = read(ToFd(s), &address);
    if (result < 0) {
        return FailErrno(result);
    }
    const int error = WriteAddress(address, name, length);
    return error != 0 ? Fail(error) : 0;
}

// Checks a transfer's buffer and length; 0 or a WSAE code.
int CheckBuffer(const void* buffer, int length) {
    // Rejecting negative lengths here is what makes the later cast to size_t valid: -1 would
    // become a huge count.
    if (length < 0) {
        return WSAEINVAL;
    }
    // A null buffer is allowed with length 0, since no byte would be touched.
    return buffer == nullptr && length > 0 ? WSAEFAULT : 0;
}

// Shared body of recv and recvfrom; recv passes a null `from`, which drops the sender and skips
// the checks on it.
int ReceiveFrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
    if (const int error = CheckBuffer(buffer, length); error != 0) {
        return Fail(error);
    }
    // Any bit besides MSG_PEEK is refused instead of ignored, so a caller never believes an
    // unsupported flag took effect.
    if ((flags & ~MSG_PEEK) != 0) {
        return Fail(WSAEOPNOTSUPP);
    }
    // The room for the sender is checked before receiving: once a datagram is taken from the
    // queue, failing for want of room would lose it.
    if (from != nullptr &&
        (fromLength == nullptr || *fromLength < static_cast<int>(sizeof(sockaddr_in)))) {
        return Fail(WSAEFAULT);
    }
    net_posix::Address sender;
    const long received = net_posix::Receive(ToFd(s), buffer, static_cast<size_t>(length),
                                             (flags & MSG_PEEK) != 0, &sender);
    if (received < 0) {
        return FailErrno(received);
    }
    if (from != nullptr) {
        // Cannot fail, since the same conditions were checked above; hence the discarded result.
        static_cast<void>(WriteAddress(sender, from, fromLength));
    }
    return static_cast<int>(received);
}

// Limits handed to the resolver, which fills the arrays of HostStorage directly.
constexpr int kMaxHostAddresses = 16;
constexpr size_t kMaxHostName = 256;

// What gethostbyname returns, per thread.
struct HostStorage {
    hostent entry;
    char name[kMaxHostName];
    uint32_t addresses[kMaxHostAddresses];
    // One slot more than the addresses, so that with all 16 in use index 16 still holds the
    // closing null.
    char* addressList[kMaxHostAddresses + 1];
    char* aliases[1];
};

// The hostent returned to a caller points into this object, so the caller must not free it and
// must copy what it needs before the thread looks up another host or ends.
thread_local HostStorage t_host;

} // namespace

// Negotiates a version and fills `data`, but keeps no started state: the other calls here do not
// check whether it ran.
int WSAStartup(WORD versionRequested, WSADATA* data) noexcept {
    if (data == nullptr) {
        return WSAEFAULT;
    }
    constexpr WORD kLowest = 0x0101; // 1.1
    const WORD highest = g_highestVersion.load(std::memory_order_relaxed);
    // Refuses a request for 1.0 (rank 256, below 257) and also everything when a simulated highest
    // version is itself below 1.1. `data` is left untouched in both cases.
    if (VersionRank(versionRequested) < VersionRank(kLowest) ||
        VersionRank(highest) < VersionRank(kLowest)) {
        return WSAVERNOTSUPPORTED;
    }
    // Clears the fields not set below, so the limits read 0 and the vendor pointer null.
    std::memset(data, 0, sizeof *data);
    // Grants the lower of the two: a request for 2.2 (rank 514) against 2.0 (rank 512) gets 2.0,
    // while a request for 1.1 gets 1.1.
    data->wVersion =
        VersionRank(versionRequested) > VersionRank(highest) ? highest : versionRequested;
    data->wHighVersion = highest;
    std::snprintf(data->szDescription, sizeof data->szDescription, "%s", "POSIX sockets");
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "%s", "Running");
    return 0;
}

// Meaningful right after a failed call only: the success paths here do not reset the slot, and
// other users of GetLastError share it.
int WSAGetLastError() noexcept {
    return static_cast<int>(GetLastError());
}

void WSASetLastError(int error) noexcept {
    SetLastError(static_cast<DWORD>(error));
}

// Arguments are checked in the order family, type, protocol, and the first mismatch decides the
// error code.
SOCKET socket(int af, int type, int protocol) noexcept {
    if (af != AF_INET) {
        Fail(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (type != SOCK_STREAM && type != SOCK_DGRAM) {
        Fail(WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    // Protocol 0 means the type's own; SOCK_STREAM with IPPROTO_UDP is refused.
    const int own = type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP;
    if (protocol != 0 && protocol != own) {
        Fail(WSAEPROTONOSUPPORT);
        return INVALID_SOCKET;
    }
    // Simulated failures come after the argument checks, so invalid calls do not use them up.
    int pending = g_simulatedFailures.load(std::memory_order_relaxed);
    while (pending > 0) {
        // Takes exactly one failure per call even when threads race. A failed exchange reloads
        // `pending`, so the loop retries with the current count, or ends and creates a real socket
        // once others have used the last one.
        if (g_simulatedFailures.compare_exchange_weak(pending, pending - 1,
                                                      std::memory_order_relaxed)) {
            Fail(g_simulatedError.load(std::memory_order_relaxed));
            return INVALID_SOCKET;
        }
    }
    const int fd = net_posix::Socket(type == SOCK_STREAM ? net_posix::SocketKind::Stream
                                                         : net_posix::SocketKind::Datagram);
    if (fd < 0) {
        FailErrno(fd);
        return INVALID_SOCKET;
    }
    return static_cast<SOCKET>(fd);
}

int closesocket(SOCKET s) noexcept {
    const int result = net_posix::Close(ToFd(s));
    return result < 0 ? FailErrno(result) : 0;
}

int ioctlsocket(SOCKET s, long cmd, unsigned long* argp) noexcept {
    // The command is checked first, so `argp` is not dereferenced for commands whose argument may
    // mean something else.
    if (cmd != FIONBIO) {
        return Fail(WSAEINVAL);
    }
    if (argp == nullptr) {
        return Fail(WSAEFAULT);
    }
    const int result = net_posix::SetNonBlocking(ToFd(s), *argp != 0);
    return result < 0 ? FailErrno(result) : 0;
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) noexcept {
    net_posix::Option option;
    // ToOption must run first, as `option` has no value when it fails. SO_ERROR is known to the
    // table of options but can only be read.
    if (!ToOption(level, name, &option) || option == net_posix::Option::Error) {
        return Fail(WSAENOPROTOOPT);
    }
    if (value == nullptr || length < static_cast<int>(sizeof(int))) {
        return Fail(WSAEFAULT);
    }
    int flag;
    std::memcpy(&flag, value, sizeof flag);
    // Any non-zero value counts as on: 5 is passed down as 1.
    const int result = net_posix::SetOption(ToFd(s), option, flag != 0 ? 1 : 0);
    return result < 0 ? FailErrno(result) : 0;
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) noexcept {
    net_posix::Option option;
    if (!ToOption(level, name, &option)) {
        return Fail(WSAENOPROTOOPT);
    }
    // Checked before the option is read, because reading SO_ERROR clears it and the error would be
    // lost if the call then failed for want of room.
    if (value == nullptr || length == nullptr || *length < static_cast<int>(sizeof(int))) {
        return Fail(WSAEFAULT);
    }
    int read = 0;
    const int result = net_posix::GetOption(ToFd(s), option, &read);
    if (result < 0) {
        return FailErrno(result);
    }
    if (option == net_posix::Option::Error) {
        // The pending error arrives as a positive errno, so it goes to the look-up directly and
        // not through FailErrno: it is the value asked for, not a failure of this call.
        read = WsaErrorFromErrno(read);
    } else {
        // The system may report an enabled option as some non-zero number other than 1; callers
        // see only 0 or 1.
        read = read != 0 ? 1 : 0;
    }
    std::memcpy(value, &read, sizeof read);
    *length = sizeof read;
    return 0;
}

int bind(SOCKET s, const sockaddr* name, int length) noexcept {
    net_posix::Address address;
    if (const int error = ReadAddress(name, length, &address); error != 0) {
        return Fail(error);
    }
    const int result = net_posix::Bind(ToFd(s), address);
    return result < 0 ? FailErrno(result) : 0;
}

int listen(SOCKET s, int backlog) noexcept {
    const int result = net_posix::Listen(ToFd(s), backlog);
    return result < 0 ? FailErrno(result) : 0;
}

SOCKET accept(SOCKET s, sockaddr* address, int* length) noexcept {
    // Checked before accepting: failing afterwards would leave a new descriptor that no one knows
    // of and no one closes.
    if (address != nullptr &&
        (length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in)))) {
        Fail(WSAEFAULT);
        return INVALID_SOCKET;
    }
    net_posix::Address peer;
    const int fd = net_posix::Accept(ToFd(s), &peer);
    if (fd < 0) {
        FailErrno(fd);
        return INVALID_SOCKET;
    }
    if (address != nullptr) {
        static_cast<void>(WriteAddress(peer, address, length));
    }
    return static_cast<SOCKET>(fd);
}

int connect(SOCKET s, const sockaddr* name, int length) noexcept {
    net_posix::Address address;
    if (const int error = ReadAddress(name, length, &address); error != 0) {
        return Fail(error);
    }
    const int result = net_posix::Connect(ToFd(s), address);
    // Must be caught before FailErrno, whose table would turn EINPROGRESS into WSAEINPROGRESS, and
    // callers waiting for the connection test for WSAEWOULDBLOCK.
    if (result == -EINPROGRESS) {
        // Winsock's word for a non-blocking connect that goes on.
        return Fail(WSAEWOULDBLOCK);
    }
    return result < 0 ? FailErrno(result) : 0;
}

int getsockname(SOCKET s, sockaddr* name, int* length) noexcept {
    return ReadName(net_posix::LocalName, s, name, length);
}

int getpeername(SOCKET s, sockaddr* name, int* length) noexcept {
    return ReadName(net_posix::PeerName, s, name, length);
}

int send(SOCKET s, const char* data, int length, int flags) noexcept {
    if (const int error = CheckBuffer(data, length); error != 0) {
        return Fail(error);
    }
    if (flags != 0) {
        return Fail(WSAEOPNOTSUPP);
    }
    // The null address sends to the connected peer; sendto passes one explicitly.
    const long sent = net_posix::Send(ToFd(s), data, static_cast<size_t>(length), nullptr);
    return sent < 0 ? FailErrno(sent) : static_cast<int>(sent);
}

int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr* to,
           int toLength) noexcept {
    if (const int error = CheckBuffer(data, length); error != 0) {
        return Fail(error);
    }
    if (flags != 0) {
        return Fail(WSAEOPNOTSUPP);
    }
    net_posix::Address address;
    // A null or short `to` fails with WSAEFAULT here; there is no fallback to the connected peer.
    if (const int error = ReadAddress(to, toLength, &address); error != 0) {
        return Fail(error);
    }
    const long sent = net_posix::Send(ToFd(s), data, static_cast<size_t>(length), &address);
    return sent < 0 ? FailErrno(sent) : static_cast<int>(sent);
}

int recv(SOCKET s, char* buffer, int length, int flags) noexcept {
    return ReceiveFrom(s, buffer, length, flags, nullptr, nullptr);
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from,
             int* fromLength) noexcept {
    return ReceiveFrom(s, buffer, length, flags, from, fromLength);
}

int shutdown(SOCKET s, int how) noexcept {
    net_posix::Sides sides;
    // The default case returns, so `sides` is set whenever the switch is left.
    switch (how) {
    case SD_RECEIVE:
        sides = net_posix::Sides::Receive;
        break;
    case SD_SEND:
        sides = net_posix::Sides::Send;
        break;
    case SD_BOTH:
        sides = net_posix::Sides::Both;
        break;
    default:
        return Fail(WSAEINVAL);
    }
    const int result = net_posix::Shutdown(ToFd(s), sides);
    return result < 0 ? FailErrno(result) : 0;
}

// Translates the requests into PollEntry records, waits once, and translates the findings back by
// index. On failure no `revents` is written.
int WSAPoll(WSAPOLLFD* sockets, uint32_t count, int timeout) noexcept {
    if (sockets == nullptr && count > 0) {
        return Fail(WSAEFAULT);
    }
    // Waits watch one socket or a few; more take the heap.
    constexpr uint32_t kOnStack = 8;
    // The array is left uninitialised; the loop below fills the first `count` entries, the only
    // ones read. The empty vector costs no allocation for small waits.
    std::array<net_posix::PollEntry, kOnStack> small;
    std::vector<net_posix::PollEntry> large;
    net_posix::PollEntry* entries = small.data();
    if (count > kOnStack) {
        // The function is noexcept, so a bad_alloc that escaped would end the process; it becomes
        // WSAENOBUFS instead.
        try {
            large.resize(count);
        } catch (const std::bad_alloc&) {
            return Fail(WSAENOBUFS);
        }
        entries = large.data();
    }
    bool outOfRange = false;
    for (uint32_t i = 0; i < count; ++i) {
        const int fd = ToFd(sockets[i].fd);
        // One such value is enough to turn the whole wait into a look, while the other sockets
        // still get their current state.
        outOfRange = outOfRange || fd < 0;
        int events = 0;
        if ((sockets[i].events & POLLRDNORM) != 0) {
            events |= net_posix::kReadable;
        }
        if ((sockets[i].events & POLLWRNORM) != 0) {
            events |= net_posix::kWritable;
        }
        entries[i] = net_posix::PollEntry{fd, events, 0};
    }
    // A value no descriptor has is reported at once, as a closed descriptor is.
    const int ready = net_posix::Poll(entries, count, outOfRange ? 0 : timeout);
    if (ready < 0) {
        return FailErrno(ready);
    }
    // Counted anew rather than taken from `ready`, which need not include out-of-range values.
    // With INVALID_SOCKET and one quiet socket, the first shows POLLNVAL and the result is 1.
    int found = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int got = entries[i].fd < 0 ? net_posix::kInvalid : entries[i].revents;
        short revents = 0;
        // Readable and writable are passed on only if asked for, whereas error, hang-up and
        // invalid below are reported regardless of the request.
        if ((got & net_posix::kReadable) != 0 && (sockets[i].events & POLLRDNORM) != 0) {
            revents |= POLLRDNORM;
        }
        if ((got & net_posix::kWritable) != 0 && (sockets[i].events & POLLWRNORM) != 0) {
            revents |= POLLWRNORM;
        }
        if ((got & net_posix::kError) != 0) {
            revents |= POLLERR;
        }
        if ((got & net_posix::kHangUp) != 0) {
            revents |= POLLHUP;
        }
        if ((got & net_posix::kInvalid) != 0) {
            revents |= POLLNVAL;
        }
        sockets[i].revents = revents;
        found += revents != 0 ? 1 : 0;
    }
    return found;
}

// Fills the thread's HostStorage and links its parts. The entry holds pointers into the same
// object, so copying the hostent alone does not preserve the result.
hostent* gethostbyname(const char* name) noexcept {
    if (name == nullptr) {
        Fail(WSAEFAULT);
        return nullptr;
    }
    HostStorage& host = t_host;
    int count = 0;
    // Each resolver outcome other than None has its own WSA code and returns before the entry is
    // built.
    switch (net_posix::ResolveIPv4(name, host.addresses, kMaxHostAddresses, &count, host.name,
                                   sizeof host.name)) {
    case net_posix::ResolveError::None:
        break;
    case net_posix::ResolveError::NotFound:
        Fail(WSAHOST_NOT_FOUND);
        return nullptr;
    case net_posix::ResolveError::NoData:
        Fail(WSANO_DATA);
        return nullptr;
    case net_posix::ResolveError::TryAgain:
        Fail(WSATRY_AGAIN);
        return nullptr;
    case net_posix::ResolveError::Failed:
        Fail(WSANO_RECOVERY);
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        // hostent exposes addresses as char pointers, but each one refers to 4 raw bytes in
        // network order, not to text.
        host.addressList[i] = reinterpret_cast<char*>(&host.addresses[i]);
    }
    host.addressList[count] = nullptr;
    // An empty list rather than a null pointer, so callers can walk the aliases without a special
    // case.
    host.aliases[0] = nullptr;
    host.entry.h_name = host.name;
    host.entry.h_aliases = host.aliases;
    host.entry.h_addrtype = AF_INET;
    host.entry.h_length = sizeof(uint32_t);
    host.entry.h_addr_list = host.addressList;
    return &host.entry;
}

void SimulateSocketFailures(int count, int error) noexcept {
    g_simulatedError.store(error, std::memory_order_relaxed);
    // A negative count is stored as 0, so it ends the simulation just as 0 does. A new call
    // replaces the remaining count and does not add to it.
    g_simulatedFailures.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

int SimulatedSocketFailuresLeft() noexcept {
    // Only a snapshot: concurrent socket calls may lower the count right after it is read.
    return g_simulatedFailures.load(std::memory_order_relaxed);
}

void SimulateWinsockVersion(WORD highest) noexcept {
    // Zero serves as the reset value, so it cannot be used to simulate a library offering nothing;
    // 0x0001 (1.0) does that, as it ranks below 1.1.
    g_highestVersion.store(highest != 0 ? highest : kHighestVersion, std::memory_order_relaxed);
}
