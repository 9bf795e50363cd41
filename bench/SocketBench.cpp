#include "modules/LArchiveSocket.h"
#include "modules/lsockwin/LSocket.h"
#include "modules/lsockwin/LiSocketVCpp.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr int kWait = 3000;

// A client LSocket connected over 127.0.0.1 to an accepted server end, and an archive sharing
// the client's connection.
struct Loopback {
    XRef<LiSocketVCpp> listener = LiSocketVCpp::Create(LiSocketVCpp::Protocol::Tcp);
    LSocket client;
    XRef<LiSocketBase> server;
    LArchiveSocket archive;

    bool Connect() {
        uint32_t address = 0;
        uint16_t port = 0;
        return listener && listener->Bind(kLoopback, 0) && listener->Listen(1) &&
               listener->GetLocalAddress(address, port) && client.Open(LSocket::kProtocolTcp, 0) &&
               client.Connect(kLoopback, port, kWait) && listener->Accept(kWait, server) &&
               archive.SetSocket(client);
    }

    ~Loopback() {
        (void)archive.Close(false);
        if (server) {
            (void)server->Close();
        }
        (void)listener->Close();
    }
};

// One frame of state.range(0) bytes (a 262 KB laser frame is the controller's largest) written
// through the socket archive and flushed, while a thread on the server end reads everything.
void BM_SocketArchiveFrameThroughput(benchmark::State& state) {
    Loopback link;
    if (!link.Connect()) {
        state.SkipWithError("loopback connection failed");
        return;
    }
    const std::vector<uint8_t> frame(static_cast<size_t>(state.range(0)), 0x5A);
    // Reads until the client end closes the connection.
    std::thread reader([&] {
        std::vector<uint8_t> buffer(1 << 16);
        while (link.server->Receive(buffer.data(), 1, static_cast<int>(buffer.size()), kWait, 0) >
               0) {
        }
    });
    for (auto _ : state) {
        link.archive.WriteRaw(frame.data(), static_cast<int32_t>(frame.size()));
        link.archive.FlushNow();
    }
    (void)link.archive.Close(true);
    reader.join();
    if (link.archive.HasError()) {
        state.SkipWithError(link.archive.GetErrorText().CStr());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SocketArchiveFrameThroughput)->Arg(262144)->Arg(16384)->UseRealTime();

// The latency of one frame: written through the archive and flushed, read whole by the server
// end, answered with one byte that the archive reads.
void BM_SocketArchiveFrameRoundTrip(benchmark::State& state) {
    Loopback link;
    if (!link.Connect()) {
        state.SkipWithError("loopback connection failed");
        return;
    }
    const int size = static_cast<int>(state.range(0));
    const std::vector<uint8_t> frame(static_cast<size_t>(size), 0x5A);
    std::thread echo([&] {
        std::vector<uint8_t> buffer(static_cast<size_t>(size));
        while (link.server->Receive(buffer.data(), size, size, kWait, 0) == size &&
               link.server->Send("!", 1, kWait, LSocket::kSendFlush) == 1) {
        }
    });
    for (auto _ : state) {
        link.archive.WriteRaw(frame.data(), size);
        link.archive.FlushNow();
        benchmark::DoNotOptimize(link.archive.ReadU8());
    }
    (void)link.archive.Close(true);
    echo.join();
    if (link.archive.HasError()) {
        state.SkipWithError(link.archive.GetErrorText().CStr());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SocketArchiveFrameRoundTrip)->Arg(262144)->Arg(16384)->UseRealTime();

} // namespace
