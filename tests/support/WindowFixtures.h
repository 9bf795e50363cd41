#pragma once

// Windows for the window layer's tests: a class whose procedure records the messages its windows
// get (by the names the test gave the windows), and a fixture that destroys what a test left.

#include "platform/gdi/GdiDraw.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/UiDriver.h"
#include "platform/user/Window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

/// The style of a visible child control in the tests' dialog templates.
inline constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

/// A module handle for the resource tests: each address names a module of its own.
inline HINSTANCE ModuleAt(uintptr_t address) {
    return reinterpret_cast<HINSTANCE>(address);
}

/// The colour of a pixel of the window's picture (client coordinates), as CaptureWindow gives it.
inline COLORREF PictureAt(HWND window, int x, int y) {
    HBITMAP picture = CaptureWindow(window);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    const COLORREF colour = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    return colour;
}

/// The messages a logging window records, with their names.
inline const std::map<UINT, const char*>& LoggedMessages() {
    static const std::map<UINT, const char*> names = {
        {WM_CREATE, "CREATE"},
        {WM_NCCREATE, "NCCREATE"},
        {WM_DESTROY, "DESTROY"},
        {WM_NCDESTROY, "NCDESTROY"},
        {WM_SIZE, "SIZE"},
        {WM_MOVE, "MOVE"},
        {WM_SHOWWINDOW, "SHOWWINDOW"},
        {WM_WINDOWPOSCHANGING, "POSCHANGING"},
        {WM_WINDOWPOSCHANGED, "POSCHANGED"},
        {WM_GETMINMAXINFO, "GETMINMAXINFO"},
        {WM_ACTIVATE, "ACTIVATE"},
        {WM_NCACTIVATE, "NCACTIVATE"},
        {WM_SETFOCUS, "SETFOCUS"},
        {WM_KILLFOCUS, "KILLFOCUS"},
        {WM_CAPTURECHANGED, "CAPTURECHANGED"},
        {WM_PARENTNOTIFY, "PARENTNOTIFY"},
        {WM_ENABLE, "ENABLE"},
        {WM_CLOSE, "CLOSE"},
        {WM_PAINT, "PAINT"},
        {WM_ERASEBKGND, "ERASEBKGND"},
        {WM_TIMER, "TIMER"},
        {WM_MOUSEMOVE, "MOUSEMOVE"},
        {WM_LBUTTONDOWN, "LBUTTONDOWN"},
        {WM_LBUTTONUP, "LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"},
        {WM_RBUTTONDOWN, "RBUTTONDOWN"},
        {WM_RBUTTONUP, "RBUTTONUP"},
        {WM_MBUTTONDOWN, "MBUTTONDOWN"},
        {WM_MBUTTONUP, "MBUTTONUP"},
        {WM_MOUSEWHEEL, "MOUSEWHEEL"},
        {WM_KEYDOWN, "KEYDOWN"},
        {WM_KEYUP, "KEYUP"},
        {WM_CHAR, "CHAR"},
        {WM_SYSKEYDOWN, "SYSKEYDOWN"},
        {WM_SYSKEYUP, "SYSKEYUP"},
        {WM_SYSCHAR, "SYSCHAR"},
        {WM_DROPFILES, "DROPFILES"},
        {WM_USER, "USER"},
        {WM_USER + 1, "USER+1"},
    };
    return names;
}

/// One message a logging window got.
struct LoggedMessage {
    std::string window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LONG time;
};

/// Registers the logging class once and keeps the log. The procedure of its windows records
/// the logged messages (a window without a name records as "?"), runs `hook` when set, and
/// answers with DefWindowProcA unless the hook answered.
class WindowLog {
public:
    static WindowLog& Get() {
        static WindowLog log;
        return log;
    }
    static constexpr const char* kClass = "TestLogWindow";

    void Name(HWND window, const std::string& name) { names[window] = name; }
    void Clear() { entries.clear(); }

    /// The logged names (optionally only of one window), as "window:MESSAGE".
    std::vector<std::string> Names(const std::string& only = {}) const {
        std::vector<std::string> out;
        for (const LoggedMessage& entry : entries) {
            if (only.empty() || entry.window == only) {
                out.push_back(entry.window + ":" + LoggedMessages().at(entry.message));
            }
        }
        return out;
    }

    std::vector<LoggedMessage> entries;
    std::map<HWND, std::string> names;
    /// The name of the window being made: its first message names it.
    std::string pending;
    /// Runs for every message; returns true when it answered (in `result`).
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> hook;

private:
    WindowLog() {
        WNDCLASSA windowClass{};
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = Procedure;
        windowClass.lpszClassName = kClass;
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(5 + 1));
        RegisterClassA(&windowClass);
    }

    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        WindowLog& log = Get();
        if (!log.pending.empty() && log.names.count(window) == 0) {
            log.names[window] = log.pending;
            log.pending.clear();
        }
        if (LoggedMessages().count(message) != 0) {
            const auto it = log.names.find(window);
            log.entries.push_back(LoggedMessage{it != log.names.end() ? it->second : "?", message,
                                                wParam, lParam, GetMessageTime()});
        }
        LRESULT result = 0;
        if (log.hook && log.hook(window, message, wParam, lParam, result)) {
            return result;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
};

/// A test that makes logging windows and destroys those left at its end.
class WindowTestBase : public ::testing::Test {
public:
    void SetUp() override {
        WindowLog::Get().Clear();
        WindowLog::Get().hook = nullptr;
    }
    void TearDown() override {
        WindowLog::Get().hook = nullptr;
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            if (IsWindow(*it)) {
                DestroyWindow(*it);
            }
        }
        DriverPumpUntilIdle();
        WindowLog::Get().names.clear();
        WindowLog::Get().Clear();
    }

    /// A logging window named `name`.
    HWND Make(const std::string& name, DWORD style, int x, int y, int width, int height,
              HWND parent = nullptr, DWORD exStyle = 0, UINT_PTR id = 0) {
        // The name is known before the first message.
        WindowLog::Get().pending = name;
        HWND window =
            CreateWindowExA(exStyle, WindowLog::kClass, name.c_str(), style, x, y, width, height,
                            parent, reinterpret_cast<HMENU>(id), nullptr, nullptr);
        WindowLog::Get().pending.clear();
        if (window != nullptr) {
            made.push_back(window);
        }
        return window;
    }

    std::vector<HWND> made;
};
