#pragma once

// Fixtures for tests of the controller link: a link context installed for a scope, a fresh
// socket module with running poll tasks, the fake controller on loopback, a clock moved by hand,
// and wire bytes written as text.

#include "controller/LZdvLinkContext.h"
#include "system/archive/CError.h"
#include "system/tasks/LTask.h"
#include "system/tasks/SysTime.h"
#include "tests/modules/SocketFixtures.h"
#include "tests/support/FakeZdvController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/// The time-out of the link in the tests (ticks): the program's own. A sound exchange on loopback
/// takes milliseconds, but on a busy machine the fake's thread or the test's may wait over a
/// second for its turn, and nothing in these tests depends on the length of the bound.
inline constexpr int32_t kTestLinkTimeout = LZdvLinkContext::kDefaultTimeout;
/// The time-out of the link in the tests that run it out (ticks), so that they end quickly. It
/// bounds their handshakes and sound exchanges too, so they keep to few.
inline constexpr int32_t kTestShortLinkTimeout = 100;
/// The connect time-out in the tests; connects on loopback succeed or are refused at once.
inline constexpr int32_t kTestConnectTimeout = 300;
/// The deadline of an exchange of a connection for conversion in the tests that run it out (the
/// others keep the program's): longer than one wait of the short link, so that a controller that
/// stalls an exchange is held off, and short, so that the faults that run it out end quickly.
inline constexpr int32_t kTestShortExchangeDeadline = 150;

/// The link settings of the tests, with the control port `controlPort` and the link's time-out
/// `timeout`.
inline LZdvLinkContext::Settings TestLinkSettings(uint16_t controlPort,
                                                  int32_t timeout = kTestLinkTimeout) {
    LZdvLinkContext::Settings settings;
    settings.controlPort = controlPort;
    settings.connectTimeout = kTestConnectTimeout;
    settings.timeout = timeout;
    return settings;
}

/// The context's clock, moved by hand. Its sleep records the ticks it is asked for and moves the
/// clock on by them; from the `blockAfter`th sleep on it waits for the task's signals instead,
/// so that a receiver that would take steps for ever stops there until Stop wakes it.
class HandClock final : public LZdvTickSourceInterface {
public:
    explicit HandClock(int32_t start) : m_now(start) {}

    [[nodiscard]] int32_t GetTicks() const noexcept override {
        return m_now.load(std::memory_order_acquire);
    }

    uint32_t Sleep(int32_t ticks, uint32_t mask) const noexcept override {
        bool block = false;
        {
            std::lock_guard lock(m_mutex);
            m_sleeps.push_back(ticks);
            block = static_cast<int>(m_sleeps.size()) >= m_blockAfter;
            m_changed.notify_all();
        }
        if (block && mask != 0) {
            return LTask::WaitSignalsForever(GetTask(), mask);
        }
        Advance(ticks);
        return mask != 0 ? LTask::WaitSignals(GetTask(), mask, 0) : 0;
    }

    void Set(int32_t now) const { m_now.store(now, std::memory_order_release); }
    void Advance(int32_t ticks) const { Set(TickAdd(GetTicks(), ticks)); }

    void BlockAfter(int sleeps) {
        std::lock_guard lock(m_mutex);
        m_blockAfter = sleeps;
    }

    std::vector<int32_t> Sleeps() const {
        std::lock_guard lock(m_mutex);
        return m_sleeps;
    }

    bool WaitForSleeps(size_t n) const {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, FakeZdvController::kWaitLimit,
                                  [&] { return m_sleeps.size() >= n; });
    }

private:
    mutable std::atomic<int32_t> m_now;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable std::vector<int32_t> m_sleeps;
    int m_blockAfter = 1 << 30;
};

/// A reply carrying the controller's error `text` (state 2, code 7).
inline FakeZdvController::Reply ErrorReply(std::string text) {
    FakeZdvController::Reply reply;
    reply.state = CError::kError;
    reply.code = 7;
    reply.text = std::move(text);
    return reply;
}

/// The random source of a schedule that never waits longer than the least: always 0.
inline int32_t NoRandom(int32_t /*n*/) {
    return 0;
}

/// Polls `done` until it holds; false when it does not within the fake's wait limit, which only a
/// failing test reaches.
template <class Done>
bool Eventually(Done done) {
    const auto limit = std::chrono::steady_clock::now() + FakeZdvController::kWaitLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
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
