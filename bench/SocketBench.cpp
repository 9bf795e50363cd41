#include "bench/BenchTable.h"
#include "modules/LArchiveSocket.h"
#include "modules/lsockwin/LSocket.h"
#include "modules/lsockwin/LiSocketVCpp.h"
#include "platform/net/Winsock.h"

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
        static_cast<void>(archive.Close(false));
        if (server) {
            static_cast<void>(server->Close());
        }
        static_cast<void>(listener->Close());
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
    static_cast<void>(link.archive.Close(true));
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
    static_cast<void>(link.archive.Close(true));
    echo.join();
    if (link.archive.HasError()) {
        state.SkipWithError(link.archive.GetErrorText().CStr());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SocketArchiveFrameRoundTrip)->Arg(262144)->Arg(16384)->UseRealTime();

// The baselines: raw TCP, two blocking sockets of the Winsock layer connected over 127.0.0.1
// with TCP_NODELAY, each call one system call (send and recv as a program without the socket
// layer makes them).
struct RawLoopback {
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKET server = INVALID_SOCKET;

    bool Connect() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLoopback);
        int length = sizeof address;
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        if (listener == INVALID_SOCKET || client == INVALID_SOCKET ||
            bind(listener, generic, length) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, generic, &length) != 0 || connect(client, generic, length) != 0) {
            return false;
        }
        server = accept(listener, nullptr, nullptr);
        // As the socket archive's immediate flush does: no delay for the last piece of a frame.
        const int on = 1;
        const auto* value = reinterpret_cast<const char*>(&on);
        return server != INVALID_SOCKET &&
               setsockopt(client, IPPROTO_TCP, TCP_NODELAY, value, sizeof on) == 0 &&
               setsockopt(server, IPPROTO_TCP, TCP_NODELAY, value, sizeof on) == 0;
    }

    // Sends all of `data` (the kernel may take it in pieces); false when the connection fails.
    bool SendAll(SOCKET s, const uint8_t* data, int length) const {
        while (length > 0) {
            const int sent = send(s, reinterpret_cast<const char*>(data), length, 0);
            if (sent <= 0) {
                return false;
            }
            data += sent;
            length -= sent;
        }
        return true;
    }

    ~RawLoopback() {
        for (const SOCKET s : {client, server, listener}) {
            if (s != INVALID_SOCKET) {
                static_cast<void>(closesocket(s));
            }
        }
    }
};

// Raw throughput: the frame sent with one send call (the kernel takes it in as many pieces as it
// will), while a thread reads everything in blocks of 64 KiB.
void BM_RawTcpThroughput(benchmark::State& state) {
    RawLoopback link;
    if (!link.Connect()) {
        state.SkipWithError("loopback connection failed");
        return;
    }
    const std::vector<uint8_t> frame(static_cast<size_t>(state.range(0)), 0x5A);
    std::thread reader([&] {
        std::vector<char> buffer(1 << 16);
        while (recv(link.server, buffer.data(), static_cast<int>(buffer.size()), 0) > 0) {
        }
    });
    for (auto _ : state) {
        if (!link.SendAll(link.client, frame.data(), static_cast<int>(frame.size()))) {
            state.SkipWithError("send failed");
            break;
        }
    }
    static_cast<void>(shutdown(link.client, SD_SEND));
    reader.join();
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawTcpThroughput)->Arg(262144)->Arg(16384)->UseRealTime();
VP_BENCHMARK_BASELINE(BM_SocketArchiveFrameThroughput, BM_RawTcpThroughput);

// Raw round trip: the frame sent, read whole by the server end, answered with one byte.
void BM_RawTcpRoundTrip(benchmark::State& state) {
    RawLoopback link;
    if (!link.Connect()) {
        state.SkipWithError("loopback connection failed");
        return;
    }
    const int size = static_cast<int>(state.range(0));
    const std::vector<uint8_t> frame(static_cast<size_t>(size), 0x5A);
    std::thread echo([&] {
        std::vector<char> buffer(static_cast<size_t>(size));
        for (;;) {
            int got = 0;
            while (got < size) {
                const int n = recv(link.server, buffer.data() + got, size - got, 0);
                if (n <= 0) {
                    return;
                }
                got += n;
            }
            if (send(link.server, "!", 1, 0) != 1) {
                return;
            }
        }
    });
    char answer = 0;
    for (auto _ : state) {
        if (!link.SendAll(link.client, frame.data(), size) ||
            recv(link.client, &answer, 1, 0) != 1) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    static_cast<void>(shutdown(link.client, SD_SEND));
    echo.join();
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawTcpRoundTrip)->Arg(262144)->Arg(16384)->UseRealTime();
VP_BENCHMARK_BASELINE(BM_SocketArchiveFrameRoundTrip, BM_RawTcpRoundTrip);

} // namespace
