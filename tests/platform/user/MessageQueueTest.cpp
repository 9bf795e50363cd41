#include "platform/user/MessageQueue.h"

#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/UiDriver.h"
#include "platform/win/LastError.h"
#include "platform/win/Time.h"
#include "tests/support/ManualMilliseconds.h"
#include "tests/support/WindowFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Whether the file /proc/.../syscall `path` says that the thread waits in poll (system call 7 on
// x86-64, 271 ppoll).
bool WaitsInPoll(const std::string& path) {
    std::ifstream in(path);
    int call = -1;
    in >> call;
    return call == 7 || call == 271;
}

class MessageQueueTest : public WindowTestBase {
protected:
    // The messages the thread takes now, by name, until the queue is dry.
    Names Drain() {
        WindowLog::Get().Clear();
        DriverPumpUntilIdle();
        return WindowLog::Get().Names();
    }
};

// Posted messages come first in the order posted, then input, then WM_PAINT, then WM_TIMER,
// whatever order they arrived in; a message sent by the thread runs at once.
TEST_F(MessageQueueTest, WinOrderSentPostedInputPaintTimer) {
    ManualMilliseconds clock;
    HWND window = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    SetFocus(window);
    Drain();
    SetTimer(window, 1, 10, nullptr);
    ManualMilliseconds::Advance(20);
    InvalidateRect(window, nullptr, FALSE);
    DriverKey('A', true);
    PostMessageA(window, WM_USER, 1, 0);
    PostMessageA(window, WM_USER + 1, 2, 0);
    WindowLog::Get().Clear();
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
    EXPECT_EQ(WindowLog::Get().Names(), (Names{"w:USER"}));
    // The character of the key comes as a post, before the later input.
    EXPECT_EQ(Drain(), (Names{"w:USER", "w:USER+1", "w:KEYDOWN", "w:CHAR", "w:PAINT", "w:TIMER"}));
    DriverKey('A', false);
    KillTimer(window, 1);
    EXPECT_EQ(Drain(), (Names{"w:KEYUP"}));
}

// WM_QUIT comes after the posts made before it, and GetMessageA answers FALSE for it.
TEST_F(MessageQueueTest, QuitEndsTheLoopAfterThePosts) {
    HWND window = Make("w", WS_POPUP, 0, 0, 10, 10);
    PostQuitMessage(3);
    PostMessageA(window, WM_USER, 0, 0);
    MSG message{};
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.message, WM_USER);
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

// A post from another thread wakes a thread waiting in GetMessageA.
TEST_F(MessageQueueTest, PostFromAnotherThreadWakesGetMessage) {
    HWND window = Make("w", WS_POPUP, 0, 0, 10, 10);
    std::atomic<bool> waiting{false};
    std::thread worker([&] {
        // The main thread is about to wait (or waits already); the post must wake it either way.
        while (!waiting.load()) {
            std::this_thread::yield();
        }
        PostMessageA(window, WM_USER, 42, 0);
    });
    waiting = true;
    MSG message{};
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.message, WM_USER);
    EXPECT_EQ(message.wParam, 42u);
    worker.join();
}

// What a thread finds once the message loops end, run in a child process (the end is for good and
// for the whole process): the bit of each check that failed, 0 when all held. A thread waits in
// GetMessageA, SIGUSR1 blocked; the process-directed SIGUSR1 runs its handler on the main thread,
// which ends the loops (as the program's stop signals do), and the waiting thread wakes: its wait
// was on no signal of its own. From then on GetMessageA answers -1 with a WM_NULL and
// ERROR_NOT_READY at once, every time, though a timer is set; a post is still taken first.
int EndedLoops() {
    struct sigaction action {};
    action.sa_handler = [](int) { EndMessageLoops(); };
    sigaction(SIGUSR1, &action, nullptr);
    std::atomic<pid_t> waiter{0};
    int failed = 0;
    std::thread thread([&] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        SetTimer(nullptr, 0, 60'000, nullptr);
        waiter = gettid();
        MSG message{};
        if (GetMessageA(&message, nullptr, 0, 0) != -1 || message.message != WM_NULL ||
            GetLastError() != ERROR_NOT_READY) {
            failed |= 1;
        }
        if (GetMessageA(&message, nullptr, 0, 0) != -1) {
            failed |= 2;
        }
        PostMessageA(nullptr, WM_USER, 7, 0);
        if (GetMessageA(&message, nullptr, 0, 0) != TRUE || message.message != WM_USER) {
            failed |= 4;
        }
        if (GetMessageA(&message, nullptr, 0, 0) != -1 || !MessageLoopsEnded()) {
            failed |= 8;
        }
    });
    // The signal once the thread waits in poll (system call 7).
    while (waiter.load() == 0 ||
           !WaitsInPoll("/proc/self/task/" + std::to_string(waiter.load()) + "/syscall")) {
        std::this_thread::yield();
    }
    kill(getpid(), SIGUSR1);
    thread.join();
    return failed;
}

// The message loops end for good (EndMessageLoops, from a stop signal's handler): a thread waiting
// in GetMessageA wakes, and waits no more (EndedLoops says each check).
TEST(MessageLoopsEndTest, ASignalHandlerEndsEveryWaitForGood) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(EndedLoops());
    }
    // A child that never wakes is ended after a minute, and fails the case.
    const int ending = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    pollfd end{ending, POLLIN, 0};
    if (ending < 0 || poll(&end, 1, 60'000) != 1) {
        kill(child, SIGKILL);
    }
    if (ending >= 0) {
        close(ending);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the waiting thread did not wake";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks that failed, by bit (EndedLoops)";
}

// A queue holds 10,000 posts; the next fails with ERROR_NOT_ENOUGH_QUOTA and loses nothing.
TEST_F(MessageQueueTest, FloodStopsAtTheQuota) {
    HWND window = Make("w", WS_POPUP, 0, 0, 10, 10);
    for (int i = 0; i < kMaxPostedMessages; ++i) {
        ASSERT_TRUE(PostMessageA(window, WM_USER, static_cast<WPARAM>(i), 0)) << i;
    }
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    MSG message{};
    for (int i = 0; i < kMaxPostedMessages; ++i) {
        ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << i;
        ASSERT_EQ(message.wParam, static_cast<WPARAM>(i));
    }
    EXPECT_TRUE(PostMessageA(window, WM_USER, 0, 0));
    Drain();
}

// Filters of PeekMessageA: by window (and its children) and by message range; PM_NOREMOVE
// leaves the message.
TEST_F(MessageQueueTest, PeekFilters) {
    HWND a = Make("a", WS_POPUP, 0, 0, 10, 10);
    HWND child = Make("c", WS_CHILD, 0, 0, 5, 5, a);
    HWND b = Make("b", WS_POPUP, 0, 0, 10, 10);
    PostMessageA(b, WM_USER, 0, 0);
    PostMessageA(child, WM_USER + 1, 0, 0);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, a, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.hwnd, child);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(message.hwnd, child);
    EXPECT_FALSE(PeekMessageA(&message, a, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, b);
    SetLastError(0);
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Timers on the manual clock: due after their period, one WM_TIMER for a late pump however
// many periods passed, counted again from the message taken; killed and dead windows' timers
// stop; the message times follow the clock.
TEST_F(MessageQueueTest, TimersOnAManualClock) {
    ManualMilliseconds clock;
    HWND window = Make("w", WS_POPUP, 0, 0, 10, 10);
    Drain();
    const DWORD start = timeGetTime();
    ASSERT_EQ(SetTimer(window, 7, 100, nullptr), 7u);
    ASSERT_EQ(SetTimer(window, 8, 250, nullptr), 8u);
    struct Row {
        uint32_t advance;
        Names expected;
    };
    const Row rows[] = {
        {99, {}},
        {1, {"w:TIMER"}},              // 100: timer 7
        {99, {}},                      // 199
        {1, {"w:TIMER"}},              // 200: timer 7
        {50, {"w:TIMER"}},             // 250: timer 8
        {500, {"w:TIMER", "w:TIMER"}}, // 750, late: one each
        {99, {}},                      // 849: next due at 850 (7) and 1000 (8)
        {1, {"w:TIMER"}},
    };
    uint32_t now = 0;
    for (const Row& row : rows) {
        now += row.advance;
        SCOPED_TRACE(now);
        ManualMilliseconds::Advance(row.advance);
        EXPECT_EQ(Drain(), row.expected);
    }
    const auto& entries = WindowLog::Get().entries;
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().wParam, 7u);
    EXPECT_EQ(static_cast<DWORD>(entries.back().time), start + now);
    // Killed: no more of it; a second kill fails.
    EXPECT_TRUE(KillTimer(window, 7));
    SetLastError(0);
    EXPECT_FALSE(KillTimer(window, 7));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ManualMilliseconds::Advance(1000);
    EXPECT_EQ(Drain(), (Names{"w:TIMER"}));
    EXPECT_EQ(WindowLog::Get().entries.back().wParam, 8u);
    // A dead window's timer dies with it.
    DestroyWindow(window);
    ManualMilliseconds::Advance(1000);
    EXPECT_EQ(Drain(), (Names{}));
}

// A pump's pass ends whatever its handlers cost: a timer whose handler takes longer than its
// period (a slow redraw) and the paint that handler asks for come once a pass, though both are
// due again at once; what the handler posts comes in the same pass. Each later pass gives them
// again, so the work goes on at the pace the handler allows.
TEST_F(MessageQueueTest, APassEndsThoughItsTimerIsDueAgain) {
    ManualMilliseconds clock;
    static HWND s_window = nullptr;
    static int s_calls = 0;
    s_window = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    s_calls = 0;
    Drain();
    const UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        ++s_calls;
        ManualMilliseconds::Advance(25);
        InvalidateRect(s_window, nullptr, FALSE);
        PostMessageA(s_window, WM_USER, 0, 0);
    });
    ASSERT_NE(id, 0u);
    ManualMilliseconds::Advance(10);
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        WindowLog::Get().Clear();
        EXPECT_EQ(DriverPumpUntilIdle(1000), 3); // the timer, the post, the paint
        EXPECT_EQ(WindowLog::Get().Names(), (Names{"w:USER", "w:PAINT"}));
        EXPECT_EQ(s_calls, pass);
    }
    // A pass that takes messages one by one ends as the pump's does.
    MSG message{};
    MessagePass pass;
    int taken = 0;
    while (pass.Next(&message) != FALSE && taken < 1000) {
        DispatchMessageA(&message);
        ++taken;
    }
    EXPECT_EQ(taken, 3);
    SetLastError(0);
    EXPECT_EQ(MessagePass().Next(nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

// A timer procedure runs from DispatchMessageA in place of the window's; a thread timer gets an
// id of its own.
TEST_F(MessageQueueTest, TimerProcedures) {
    ManualMilliseconds clock;
    static int calls = 0;
    static UINT_PTR seen = 0;
    calls = 0;
    auto procedure = [](HWND, UINT message, UINT_PTR id, DWORD) {
        EXPECT_EQ(message, WM_TIMER);
        ++calls;
        seen = id;
    };
    const UINT_PTR id = SetTimer(nullptr, 0, 10, procedure);
    ASSERT_NE(id, 0u);
    ManualMilliseconds::Advance(10);
    Drain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, id);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

// Double clicks: a second press within 500 ms (499 counts, 500 does not) and at most 4 pixels
// away, of a CS_DBLCLKS class; the third press is a plain one again.
TEST_F(MessageQueueTest, DoubleClicksByTimeAndDistance) {
    ManualMilliseconds clock;
    ASSERT_NE(Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200), nullptr);
    Drain();
    struct Row {
        const char* name;
        uint32_t wait;
        int dx;
        int dy;
        bool dbl;
    };
    const Row rows[] = {
        {"499 ms", 499, 0, 0, true},     {"500 ms", 500, 0, 0, false},
        {"4 px across", 10, 4, 0, true}, {"5 px across", 10, 5, 0, false},
        {"4 px down", 10, 0, 4, true},   {"5 px down", 10, 0, 5, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ManualMilliseconds::Advance(1000);
        DriverClick(VK_LBUTTON, 50, 50);
        ManualMilliseconds::Advance(row.wait);
        DriverClick(VK_LBUTTON, 50 + row.dx, 50 + row.dy);
        const Names expected =
            row.dbl ? Names{"w:LBUTTONDOWN", "w:LBUTTONUP", "w:LBUTTONDBLCLK", "w:LBUTTONUP"}
                    : Names{"w:LBUTTONDOWN", "w:LBUTTONUP", "w:LBUTTONDOWN", "w:LBUTTONUP"};
        Names got;
        for (const std::string& name : Drain()) {
            if (name.find("BUTTON") != std::string::npos) {
                got.push_back(name);
            }
        }
        EXPECT_EQ(got, expected);
    }
}

// Mouse messages go to the window under the pointer, or to the capture window, in client
// coordinates with the button flags; hidden and disabled windows take none; keys go to the
// focus window; the wheel goes to the focus window and climbs to the parent by default.
TEST_F(MessageQueueTest, InputRouting) {
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200);
    HWND child = Make("child", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top);
    Drain();
    DriverMouseButton(VK_LBUTTON, true, 120, 130);
    Drain();
    ASSERT_FALSE(WindowLog::Get().entries.empty());
    const LoggedMessage& down = WindowLog::Get().entries.back();
    EXPECT_EQ(down.window, "child");
    EXPECT_EQ(down.message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(GET_X_LPARAM(down.lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(down.lParam), 20);
    EXPECT_EQ(down.wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(GetActiveWindow(), top);
    // The capture window takes the move outside it.
    SetCapture(child);
    DriverMoveMouse(350, 250);
    Drain();
    const LoggedMessage& moved = WindowLog::Get().entries.back();
    EXPECT_EQ(moved.window, "child");
    EXPECT_EQ(GET_X_LPARAM(moved.lParam), 240);
    EXPECT_EQ(GET_Y_LPARAM(moved.lParam), 140);
    WindowLog::Get().Clear();
    ReleaseCapture();
    EXPECT_EQ(WindowLog::Get().Names(), (Names{"child:CAPTURECHANGED"}));
    DriverMouseButton(VK_LBUTTON, false, 350, 250);
    EXPECT_EQ(Drain(), (Names{"top:LBUTTONUP"}));
    // Disabled and hidden windows take nothing; the parent takes the click.
    EnableWindow(child, FALSE);
    DriverClick(VK_LBUTTON, 120, 130);
    Names topOnly;
    for (const std::string& name : Drain()) {
        if (name.find("BUTTON") != std::string::npos) {
            topOnly.push_back(name);
        }
    }
    EXPECT_EQ(topOnly, (Names{"top:LBUTTONDOWN", "top:LBUTTONUP"}));
    ShowWindow(top, SW_HIDE);
    DriverClick(VK_LBUTTON, 150, 150);
    EXPECT_EQ(Drain(), (Names{}));
    ShowWindow(top, SW_SHOW);
    EnableWindow(child, TRUE);
    // Keys to the focus window, with the key state of the message; the character after it.
    SetFocus(child);
    Drain();
    const int shift[] = {VK_SHIFT, 0};
    DriverKeyStroke('B', shift);
    Names keys;
    std::vector<WPARAM> characters;
    for (const LoggedMessage& entry : (Drain(), WindowLog::Get().entries)) {
        keys.push_back(entry.window + ":" + LoggedMessages().at(entry.message));
        if (entry.message == WM_CHAR) {
            characters.push_back(entry.wParam);
        }
    }
    EXPECT_EQ(keys, (Names{"child:KEYDOWN", "child:KEYDOWN", "child:CHAR", "child:KEYUP",
                           "child:KEYUP"}));
    EXPECT_EQ(characters, (std::vector<WPARAM>{'B'}));
    // Alt makes system keys.
    const int alt[] = {VK_MENU, 0};
    DriverKeyStroke('X', alt);
    Names system;
    for (const std::string& name : Drain()) {
        system.push_back(name);
    }
    EXPECT_EQ(system, (Names{"child:SYSKEYDOWN", "child:SYSKEYDOWN", "child:SYSCHAR",
                             "child:SYSKEYUP", "child:KEYUP"}));
    // The wheel reaches the focus window and, unhandled, its parent.
    DriverWheel(-WHEEL_DELTA, 150, 150);
    EXPECT_EQ(Drain(), (Names{"child:MOUSEWHEEL", "top:MOUSEWHEEL"}));
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(WindowLog::Get().entries.back().wParam), -WHEEL_DELTA);
}

// SetCursorPos queues a move for the window under the pointer, also without a change;
// GetKeyState follows the messages taken, GetAsyncKeyState the input as it comes.
TEST_F(MessageQueueTest, CursorAndKeyStates) {
    HWND window = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    SetFocus(window);
    Drain();
    EXPECT_TRUE(SetCursorPos(40, 30));
    EXPECT_EQ(Drain(), (Names{"w:MOUSEMOVE"}));
    EXPECT_TRUE(SetCursorPos(40, 30));
    EXPECT_EQ(Drain(), (Names{"w:MOUSEMOVE"}));
    POINT point{};
    GetCursorPos(&point);
    EXPECT_EQ(point.x, 40);
    SetCursorPos(-5, 5000);
    GetCursorPos(&point);
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 1023);
    Drain();
    DriverKey(VK_CONTROL, true);
    EXPECT_NE(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
    EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
    Drain();
    EXPECT_NE(GetKeyState(VK_CONTROL) & 0x8000, 0);
    DriverKey(VK_CONTROL, false);
    Drain();
    EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
    const int start = CursorDisplayCount();
    EXPECT_EQ(ShowCursor(FALSE), start - 1);
    EXPECT_EQ(ShowCursor(TRUE), start);
}

// Dropped files reach the nearest window that accepts them, with the names and the point.
TEST_F(MessageQueueTest, DroppedFiles) {
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND child = Make("child", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
    Drain();
    const char* files[] = {"C:\\a10.lpv", "C:\\a9.lpv"};
    EXPECT_FALSE(DriverDropFiles(child, files, 2, POINT{5, 6}));
    DragAcceptFiles(top, TRUE);
    ASSERT_TRUE(DriverDropFiles(child, files, 2, POINT{5, 6}));
    EXPECT_EQ(Drain(), (Names{"top:DROPFILES"}));
    auto* drop = reinterpret_cast<HDROP>(WindowLog::Get().entries.back().wParam);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    char name[16] = {};
    EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), 9u);
    EXPECT_EQ(DragQueryFileA(drop, 1, name, sizeof(name)), 9u);
    EXPECT_STREQ(name, "C:\\a9.lpv");
    EXPECT_EQ(DragQueryFileA(drop, 0, name, 4), 3u);
    EXPECT_STREQ(name, "C:\\");
    POINT point{};
    EXPECT_TRUE(DragQueryPoint(drop, &point));
    EXPECT_EQ(point.x, 15);
    EXPECT_EQ(point.y, 16);
    DragFinish(drop);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 0u);
}

} // namespace
