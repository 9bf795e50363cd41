#include "controller/LMVZdvDll.h"

#include "controller/LControllerPreload.h"
#include "controller/LZdvLinkContext.h"
#include "tests/controller/ControllerFixtures.h"
#include "tests/controller/LinkFixtures.h"
#include "tests/support/Gate.h"
#include "tests/support/ScriptedResponder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Reply = FakeZdvController::Reply;

// ---------------------------------------------------------------------------------------------
// Finding a controller.

struct FindRow {
    const char* name;
    bool found;
    uint32_t address;
    const char* foundName;
};

// Searched in order: the search that matches nothing comes first and waits out the window.
TEST_F(ControllerLinkTest, FindControllerByAddressNameOrAnything) {
    LMVZdvDll dll;
    const FindRow rows[] = {
        {"Nobody", false, 0, ""},
        {"Laser 2 (127.0.0.2)", true, kLaser2, "Laser 2"},
        {"Stage left (127.0.0.2)", true, kLaser2, "Laser 2"},
        {"Old (127.0.0.9) new (127.0.0.2)", true, kLaser2, "Laser 2"},
        {"127.0.0.2", true, kLaser2, "Laser 2"},
        {"laser 2", true, kLaser2, "Laser 2"},
        {"", true, kLaser2, "Laser 2"},
    };
    for (const FindRow& row : rows) {
        SCOPED_TRACE(row.name);
        uint32_t address = 1;
        XAString<char> name("stale");
        EXPECT_EQ(dll.FindController(row.name, address, name), row.found);
        EXPECT_EQ(address, row.address);
        EXPECT_STREQ(name.CStr(), row.foundName);
    }
    // The failed search polled once a tick until the window was over, then made a last pass.
    EXPECT_EQ(clock.Sleeps(), std::vector<int32_t>(kWindow, 1));
}

// With an empty name the first controller is taken, unless a later one has "CF-Vekko" in its
// name: the last of those wins.
TEST_F(ControllerLinkTest, AnEmptyNamePrefersTheLastCfVekko) {
    LMVZdvDll dll;
    clock.Advance(kWindow);
    Announce(Loopback(3), "Stage");
    uint32_t address = 0;
    XAString<char> name;
    ASSERT_TRUE(dll.FindController(nullptr, address, name));
    EXPECT_EQ(address, kLaser2);

    Announce(Loopback(4), "CF-Vekko A");
    Announce(Loopback(5), "Hall CF-Vekko B");
    Announce(Loopback(6), "cf-vekko C");
    ASSERT_TRUE(dll.FindController("", address, name));
    EXPECT_EQ(address, Loopback(5));
    EXPECT_STREQ(name.CStr(), "Hall CF-Vekko B");
}

// ---------------------------------------------------------------------------------------------
// Requests, texts and errors.

// A facade used without Init initialises itself on its first operation and carries it out.
TEST_F(ControllerLinkTest, ARequestBeforeInitRuns) {
    LMVZdvDll dll;
    EXPECT_FALSE(dll.IsInitialised());
    ASSERT_TRUE(dll.Select(kLaser2, 1000)) << dll.GetLastError(false).GetText().CStr();
    EXPECT_TRUE(dll.IsInitialised());
    Reply reply;
    reply.value = 42;
    fake.QueueReply(reply);
    uint32_t value = 0;
    double number = 0;
    EXPECT_TRUE(dll.GetValue("ZdvInfo", 0, 0, 0, 0, value, number));
    EXPECT_EQ(value, 42u);
}

// Reading the last error clears it; the list's end is an error of its own.
TEST_F(ControllerLinkTest, GetLastErrorReturnsTheErrorOnceAndTheListEnds) {
    LMVZdvDll dll;
    ASSERT_EQ(dll.ListControllers(true), 1);
    uint32_t address = 0;
    XAString<char> name;
    ASSERT_TRUE(dll.NextController(address, name));
    EXPECT_EQ(address, kLaser2);
    EXPECT_STREQ(name.CStr(), "Laser 2");
    EXPECT_FALSE(dll.NextController(address, name));
    EXPECT_EQ(address, 0u);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_STREQ(dll.PeekLastError().GetErrorText().CStr(), "No more zdvs in current list!");
    EXPECT_STREQ(dll.GetLastError(false).GetErrorText().CStr(), "No more zdvs in current list!");
    EXPECT_EQ(dll.GetLastError(false).GetState(), CError::kNone);

    // The controller's error, with its markup removed on request.
    ASSERT_TRUE(dll.Select(kLaser2, 1000));
    fake.QueueReply(ErrorReply("Item $$c1ZdvInfo$$c0 unknown"));
    uint32_t value = 0;
    double number = 0;
    EXPECT_FALSE(dll.GetValue("ZdvInfo", 0, 0, 0, 0, value, number));
    const CError error = dll.GetLastError(true);
    EXPECT_STREQ(error.GetErrorText().CStr(), "Item ZdvInfo unknown");
    EXPECT_EQ(error.GetCode(), 7);
    EXPECT_FALSE(dll.GetLastError(true).IsError());
}

// Names go out in the controller's code page and texts come back in the Windows code page:
// "Ü" is 0xDC here and 0x9A there; an empty file name goes out as an empty string.
TEST_F(ControllerLinkTest, TextsCrossInTheControllersCodePage) {
    LMVZdvDll dll;
    ASSERT_TRUE(dll.Select(kLaser2, 1000));
    Reply text;
    text.queryText = "\x9A";
    fake.QueueReply(text);
    XAString<char> answer;
    EXPECT_TRUE(dll.GetText("\xDC", 1, 0, 0, 0, answer));
    EXPECT_STREQ(answer.CStr(), "\xDC");

    fake.QueueReply(ErrorReply("\x9A"));
    uint32_t value = 0;
    double number = 0;
    EXPECT_FALSE(dll.GetValue("\xDC", 0, 0, 0, 0, value, number));
    EXPECT_STREQ(dll.GetLastError(false).GetErrorText().CStr(), "\xDC");

    XArray<XAString<char>> files;
    ASSERT_TRUE(files.Append("F\xDC") && files.Append("") && files.Append("G"));
    EXPECT_TRUE(dll.LoadFiles("CAT", "\xDC", files));

    ASSERT_TRUE(fake.WaitForRequests(3));
    const std::vector<FakeZdvController::Request> requests = fake.GetRequests();
    EXPECT_EQ(requests[0].bytes, Wire("0D FE 03 E8 01 01 9A 01 00 00 00"));
    EXPECT_EQ(requests[1].bytes, Wire("0B FE 03 E8 01 9A 00 00 00 00"));
    EXPECT_EQ(requests[2].bytes,
              Wire("11 FE 03 E8 00 03 \"CAT\" 01 9A 03 02 \"F\" 9A 00 01 \"G\" 00 00"));
}

// After Shutdown the facade refuses, and the program-wide services were stopped once.
TEST_F(ControllerLinkTest, ShutdownStopsTheServicesOnceAndRefusesLater) {
    LMVZdvDll dll;
    ASSERT_TRUE(dll.Init());
    ASSERT_TRUE(dll.Select(kLaser2, 1000));
    dll.Shutdown();
    dll.Shutdown();
    EXPECT_TRUE(dll.IsShutDown());
    EXPECT_FALSE(dll.Init());
    EXPECT_EQ(services.pollTaskStops.load(), 1);
    EXPECT_EQ(services.resyncStops.load(), 1);
    EXPECT_TRUE(context.Get().GetPeerTable().IsClosed());
    // The facade's connection is closed.
    EXPECT_TRUE(fake.WaitForDataClosed(1));

    EXPECT_FALSE(dll.Select(kLaser2, 1000));
    EXPECT_STREQ(dll.GetLastError(false).GetErrorText().CStr(), "Dll already shutdown!");
    uint32_t value = 0;
    double number = 0;
    EXPECT_FALSE(dll.GetValue("ZdvInfo", 0, 0, 0, 0, value, number));
    EXPECT_STREQ(dll.GetLastError(false).GetErrorText().CStr(), "Dll already shutdown!");
    EXPECT_EQ(fake.GetHandshakeCount(), 1);
}

// The debug box shows the library's errors; a text from the network is an argument of the
// box's text, never its format, so a controller's "100%s" shows literally.
TEST_F(ControllerLinkTest, TheDebugBoxShowsNetworkTextsLiterally) {
    ScriptedResponder responder;
    ScopedResponder scope(responder);
    LMVZdvDll dll;
    dll.SetDebug(true);
    ASSERT_TRUE(dll.Select(kLaser2, 1000));
    fake.QueueReply(ErrorReply("100%s %d $$c1"));
    uint32_t value = 0;
    double number = 0;
    EXPECT_FALSE(dll.GetValue("ZdvInfo", 0, 0, 0, 0, value, number));
    const std::vector<ScriptedResponder::Box> boxes = responder.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Function called without calling LMVZdvDll::Init () first!");
    EXPECT_EQ(boxes[1].text, "100%s %d $$c1");
    EXPECT_EQ(boxes[1].caption, LMVZdvDll::kDebugCaption);
    EXPECT_EQ(boxes[1].type, MB_ICONERROR | MB_YESNOCANCEL);
}

// ---------------------------------------------------------------------------------------------
// The preload task.

// The host's registry: registrations by code, and the codes fired.
class RecordingNotify final : public LControllerNotifyInterface {
public:
    bool RegisterNotification(int code, LControllerPreload& preload) override {
        std::lock_guard lock(m_mutex);
        registered.push_back(code);
        m_preload = &preload;
        return true;
    }
    void UnregisterNotification(int code, LControllerPreload& /*preload*/) override {
        std::lock_guard lock(m_mutex);
        std::erase(registered, code);
    }
    // The host sends `code` to the registered preload.
    void Fire(int code) {
        LControllerPreload* preload = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (std::find(registered.begin(), registered.end(), code) != registered.end()) {
                preload = m_preload;
            }
        }
        if (preload != nullptr) {
            preload->Notify(code);
        }
    }
    std::vector<int> Registered() {
        std::lock_guard lock(m_mutex);
        return registered;
    }

private:
    std::mutex m_mutex;
    std::vector<int> registered;
    LControllerPreload* m_preload = nullptr;
};

// A body that holds the task until the test opens its gate.
struct HeldBody {
    Gate entered;
    Gate release;
    std::atomic<bool> done{false};

    static void Run(void* self) {
        auto* body = static_cast<HeldBody*>(self);
        body->entered.Open();
        body->release.Wait();
        body->done.store(true);
    }
};

// The task marks itself started before it starts the library: the start-up notification
// returns while the library's start still runs; the shut-down notification joins the task.
TEST(ControllerPreloadTest, StartedBeforeInitStartupWaitsShutdownJoins) {
    HeldBody body;
    RecordingNotify notify;
    LControllerPreload preload(&HeldBody::Run, &body);
    preload.Start(notify);
    preload.Start(notify);
    EXPECT_EQ(notify.Registered(), (std::vector<int>{80, 73}));
    ASSERT_TRUE(body.entered.WaitFor(FakeZdvController::kWaitLimit));

    notify.Fire(LControllerPreload::kSystemStartup);
    EXPECT_TRUE(preload.IsStarted());
    EXPECT_TRUE(preload.IsRunning());
    EXPECT_FALSE(body.done.load());

    std::atomic<bool> doneWhenJoined{false};
    std::thread host([&] {
        notify.Fire(LControllerPreload::kSystemShutdown);
        doneWhenJoined.store(body.done.load());
    });
    body.release.Open();
    host.join();
    EXPECT_TRUE(doneWhenJoined.load());
    EXPECT_FALSE(preload.IsRunning());
    EXPECT_TRUE(notify.Registered().empty());
}

// The program's body starts the library: the discovery of the current context runs afterwards.
TEST(ControllerPreloadTest, TheProgramsBodyStartsTheLibrary) {
    ScopedSocketModule module{SocketPollTasks::Run};
    HandClock clock{1000};
    LZdvLinkContext::Settings settings;
    settings.discoveryAddress = FakeZdvController::kLoopback;
    settings.discoveryPort = 0;
    settings.requestAddress = FakeZdvController::kLoopback;
    settings.tickSource = &clock;
    ScopedZdvLinkContext context(settings);
    RecordingNotify notify;
    LControllerPreload preload;
    preload.Start(notify);
    EXPECT_TRUE(preload.Wait());
    EXPECT_TRUE(preload.Stop());
    EXPECT_FALSE(preload.IsRunning());
    EXPECT_TRUE(context.Get().GetComHandler().IsStarted());
}

// A task that cannot start leaves nothing to wait for: the start-up notification returns at once.
TEST(ControllerPreloadTest, ATaskThatCannotStartIsNotWaitedFor) {
    RecordingNotify notify;
    LControllerPreload preload(
        nullptr, nullptr,
        [](const char*, int, LTaskEntry, int, void*, int) -> LTask* { return nullptr; });
    preload.Start(notify);
    EXPECT_FALSE(preload.Wait());
    EXPECT_FALSE(preload.IsStarted());
    EXPECT_TRUE(preload.Stop());
}

} // namespace
