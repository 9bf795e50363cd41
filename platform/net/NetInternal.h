#pragma once

// The POSIX side of the Winsock layer, shared by Winsock.cpp (the Winsock calls, which never see
// a POSIX header, because the Winsock and POSIX names collide) and NetPosix.cpp (the POSIX calls,
// which never see Winsock.h).
//
// Every call makes one POSIX call (retrying it when a signal interrupted it) and returns a value
// of 0 or more, or a negated errno value. Addresses and ports are in network byte order.

#include <cstddef>
#include <cstdint>

namespace net_posix {

struct Address {
    uint32_t address = 0;
    uint16_t port = 0;
};

enum class SocketKind { Stream, Datagram };
enum class Option { ReuseAddress, Broadcast, NoDelay, Error };
enum class Sides { Receive, Send, Both };

// Poll event bits of PollEntry.
inline constexpr int kReadable = 0x1;
inline constexpr int kWritable = 0x2;
inline constexpr int kError = 0x4;
inline constexpr int kHangUp = 0x8;
inline constexpr int kInvalid = 0x10;

struct PollEntry {
    int fd;
    int events;
    int revents;
};

// A descriptor, close-on-exec, blocking.
int Socket(SocketKind kind);
// Shuts both sides down (which ends other threads' polls), then closes.
int Close(int fd);
int SetNonBlocking(int fd, bool nonBlocking);
int SetOption(int fd, Option option, int value);
// For Option::Error the value is an errno value.
int GetOption(int fd, Option option, int* value);
int Bind(int fd, Address address);
int Listen(int fd, int backlog);
// accept4, close-on-exec, non-blocking when the listening descriptor is.
int Accept(int fd, Address* peer);
// -EINPROGRESS while a non-blocking connect goes on.
int Connect(int fd, Address address);
int LocalName(int fd, Address* address);
int PeerName(int fd, Address* address);
// Without SIGPIPE; `to` null for send.
long Send(int fd, const void* data, size_t length, const Address* to);
// recvmsg; `from` null when not wanted; -EMSGSIZE for a datagram longer than `length`.
long Receive(int fd, void* buffer, size_t length, bool peek, Address* from);
int Shutdown(int fd, Sides sides);
// poll over the entries; a negative time-out waits without limit.
int Poll(PollEntry* entries, size_t count, int timeoutMs);

enum class ResolveError { None, NotFound, NoData, TryAgain, Failed };

// The IPv4 addresses of `name`, at most `capacity` of them, and its canonical name (cut to
// `nameCapacity` - 1 bytes, terminated).
ResolveError ResolveIPv4(const char* name, uint32_t* addresses, int capacity, int* count,
                         char* canonicalName, size_t nameCapacity);

} // namespace net_posix
