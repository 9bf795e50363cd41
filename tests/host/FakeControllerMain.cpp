// The fake laser controller as a program of its own, for the tests that run `vorpane` in a
// process of its own (RenderEndToEnd.py): it serves one loopback address at one control port
// and announces itself on the network until its standard input ends, then lists the requests it
// received.
//
//     vp_fake_controller ADDRESS PORT
//
// ADDRESS is a 127.x.x.x address, PORT the control port (the controllers' 8204, which the program
// connects to). Once it listens it prints "listening ADDRESS PORT" and flushes; when it cannot
// listen it says why and exits 1. At the end of its input it prints one line per request,
// "request OPCODE", in the order they arrived, and exits 0.
//
// The program connects only to a controller its discovery lists, and its discovery listens on
// the discovery port of every address, which every program on the machine shares. So the fake
// announces itself as controllers do, every 50 ms to the broadcast address, which reaches each
// of those programs; where no broadcast can go out (no network), to 127.0.0.1, which reaches one
// of them.

#include "tests/support/FakeZdvController.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The discovery's port, and the name the fake announces.
constexpr uint16_t kDiscoveryPort = 8201;
constexpr const char* kName = "Fake";
constexpr auto kAnnouncementInterval = std::chrono::milliseconds(50);

// Announces `address` until `stop` is set.
void Announce(uint32_t address, const std::atomic<bool>& stop) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        std::perror("vp_fake_controller: socket");
        return;
    }
    const int on = 1;
    static_cast<void>(::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on));
    const std::vector<uint8_t> bytes =
        FakeZdvController::EncodePeerMessage(FakeZdvController::kAnnounce, 1, address, kName);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kDiscoveryPort);
    while (!stop.load()) {
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        if (::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to) < 0) {
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            static_cast<void>(::sendto(fd, bytes.data(), bytes.size(), 0,
                                       reinterpret_cast<sockaddr*>(&to), sizeof to));
        }
        std::this_thread::sleep_for(kAnnouncementInterval);
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vp_fake_controller ADDRESS PORT\n");
        return 2;
    }
    in_addr parsed{};
    char* end = nullptr;
    const unsigned long port = std::strtoul(argv[2], &end, 10);
    if (inet_pton(AF_INET, argv[1], &parsed) != 1 || (ntohl(parsed.s_addr) >> 24) != 127 ||
        end == argv[2] || *end != '\0' || port == 0 || port > 65535) {
        std::fprintf(stderr, "vp_fake_controller: '%s' '%s' is no loopback address and port\n",
                     argv[1], argv[2]);
        return 2;
    }
    const uint32_t address = ntohl(parsed.s_addr);
    FakeZdvController fake(address, static_cast<uint16_t>(port));
    if (!fake.IsRunning()) {
        std::fprintf(stderr, "vp_fake_controller: %s\n", fake.GetSetupError().c_str());
        return 1;
    }
    std::atomic<bool> stop{false};
    std::thread announcer(Announce, address, std::cref(stop));
    std::printf("listening %s %u\n", argv[1], static_cast<unsigned>(fake.GetControlPort()));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    stop.store(true);
    announcer.join();
    for (const FakeZdvController::Request& request : fake.GetRequests()) {
        std::printf("request %d\n", static_cast<int>(request.opcode));
    }
    return 0;
}
