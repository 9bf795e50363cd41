/*
 * Carries out the socket, poll and name look-up calls for the Winsock side and turns their
 * outcomes into plain integers. Addresses pass through one pair of converters to and from
 * sockaddr_in, options and poll bits through small mapping functions, and a failed system call
 * comes back as its negated errno. Nothing is kept between calls: the descriptor holds the whole
 * state, including whether it blocks, so the caller owns it from Socket or Accept until Close.
 * Name look-up stands apart, with its own error type and caller-supplied buffers.
 */
#include "platform/net/NetInternal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace net_posix {

namespace {

// No byte swapping here: address and port are already in network order, as sockaddr_in wants them.
// The braces also zero the padding bytes.
sockaddr_in ToSockaddr(Address address) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = address.port;
    result.sin_addr.s_addr = address.address;
    return result;
}

Address FromSockaddr(const sockaddr_in& address) {
    return Address{address.sin_addr.s_addr, address.sin_port};
}

// Reads errno, so the system call must be the last thing done before this; callers pass the call
// itself as the argument. A result of -1 with errno EBADF becomes -EBADF, while 0 or a new
// descriptor passes through.
int Result(int value) {
    return value < 0 ? -errno : value;
}

bool ToLevelAndName(Option option, int* level, int* name) {
    switch (option) {
    case Option::ReuseAddress:
        *level = SOL_SOCKET;
        *name = SO_REUSEADDR;
        return true;
    case Option::Broadcast:
        *level = SOL_SOCKET;
        *name = SO_BROADCAST;
        return true;
    case Option::NoDelay:
        *level = IPPROTO_TCP;
        *name = TCP_NODELAY;
        return true;
    case Option::Error:
        *level = SOL_SOCKET;
        *name = SO_ERROR;
        return true;
    }
    // Reached only for a value outside the enumerators; the callers answer it with -ENOPROTOOPT.
    return false;
}

short ToPollEvents(int events) {
    short result = 0;
    if ((events & kReadable) != 0) {
        result |= POLLIN;
    }
    if ((events & kWritable) != 0) {
        result |= POLLOUT;
    }
    return result;
}

int FromPollEvents(short events) {
    int result = 0;
    if ((events & (POLLIN | POLLPRI)) != 0) {
        result |= kReadable;
    }
    if ((events & POLLOUT) != 0) {
        result |= kWritable;
    }
    // Poll reports errors, hang-ups and invalid descriptors even when they were not asked for, so
    // these three bits can appear in an entry whose events are 0.
    if ((events & POLLERR) != 0) {
        result |= kError;
    }
    if ((events & POLLHUP) != 0) {
        result |= kHangUp;
    }
    if ((events & POLLNVAL) != 0) {
        result |= kInvalid;
    }
    return result;
}

} // namespace

int Socket(SocketKind kind) {
    const int type = kind == SocketKind::Stream ? SOCK_STREAM : SOCK_DGRAM;
    const int protocol = kind == SocketKind::Stream ? IPPROTO_TCP : IPPROTO_UDP;
    return Result(::socket(AF_INET, type | SOCK_CLOEXEC, protocol));
}

int Close(int fd) {
    // A thread polling the descriptor is not woken by close alone; the shut-down wakes it (also
    // on an unconnected datagram socket, where it fails with ENOTCONN after doing so).
    static_cast<void>(::shutdown(fd, SHUT_RDWR));
    // The close is not repeated after EINTR: another thread may already have been given the same
    // descriptor number, and a second close would hit its descriptor.
    if (::close(fd) < 0 && errno != EINTR) {
        // After EINTR the descriptor is closed all the same (Linux).
        return -errno;
    }
    return 0;
}

int SetNonBlocking(int fd, bool nonBlocking) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        return -errno;
    }
    // Changes the one bit and keeps the other status flags, since F_SETFL replaces the whole set.
    // The second system call is skipped when the mode is already right.
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return wanted == flags ? 0 : Result(::fcntl(fd, F_SETFL, wanted));
}

int SetOption(int fd, Option option, int value) {
    int level = 0;
    int name = 0;
    // The pending error can only be read, so setting it is refused before any system call.
    if (option == Option::Error || !ToLevelAndName(option, &level, &name)) {
        return -ENOPROTOOPT;
    }
    return Result(::setsockopt(fd, level, name, &value, sizeof value));
}

int GetOption(int fd, Option option, int* value) {
    int level = 0;
    int name = 0;
    if (!ToLevelAndName(option, &level, &name)) {
        return -ENOPROTOOPT;
    }
    socklen_t length = sizeof *value;
    // Reading SO_ERROR also clears it, so a second read gives 0 until another error arises. The
    // option's value goes to the caller's pointer; the return value tells only whether the read
    // worked.
    return Result(::getsockopt(fd, level, name, value, &length));
}

int Bind(int fd, Address address) {
    // Port 0 lets the system choose a free port, which LocalName then reports.
    const sockaddr_in name = ToSockaddr(address);
    return Result(::bind(fd, reinterpret_cast<const sockaddr*>(&name), sizeof name));
}

int Listen(int fd, int backlog) {
    return Result(::listen(fd, backlog));
}

int Accept(int fd, Address* peer) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        return -errno;
    }
    // On Linux an accepted socket does not inherit O_NONBLOCK from the listening one, so the mode
    // is read above and passed on explicitly.
    const int newFlags = SOCK_CLOEXEC | ((flags & O_NONBLOCK) != 0 ? SOCK_NONBLOCK : 0);
    for (;;) {
        sockaddr_in name{};
        socklen_t length = sizeof name;
        const int accepted = ::accept4(fd, reinterpret_cast<sockaddr*>(&name), &length, newFlags);
        if (accepted >= 0) {
            if (peer != nullptr) {
                *peer = FromSockaddr(name);
            }
            return accepted;
        }
        if (errno != EINTR) {
            return -errno;
        }
    }
}

int Connect(int fd, Address address) {
    const sockaddr_in name = ToSockaddr(address);
    // When a non-blocking connect goes on in the background, its end shows as kWritable in Poll,
    // and GetOption with Option::Error then tells whether it succeeded.
    return Result(::connect(fd, reinterpret_cast<const sockaddr*>(&name), sizeof name));
}

int LocalName(int fd, Address* address) {
    sockaddr_in name{};
    socklen_t length = sizeof name;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&name), &length) < 0) {
        return -errno;
    }
    *address = FromSockaddr(name);
    return 0;
}

int PeerName(int fd, Address* address) {
    sockaddr_in name{};
    socklen_t length = sizeof name;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&name), &length) < 0) {
        return -errno;
    }
    *address = FromSockaddr(name);
    return 0;
}

long Send(int fd, const void* data, size_t length, const Address* to) {
    sockaddr_in name{};
    if (to != nullptr) {
        name = ToSockaddr(*to);
    }
    for (;;) {
        // May send fewer bytes than asked on a stream; the caller must send the rest. With
        // MSG_NOSIGNAL a closed peer gives -EPIPE instead of ending the process.
        const ssize_t sent = to != nullptr
                                 ? ::sendto(fd, data, length, MSG_NOSIGNAL,
                                            reinterpret_cast<const sockaddr*>(&name), sizeof name)
                                 : ::send(fd, data, length, MSG_NOSIGNAL);
        if (sent >= 0) {
            return static_cast<long>(sent);
        }
        if (errno != EINTR) {
            return -errno;
        }
    }
}

long Receive(int fd, void* buffer, size_t length, bool peek, Address* from) {
    for (;;) {
        // Built anew on each try, because recvmsg overwrites the name length and flags in the
        // message. A connected stream supplies no name, which leaves the length short and gives
        // the caller a zero Address.
        sockaddr_in name{};
        iovec part{buffer, length};
        msghdr message{};
        message.msg_name = &name;
        message.msg_namelen = sizeof name;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(fd, &message, peek ? MSG_PEEK : 0);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        if ((message.msg_flags & MSG_TRUNC) != 0) {
            // The rest of the datagram is gone; a cut datagram must not pass for a whole one.
            return -EMSGSIZE;
        }
        if (from != nullptr) {
            *from = message.msg_namelen >= sizeof name ? FromSockaddr(name) : Address{};
        }
        // On a stream 0 means the peer has finished sending; on a datagram socket it can also be
        // an empty datagram.
        return static_cast<long>(received);
    }
}

int Shutdown(int fd, Sides sides) {
    const int how = sides == Sides::Receive ? SHUT_RD : sides == Sides::Send ? SHUT_WR : SHUT_RDWR;
    return Result(::shutdown(fd, how));
}

int Poll(PollEntry* entries, size_t count, int timeoutMs) {
    // Waits watch one socket or a few; more take the heap.
    constexpr size_t kOnStack = 8;
    std::array<pollfd, kOnStack> small;
    std::vector<pollfd> large;
    pollfd* fds = small.data();
    if (count > kOnStack) {
        large.resize(count);
        fds = large.data();
    }
    // The caller's entries are copied because their bits are this layer's own, not the system's.
    for (size_t i = 0; i < count; ++i) {
        fds[i].fd = entries[i].fd;
        fds[i].events = ToPollEvents(entries[i].events);
        fds[i].revents = 0;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int wait = timeoutMs;
    int ready;
    for (;;) {
        ready = ::poll(fds, static_cast<nfds_t>(count), wait);
        if (ready >= 0) {
            break;
        }
        if (errno != EINTR) {
            return -errno;
        }
        // An interrupted wait resumes with only the time left, so repeated signals cannot stretch
        // it: 500 ms interrupted after 120 ms goes on for about 380. A time-out of 0 or below is
        // passed again unchanged, as it has no deadline to keep.
        if (timeoutMs > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
    }
    // Reached only on success; after an error the entries keep their old revents.
    for (size_t i = 0; i < count; ++i) {
        entries[i].revents = FromPollEvents(fds[i].revents);
    }
    return ready;
}

ResolveError ResolveIPv4(const char* name, uint32_t* addresses, int capacity, int* count,
                         char* canonicalName, size_t nameCapacity) {
    *count = 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    const int status = ::getaddrinfo(name, nullptr, &hints, &list);
    switch (status) {
    case 0:
        break;
    case EAI_NONAME:
        return ResolveError::NotFound;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return ResolveError::NoData;
    case EAI_AGAIN:
        return ResolveError::TryAgain;
    default:
        return ResolveError::Failed;
    }
    const char* canonical = list->ai_canonname != nullptr ? list->ai_canonname : name;
    // nameCapacity must be at least 1, since the subtraction is unsigned. With a capacity of 16, a
    // 20-character name keeps 15 bytes and the terminator goes to index 15.
    const size_t length = std::min(std::strlen(canonical), nameCapacity - 1);
    std::memcpy(canonicalName, canonical, length);
    canonicalName[length] = '\0';
    for (const addrinfo* entry = list; entry != nullptr && *count < capacity;
         entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) {
            continue;
        }
        sockaddr_in address;
        std::memcpy(&address, entry->ai_addr, sizeof address);
        bool seen = false;
        // Keeps the resolver's order and drops repeats, so a list of A, B, A yields A, B and a
        // count of 2; repeats use up no capacity.
        for (int i = 0; i < *count; ++i) {
            seen = seen || addresses[i] == address.sin_addr.s_addr;
        }
        if (!seen) {
            addresses[(*count)++] = address.sin_addr.s_addr;
        }
    }
    ::freeaddrinfo(list);
    return *count > 0 ? ResolveError::None : ResolveError::NoData;
}

} // namespace net_posix
