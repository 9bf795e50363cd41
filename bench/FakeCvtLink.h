#pragma once

// The fake controller of the test fixtures as the benchmarks' laser: the connections for
// conversion reach it on loopback through a link context of their own (FakeCvtLink), under the
// device name "Bench".

#include "controller/LCvtConnection.h"
#include "controller/LZdvLinkContext.h"
#include "controller/NetZdvComHandler.h"
#include "tests/support/FakeZdvController.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

// The connections for conversion against the fake on 127.0.0.1, in a link context of their own:
// the discovery listens on loopback and has heard the fake announce itself as "Bench", the clock
// is moved by hand (its sleeps move it on), and the shut-down at the end stops none of the
// program's services.
struct FakeCvtLink {
    class Clock final : public LZdvTickSourceInterface {
    public:
        [[nodiscard]] int32_t GetTicks() const noexcept override { return now.load(); }
        uint32_t Sleep(int32_t ticks, uint32_t /*mask*/) const noexcept override {
            now.fetch_add(ticks > 0 ? ticks : 0);
            return 0;
        }
        mutable std::atomic<int32_t> now{1000};
    };
    class Services final : public LZdvLinkServicesInterface {
    public:
        void StopSocketPollTasks() const noexcept override {}
        void StopSysTimeResync() const noexcept override {}
    };

    FakeZdvController fake;
    Clock clock;
    Services services;
    LZdvLinkContext context;
    bool installed = false;

    FakeCvtLink() : context(Settings(fake.GetControlPort(), clock, services)) {
        installed = fake.IsRunning() && SetZdvLinkContext(&context);
        if (!installed) {
            return;
        }
        NetZdvComHandler& handler = context.GetComHandler();
        handler.Start(true);
        uint32_t address = 0;
        uint16_t port = 0;
        if (!handler.GetLocalAddress(address, port) ||
            !FakeZdvController::SendDatagram(
                FakeZdvController::kLoopback, FakeZdvController::kLoopback, port,
                FakeZdvController::EncodePeerMessage(FakeZdvController::kAnnounce, 1,
                                                     FakeZdvController::kLoopback, "Bench"))) {
            return;
        }
        const auto limit = std::chrono::steady_clock::now() + FakeZdvController::kWaitLimit;
        while (context.GetPeerTable().Snapshot().GetCount() == 0 &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~FakeCvtLink() {
        if (installed) {
            {
                LCvtConnection last;
                last.Shutdown();
            }
            static_cast<void>(SetZdvLinkContext(nullptr));
        }
    }

    static LZdvLinkContext::Settings Settings(uint16_t port, const Clock& clock,
                                              const Services& services) {
        LZdvLinkContext::Settings settings;
        settings.controlPort = port;
        settings.discoveryAddress = FakeZdvController::kLoopback;
        settings.discoveryPort = 0;
        settings.requestAddress = FakeZdvController::kLoopback;
        settings.tickSource = &clock;
        settings.services = &services;
        return settings;
    }

    // A pooled connection to the fake, connected; null (the benchmark skipped with the reason)
    // when that fails.
    XRef<LCvtConnectionRef> Connect(benchmark::State& state) {
        if (!installed) {
            state.SkipWithError(fake.GetSetupError().c_str());
            return XRef<LCvtConnectionRef>();
        }
        XRef<LCvtConnectionRef> connection = GetCvtConnection("Bench");
        CError error;
        if (!connection || !connection->Connect(error)) {
            state.SkipWithError(error.GetText().CStr());
            return XRef<LCvtConnectionRef>();
        }
        return connection;
    }
};
