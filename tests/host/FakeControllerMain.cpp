// The fake laser controller as a program of its own, for the tests that run `vorpane` in a
// process of its own (RenderEndToEnd.py): it serves one loopback address at one control port and
// answers the discovery's requests to announce, until its standard input ends; then it lists what
// it received.
//
//     vp_fake_controller ADDRESS PORT [--silent-after N | --drip MS | --reset-frames-after N]
//
// ADDRESS is a 127.x.x.x address, PORT the control port (the controllers' 8204, which the program
// connects to). The fake listens for datagrams on the discovery port 8201 of ADDRESS, shared with
// the program's discovery, which listens on that port of every address: a request to announce
// sent to ADDRESS reaches the fake alone, and the fake answers it with its announcement ("Fake",
// from ADDRESS) to the requester. It never sends a datagram on its own.
//
// Faults, for the tests of a controller that fails the program:
//     --silent-after N   answers the first N requests, then none (the connections stay open)
//     --drip MS          sends every reply one byte at a time, MS milliseconds apart
//     --reset-frames-after N
//                        answers the first N frame requests, then resets the connection of every
//                        later one: a controller that fails in the middle of a render
//
// Once it listens it prints "listening ADDRESS PORT" and flushes; when it cannot listen it says
// why and exits 1. At the end of its input it prints one line per request, "request OPCODE", in
// the order they arrived, then one line per datagram, "datagram FROM-ADDRESS FROM-PORT", and exits
// 0.

#include "tests/support/FakeZdvController.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The discovery's port, and the name the fake announces.
constexpr uint16_t kDiscoveryPort = 8201;
constexpr const char* kName = "Fake";

// `text` as a whole number in [minimum, maximum]; false when it is not one.
bool ParseNumber(const char* text, unsigned long minimum, unsigned long maximum,
                 unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' && value >= minimum && value <= maximum;
}

int Usage() {
    std::fprintf(stderr, "usage: vp_fake_controller ADDRESS PORT [--silent-after N | --drip MS | "
                         "--reset-frames-after N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        return Usage();
    }
    in_addr parsed{};
    unsigned long port = 0;
    if (inet_pton(AF_INET, argv[1], &parsed) != 1 || (ntohl(parsed.s_addr) >> 24) != 127 ||
        !ParseNumber(argv[2], 1, 65535, port)) {
        std::fprintf(stderr, "vp_fake_controller: '%s' '%s' is no loopback address and port\n",
                     argv[1], argv[2]);
        return 2;
    }
    int silentAfter = -1;
    int dripMs = 0;
    long resetFramesAfter = -1;
    if (argc == 5) {
        unsigned long value = 0;
        if (!ParseNumber(argv[4], 0, 100000, value)) {
            return Usage();
        }
        if (std::strcmp(argv[3], "--silent-after") == 0) {
            silentAfter = static_cast<int>(value);
        } else if (std::strcmp(argv[3], "--drip") == 0 && value > 0) {
            dripMs = static_cast<int>(value);
        } else if (std::strcmp(argv[3], "--reset-frames-after") == 0) {
            resetFramesAfter = static_cast<long>(value);
        } else {
            return Usage();
        }
    }
    const uint32_t address = ntohl(parsed.s_addr);
    FakeZdvController fake(address, static_cast<uint16_t>(port), 1, kDiscoveryPort);
    if (!fake.IsRunning()) {
        std::fprintf(stderr, "vp_fake_controller: %s\n", fake.GetSetupError().c_str());
        return 1;
    }
    fake.SetAnnouncedName(kName, false);
    FakeZdvController::Reply fault;
    fault.dripMs = dripMs;
    for (int i = 0; i < silentAfter; ++i) {
        fake.QueueReply(FakeZdvController::Reply{});
    }
    fault.silent = silentAfter >= 0;
    fake.SetReplyAfterScript(fault);
    if (resetFramesAfter >= 0) {
        FakeZdvController::Reply reset;
        reset.end = FakeZdvController::End::Reset;
        fake.FailFramesAfter(static_cast<size_t>(resetFramesAfter), reset);
    }
    std::printf("listening %s %u\n", argv[1], static_cast<unsigned>(fake.GetControlPort()));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    for (const FakeZdvController::Request& request : fake.GetRequests()) {
        std::printf("request %d\n", static_cast<int>(request.opcode));
    }
    for (const FakeZdvController::Datagram& datagram : fake.GetDatagrams()) {
        in_addr from{};
        from.s_addr = htonl(datagram.from);
        char text[INET_ADDRSTRLEN] = {};
        static_cast<void>(inet_ntop(AF_INET, &from, text, sizeof text));
        std::printf("datagram %s %u\n", text, static_cast<unsigned>(datagram.fromPort));
    }
    return 0;
}
