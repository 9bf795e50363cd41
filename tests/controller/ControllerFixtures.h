#pragma once

// Fixtures for tests of the controller link: a link context installed for a scope, a fresh
// socket module with running poll tasks, the fake controller on loopback, and wire bytes written
// as text.

#include "controller/LZdvLinkContext.h"
#include "tests/modules/SocketFixtures.h"
#include "tests/support/FakeZdvController.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

/// The time-out of the link in the tests (ticks): each exchange is bounded by it, so the faults
/// that must run it out end quickly, while a sound exchange on loopback never comes near it.
inline constexpr int32_t kTestLinkTimeout = 100;
/// The connect time-out in the tests; connects on loopback succeed or are refused at once.
inline constexpr int32_t kTestConnectTimeout = 300;

/// The link settings of the tests, with the control port `controlPort`.
inline LZdvLinkContext::Settings TestLinkSettings(uint16_t controlPort) {
    LZdvLinkContext::Settings settings;
    settings.controlPort = controlPort;
    settings.connectTimeout = kTestConnectTimeout;
    settings.timeout = kTestLinkTimeout;
    return settings;
}

/// A link context installed for the scope; the one before comes back when the scope ends. Every
/// connection of the scope must be gone by then.
class ScopedZdvLinkContext {
public:
    explicit ScopedZdvLinkContext(const LZdvLinkContext::Settings& settings)
        : m_context(settings), m_previous(&GetZdvLinkContext()) {
        EXPECT_TRUE(SetZdvLinkContext(&m_context));
    }
    ~ScopedZdvLinkContext() { EXPECT_TRUE(SetZdvLinkContext(m_previous)); }
    ScopedZdvLinkContext(const ScopedZdvLinkContext&) = delete;
    ScopedZdvLinkContext& operator=(const ScopedZdvLinkContext&) = delete;

    LZdvLinkContext& Get() { return m_context; }

private:
    LZdvLinkContext m_context;
    LZdvLinkContext* m_previous;
};

/// A test with a running fake controller on 127.0.0.1, the link context of the tests on its
/// control port, and a socket module whose poll tasks run.
class FakeControllerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fake.IsRunning()) << fake.GetSetupError(); }

    FakeZdvController fake;
    ScopedSocketModule module{SocketPollTasks::Run};
    ScopedZdvLinkContext context{TestLinkSettings(fake.GetControlPort())};
};

/// A reply whose connection the fake closes or resets after its first `after` bytes.
inline FakeZdvController::Reply Ended(FakeZdvController::End end, size_t after) {
    FakeZdvController::Reply reply;
    reply.end = end;
    reply.endAfter = after;
    return reply;
}

/// Wire bytes written as text: hexadecimal bytes, and texts in double quotes for their
/// characters: Wire("0B FE 03 E8 07 \"ZdvInfo\" 00").
inline std::vector<uint8_t> Wire(const std::string& text) {
    std::vector<uint8_t> bytes;
    size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i])) != 0) {
            ++i;
        } else if (text[i] == '"') {
            const size_t end = text.find('"', i + 1);
            bytes.insert(bytes.end(), text.begin() + static_cast<ptrdiff_t>(i) + 1,
                         text.begin() + static_cast<ptrdiff_t>(end));
            i = end + 1;
        } else {
            bytes.push_back(
                static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
            i += 2;
        }
    }
    return bytes;
}
