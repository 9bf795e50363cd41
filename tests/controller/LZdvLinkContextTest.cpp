/*
 * Checks how ReadZdvDiscoverySettings turns registry values and environment variables into the
 * settings of the laser discovery, and that a context made with such settings sends its first
 * request to the address and port they give. The first two tests are tables: each row gets an
 * empty in-memory registry, its own environment table and a new Settings object, so nothing
 * carries over from row to row. The third follows the settings further, into a started context,
 * and compares the datagram that arrives at a local listener. The fixture swaps the process-wide
 * registry backend for the length of a test and puts the former one back afterwards.
 */
#include "controller/LZdvLinkContext.h"

#include "conversion/binding/LCvtParManager.h"
#include "platform/win/RegistryBackend.h"
#include "system/files/LRegKey.h"
#include "tests/controller/ControllerFixtures.h"
#include "tests/support/DatagramListener.h"
#include "tests/support/TableEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBroadcast = 0xFFFFFFFF;
constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFF; // 127.255.255.255
constexpr uint32_t kLaser = 0x0A000007;             // 10.0.0.7

// The registry values and environment variables of one row (empty: not there), and the
// discovery's destination and port that come of them.
struct DiscoveryRow {
    // Shown by SCOPED_TRACE when a check fails, since all rows share the same check lines.
    const char* name;
    const char* addressValue;
    const char* portValue;
    const char* device; // "LaserDevice"
    const char* addressVariable;
    const char* portVariable;
    uint32_t requestAddress;
    // Expected both as the port asked and as the port listened on.
    uint16_t port;
    // The complete message, compared character by character; empty when the row is read without
    // complaint.
    const char* error;
};

// The registry backend is shared by the whole process, so each test here must run between the swap
// in SetUp and the restore in TearDown. Rows may replace the backend as often as they like,
// because only the one found by SetUp is kept.
class DiscoverySettingsTest : public testing::Test {
protected:
    void SetUp() override { m_previous = SetRegistryBackend(MakeMemoryRegistryBackend()); }
    void TearDown() override { static_cast<void>(SetRegistryBackend(std::move(m_previous))); }

    // A fresh registry holding the laser device `device` (none when empty).
    static void StoreDevice(const char* device) {
        static_cast<void>(SetRegistryBackend(MakeMemoryRegistryBackend()));
        // An empty name leaves the value out altogether rather than storing an empty string.
        if (device[0] != '\0') {
            LRegKey key(LCvtParManager::kDeviceKey, true);
            // A failed ASSERT leaves only this helper; the calling test goes on.
            ASSERT_TRUE(key.WriteString(LCvtParManager::kDeviceValue, device));
        }
    }

private:
    // Holds the backend that was active before the test until TearDown hands it back.
    std::unique_ptr<RegistryBackend> m_previous;
};

TEST_F(DiscoverySettingsTest, TheUsersSettingsBeforeTheDeviceBeforeTheDefaults) {
    const DiscoveryRow rows[] = {
        {"nothing set: broadcast to port 8201", "", "", "", "", "", kBroadcast, 8201, ""},
        {"a device name: broadcast", "", "", "Laser 2", "", "", kBroadcast, 8201, ""},
        {"any controller: broadcast", "", "", "0.0.0.0", "", "", kBroadcast, 8201, ""},
        {"a device address: asked alone", "", "", "10.0.0.7", "", "", kLaser, 8201, ""},
        {"an address in parentheses: asked alone", "", "", "Laser (10.0.0.7)", "", "", kLaser, 8201,
         ""},
        {"the registry's address and port", "127.255.255.255", "18201", "10.0.0.7", "", "",
         kLoopbackBroadcast, 18201, ""},
        {"the variables override the registry", "10.0.0.7", "18201", "", "127.255.255.255", "28201",
         kLoopbackBroadcast, 28201, ""},
        {"an empty variable counts as unset", "127.255.255.255", "", "", "", "", kLoopbackBroadcast,
         8201, ""},
        {"a bad address keeps the broadcast", "", "", "10.0.0.7", "laser.local", "", kBroadcast,
         8201,
         "vorPaneMaxDiscoveryAddress: 'laser.local' is no IPv4 address; the discovery asks "
         "255.255.255.255"},
        {"0.0.0.0 is no destination", "0.0.0.0", "", "", "", "", kBroadcast, 8201,
         "DiscoveryAddress: '0.0.0.0' is no IPv4 address; the discovery asks 255.255.255.255"},
        {"a port out of range", "", "65536", "", "", "", kBroadcast, 8201,
         "DiscoveryPort: '65536' is no port (1 to 65535); the discovery keeps port 8201"},
        {"a port with a sign", "", "", "", "", "+8201", kBroadcast, 8201,
         "vorPaneMaxDiscoveryPort: '+8201' is no port (1 to 65535); the discovery keeps port "
         "8201"},
        {"port 0", "", "0", "", "", "", kBroadcast, 8201,
         "DiscoveryPort: '0' is no port (1 to 65535); the discovery keeps port 8201"},
    };
    for (const DiscoveryRow& row : rows) {
        SCOPED_TRACE(row.name);
        static_cast<void>(SetRegistryBackend(MakeMemoryRegistryBackend()));
        {
            LRegKey key(LCvtParManager::kDeviceKey, true);
            const struct {
                const char* name;
                const char* text;
            } values[] = {{"DiscoveryAddress", row.addressValue},
                          {"DiscoveryPort", row.portValue},
                          {LCvtParManager::kDeviceValue, row.device}};
            for (const auto& value : values) {
                if (value.text[0] != '\0') {
                    ASSERT_TRUE(key.WriteString(value.name, value.text));
                }
            }
        }
        TableEnvironment environment;
        environment.variables["vorPaneMaxDiscoveryAddress"] = row.addressVariable;
        if (row.portVariable[0] != '\0') {
            environment.variables["vorPaneMaxDiscoveryPort"] = row.portVariable;
        }
        LZdvLinkContext::Settings settings;
        // Reports a bad value through the returned error but still fills in the settings, so the
        // checks below hold for rows with an error too.
        const CError error = ReadZdvDiscoverySettings(settings, &environment);
        EXPECT_EQ(settings.requestAddress, row.requestAddress);
        EXPECT_EQ(settings.requestPort, row.port);
        EXPECT_EQ(settings.discoveryPort, row.port);
        EXPECT_EQ(settings.discoveryAddress, 0u) << "the discovery listens on every address";
        EXPECT_EQ(std::string(error.GetText().CStr()), row.error);
    }
}

// The discovery window is a setting beside the address, in seconds: the variable before the
// registry value, 1.5 s without either, and a value that is no time from 0 to 60 s keeps it.
TEST_F(DiscoverySettingsTest, TheWindowIsASettingInSeconds) {
    const struct {
        const char* value;
        const char* variable;
        // Hundredths of a second: 0.25 s is 25 ticks, and the default of 1.5 s is 150.
        int32_t ticks;
        const char* error;
    } rows[] = {
        {"", "", 150, ""},
        {"0.5", "", 50, ""},
        {"3", "0.25", 25, ""},
        {"", "0", 0, ""},
        {"", "60", 6000, ""},
        {"", "60.01", 150,
         "vorPaneMaxDiscoveryWindow: '60.01' is no time in seconds (0 to 60); the discovery "
         "waits 1.50 s"},
        {"-1", "", 150,
         "DiscoveryWindow: '-1' is no time in seconds (0 to 60); the discovery waits 1.50 s"},
        {"1.5s", "", 150,
         "DiscoveryWindow: '1.5s' is no time in seconds (0 to 60); the discovery waits 1.50 s"},
        {".", "", 150,
         "DiscoveryWindow: '.' is no time in seconds (0 to 60); the discovery waits 1.50 s"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.value) + " / " + row.variable);
        static_cast<void>(SetRegistryBackend(MakeMemoryRegistryBackend()));
        if (row.value[0] != '\0') {
            LRegKey key(LCvtParManager::kDeviceKey, true);
            ASSERT_TRUE(key.WriteString("DiscoveryWindow", row.value));
        }
        TableEnvironment environment;
        // Always present, so the row with 0.5 in the registry also shows that an empty variable
        // gives way to the registry value.
        environment.variables["vorPaneMaxDiscoveryWindow"] = row.variable;
        LZdvLinkContext::Settings settings;
        const CError error = ReadZdvDiscoverySettings(settings, &environment);
        EXPECT_EQ(settings.discoveryWindow, row.ticks);
        EXPECT_EQ(std::string(error.GetText().CStr()), row.error);
    }
}

// The discovery of a context made with the settings asks where they say: its first request to
// announce (a quick one, sub-type 3) goes to the loopback broadcast address of the tests'
// settings, or to the device's address alone, at the port of the settings.
TEST_F(DiscoverySettingsTest, TheDiscoveryAsksWhereTheSettingsSay) {
    // Declared before the listener and the contexts, so it is destroyed after them.
    const ScopedSocketModule module{SocketPollTasks::Run};
    const DatagramListener listener;
    ASSERT_NE(listener.GetPort(), 0) << listener.GetSetupError();
    const struct {
        const char* name;
        const char* addressVariable;
        const char* device;
        // The destination the datagram was sent to, which tells the two rows apart although the
        // same listener hears both.
        uint32_t to;
    } rows[] = {
        {"the loopback's broadcast address", "127.255.255.255", "Laser 2", kLoopbackBroadcast},
        {"the device's address", "", "Laser (127.0.0.5)", 0x7F000005},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StoreDevice(row.device);
        TableEnvironment environment;
        environment.variables["vorPaneMaxDiscoveryAddress"] = row.addressVariable;
        // The listener's own port, known only at run time, becomes the port to ask.
        environment.variables["vorPaneMaxDiscoveryPort"] = std::to_string(listener.GetPort());
        LZdvLinkContext::Settings settings;
        ASSERT_FALSE(ReadZdvDiscoverySettings(settings, &environment).IsError());
        // The handler listens elsewhere, so that the listener alone hears the request.
        settings.discoveryAddress = FakeZdvController::kLoopback;
        // Must come after the reading, which sets this port to the same number as the request
        // port, here the listener's.
        settings.discoveryPort = 0;
        // A constant in place of chance keeps the run repeatable.
        settings.randomBelow = [](int32_t) { return 0; };
        LZdvLinkContext context(settings);
        context.GetComHandler().Start(true);
        std::vector<uint8_t> bytes;
        uint32_t to = 0;
        ASSERT_TRUE(listener.Receive(bytes, to, FakeZdvController::kWaitLimit));
        EXPECT_EQ(to, row.to);
        // Must stop the test on a shorter datagram, as the next check reads up to begin() + 20.
        ASSERT_GE(bytes.size(), 20u);
        // Only the first 20 bytes are compared: five words of four bytes, highest byte first, the
        // last being the sub-type 3. What follows them is left unchecked.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20),
                  Wire("00 00 00 02 00 00 00 01 00 00 00 00 00 00 00 30 00 00 00 03"));
        EXPECT_TRUE(context.GetComHandler().Stop());
    }
}

} // namespace
