// Work beside the windows (ui::BesideWindows): a pause with messages waiting goes on as soon as the
// loop that took the thread has run them, not a timer's period later, and once in each pass of a
// loop that runs in passes, its windows painted between; the settings held per stack
// are the work's on its fiber and the thread's in its loops, whichever order each side sets them
// in; a call on the wrong stack ends the program with a message rather than loop or nest.

#include "platform/user/BesideWindows.h"

#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes every message waiting, dispatching each; the kinds taken in order.
std::vector<UINT> RunWaiting() {
    std::vector<UINT> taken;
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        taken.push_back(message.message);
        DispatchMessageA(&message);
    }
    return taken;
}

TEST(BesideWindowsTest, APauseGoesOnOnceTheLoopHasNothingWaiting) {
    int steps = 0;
    ui::BesideWindows beside;
    ASSERT_TRUE(beside.Begin([&] {
        for (; steps < 3; ++steps) {
            PostMessageA(nullptr, WM_NULL, 0, 0);
            EXPECT_TRUE(ui::BesideWindows::Pause());
        }
    })) << "no fiber could be made";
    EXPECT_EQ(steps, 0);
    // The loop's messages taken without waiting: each waiting message, then at once the work's
    // turn, which posts the next.
    EXPECT_EQ(RunWaiting(),
              (std::vector<UINT>{WM_NULL, WM_TIMER, WM_NULL, WM_TIMER, WM_NULL, WM_TIMER}));
    EXPECT_EQ(steps, 3);
    EXPECT_FALSE(beside.Running());
}

// A loop that runs its messages in passes (MessagePass, as a dialog's or a menu's loop does)
// goes on with the work once a pass: the window the work changed, painted once in the pass, is
// painted again in the next before the work goes on again, however long the work runs.
TEST(BesideWindowsTest, APassGoesOnWithTheWorkOnceAndPaintsBetween) {
    WNDCLASSA plain{};
    plain.lpfnWndProc = DefWindowProcA;
    plain.lpszClassName = "BesideWindowsTestPlain";
    static const ATOM atom = RegisterClassA(&plain);
    ASSERT_NE(atom, 0);
    HWND window = CreateWindowExA(0, "BesideWindowsTestPlain", "", WS_POPUP | WS_VISIBLE, 0, 0, 20,
                                  20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    RunWaiting();
    int steps = 0;
    ui::BesideWindows beside;
    ASSERT_TRUE(beside.Begin([&] {
        for (; steps < 4; ++steps) {
            InvalidateRect(window, nullptr, FALSE);
            EXPECT_TRUE(ui::BesideWindows::Pause());
        }
    })) << "no fiber could be made";
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        std::vector<UINT> taken;
        MSG message{};
        MessagePass messages;
        while (messages.Next(&message) != FALSE) {
            taken.push_back(message.message);
            DispatchMessageA(&message);
        }
        EXPECT_EQ(taken, (std::vector<UINT>{WM_PAINT, WM_TIMER}));
        EXPECT_EQ(steps, pass);
    }
    RunWaiting();
    EXPECT_FALSE(beside.Running());
    DestroyWindow(window);
}

TEST(BesideWindowsTest, SettingsHeldPerStack) {
    void* setting = nullptr;
    int threadValue = 0;
    int workValue = 0;
    int laterThreadValue = 0;
    ui::BesideWindows beside;
    beside.KeepPerStack({[&] { return setting; }, [&](void* value) { setting = value; }});
    setting = &threadValue;
    std::vector<void*> seen;
    ASSERT_TRUE(beside.Begin([&] {
        seen.push_back(setting);
        void* const outer = setting;
        setting = &workValue;
        PostMessageA(nullptr, WM_NULL, 0, 0);
        ui::BesideWindows::Pause();
        seen.push_back(setting);
        setting = outer;
    }));
    EXPECT_EQ(setting, &threadValue) << "the work's setting reached the windows' loop";
    // The loop's side sets its own meanwhile, and keeps it past the work's end.
    setting = &laterThreadValue;
    RunWaiting();
    EXPECT_FALSE(beside.Running());
    EXPECT_EQ(seen, (std::vector<void*>{&threadValue, &workValue}));
    EXPECT_EQ(setting, &laterThreadValue) << "the work put back what the loop had replaced";
}

TEST(BesideWindowsDeathTest, AWrongCallEndsTheProgramWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Finish from within the work would wait for itself.
    EXPECT_DEATH(
        {
            ui::BesideWindows beside;
            ui::BesideWindows* self = &beside;
            beside.Begin([self] { self->Finish(); });
        },
        "asked to finish from within itself");
    // A second work while one runs: from the thread's loop, and from within the work.
    EXPECT_DEATH(
        {
            ui::BesideWindows beside;
            beside.Begin([] {
                PostMessageA(nullptr, WM_NULL, 0, 0);
                ui::BesideWindows::Pause();
            });
            ui::BesideWindows second;
            second.Begin([] {});
        },
        "begun while other work runs");
    EXPECT_DEATH(
        {
            ui::BesideWindows beside;
            beside.Begin([] {
                ui::BesideWindows nested;
                nested.Begin([] {});
            });
        },
        "begun while other work runs");
}

} // namespace
