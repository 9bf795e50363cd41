#pragma once

// A fixture for the tests of the controller library's facade and the connections for conversion,
// end to end on loopback: the fake controller "Laser 2" on 127.0.0.2, a link context of its own
// (the fake's control port, the discovery listening on 127.0.0.1 with a window of five ticks and
// its requests aimed at the fake, the tests' link time-out and the program's exchange deadline
// or the shorter ones a test runs out, a hand-moved clock, and program-wide services that only
// count their stops), the discovery started and the fake's announcement listed.

#include "controller/LCvtConnection.h"
#include "controller/LZdvLinkContext.h"
#include "controller/NetPeerTable.h"
#include "tests/controller/ControllerFixtures.h"
#include "tests/support/FakeZdvController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

/// 127.0.0.`n`.
constexpr uint32_t Loopback(int n) {
    return 0x7F000000u + static_cast<uint32_t>(n);
}

/// The fake's controller.
inline constexpr uint32_t kLaser2 = Loopback(2);

/// Services whose stops are counted: a shut-down in a test stops nothing the other tests use.
class CountedServices final : public LZdvLinkServicesInterface {
public:
    void StopSocketPollTasks() const noexcept override { pollTaskStops.fetch_add(1); }
    void StopSysTimeResync() const noexcept override { resyncStops.fetch_add(1); }

    mutable std::atomic<int> pollTaskStops{0};
    mutable std::atomic<int> resyncStops{0};
};

class ControllerLinkTest : public testing::Test {
protected:
    /// The discovery window of the tests (ticks of the hand clock).
    static constexpr int32_t kWindow = 5;

    ControllerLinkTest() = default;
    /// A fixture whose link has the time-out `linkTimeout` and whose exchanges for conversion
    /// the deadline `exchangeDeadline` (ticks), for a test that runs them out.
    ControllerLinkTest(int32_t linkTimeout, int32_t exchangeDeadline)
        : m_linkTimeout(linkTimeout), m_exchangeDeadline(exchangeDeadline) {}

    void SetUp() override {
        ASSERT_TRUE(fake.IsRunning()) << fake.GetSetupError();
        fake.SetAnnouncedName("Laser 2", false);
        context.Get().GetComHandler().Start(true);
        uint32_t address = 0;
        ASSERT_TRUE(context.Get().GetComHandler().GetLocalAddress(address, m_port));
        Announce(kLaser2, "Laser 2");
    }

    // Every pooled connection goes with the shut-down, so that the context has no users left.
    void TearDown() override {
        LCvtConnection last;
        last.Shutdown();
    }

    /// The controller at `address` announces itself as `name`; returns once the table lists it.
    void Announce(uint32_t address, const std::string& name) {
        ASSERT_TRUE(FakeZdvController::SendDatagram(
            address, FakeZdvController::kLoopback, m_port,
            FakeZdvController::EncodePeerMessage(FakeZdvController::kAnnounce, 1, address, name)));
        ASSERT_TRUE(Eventually([&] { return Listed(address, name); }));
    }

    /// Whether the peer table lists `address` under `name`.
    bool Listed(uint32_t address, const std::string& name) {
        for (const NetPeerEntry& entry : context.Get().GetPeerTable().Snapshot()) {
            if (entry.address == address && name == entry.name.CStr()) {
                return true;
            }
        }
        return false;
    }

    /// The requests the fake received, as opcode and the item's selector a ("13/1", "11/0"); a
    /// frame as "12".
    std::vector<std::string> Requests() {
        std::vector<std::string> seen;
        for (const FakeZdvController::Request& request : fake.GetRequests()) {
            std::string text = std::to_string(request.opcode);
            if (request.opcode == 11 || request.opcode == 13) {
                // The selector a follows the name, which is "ZdvInfo" here.
                const auto at = request.bytes.end() - 4;
                text += "/" + std::to_string(*at);
            }
            seen.push_back(text);
        }
        return seen;
    }

    LZdvLinkContext::Settings Settings() const {
        LZdvLinkContext::Settings settings = TestLinkSettings(fake.GetControlPort(), m_linkTimeout);
        settings.discoveryAddress = FakeZdvController::kLoopback;
        settings.discoveryPort = 0;
        settings.requestAddress = kLaser2;
        settings.requestPort = fake.GetUdpPort();
        settings.discoveryWindow = kWindow;
        settings.exchangeDeadline = m_exchangeDeadline;
        settings.randomBelow = [](int32_t) { return 0; };
        settings.tickSource = &clock;
        settings.services = &services;
        return settings;
    }

private:
    // Before the context, which is made with them.
    int32_t m_linkTimeout = kTestLinkTimeout;
    int32_t m_exchangeDeadline = LZdvLinkContext::kDefaultExchangeDeadline;

protected:
    FakeZdvController fake{kLaser2};
    ScopedSocketModule module{SocketPollTasks::Run};
    HandClock clock{1000};
    CountedServices services;
    ScopedZdvLinkContext context{Settings()};

private:
    uint16_t m_port = 0;
};
