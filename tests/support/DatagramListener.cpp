/*
 * Receives UDP datagrams together with the address each was sent to, on an IPv4 socket. The
 * constructor binds to a port the system picks and reads it back; Receive waits for one datagram
 * and takes the destination from its control data.
 */
#include "tests/support/DatagramListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

DatagramListener::DatagramListener() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in where{};
    where.sin_family = AF_INET;
    socklen_t length = sizeof where;
    // The packet-info option goes on before bind, so a datagram that arrives at once already
    // carries its destination. The chain stops at the first call that fails, which leaves errno
    // for the message.
    if (m_fd < 0 || ::setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        m_setupError = std::string("UDP listener: ") + std::strerror(errno);
        return;
    }
    m_port = ntohs(where.sin_port);
}

DatagramListener::~DatagramListener() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool DatagramListener::Receive(std::vector<uint8_t>& r_bytes, uint32_t& r_to,
                               std::chrono::seconds limit) const {
    pollfd ready{m_fd, POLLIN, 0};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit);
    if (m_fd < 0 || ::poll(&ready, 1, static_cast<int>(ms.count())) != 1) {
        return false;
    }
    // No UDP datagram over IPv4 fills this buffer, so the bytes are not cut.
    r_bytes.assign(65536, 0);
    iovec part{r_bytes.data(), r_bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(m_fd, &message, 0);
    if (n < 0) {
        return false;
    }
    r_bytes.resize(static_cast<size_t>(n));
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            r_to = ntohl(info.ipi_addr.s_addr);
            return true;
        }
    }
    return false;
}
