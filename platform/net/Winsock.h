#pragma once

// The Winsock calls the socket layer makes, on POSIX sockets: IPv4 TCP and UDP sockets, their
// options, readiness waits and host-name look-ups.
//
// - A SOCKET is the descriptor of the POSIX socket underneath; INVALID_SOCKET names none.
//   Sockets are created blocking and close-on-exec; ioctlsocket (FIONBIO) switches them to
//   non-blocking mode, and accept hands out sockets in the listening socket's mode.
// - Every failing call returns SOCKET_ERROR (INVALID_SOCKET, null) and records a WSAE code as
//   the calling thread's last error, which is the same slot as GetLastError of platform/win.
//   The code comes from errno through the one table of this layer; an errno value the table does
//   not know is reported once on stderr and becomes WSASYSCALLFAILURE.
// - Readiness is waited for with WSAPoll, which stands in for select: it has no limit on the
//   number or the values of the sockets it watches.
// - A non-blocking connect that cannot complete at once fails with WSAEWOULDBLOCK; the socket
//   turns writable when the attempt has ended, and SO_ERROR then tells its outcome (0, or the
//   error, such as WSAECONNREFUSED).
// - send and sendto never raise a signal: a peer that has gone makes them fail (WSAECONNRESET
//   or WSAESHUTDOWN).
// - A datagram longer than the buffer of recv or recvfrom is consumed and the call fails with
//   WSAEMSGSIZE, so a cut datagram is never taken for a whole one.
// - closesocket ends the waits of other threads on the socket: their WSAPoll returns with the
//   socket readable and hung up.

#include "platform/win/Win32Types.h"

#include <cstdint>

using SOCKET = uintptr_t;

inline constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
inline constexpr int SOCKET_ERROR = -1;

// Address family, socket types and protocols.
inline constexpr int AF_INET = 2;
inline constexpr int SOCK_STREAM = 1;
inline constexpr int SOCK_DGRAM = 2;
inline constexpr int IPPROTO_TCP = 6;
inline constexpr int IPPROTO_UDP = 17;

inline constexpr uint32_t INADDR_ANY = 0x00000000u;
inline constexpr uint32_t INADDR_LOOPBACK = 0x7F000001u;
inline constexpr uint32_t INADDR_BROADCAST = 0xFFFFFFFFu;

// Options (setsockopt, getsockopt).
inline constexpr int SOL_SOCKET = 0xFFFF;
inline constexpr int SO_REUSEADDR = 0x0004;
inline constexpr int SO_BROADCAST = 0x0020;
inline constexpr int SO_ERROR = 0x1007; // getsockopt only; reading it clears it
inline constexpr int TCP_NODELAY = 0x0001;

// ioctlsocket commands.
inline constexpr long FIONBIO = static_cast<long>(0x8004667Eu);

// Flags of recv and recvfrom (send and sendto take none).
inline constexpr int MSG_PEEK = 0x2;

// shutdown sides.
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;

inline constexpr int SOMAXCONN = 0x7FFFFFFF;

// WSAPoll events.
inline constexpr short POLLRDNORM = 0x0100;
inline constexpr short POLLWRNORM = 0x0010;
inline constexpr short POLLERR = 0x0001;
inline constexpr short POLLHUP = 0x0002;
inline constexpr short POLLNVAL = 0x0004;

// Error codes (WSAGetLastError, WSAStartup results).
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSASYSCALLFAILURE = 10107;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

/// An IPv4 address in network byte order.
struct in_addr {
    uint32_t s_addr;
};

/// The generic address of the address calls; for AF_INET it holds a sockaddr_in.
struct sockaddr {
    uint16_t sa_family;
    char sa_data[14];
};

/// An IPv4 address and port, both in network byte order.
struct sockaddr_in {
    int16_t sin_family;
    uint16_t sin_port;
    in_addr sin_addr;
    char sin_zero[8];
};

/// A host found by gethostbyname: its name and its IPv4 addresses (network byte order), each
/// list ending with a null pointer.
struct hostent {
    char* h_name;
    char** h_aliases;
    int16_t h_addrtype;
    int16_t h_length;
    char** h_addr_list;
};

inline constexpr int WSADESCRIPTION_LEN = 256;
inline constexpr int WSASYS_STATUS_LEN = 128;

/// What WSAStartup reports: the version granted (low byte major, high byte minor) and the
/// highest version the layer offers.
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    uint16_t iMaxSockets;
    uint16_t iMaxUdpDg;
    char* lpVendorInfo;
};

/// One socket of a WSAPoll: the events asked for (POLLRDNORM, POLLWRNORM) and those found
/// (those asked for, and POLLERR, POLLHUP and POLLNVAL always).
struct WSAPOLLFD {
    SOCKET fd;
    short events;
    short revents;
};

constexpr uint16_t htons(uint16_t value) {
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}
constexpr uint32_t htonl(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
           (value << 24);
}
constexpr uint16_t ntohs(uint16_t value) {
    return htons(value);
}
constexpr uint32_t ntohl(uint32_t value) {
    return htonl(value);
}

/// Starts the use of the layer. Grants the requested version when it is 1.1 to 2.0, and 2.0 for
/// any later one, and fills `data`. Returns 0, WSAVERNOTSUPPORTED for a version below 1.1 (or,
/// under SimulateWinsockVersion, when no version is offered) or WSAEFAULT for a null `data`; the
/// result is not recorded as the last error.
int WSAStartup(WORD versionRequested, WSADATA* data) noexcept;

/// The calling thread's last error.
int WSAGetLastError() noexcept;

/// Sets the calling thread's last error.
void WSASetLastError(int error) noexcept;

/// A new blocking socket: AF_INET (else WSAEAFNOSUPPORT) with SOCK_STREAM or SOCK_DGRAM (else
/// WSAESOCKTNOSUPPORT) and protocol 0 or the type's own (else WSAEPROTONOSUPPORT).
SOCKET socket(int af, int type, int protocol) noexcept;

/// Closes the socket; waits of other threads on it end. WSAENOTSOCK when `s` names none.
int closesocket(SOCKET s) noexcept;

/// FIONBIO: non-zero `*argp` makes the socket non-blocking, 0 blocking. Other commands fail with
/// WSAEINVAL, a null `argp` with WSAEFAULT.
int ioctlsocket(SOCKET s, long cmd, unsigned long* argp) noexcept;

/// Sets SO_REUSEADDR or SO_BROADCAST (level SOL_SOCKET) or TCP_NODELAY (level IPPROTO_TCP) from
/// the int at `value` (`length` at least 4, else WSAEFAULT). Other options: WSAENOPROTOOPT.
int setsockopt(SOCKET s, int level, int name, const char* value, int length) noexcept;

/// Reads an option setsockopt takes, or SO_ERROR (the pending error as a WSAE code, 0 for none;
/// reading clears it), as an int into `value`; `*length` must be at least 4 and becomes 4.
int getsockopt(SOCKET s, int level, int name, char* value, int* length) noexcept;

/// Binds the socket to the sockaddr_in at `name` (WSAEFAULT when `length` is too short,
/// WSAEAFNOSUPPORT for another family).
int bind(SOCKET s, const sockaddr* name, int length) noexcept;

/// Makes a bound (or, when not bound, any-port) stream socket listen.
int listen(SOCKET s, int backlog) noexcept;

/// Takes a waiting connection: a new socket in the listening socket's blocking mode, its peer's
/// address in `address` when not null (`*length` at least 16). A non-blocking listening socket
/// without a waiting connection fails with WSAEWOULDBLOCK.
SOCKET accept(SOCKET s, sockaddr* address, int* length) noexcept;

/// Connects to the sockaddr_in at `name`. On a non-blocking socket an attempt that cannot end at
/// once fails with WSAEWOULDBLOCK (see the file comment); WSAEALREADY while it is under way,
/// WSAEISCONN once connected (the first call after a non-blocking attempt ended may instead
/// report its success).
int connect(SOCKET s, const sockaddr* name, int length) noexcept;

/// The address the socket is bound to (0.0.0.0:0 for an unbound socket).
int getsockname(SOCKET s, sockaddr* name, int* length) noexcept;

/// The address of the connected peer; WSAENOTCONN when there is none.
int getpeername(SOCKET s, sockaddr* name, int* length) noexcept;

/// Sends up to `length` bytes; returns the count taken (a stream socket may take fewer).
/// `flags` must be 0 (else WSAEOPNOTSUPP).
int send(SOCKET s, const char* data, int length, int flags) noexcept;

/// Sends one datagram (or, on a stream socket, bytes) to the sockaddr_in at `to`.
int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr* to,
           int toLength) noexcept;

/// Receives up to `length` bytes; 0 when a stream's peer has closed its side. `flags` 0 or
/// MSG_PEEK (the bytes stay queued). A longer datagram fails with WSAEMSGSIZE (see the file
/// comment).
int recv(SOCKET s, char* buffer, int length, int flags) noexcept;

/// recv that also reports the sender in `from` (when not null; `*fromLength` at least 16).
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from,
             int* fromLength) noexcept;

/// Shuts one side (SD_RECEIVE, SD_SEND) or both down; WSAENOTCONN for an unconnected socket.
int shutdown(SOCKET s, int how) noexcept;

/// Waits at most `timeout` milliseconds (negative: without limit, 0: only looks) until one of
/// the `count` sockets shows an event; fills every `revents` and returns how many sockets
/// show one, 0 after the time-out. A socket that names nothing shows POLLNVAL.
int WSAPoll(WSAPOLLFD* sockets, uint32_t count, int timeout) noexcept;

/// The IPv4 addresses of the host `name` (a name or a dotted address), or null with
/// WSAHOST_NOT_FOUND, WSANO_DATA, WSATRY_AGAIN or WSANO_RECOVERY (WSAEFAULT for a null name).
/// The result lives in the calling thread's storage until its next call. Blocks while the
/// resolver asks the network.
hostent* gethostbyname(const char* name) noexcept;

/// Test hook: the next `count` socket calls fail with `error`, as when the system offers no
/// such socket for a while; 0 ends the simulation.
void SimulateSocketFailures(int count, int error) noexcept;

/// Test hook: the socket calls still to fail of the simulation, so that a test can tell how far
/// a caller that retries has got.
[[nodiscard]] int SimulatedSocketFailuresLeft() noexcept;

/// Test hook standing in for an older socket library: WSAStartup offers versions 1.1 up to
/// `highest` (low byte major, high byte minor); a `highest` below 1.1 refuses every version.
/// 0 restores the layer's own highest version, 2.0.
void SimulateWinsockVersion(WORD highest) noexcept;
