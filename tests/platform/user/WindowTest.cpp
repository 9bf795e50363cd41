/*
 * Drives the window layer through its Win32 calls and compares the messages, handles, rectangles
 * and errors that come back. The fixture's Make creates windows of a class that writes each
 * message it gets to the shared WindowLog as "name:MESSAGE". A test therefore clears the log right
 * before the action it measures, or the messages of creation would be counted too. A hook in the
 * log lets a test act from inside a handler. Posted messages and painting wait until
 * DriverPumpUntilIdle runs. Since failures are told apart by the last error, it is reset before
 * most calls that should fail.
 */
#include "platform/user/Window.h"

#include "platform/controls/CommonControls.h"
#include "platform/controls/MessageBox.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/win/LastError.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/WindowFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Names = std::vector<std::string>;

class WindowTest : public WindowTestBase {};

// Each action on a logging window against the messages it and its neighbours get, in order.
TEST_F(WindowTest, ActionsGiveWin32sMessageSequences) {
    // The rows are one continuous story: each starts from the state the rows before it left, so
    // they can't be reordered or run alone.
    struct Row {
        const char* name;
        std::function<void(WindowTest&)> action;
        Names expected;
    };
    // The actions capture these by reference, so a handle stored by a creating row is there for
    // the later ones.
    HWND top = nullptr;
    HWND other = nullptr;
    HWND child = nullptr;
    const Row rows[] = {
        {"create a hidden pop-up",
         [&](WindowTest& t) { top = t.Make("a", WS_POPUP, 10, 20, 200, 100); },
         {"a:NCCREATE", "a:CREATE", "a:SIZE", "a:MOVE"}},
        {"create a sizable window",
         [&](WindowTest& t) { other = t.Make("b", WS_OVERLAPPEDWINDOW, 300, 20, 200, 150); },
         {"b:GETMINMAXINFO", "b:NCCREATE", "b:CREATE", "b:SIZE", "b:MOVE"}},
        {"show: activated and focused",
         [&](WindowTest&) { ShowWindow(top, SW_SHOW); },
         {"a:SHOWWINDOW", "a:POSCHANGING", "a:NCACTIVATE", "a:ACTIVATE", "a:SETFOCUS",
          "a:POSCHANGED"}},
        {"create a visible child",
         [&](WindowTest& t) {
             // A visible child is created and then shown, so the parent hears of it before the
             // child's own show messages. It is not activated and gets no focus.
             child = t.Make("c", WS_CHILD | WS_VISIBLE, 5, 5, 50, 30, top, 0, 7);
         },
         {"c:NCCREATE", "c:CREATE", "c:SIZE", "c:MOVE", "a:PARENTNOTIFY", "c:SHOWWINDOW",
          "c:POSCHANGING", "c:POSCHANGED"}},
        {"move only",
         [&](WindowTest&) {
             // The window goes from (10, 20) to (30, 40). The zero size is ignored because of
             // SWP_NOSIZE, so no SIZE follows.
             SetWindowPos(top, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
         },
         {"a:POSCHANGING", "a:POSCHANGED", "a:MOVE"}},
        {"size only",
         [&](WindowTest&) {
             // From 200 by 100 to 220 by 110. The position is masked out this time, so SIZE comes
             // without MOVE.
             SetWindowPos(top, nullptr, 0, 0, 220, 110, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
         },
         {"a:POSCHANGING", "a:POSCHANGED", "a:SIZE"}},
        {"size a sizing frame: min-max asked",
         [&](WindowTest&) {
             // This window has a sizing frame, so its limits are asked for after POSCHANGING and
             // before the size is settled. The plain pop-up in the row above is not asked.
             SetWindowPos(other, nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
         },
         {"b:POSCHANGING", "b:GETMINMAXINFO", "b:POSCHANGED", "b:SIZE"}},
        {"nothing changes: no POSCHANGED",
         [&](WindowTest&) {
             // The flags mask out every kind of change. POSCHANGING is still sent, since its
             // handler could ask for a change, but there is nothing to report afterwards.
             SetWindowPos(top, nullptr, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
         },
         {"a:POSCHANGING"}},
        {"no changing message asked",
         [&](WindowTest&) {
             // x goes from 30 to 31, a real change, because an unchanged place would give no
             // POSCHANGED either.
             SetWindowPos(top, nullptr, 31, 40, 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
         },
         {"a:POSCHANGED", "a:MOVE"}},
        {"topmost",
         [&](WindowTest&) {
             // Only the place in the z-order changes, so neither MOVE nor SIZE follows.
             SetWindowPos(other, HWND_TOPMOST, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
         },
         {"b:POSCHANGING", "b:POSCHANGED"}},
        {"capture taken by another window",
         [&](WindowTest&) {
             // Three calls give two messages, since only a window that loses the capture is told:
             // the first call takes it from nobody, the second from the pop-up, and the release
             // from the child.
             SetCapture(top);
             SetCapture(child);
             ReleaseCapture();
         },
         {"a:CAPTURECHANGED", "c:CAPTURECHANGED"}},
        {"focus to the child",
         [&](WindowTest&) { SetFocus(child); },
         {"a:KILLFOCUS", "c:SETFOCUS"}},
        {"disable the focused child",
         [&](WindowTest&) { EnableWindow(child, FALSE); },
         {"c:KILLFOCUS", "c:ENABLE"}},
        {"hide the active window",
         [&](WindowTest&) { ShowWindow(top, SW_HIDE); },
         {"a:SHOWWINDOW", "a:POSCHANGING", "a:NCACTIVATE", "a:ACTIVATE", "a:POSCHANGED"}},
        {"destroy the child",
         [&](WindowTest&) { DestroyWindow(child); },
         {"a:PARENTNOTIFY", "c:POSCHANGING", "c:POSCHANGED", "c:DESTROY", "c:NCDESTROY"}},
        {"close a hidden window: destroyed by default, nothing to hide",
         [&](WindowTest&) { SendMessageA(other, WM_CLOSE, 0, 0); },
         {"b:CLOSE", "b:DESTROY", "b:NCDESTROY"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops what the row before logged, so the names compared below come from this action
        // alone.
        WindowLog::Get().Clear();
        row.action(*this);
        EXPECT_EQ(WindowLog::Get().Names(), row.expected);
    }
    // The default handling of WM_CLOSE in the last row destroyed this window.
    EXPECT_FALSE(IsWindow(other));
}

// A window with children goes children last for WM_DESTROY and first for WM_NCDESTROY; its
// owned windows go before it.
TEST_F(WindowTest, DestructionOrder) {
    HWND parent = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    // For a pop-up the parent argument names the owner, while for the WS_CHILD windows below it
    // names the parent. GetParent returns the owner here for that reason.
    HWND owned = Make("o", WS_POPUP, 0, 0, 50, 50, parent);
    HWND child = Make("c", WS_CHILD, 0, 0, 50, 50, parent);
    HWND grandchild = Make("g", WS_CHILD, 0, 0, 10, 10, child);
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(GetParent(owned), parent);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), parent);
    WindowLog::Get().Clear();
    ASSERT_TRUE(DestroyWindow(parent));
    Names destroyed;
    for (const std::string& entry : WindowLog::Get().Names()) {
        // Matches both DESTROY and NCDESTROY and leaves out the messages of hiding the visible
        // parent, which are not the subject here.
        if (entry.find("DESTROY") != std::string::npos) {
            destroyed.push_back(entry);
        }
    }
    // The owned window is completely gone before the parent gets WM_DESTROY. Then the messages run
    // down the tree, p, c, g, and back up, g, c, p.
    EXPECT_EQ(destroyed, (Names{"o:DESTROY", "o:NCDESTROY", "p:DESTROY", "c:DESTROY", "g:DESTROY",
                                "g:NCDESTROY", "c:NCDESTROY", "p:NCDESTROY"}));
    for (HWND window : {parent, owned, child, grandchild}) {
        EXPECT_FALSE(IsWindow(window));
    }
}

// A window that destroys itself inside its own handler (and again inside WM_DESTROY) ends once.
TEST_F(WindowTest, DestroyedInsideItsOwnHandlerEndsOnce) {
    HWND window = Make("self", WS_POPUP, 0, 0, 10, 10);
    int destroys = 0;
    // Returning true answers the message with the result set here; returning false lets normal
    // handling go on. The message is logged in both cases, as the names below show.
    WindowLog::Get().hook = [&](HWND w, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message == WM_USER) {
            EXPECT_TRUE(DestroyWindow(w));
            // The handle is dead as soon as the inner call returns, although the window's own
            // handler is still running.
            EXPECT_FALSE(IsWindow(w));
            result = 1;
            return true;
        }
        if (message == WM_DESTROY) {
            ++destroys;
            EXPECT_TRUE(DestroyWindow(w)); // Already going: nothing more.
        }
        return false;
    };
    WindowLog::Get().Clear();
    // The result set in the hook still reaches the sender, even though the window ended while it
    // handled the message.
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 1);
    EXPECT_EQ(destroys, 1);
    EXPECT_EQ(WindowLog::Get().Names("self"),
              (Names{"self:USER", "self:DESTROY", "self:NCDESTROY"}));
    SetLastError(0);
    // A second destroy succeeds only while the first is under way. Once the window is gone, the
    // handle is refused like any other stale one.
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Every call with a handle that names no window fails with ERROR_INVALID_WINDOW_HANDLE.
TEST_F(WindowTest, StaleHandlesAreRefused) {
    HWND window = Make("gone", WS_POPUP, 0, 0, 10, 10);
    ASSERT_TRUE(DestroyWindow(window));
    // Valid output arguments, so the handle is the only reason the calls below have to fail.
    RECT rect{};
    POINT point{};
    // The failure value differs from call to call, FALSE, 0 or null, so each row compares with its
    // own and returns true when the call was refused.
    struct Row {
        const char* name;
        std::function<bool()> call;
    };
    const Row rows[] = {
        {"DestroyWindow", [&] { return DestroyWindow(window) == FALSE; }},
        {"PostMessageA", [&] { return PostMessageA(window, WM_USER, 0, 0) == FALSE; }},
        {"SendMessageA", [&] { return SendMessageA(window, WM_USER, 0, 0) == 0; }},
        {"SetWindowPos",
         [&] { return SetWindowPos(window, nullptr, 0, 0, 1, 1, SWP_NOZORDER) == FALSE; }},
        {"ShowWindow", [&] { return ShowWindow(window, SW_SHOW) == FALSE; }},
        {"GetWindowRect", [&] { return GetWindowRect(window, &rect) == FALSE; }},
        {"GetClientRect", [&] { return GetClientRect(window, &rect) == FALSE; }},
        {"ClientToScreen", [&] { return ClientToScreen(window, &point) == FALSE; }},
        {"SetWindowLongPtrA", [&] { return SetWindowLongPtrA(window, GWLP_USERDATA, 1) == 0; }},
        {"GetParent", [&] { return GetParent(window) == nullptr; }},
        {"SetFocus", [&] { return SetFocus(window) == nullptr; }},
        {"SetTimer", [&] { return SetTimer(window, 1, 100, nullptr) == 0; }},
        {"InvalidateRect", [&] { return InvalidateRect(window, nullptr, TRUE) == FALSE; }},
        {"CreateWindowExA child",
         [&] {
             // Here the stale handle is the parent, and no child may be created under it.
             return CreateWindowExA(0, WindowLog::kClass, "", WS_CHILD, 0, 0, 1, 1, window, nullptr,
                                    nullptr, nullptr) == nullptr;
         }},
        {"SetWindowTextA", [&] { return SetWindowTextA(window, "x") == FALSE; }},
        {"MonitorFromWindow",
         [&] { return MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST) == nullptr; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without the reset, a call that set no error would pass on the one left by the row
        // before.
        SetLastError(0);
        EXPECT_TRUE(row.call());
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    }
    EXPECT_FALSE(IsWindow(window));
}

// 100,000 windows made and destroyed: every old handle is refused, also where its slot holds a
// newer window.
TEST_F(WindowTest, HundredThousandWindowsLeaveNoHandleBehind) {
    // The system's window classes load their shared cursors with the first window; count after.
    InitCommonControls();
    // The windows made below must leave this count unchanged.
    const uint32_t before = LiveWindowCount();
    std::vector<HWND> old;
    old.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        HWND window = CreateWindowExA(0, WindowLog::kClass, "", WS_POPUP, 0, 0, 1, 1, nullptr,
                                      nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr) << i;
        ASSERT_TRUE(DestroyWindow(window)) << i;
        // Kept after its window is gone, to be tried again once a newer window lives.
        old.push_back(window);
    }
    EXPECT_EQ(LiveWindowCount(), before);
    HWND live = Make("live", WS_POPUP, 0, 0, 1, 1);
    int refused = 0;
    for (HWND window : old) {
        // An old handle counts as refused only if it names no window and also differs from the
        // live one. A handle value given out twice would fail the second part.
        refused += IsWindow(window) == FALSE && window != live ? 1 : 0;
    }
    EXPECT_EQ(refused, 100000);
}

// A handle copied to another thread names only its own window: after the window goes, a post
// through the copy fails and never reaches a later window.
TEST_F(WindowTest, HandleCopiedToAnotherThreadNeverReachesALaterWindow) {
    HWND first = Make("first", WS_POPUP, 0, 0, 10, 10);
    ASSERT_TRUE(DestroyWindow(first));
    HWND later = Make("later", WS_POPUP, 0, 0, 10, 10);
    // Both start with values the checks below reject, so they pass only if the thread really
    // stored the outcome.
    BOOL posted = TRUE;
    DWORD error = 0;
    std::thread worker([&] {
        posted = PostMessageA(first, WM_USER, 0, 0);
        // The last error belongs to a thread, so it has to be read on the worker and carried back.
        error = GetLastError();
    });
    worker.join();
    EXPECT_FALSE(posted);
    EXPECT_EQ(error, ERROR_INVALID_WINDOW_HANDLE);
    // A post that had wrongly been queued would be delivered now.
    DriverPumpUntilIdle();
    // The log was not cleared and may still hold the messages of creation, so the last entry is
    // what matters: a delivered post would stand there.
    EXPECT_TRUE(WindowLog::Get().Names("later").empty() ||
                WindowLog::Get().Names("later").back() != "later:USER");
    EXPECT_TRUE(IsWindow(later));
}

// Only the window's thread destroys, sends to or changes it; other threads post and invalidate.
TEST_F(WindowTest, OtherThreadsMayOnlyPostAndInvalidate) {
    HWND window = Make("owned", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    struct Result {
        BOOL value;
        DWORD error;
    };
    std::vector<Result> results;
    std::thread worker([&] {
        // The argument is evaluated before the body runs, so GetLastError reads what that call
        // left on the worker's own thread.
        auto note = [&](BOOL value) { results.push_back({value, GetLastError()}); };
        SetLastError(0);
        note(DestroyWindow(window));
        SetLastError(0);
        note(static_cast<BOOL>(SendMessageA(window, WM_USER, 0, 0)));
        SetLastError(0);
        note(SetWindowPos(window, nullptr, 0, 0, 5, 5, SWP_NOZORDER));
        SetLastError(0);
        // WM_USER + 1 keeps this post apart in the log from the refused WM_USER send above.
        note(PostMessageA(window, WM_USER + 1, 0, 0));
        SetLastError(0);
        note(InvalidateRect(window, nullptr, FALSE));
    });
    worker.join();
    ASSERT_EQ(results.size(), 5u);
    // Results 0 to 2 are the destroy, the send and the change of position, in the order they were
    // noted; 3 and 4 are the post and the invalidation.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].value, FALSE);
        EXPECT_EQ(results[i].error, ERROR_ACCESS_DENIED);
    }
    EXPECT_TRUE(results[3].value);
    EXPECT_TRUE(results[4].value);
    EXPECT_TRUE(IsWindow(window));
    // Clears the messages of creation. What the worker posted is still queued and reaches the log
    // only with the pump.
    WindowLog::Get().Clear();
    DriverPumpUntilIdle();
    // The posted message comes first because painting waits until the queue is empty. The
    // background is erased from within the paint handling, hence after PAINT.
    EXPECT_EQ(WindowLog::Get().Names("owned"),
              (Names{"owned:USER+1", "owned:PAINT", "owned:ERASEBKGND"}));
}

// A box with a live owner disables the owner while it asks; a dead owner fails the box.
TEST_F(WindowTest, MessageBoxDisablesItsOwner) {
    HWND owner = Make("owner", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    // Stands in for the user: Answer runs while the box is open, the only moment at which the
    // owner's disabled state can be seen.
    struct Recorder final : MessageBoxResponder {
        int Answer(const char*, const char*, UINT) override {
            enabledWhileAsked = IsWindowEnabled(owner);
            return IDOK;
        }
        // A local struct can't use the variables of the function around it, so the handle is
        // copied in below.
        HWND owner = nullptr;
        // Starts as TRUE, so the check fails if the responder was not asked at all.
        BOOL enabledWhileAsked = TRUE;
    } recorder;
    recorder.owner = owner;
    // The responder is shared and the recorder lives on this stack, so the previous one is put
    // back at the end.
    MessageBoxResponder* previous = SetMessageBoxResponder(&recorder);
    EXPECT_EQ(MessageBoxA(owner, "text", "caption", MB_OK), IDOK);
    EXPECT_FALSE(recorder.enabledWhileAsked);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // An owner disabled before stays disabled.
    EnableWindow(owner, FALSE);
    // The box must restore the state it found, not simply enable the owner.
    EXPECT_EQ(MessageBoxA(owner, "text", "caption", MB_OK), IDOK);
    EXPECT_FALSE(IsWindowEnabled(owner));
    DestroyWindow(owner);
    SetLastError(0);
    EXPECT_EQ(MessageBoxA(owner, "text", "caption", MB_OK), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetMessageBoxResponder(previous);
}

// The frame model: styles against the window rectangle a client rectangle needs, and the hit
// test of each part.
TEST_F(WindowTest, FramesFollowTheStyles) {
    // Each row follows from the frame's thickness. The sizing frame is 4 wide and the caption 19
    // high, so the first row is 64 - 4 = 60, 64 - 4 - 19 = 41, 384 + 4 = 388 and 304 + 4 = 308.
    // The dialog frame takes 3 and a border 1; the client edge adds 2 to the border, 3 in all.
    struct Row {
        const char* name;
        DWORD style;
        DWORD exStyle;
        RECT window; // For the client rectangle (64, 64)-(384, 304).
    };
    const Row rows[] = {
        {"overlapped", WS_POPUP | WS_OVERLAPPEDWINDOW, 0, {60, 41, 388, 308}},
        {"dialog frame", WS_POPUP | WS_CAPTION, 0, {61, 42, 387, 307}},
        {"border", WS_POPUP | WS_BORDER, 0, {63, 63, 385, 305}},
        {"client edge", WS_CHILD | WS_BORDER, WS_EX_CLIENTEDGE, {61, 61, 387, 307}},
        {"plain pop-up", WS_POPUP, 0, {64, 64, 384, 304}},
        {"modal frame", WS_POPUP, WS_EX_DLGMODALFRAME, {61, 61, 387, 307}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The call changes the rectangle in place, so each row needs a fresh one.
        RECT rect{64, 64, 384, 304};
        ASSERT_TRUE(AdjustWindowRectEx(&rect, row.style, FALSE, row.exStyle));
        EXPECT_EQ(rect.left, row.window.left);
        EXPECT_EQ(rect.top, row.window.top);
        EXPECT_EQ(rect.right, row.window.right);
        EXPECT_EQ(rect.bottom, row.window.bottom);
    }
    // A window placed by that rectangle has the client area asked for.
    HWND window = Make("framed", WS_POPUP | WS_OVERLAPPEDWINDOW, 60, 41, 328, 267);
    RECT client{};
    GetClientRect(window, &client);
    // A client rectangle starts at (0, 0), so right and bottom are its size: 384 - 64 = 320 and
    // 304 - 64 = 240.
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    EXPECT_EQ(origin.x, 64);
    EXPECT_EQ(origin.y, 64);
    struct Hit {
        POINT at;
        LRESULT code;
    };
    // Points are on the screen, against a window from (60, 41) to (388, 308). The left frame
    // covers x 60 to 63 and the caption y 45 to 63. The corner reaches along the edge beyond the
    // frame's thickness: x = 380 lies left of the right frame, which starts at 384, yet at y = 305
    // it counts as the bottom right corner.
    const Hit hits[] = {{{200, 200}, HTCLIENT}, {{200, 50}, HTCAPTION},      {{61, 200}, HTLEFT},
                        {{386, 200}, HTRIGHT},  {{200, 42}, HTTOP},          {{200, 306}, HTBOTTOM},
                        {{61, 42}, HTTOPLEFT},  {{380, 305}, HTBOTTOMRIGHT}, {{66, 50}, HTSYSMENU},
                        {{380, 50}, HTCLOSE},   {{10, 10}, HTNOWHERE}};
    for (const Hit& hit : hits) {
        SCOPED_TRACE(std::to_string(hit.at.x) + "," + std::to_string(hit.at.y));
        // WM_NCHITTEST takes screen coordinates, with x in the low word and y in the high one.
        EXPECT_EQ(
            SendMessageA(window, WM_NCHITTEST, 0,
                         MAKELPARAM(static_cast<WORD>(hit.at.x), static_cast<WORD>(hit.at.y))),
            hit.code);
    }
}

// Maximising fills the screen with the frame outside it; restoring brings the old place back;
// oversized surfaces fail and keep the old size.
TEST_F(WindowTest, ShowStatesAndOversizedSurfaces) {
    HWND window = Make("w", WS_POPUP | WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
    ShowWindow(window, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(window));
    RECT client{};
    GetClientRect(window, &client);
    // The client area is as wide as the whole screen, which works only if the side frames lie
    // beyond its edges.
    EXPECT_EQ(client.right, GetSystemMetrics(SM_CXSCREEN));
    ShowWindow(window, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(window));
    RECT rect{};
    GetWindowRect(window, &rect);
    // The old place again: left at 100 and right at 100 + 300 = 400.
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.right, 400);
    ShowWindow(window, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(window));
    ShowWindow(window, SW_RESTORE);
    EXPECT_FALSE(IsIconic(window));

    HWND popup = Make("big", WS_POPUP, 0, 0, 100, 100);
    SetLastError(0);
    // SWP_NOMOVE leaves the size as the only change asked for, and the error names memory, not a
    // bad argument.
    EXPECT_FALSE(SetWindowPos(popup, nullptr, 0, 0, 20000, 100, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    GetClientRect(popup, &client);
    EXPECT_EQ(client.right, 100);
    SetLastError(0);
    // Creation meets a limit too and gives no window at all.
    EXPECT_EQ(CreateWindowExA(0, WindowLog::kClass, "", WS_POPUP, 0, 0, 17000, 17000, nullptr,
                              nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

// Texts, user data, extra values and identifiers; children by identifier; z-order and
// WindowFromPoint over hidden and disabled windows.
TEST_F(WindowTest, PropertiesRelationsAndPoints) {
    // A plain pop-up has no frame, so its client area starts at (100, 100) on the screen. The two
    // children fill its upper half side by side, and the lower half stays its own.
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
    HWND left = Make("left", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, 0, 11);
    HWND right = Make("right", WS_CHILD | WS_VISIBLE, 100, 0, 100, 100, top, 0, 12);
    EXPECT_TRUE(SetWindowTextA(top, "Super Preview"));
    char text[8] = {};
    // Eight bytes hold 7 characters and the terminator. The length asked for below is still that
    // of the full text, 13.
    EXPECT_EQ(GetWindowTextA(top, text, sizeof(text)), 7);
    EXPECT_STREQ(text, "Super P");
    EXPECT_EQ(GetWindowTextLengthA(top), 13);
    // Returns the value replaced, which is 0 for a window that had none.
    EXPECT_EQ(SetWindowLongPtrA(top, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrA(top, GWLP_USERDATA), 1234);
    SetLastError(0);
    // Indexes from 0 up address the extra bytes of the window's class, and this one has none at 0.
    // The result is 0 as well, so only the error tells it from a stored zero.
    EXPECT_EQ(GetWindowLongPtrA(top, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(GetDlgItem(top, 12), right);
    EXPECT_EQ(GetDlgCtrlID(left), 11);
    EXPECT_EQ(GetDlgItem(top, 13), nullptr);
    EXPECT_TRUE(IsChild(top, right));
    EXPECT_FALSE(IsChild(right, top));
    EXPECT_EQ(GetAncestor(right, GA_ROOT), top);
    EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), left);
    EXPECT_EQ(WindowFromPoint(POINT{250, 150}), right);
    EXPECT_EQ(WindowFromPoint(POINT{150, 250}), top);
    EnableWindow(left, FALSE);
    // The same point that found the left child before. A disabled child is passed over and its
    // parent answers, and below the same goes for a hidden one.
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), top);
    ShowWindow(right, SW_HIDE);
    EXPECT_EQ(WindowFromPoint(POINT{250, 150}), top);
    // This call takes client coordinates and, unlike WindowFromPoint, finds the disabled child.
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{20, 20}), left);
    EXPECT_EQ(WindowFromPoint(POINT{5, 5}), nullptr);
    // Moving a child to the bottom of its siblings.
    EXPECT_EQ(GetWindow(top, GW_CHILD), right);
    SetWindowPos(right, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), left);
    EXPECT_EQ(GetWindow(left, GW_HWNDNEXT), right);
    // The update lock is recorded.
    EXPECT_TRUE(LockWindowUpdate(top));
    EXPECT_EQ(LockedWindow(), top);
    // One window at a time can hold the lock, so a second is refused until null releases it.
    EXPECT_FALSE(LockWindowUpdate(left));
    EXPECT_TRUE(LockWindowUpdate(nullptr));
    EXPECT_EQ(LockedWindow(), nullptr);
}

// The screen: metrics, the monitor, and a display change the screen takes.
TEST_F(WindowTest, ScreenMetricsAndDisplayChanges) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), 4);
    EXPECT_EQ(GetSystemMetrics(SM_CXDLGFRAME), 3);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    HMONITOR monitor = MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(monitor, nullptr);
    // The screen starts at x = 0, so -10 lies on no monitor. The flag decides whether that gives
    // null or the nearest one.
    EXPECT_EQ(MonitorFromPoint(POINT{-10, 10}, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromPoint(POINT{-10, 10}, MONITOR_DEFAULTTONEAREST), monitor);
    MONITORINFOEXA info{};
    // The size tells the call that this is the longer structure, with room for the device name.
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoA(monitor, &info));
    EXPECT_EQ(info.rcMonitor.right, 1280);
    EXPECT_STREQ(info.szDevice, "\\\\.\\DISPLAY1");
    // The count runs on across tests, so only the difference is checked.
    const int before = DisplayChangeCount();
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    // Only the members named here are read as part of the request.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = 640;
    mode.dmPelsHeight = 480;
    EXPECT_EQ(ChangeDisplaySettingsExA(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr),
              DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    DEVMODEA recorded{};
    DWORD flags = 0;
    EXPECT_TRUE(LastDisplayMode(recorded, flags));
    EXPECT_EQ(recorded.dmPelsHeight, 480u);
    EXPECT_EQ(flags, CDS_FULLSCREEN);
    // A width without a height is refused, although the height is still in the structure.
    mode.dmFields = DM_PELSWIDTH;
    EXPECT_EQ(ChangeDisplaySettingsExA(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_BADPARAM);
    // A null mode returns the screen to its own size, which also keeps the change from reaching
    // later tests.
    EXPECT_EQ(ChangeDisplaySettingsExA(nullptr, nullptr, nullptr, 0, nullptr),
              DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    // The change to 640 by 480 and the return count; the refused request does not.
    EXPECT_EQ(DisplayChangeCount(), before + 2);
}

} // namespace
