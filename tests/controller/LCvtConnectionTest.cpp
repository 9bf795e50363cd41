#include "controller/LCvtConnection.h"

#include "controller/LCvtConnectionLink.h"
#include "controller/LZdvLinkContext.h"
#include "conversion/engine/LDxfParser.h"
#include "conversion/engine/LSendTask.h"
#include "conversion/passes/LCvtClock.h"
#include "conversion/passes/LCvtCtx.h"
#include "conversion/picture/LPic.h"
#include "tests/controller/ControllerFixtures.h"
#include "tests/controller/LinkFixtures.h"
#include "tests/conversion/picture/PicTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using Reply = FakeZdvController::Reply;
using End = FakeZdvController::End;

// What a connect asks once it has selected the controller: "ZdvInfo" text item 1 and value
// items 0 and 2.
const std::vector<std::string> kInfoRequests = {"13/1", "11/0", "11/2"};

// The device names of the idle pool, oldest first.
std::vector<std::string> IdleNames(LZdvLinkContext& context) {
    LCvtConnectionPool& pool = context.GetCvtPool();
    LMutexGuard lock(&pool.mutex);
    std::vector<std::string> names;
    for (XRef<LCvtConnection> node = pool.idle.Last(); node; pool.idle.Prev(node)) {
        names.insert(names.begin(), node->GetDeviceName().CStr());
    }
    return names;
}

// ---------------------------------------------------------------------------------------------
// Connect.

// The handlers of the signals a terminal sends (Ctrl+C, hang-up, termination).
std::vector<void (*)(int)> TerminalSignalHandlers() {
    std::vector<void (*)(int)> handlers;
    for (const int signal : {SIGINT, SIGHUP, SIGTERM}) {
        struct sigaction action = {};
        EXPECT_EQ(sigaction(signal, nullptr, &action), 0);
        handlers.push_back(action.sa_handler);
    }
    return handlers;
}

// A named controller: found, selected with the time-out 3000 for every later request, and asked
// for the three "ZdvInfo" items. Connecting installs no handler that could end the process on a
// console event (Ctrl+C would lose the user's unsaved work).
TEST_F(ControllerLinkTest, ConnectSelectsAndChecksTheController) {
    const std::vector<void (*)(int)> handlersBefore = TerminalSignalHandlers();
    const XRef<LCvtConnectionRef> handle = GetCvtConnection("Laser 2");
    ASSERT_TRUE(handle);
    LCvtConnection& connection = handle->Get();
    CError error;
    ASSERT_TRUE(connection.Connect(error)) << error.GetText().CStr();
    EXPECT_EQ(TerminalSignalHandlers(), handlersBefore);
    EXPECT_FALSE(error.IsError());
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_EQ(connection.GetAddress(), kLaser2);
    EXPECT_STREQ(connection.GetDisplayName().CStr(), "Laser 2 (127.0.0.2)");
    EXPECT_EQ(fake.GetHandshakeCount(), 1);
    ASSERT_TRUE(fake.WaitForRequests(3));
    EXPECT_EQ(Requests(), kInfoRequests);
    const std::vector<FakeZdvController::Request> requests = fake.GetRequests();
    EXPECT_EQ(requests[0].bytes, Wire("0D FE 0B B8 01 07 \"ZdvInfo\" 01 00 00 00"));
    EXPECT_EQ(requests[1].bytes, Wire("0B FE 0B B8 07 \"ZdvInfo\" 00 00 00 00"));
    EXPECT_EQ(requests[2].bytes, Wire("0B FE 0B B8 07 \"ZdvInfo\" 02 00 00 00"));

    // Connected under the same name (without regard to case): nothing more on the wire.
    connection.SetDeviceName("Laser 2");
    EXPECT_TRUE(connection.Connect(error));
    EXPECT_EQ(fake.GetRequests().size(), 3u);
    // Another name disconnects.
    connection.SetDeviceName("laser 2");
    EXPECT_FALSE(connection.IsConnected());
}

struct ConnectFailureRow {
    const char* name;
    const char* device;
    std::function<void(FakeZdvController&)> setup;
    const char* text;
};

// Every failure is one error naming the controller when it is known, and leaves the connection
// disconnected. A name from the network stands in the text as it came.
TEST_F(ControllerLinkTest, ConnectFailuresNameTheControllerAndTheCode) {
    // Nothing listens at 127.0.0.7.
    Announce(Loopback(7), "100%s %d");
    const ConnectFailureRow rows[] = {
        {"an address nobody announced", "127.0.0.9", nullptr,
         "Cannot connect to ZDV \"127.0.0.9\"!\nError code: 1010\n"},
        {"a host name must be listed too", "localhost", nullptr,
         "Cannot connect to ZDV \"localhost (127.0.0.1)\"!\nError code: 1010\n"},
        {"the handshake refused", "Laser 2",
         [](FakeZdvController& fake) { fake.AnnounceDataPort(fake.GetRefusedPort()); },
         "Cannot connect to ZDV \"Laser 2 (127.0.0.2)\"!\nError code: 1020\n"},
        {"the items refused", "127.0.0.2",
         [](FakeZdvController& fake) {
             fake.AnnounceDataPort(fake.GetDataPort());
             fake.QueueReply(ErrorReply("No such item"));
         },
         "Cannot connect to ZDV \"Laser 2 (127.0.0.2)\"!\nError code: 1030\n"},
        {"a name with a format in it", "100%s (127.0.0.7)", nullptr,
         "Cannot connect to ZDV \"100%s %d (127.0.0.7)\"!\nError code: 1020\n"},
    };
    for (const ConnectFailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.setup) {
            row.setup(fake);
        }
        const XRef<LCvtConnectionRef> handle = GetCvtConnection(row.device);
        ASSERT_TRUE(handle);
        CError error;
        EXPECT_FALSE(handle->Get().Connect(error));
        EXPECT_STREQ(error.GetErrorText().CStr(), row.text);
        EXPECT_FALSE(handle->Get().IsConnected());
    }
}

// Without a name any controller will do: each listed one is asked, and the lowest address that
// answers wins. Here 127.0.0.2 refuses its handshake, 127.0.0.3 and 127.0.0.4 answer.
TEST_F(ControllerLinkTest, AnyControllerIsTheLowestThatAnswers) {
    FakeZdvController others(Loopback(3), fake.GetControlPort(), 2);
    ASSERT_TRUE(others.IsRunning()) << others.GetSetupError();
    Announce(Loopback(4), "Laser 4");
    Announce(Loopback(3), "Laser 3");
    fake.AnnounceDataPort(fake.GetRefusedPort());

    const XRef<LCvtConnectionRef> handle = GetCvtConnection("");
    CError error;
    ASSERT_TRUE(handle->Get().Connect(error)) << error.GetText().CStr();
    EXPECT_EQ(handle->Get().GetAddress(), Loopback(3));
    EXPECT_STREQ(handle->Get().GetDisplayName().CStr(), "Laser 3 (127.0.0.3)");
    EXPECT_EQ(others.GetHandshakeCount(Loopback(3)), 1);
    EXPECT_EQ(others.GetHandshakeCount(Loopback(4)), 1);
    // One probe each, then the check of the one taken.
    ASSERT_TRUE(others.WaitForRequests(5));
    const std::vector<FakeZdvController::Request> requests = others.GetRequests();
    EXPECT_EQ(requests.front().bytes, Wire("0B FE 03 E8 07 \"ZdvInfo\" 00 00 00 00"));
    EXPECT_EQ(requests.back().bytes, Wire("0B FE 0B B8 07 \"ZdvInfo\" 02 00 00 00"));

    // No controller answers: code 1010 without a name.
    others.AnnounceDataPort(others.GetRefusedPort());
    const XRef<LCvtConnectionRef> none = GetCvtConnection("0.0.0.0");
    error = CError();
    EXPECT_FALSE(none->Get().Connect(error));
    EXPECT_STREQ(error.GetErrorText().CStr(), "Cannot connect to ZDV!\nError code: 1010\n");
}

// After the shut-down a connect fails without a text, returned connections are dropped, and the
// library's services were stopped once.
TEST_F(ControllerLinkTest, AfterShutdownConnectFailsSilently) {
    XRef<LCvtConnectionRef> handle = GetCvtConnection("Laser 2");
    CError error;
    ASSERT_TRUE(handle->Get().Connect(error));
    XRef<LCvtConnectionRef> idle = GetCvtConnection("Laser 3");
    idle.Reset();
    EXPECT_EQ(IdleNames(context.Get()), std::vector<std::string>{"Laser 3"});

    GetCvtConnectionLink().Shutdown();
    EXPECT_TRUE(IdleNames(context.Get()).empty());
    EXPECT_EQ(services.pollTaskStops.load(), 1);
    EXPECT_EQ(services.resyncStops.load(), 1);
    EXPECT_TRUE(context.Get().GetPeerTable().IsClosed());

    handle->Get().Disconnect();
    EXPECT_FALSE(handle->Get().Connect(error));
    EXPECT_FALSE(error.IsError());
    EXPECT_TRUE(error.GetText().IsEmpty());
    handle.Reset();
    EXPECT_TRUE(IdleNames(context.Get()).empty());
    GetCvtConnectionLink().Shutdown();
    EXPECT_EQ(services.pollTaskStops.load(), 1);
}

// ---------------------------------------------------------------------------------------------
// The pool.

TEST_F(ControllerLinkTest, ThePoolLendsEachConnectionToOneHolder) {
    XRef<LCvtConnectionRef> first = GetCvtConnection("Laser 2");
    XRef<LCvtConnectionRef> second = GetCvtConnection("Laser 2");
    ASSERT_TRUE(first && second);
    LCvtConnection* const firstConnection = &first->Get();
    EXPECT_NE(firstConnection, &second->Get());
    first.Reset();
    second.Reset();
    EXPECT_EQ(IdleNames(context.Get()), (std::vector<std::string>{"Laser 2", "Laser 2"}));

    // Found without regard to case, the oldest first.
    XRef<LCvtConnectionRef> again = GetCvtConnection("LASER 2");
    EXPECT_EQ(&again->Get(), firstConnection);
    EXPECT_STREQ(again->Get().GetDeviceName().CStr(), "Laser 2");
    again.Reset();

    // Five returns: the oldest idle connection falls out.
    std::vector<XRef<LCvtConnectionRef>> held;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        held.push_back(GetCvtConnection(name));
    }
    for (XRef<LCvtConnectionRef>& handle : held) {
        handle.Reset();
    }
    EXPECT_EQ(IdleNames(context.Get()), (std::vector<std::string>{"B", "C", "D", "E"}));

    // A connection made outside the pool never enters it.
    XRef<LCvtConnectionRef> own = NewCvtConnection();
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->Get().GetDeviceName().IsEmpty());
    own.Reset();
    EXPECT_EQ(IdleNames(context.Get()).size(), 4u);
}

// The renderer's check connects at most once per hold-off: 3 s after a success nothing happens;
// 6 s after, the pooled connection, still connected, answers at once.
TEST_F(ControllerLinkTest, EnsureLaserDeviceConnectedHoldsOff) {
    CError error;
    ASSERT_TRUE(EnsureLaserDeviceConnected(&error)) << error.GetText().CStr();
    // Without a parameter manager the device is "": any controller, Laser 2 here.
    EXPECT_EQ(IdleNames(context.Get()), std::vector<std::string>{""});
    const int32_t connectedAt = clock.GetTicks();
    const std::vector<std::string> requests = {"11/0", "13/1", "11/0", "11/2"};
    ASSERT_TRUE(fake.WaitForRequests(4));
    EXPECT_EQ(Requests(), requests);

    LCvtHoldOff& holdOff = context.Get().GetHoldOff();
    clock.Advance(300);
    EXPECT_TRUE(EnsureLaserDeviceConnected(nullptr));
    EXPECT_EQ(holdOff.tick, connectedAt);

    clock.Advance(300);
    EXPECT_TRUE(EnsureLaserDeviceConnected(nullptr));
    EXPECT_EQ(holdOff.tick, connectedAt + 600);
    EXPECT_EQ(Requests(), requests);
    EXPECT_EQ(fake.GetHandshakeCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// The conversion engine's output through the link.

// A conversion context whose output goes to the controller at once (the editor flag), and
// nowhere else.
void SetEditorOutput(LCvtCtx& ctx, const char* device) {
    ctx.o_zdv_addr_or_name = XAString<char>(device);
    ctx.o_zdv_tavro = true;
    ctx.o_zdv_display = true;
    ctx.o_zdv_memory = false;
    ctx.o_local_write = false;
    ctx.o_color_hsv = false;
    ctx.o_zdv_cat_name = XAString<char>("Cat");
    ctx.o_zdv_pic_name = XAString<char>("Pic");
}

LPic Stroke() {
    return MakePicture({Pt(0.0, 0.0, 0.0), Pt(0.5, 0.5, 0.0, Rgb(255, 0, 0), true)});
}

// Whether `request` is a frame tagged with the address of Laser 2: opcode 12, the time-out 3000,
// the kind 0 (points without colours or estimate), then the tag.
bool TaggedWithLaser2(const FakeZdvController::Request& request) {
    const std::vector<uint8_t> head = Wire("0C FE 0B B8 00 7F 00 00 02");
    return request.bytes.size() > head.size() &&
           std::equal(head.begin(), head.end(), request.bytes.begin());
}

// The conversion engine's output step for Laser 2 over the program's kind of link: each call
// runs one job's output of a stroke, which goes to the controller at once.
class EditorOutput {
public:
    EditorOutput() {
        m_environment.link = &m_link;
        ctx.o_time_limit_en = false;
        SetEditorOutput(ctx, "Laser 2");
    }

    // The job's output, its error (afresh) in `ctx`.
    bool operator()() {
        ctx.GetError() = CError();
        LDxfParser job(ctx, m_environment);
        static_cast<void>(job.AutoScaling(Stroke()));
        return job.Output(XAString<char>("frame"));
    }

    LCvtCtx ctx;

private:
    LCvtConnectionLink m_link;
    LCvtJobEnvironment m_environment;
};

// The output step sends through a pooled connection tagged with the controller's address. A
// frame that fails disconnects: the next send connects afresh, with a new handshake, instead of
// sending on a dead selection.
TEST_F(ControllerLinkTest, TheOutputStepSendsTaggedFramesAndReconnectsAfterAFailure) {
    EditorOutput output;
    LCvtCtx& ctx = output.ctx;

    EXPECT_TRUE(output()) << ctx.GetError().GetText().CStr();
    ASSERT_TRUE(fake.WaitForRequests(4));
    EXPECT_EQ(Requests(), (std::vector<std::string>{"13/1", "11/0", "11/2", "12"}));
    EXPECT_TRUE(TaggedWithLaser2(fake.GetRequests().back()));
    EXPECT_EQ(fake.GetHandshakeCount(), 1);

    // The link breaks under the frame, and once more under its repair.
    fake.QueueReply(Ended(End::Reset, 0));
    fake.QueueReply(Ended(End::Reset, 0));
    EXPECT_FALSE(output());
    EXPECT_TRUE(ctx.GetError().IsError());
    EXPECT_EQ(fake.GetHandshakeCount(), 2);

    ctx.GetError() = CError();
    EXPECT_TRUE(output()) << ctx.GetError().GetText().CStr();
    EXPECT_EQ(fake.GetHandshakeCount(), 3);
    ASSERT_TRUE(fake.WaitForRequests(10));
    const std::vector<std::string> requests = Requests();
    ASSERT_EQ(requests.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(requests.begin() + 6, requests.begin() + 9), kInfoRequests);
    EXPECT_TRUE(TaggedWithLaser2(fake.GetRequests().back()));
}

// The link's short time-out and exchange deadline, which a stalling controller runs out.
class ControllerLinkStallTest : public ControllerLinkTest {
protected:
    ControllerLinkStallTest()
        : ControllerLinkTest(kTestShortLinkTimeout, kTestShortExchangeDeadline) {}
};

// A controller that keeps a frame's exchange waiting fails it by the exchange's deadline, with
// no repair once the deadline has passed, and is then held off: the frame's retries fail at once
// with the same error, without a handshake or a request, until the hold-off has passed on the
// context's clock; then the controller is asked again.
TEST_F(ControllerLinkStallTest, AControllerThatStopsAnsweringIsHeldOffAfterOneDeadline) {
    EditorOutput output;
    const LCvtCtx& ctx = output.ctx;
    FakeZdvController::Reply silent;
    silent.silent = true;
    // Each byte within a wait of the link, but no reply within the link's time-out: the first
    // attempt fails by its own time-out, its repair by the deadline.
    FakeZdvController::Reply drip;
    drip.dripMs = 300;
    const char* const notAnswering =
        "Cannot connect to ZDV \"Laser 2 (127.0.0.2)\"!\nError code: 1030\n";
    const struct {
        const char* name;
        int goodReplies;
        FakeZdvController::Reply fault;
        std::vector<std::string> requests;
        const char* error;
    } rows[] = {
        {"silent once the data connection is up", 0, silent, {"13/1"}, notAnswering},
        {"silent after the connect's three replies",
         3,
         silent,
         {"13/1", "11/0", "11/2", "12"},
         "UnbufferedReadRaw: Timeout!"},
        {"a drip", 0, drip, {"13/1", "13/1"}, notAnswering},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (int i = 0; i < row.goodReplies; ++i) {
            fake.QueueReply(FakeZdvController::Reply());
        }
        fake.SetReplyAfterScript(row.fault);
        const size_t requests = fake.GetRequests().size();
        EXPECT_FALSE(output());
        EXPECT_STREQ(ctx.GetError().GetErrorText().CStr(), row.error);
        ASSERT_TRUE(fake.WaitForRequests(requests + row.requests.size()));
        const std::vector<std::string> seen = Requests();
        EXPECT_EQ(
            std::vector<std::string>(seen.begin() + static_cast<ptrdiff_t>(requests), seen.end()),
            row.requests);

        // The retries of the frame: held off, without a handshake or a request.
        const int handshakes = fake.GetHandshakeCount();
        for (int retry = 0; retry < 5; ++retry) {
            EXPECT_FALSE(output());
            EXPECT_STREQ(ctx.GetError().GetErrorText().CStr(), row.error);
        }
        EXPECT_EQ(fake.GetHandshakeCount(), handshakes);
        EXPECT_EQ(fake.GetRequests().size(), requests + row.requests.size());

        // Once the hold-off has passed, and the controller answers again, the frame goes out on
        // a fresh connection.
        fake.SetReplyAfterScript(FakeZdvController::Reply());
        clock.Advance(kTestShortExchangeDeadline);
        EXPECT_TRUE(output()) << ctx.GetError().GetText().CStr();
        EXPECT_EQ(fake.GetHandshakeCount(), handshakes + 1);
        // The next row's frame connects afresh.
        GetCvtConnection("Laser 2")->Disconnect();
    }
}

// A controller named by its address, or found by its name, connects as soon as the discovery
// lists it: the connect does not wait for the discovery window to end.
TEST_F(ControllerLinkTest, AListedControllerConnectsWithoutWaitingOutTheWindow) {
    for (const char* device : {"127.0.0.2", "Laser 2", "Laser (127.0.0.2)"}) {
        SCOPED_TRACE(device);
        const XRef<LCvtConnectionRef> handle = GetCvtConnection(device);
        CError error;
        ASSERT_TRUE(handle->Get().Connect(error)) << error.GetText().CStr();
        EXPECT_STREQ(handle->Get().GetControllerName().CStr(), "Laser 2");
    }
    EXPECT_GT(context.Get().GetComHandler().DiscoveryWaitLeft(), 0) << "the window is still open";
    EXPECT_TRUE(clock.Sleeps().empty());
}

// The Send Task keeps a connection of its own; its stop shuts the connections down.
TEST_F(ControllerLinkTest, TheSendTaskSendsOnItsOwnConnectionAndItsStopShutsDown) {
    LCvtConnectionLink link;
    {
        LSendTask task(&link, GetProgramCvtClock());
        CError error;
        task.Submit(Stroke(), &error, false, 0, "Laser 2", true, false, "Cat", "Pic", false);
        EXPECT_FALSE(error.IsError());
        ASSERT_TRUE(fake.WaitForRequests(4));
        EXPECT_TRUE(TaggedWithLaser2(fake.GetRequests().back()));
        EXPECT_TRUE(IdleNames(context.Get()).empty());
        EXPECT_TRUE(task.Stop());
    }
    EXPECT_TRUE(context.Get().GetCvtPool().shutDown.load());
    EXPECT_EQ(services.pollTaskStops.load(), 1);
    EXPECT_EQ(services.resyncStops.load(), 1);
    EXPECT_TRUE(fake.WaitForDataClosed(1));
}

} // namespace
