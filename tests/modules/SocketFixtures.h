#pragma once

// Fixtures for tests on loopback sockets: a fresh socket module per test (its poll tasks running,
// or its visits driven by the test) and a connected TCP pair whose server end is an accepted
// implementation.

#include "modules/lsockwin/LSockWin.h"
#include "modules/lsockwin/LSocket.h"
#include "modules/lsockwin/LiSocketVCpp.h"
#include "system/tasks/SysTime.h"

#include <gtest/gtest.h>

#include <cstdint>

inline constexpr uint32_t kLoopback = 0x7F000001;
/// A time-out no test should wait out (ticks).
inline constexpr int kLongWait = 3000;

/// Milliseconds of the system tick counter since `start`.
inline int Elapsed(int start) {
    return TickDiff(GetSysTicks(), start);
}

/// Installs a fresh module for the scope and removes it again; every socket of the scope must
/// be closed before it ends.
class ScopedSocketModule {
public:
    explicit ScopedSocketModule(SocketPollTasks tasks) : m_module(tasks) {
        EXPECT_TRUE(SetSocketModule(&m_module));
    }
    ~ScopedSocketModule() { EXPECT_TRUE(SetSocketModule(nullptr)); }
    ScopedSocketModule(const ScopedSocketModule&) = delete;
    ScopedSocketModule& operator=(const ScopedSocketModule&) = delete;

    LSockWin& Get() { return m_module; }

private:
    LSockWin m_module;
};

/// A test with a module whose poll visits the test drives (VisitSlow, VisitFast).
class ManualSocketTest : public testing::Test {
protected:
    ScopedSocketModule module{SocketPollTasks::Manual};
};

/// A test with a module whose poll tasks run.
class PolledSocketTest : public testing::Test {
protected:
    ScopedSocketModule module{SocketPollTasks::Run};
};

/// A listener on 127.0.0.1, a client LSocket connected to it and the accepted server end.
struct LoopbackPair {
    XRef<LiSocketVCpp> listener;
    LSocket client;
    XRef<LiSocketBase> server;
    uint16_t port = 0;

    LoopbackPair() = default;
    LoopbackPair(const LoopbackPair&) = delete;
    LoopbackPair& operator=(const LoopbackPair&) = delete;

    ~LoopbackPair() {
        if (server) {
            static_cast<void>(server->Close());
        }
        if (listener) {
            static_cast<void>(listener->Close());
        }
    }

    /// Opens the listener (a port the system picks).
    void Listen() {
        listener = LiSocketVCpp::Create(LiSocketVCpp::Protocol::Tcp);
        ASSERT_TRUE(listener);
        ASSERT_TRUE(listener->Bind(kLoopback, 0));
        ASSERT_TRUE(listener->Listen(8));
        uint32_t address = 0;
        ASSERT_TRUE(listener->GetLocalAddress(address, port));
        EXPECT_EQ(address, kLoopback);
        EXPECT_NE(port, 0);
    }

    /// Listen, connect the client and accept.
    void Connect() {
        ASSERT_NO_FATAL_FAILURE(Listen());
        ASSERT_TRUE(client.Open(LSocket::kProtocolTcp, 0));
        ASSERT_TRUE(client.Connect(kLoopback, port, kLongWait)) << client.GetStatusText().CStr();
        ASSERT_TRUE(listener->Accept(kLongWait, server));
        ASSERT_TRUE(server);
    }
};
