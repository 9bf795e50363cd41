#include "bench/BenchTable.h"
#include "bench/FakeCvtLink.h"
#include "controller/LCvtConnection.h"
#include "controller/LZdvDllConnectionToServer.h"
#include "controller/LZdvLinkContext.h"
#include "controller/NetZdvComDatagram.h"
#include "controller/NetZdvComHandler.h"
#include "conversion/picture/PicRecord.h"
#include "tests/support/FakeZdvController.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// The fake controller on 127.0.0.1, a link context on its control port with the default
// time-outs, and a connection whose handshake succeeded.
struct FakeLink {
    FakeZdvController fake;
    LZdvLinkContext context;
    XRef<LZdvDllConnectionToServer> connection;

    FakeLink() : context(Settings(fake.GetControlPort())) {
        if (fake.IsRunning() && SetZdvLinkContext(&context)) {
            connection = LZdvDllConnectionToServer::Create(FakeZdvController::kLoopback);
        }
    }

    ~FakeLink() {
        connection.Reset();
        static_cast<void>(SetZdvLinkContext(nullptr));
    }

    static LZdvLinkContext::Settings Settings(uint16_t port) {
        LZdvLinkContext::Settings settings;
        settings.controlPort = port;
        return settings;
    }

    // Whether the link is up; otherwise skips the benchmark with the reason.
    bool Ready(benchmark::State& state) {
        if (!connection || !connection->IsConnected()) {
            state.SkipWithError(connection ? connection->GetError().GetText().CStr()
                                           : fake.GetSetupError().c_str());
            return false;
        }
        return true;
    }
};

// The records and colour values of a frame of `count` points.
struct BenchFrame {
    std::vector<PicRecord> records;
    std::vector<PicColorValue> colors;

    explicit BenchFrame(int32_t count)
        : records(static_cast<size_t>(count)), colors(static_cast<size_t>(count)) {
        for (int32_t i = 0; i < count; ++i) {
            records[static_cast<size_t>(i)] = {static_cast<uint16_t>(i & 0x1FFF),
                                               static_cast<int16_t>(i), static_cast<int16_t>(-i),
                                               0};
            colors[static_cast<size_t>(i)] = {0, static_cast<uint8_t>(i % 241), 255,
                                              static_cast<uint8_t>(i)};
        }
    }
};

// Frames of the largest size, 32,767 points with colours (about 360 KB on the wire), sent to the
// controller: range(0) 1 waits for each frame's reply, 0 sends with noWait and reads nothing
// (the socket layer's 10 ms poll task pushes the last bytes out).
void BM_SendFrame(benchmark::State& state) {
    FakeLink link;
    if (!link.Ready(state)) {
        return;
    }
    const bool noWait = state.range(0) == 0;
    const BenchFrame frame(kMaxPicRecords);
    for (auto _ : state) {
        const CError result = link.connection->SendFrame(
            1, frame.records.data(), frame.colors.data(), kMaxPicRecords, 0, nullptr, 0, 0, true,
            false, false, "CAT", "PIC", nullptr, noWait);
        if (result.IsError()) {
            state.SkipWithError(result.GetText().CStr());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t{11} * kMaxPicRecords);
}
BENCHMARK(BM_SendFrame)->Arg(1)->Arg(0)->UseRealTime();

// Frames of the largest size with colours, sent as the conversion output sends them: through a
// pooled connection, its facade and client, each frame waiting for the controller's reply.
// Against the same frames sent on a connection directly (BM_SendFrame/1).
void BM_CvtConnectionFrame(benchmark::State& state) {
    FakeCvtLink link;
    const XRef<LCvtConnectionRef> connection = link.Connect(state);
    if (!connection) {
        return;
    }
    const auto count = static_cast<int32_t>(state.range(0));
    const BenchFrame points(count);
    LCvtFrame frame;
    frame.records = points.records.data();
    frame.colors = points.colors.data();
    frame.count = count;
    frame.display = true;
    frame.catalogueName = "CAT";
    frame.pictureName = "PIC";
    for (auto _ : state) {
        if (!connection->SendFrame(frame)) {
            state.SkipWithError(connection->GetLastError(true).GetText().CStr());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t{11} * count);
}
BENCHMARK(BM_CvtConnectionFrame)->Arg(kMaxPicRecords)->UseRealTime();
VP_BENCHMARK_BASELINE(BM_CvtConnectionFrame, BM_SendFrame);

// The renderer's check of the laser within its hold-off after a success: what every laser frame
// pays once the link is up.
void BM_EnsureLaserDeviceConnectedHeldOff(benchmark::State& state) {
    FakeCvtLink link;
    if (!link.Connect(state)) {
        return;
    }
    CError error;
    if (!EnsureLaserDeviceConnected(&error)) {
        state.SkipWithError(error.GetText().CStr());
        return;
    }
    link.clock.now.fetch_add(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EnsureLaserDeviceConnected(nullptr));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnsureLaserDeviceConnectedHeldOff);

// The round trip of one value query ("ZdvInfo" item 0): request, flush, reply read.
void BM_ValueQueryLatency(benchmark::State& state) {
    FakeLink link;
    if (!link.Ready(state)) {
        return;
    }
    uint32_t value = 0;
    double number = 0;
    for (auto _ : state) {
        const CError result = link.connection->Query("ZdvInfo", 0, 0, 0, 0, value, number, nullptr);
        if (result.IsError()) {
            state.SkipWithError(result.GetText().CStr());
            return;
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ValueQueryLatency)->UseRealTime();

// The announcements of range(0) controllers (127.0.1.x and on, named "ZDV <n>"), in turn, as the
// discovery receives them: each datagram is read and refreshes its controller's entry of the peer
// table, which lists all of them (256 is the table's limit, so each refresh searches a full table
// and compares names without regard to case).
std::vector<std::array<uint8_t, 64>> Announcements(int32_t count) {
    std::vector<std::array<uint8_t, 64>> datagrams(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        uint8_t payload[kZdvComPeerPayload];
        const std::string name = "ZDV " + std::to_string(i);
        BuildZdvComPeerPayload(payload, NetZdvComMessage::kAnnounce, static_cast<uint32_t>(i),
                               0x7F000100u + static_cast<uint32_t>(i), name.c_str());
        static_cast<void>(BuildZdvComDatagram(datagrams[static_cast<size_t>(i)].data(), kZdvComPeer,
                                              payload, kZdvComPeerPayload));
    }
    return datagrams;
}

void BM_AnnouncementHandled(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    const std::vector<std::array<uint8_t, 64>> datagrams = Announcements(count);
    LZdvLinkContext context;
    NetZdvComHandler& handler = context.GetComHandler();
    size_t next = 0;
    for (auto _ : state) {
        const std::array<uint8_t, 64>& datagram = datagrams[next];
        next = next + 1 == datagrams.size() ? 0 : next + 1;
        benchmark::DoNotOptimize(
            handler.HandleDatagram(datagram.data(), 64, FakeZdvController::kLoopback, 8201));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["listed"] = context.GetPeerTable().Snapshot().GetCount();
}
BENCHMARK(BM_AnnouncementHandled)->Arg(256);

// The reading alone of the same announcements: the part of each one that the table's size does
// not change.
void BM_AnnouncementRead(benchmark::State& state) {
    const std::vector<std::array<uint8_t, 64>> datagrams =
        Announcements(static_cast<int32_t>(state.range(0)));
    size_t next = 0;
    NetZdvComMessage message;
    for (auto _ : state) {
        CError error;
        const std::array<uint8_t, 64>& datagram = datagrams[next];
        next = next + 1 == datagrams.size() ? 0 : next + 1;
        benchmark::DoNotOptimize(ParseZdvComDatagram(
            datagram.data(), 64, FakeZdvController::kLoopback, 8201, message, error));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnnouncementRead)->Arg(256);
VP_BENCHMARK_BASELINE(BM_AnnouncementHandled, BM_AnnouncementRead);

} // namespace
