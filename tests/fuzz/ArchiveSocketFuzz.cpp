// Fuzz target: the socket archive (LArchiveSocket) reading what a peer sent over a loopback TCP
// connection (the input) before it closed, through the archive primitives; the archive cannot
// seek, so counted fields meet the read ceiling.

#include "modules/LArchiveSocket.h"
#include "modules/lsockwin/LSockWin.h"
#include "modules/lsockwin/LSocket.h"
#include "modules/lsockwin/LiSocketVCpp.h"
#include "tests/fuzz/ArchiveScript.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
// Ticks (10 ms): long enough for loopback, short enough that a stuck read shows as slowness.
constexpr int kWait = 300;
constexpr int kReadTimeout = 5;
// A peer's bytes must fit the loopback buffers, as nothing reads them while they are sent.
constexpr size_t kMaxInput = 65536;

// The socket module and a listener on 127.0.0.1, for the whole fuzz run.
struct Loopback {
    Loopback() : module(SocketPollTasks::Manual) {
        if (!SetSocketModule(&module)) {
            std::abort();
        }
        listener = LiSocketVCpp::Create(LiSocketVCpp::Protocol::Tcp);
        uint32_t address = 0;
        if (!listener || !listener->Bind(kLoopback, 0) || !listener->Listen(8) ||
            !listener->GetLocalAddress(address, port)) {
            std::abort();
        }
    }

    LSockWin module;
    XRef<LiSocketVCpp> listener;
    uint16_t port = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return 0;
    }
    static Loopback* loopback = new Loopback;
    LSocket client;
    XRef<LiSocketBase> server;
    if (!client.Open(LSocket::kProtocolTcp, 0) ||
        !client.Connect(kLoopback, loopback->port, kWait) ||
        !loopback->listener->Accept(kWait, server) || !server) {
        std::abort();
    }
    const int length = static_cast<int>(size);
    if (length > 0 && server->Send(data, length, kWait, LSocket::kSendFlush) != length) {
        std::abort();
    }
    static_cast<void>(server->Close());

    LArchiveSocket archive;
    archive.SetTimeout(kReadTimeout);
    if (archive.SetSocket(client)) {
        static_cast<void>(fuzz::RunScript(archive));
    }
    static_cast<void>(archive.Close(true));
    static_cast<void>(client.Close(true));
    return 0;
}
