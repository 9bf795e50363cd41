#pragma once

// A UDP socket on every address of the machine at a port the system picks, for the tests that
// must see where a datagram was sent to (a broadcast address, or one address alone): each
// datagram comes with its destination (IP_PKTINFO). POSIX sockets inside, independently of the
// link's code.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class DatagramListener {
public:
    /// Binds the socket; GetPort is 0, with GetSetupError saying why, when that failed.
    DatagramListener();
    ~DatagramListener();
    DatagramListener(const DatagramListener&) = delete;
    DatagramListener& operator=(const DatagramListener&) = delete;

    [[nodiscard]] uint16_t GetPort() const { return m_port; }
    [[nodiscard]] const std::string& GetSetupError() const { return m_setupError; }

    /// Waits at most `limit` for one datagram: true with its bytes and the address it was sent
    /// to (most significant byte first); false when none came.
    bool Receive(std::vector<uint8_t>& r_bytes, uint32_t& r_to, std::chrono::seconds limit) const;

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::string m_setupError;
};
