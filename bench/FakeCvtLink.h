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
