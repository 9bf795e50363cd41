/*
 * Answers colour, metric, monitor and display-mode queries for one screen whose rectangle starts
 * at 0, 0. Colours and frame sizes come from constant tables, while the screen's size and the
 * monitor handle live in the shared ui::State. GetSystemMetrics is the path by which the monitor
 * calls learn that size, so a display change shows in all of them at once.
 * ChangeDisplaySettingsExA is what changes the size here, under the state's mutex, once an X
 * server has accepted the mode. Window placement builds on the monitor calls: window to monitor,
 * monitor to work area, work area to a clamped rectangle.
 */
#include "platform/user/Screen.h"

#include "platform/user/BackendInternal.h"
#include "platform/user/WindowInternal.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <cstring>
#include <mutex>

using ui::State;

namespace {

// Windows 7's default colours, by index; -1 for an index without one.
constexpr int64_t kColours[] = {
    RGB(200, 200, 200), // COLOR_SCROLLBAR
    RGB(0, 0, 0),       // COLOR_BACKGROUND
    RGB(153, 180, 209), // COLOR_ACTIVECAPTION
    RGB(191, 205, 219), // COLOR_INACTIVECAPTION
    RGB(240, 240, 240), // COLOR_MENU
    RGB(255, 255, 255), // COLOR_WINDOW
    RGB(100, 100, 100), // COLOR_WINDOWFRAME
    RGB(0, 0, 0),       // COLOR_MENUTEXT
    RGB(0, 0, 0),       // COLOR_WINDOWTEXT
    RGB(0, 0, 0),       // COLOR_CAPTIONTEXT
    RGB(180, 180, 180), // COLOR_ACTIVEBORDER
    RGB(244, 247, 252), // COLOR_INACTIVEBORDER
    RGB(171, 171, 171), // COLOR_APPWORKSPACE
    RGB(51, 153, 255),  // COLOR_HIGHLIGHT
    RGB(255, 255, 255), // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240), // COLOR_BTNFACE
    RGB(160, 160, 160), // COLOR_BTNSHADOW
    RGB(109, 109, 109), // COLOR_GRAYTEXT
    RGB(0, 0, 0),       // COLOR_BTNTEXT
    RGB(67, 78, 84),    // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105), // COLOR_3DDKSHADOW
    RGB(227, 227, 227), // COLOR_3DLIGHT
    RGB(0, 0, 0),       // COLOR_INFOTEXT
    RGB(255, 255, 225), // COLOR_INFOBK
    -1,
    RGB(0, 102, 204),   // COLOR_HOTLIGHT
    RGB(185, 209, 234), // COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242), // COLOR_GRADIENTINACTIVECAPTION
    RGB(51, 153, 255),  // COLOR_MENUHILIGHT
    RGB(240, 240, 240), // COLOR_MENUBAR
};
// The table is read by position, so an entry added or removed in the middle would shift every
// colour after it. It holds 31 entries, indices 0 to 30, with the gap at 25.
constexpr int kColourCount = static_cast<int>(std::size(kColours));

// The entries are 64-bit signed so that the -1 of a gap stays apart from every COLORREF. The range
// test comes first and guards the table read: 25 fails on its value, 31 and -1 on the range.
bool HasColour(int index) {
    return index >= 0 && index < kColourCount && kColours[index] >= 0;
}

// The classic metrics that do not depend on the screen, by index; 0 for the others.
int FixedMetric(int index) {
    // GetSystemMetrics passes on whatever it does not derive from the screen's size, and
    // WorkAreaOf takes the layer's own frame from here, so a changed frame or caption size also
    // moves the work area.
    switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 19;
    case SM_CYSMCAPTION:
        return 15;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYMENU:
        return 19;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 18;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        return 27;
    case SM_CXMINTRACK:
        return 112;
    case SM_CYMINTRACK:
        return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS:
        return 1;
    // SM_XVIRTUALSCREEN and SM_YVIRTUALSCREEN end here too; 0 fits them because the screen's
    // rectangle starts at 0, 0.
    default:
        return 0;
    }
}

// The null test matters while the state's monitor is itself null: without it a null handle would
// match.
bool IsMonitor(State& state, HMONITOR monitor) {
    return monitor != nullptr && monitor == state.monitor;
}

// The right and bottom edges are outside, as in a RECT: on a screen 1280 wide, x = 1279 is on it
// and x = 1280 is not.
bool OnScreen(POINT point) {
    return point.x >= 0 && point.y >= 0 && point.x < GetSystemMetrics(SM_CXSCREEN) &&
           point.y < GetSystemMetrics(SM_CYSCREEN);
}

// The part of the screen where a window's rectangle (the layer's frame round its client area)
// keeps the window manager's frame within the manager's work area: the work area, less what the
// manager's frame takes beyond the layer's own on each side (a window manager whose frame is
// thinner somewhere takes nothing back there). The whole screen without a manager that says.
RECT WorkAreaOf(const RECT& screen) {
    ui::backend::ScreenArea area;
    if (!ui::backend::WorkArea(area)) {
        return screen;
    }
    // What the layer's own frame already takes on each side: 4 at the left, right and bottom, and
    // 4 + 19 = 23 at the top.
    const int side = FixedMetric(SM_CXFRAME);
    const int top = FixedMetric(SM_CYFRAME) + FixedMetric(SM_CYCAPTION);
    const int bottom = FixedMetric(SM_CYFRAME);
    // Only the excess of the manager's frame counts, never less than 0. With a work area of 0, 30
    // to 1280, 1024 and a frame of 6 left, 28 top, 6 right and 6 bottom, the excess is 2, 5, 2 and
    // 2, which gives 2, 35 to 1278, 1022.
    RECT work{area.work.left + std::max(0, static_cast<int>(area.frame.left) - side),
              area.work.top + std::max(0, static_cast<int>(area.frame.top) - top),
              area.work.right - std::max(0, static_cast<int>(area.frame.right) - side),
              area.work.bottom - std::max(0, static_cast<int>(area.frame.bottom) - bottom)};
    // The manager's area may reach past the screen, for instance after a change to a smaller size,
    // so it is cut to the screen; if nothing is left, the whole screen serves instead of an empty
    // area.
    work = gdi::Intersect(work, screen);
    return gdi::IsEmpty(work) ? screen : work;
}

// Only MONITOR_DEFAULTTONULL together with a miss gives null. Any other flag value gives the one
// monitor, wherever the point or rectangle lies.
HMONITOR Answer(bool onScreen, DWORD flags) {
    if (!onScreen && flags == MONITOR_DEFAULTTONULL) {
        return nullptr;
    }
    return ui::GetState().monitor;
}

} // namespace

COLORREF GetSysColor(int index) noexcept {
    return HasColour(index) ? static_cast<COLORREF>(kColours[index]) : 0;
}

HBRUSH GetSysColorBrush(int index) noexcept {
    if (!HasColour(index)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // One stock brush per colour, made on first use and marked stock so DeleteObject leaves it.
    static HBRUSH brushes[kColourCount] = {};
    // Guards the brush cache, so that two threads asking for the same colour first do not each
    // make a brush. It is taken before the GDI table's mutex; code that takes both must keep that
    // order.
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (brushes[index] == nullptr) {
        const COLORREF colour = GetSysColor(index);
        auto brush =
            std::make_unique<gdi::Brush>(GetRValue(colour), GetGValue(colour), GetBValue(colour));
        // Set before the brush enters the table, so no other thread can find it there unmarked.
        brush->stock = true;
        gdi::Table& table = gdi::GetTable();
        std::lock_guard gdiLock(table.mutex);
        brushes[index] = static_cast<HBRUSH>(gdi::AddObject(table, std::move(brush)));
    }
    return brushes[index];
}

int GetSystemMetrics(int index) noexcept {
    State& state = ui::GetState();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXMAXIMIZED:
        return state.screenWidth.load();
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXIMIZED:
        return state.screenHeight.load();
    // The full-screen client height leaves out a caption: 1024 - 19 = 1005.
    case SM_CYFULLSCREEN:
        return state.screenHeight.load() - FixedMetric(SM_CYCAPTION);
    default:
        return FixedMetric(index);
    }
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) noexcept {
    return Answer(OnScreen(point), flags);
}

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags) noexcept {
    // A null rectangle counts as off the screen, so the flags alone decide the answer.
    if (rect == nullptr) {
        return Answer(false, flags);
    }
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Any overlap is enough, as there is no second monitor to compare with; a rectangle that only
    // touches the right or bottom edge has an empty intersection and misses.
    return Answer(!gdi::IsEmpty(gdi::Intersect(*rect, screen)), flags);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) noexcept {
    RECT rect{};
    // A failed GetWindowRect gives null whatever the flags, even MONITOR_DEFAULTTONEAREST.
    if (!GetWindowRect(window, &rect)) {
        return nullptr;
    }
    return MonitorFromRect(&rect, flags);
}

BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) noexcept {
    State& state = ui::GetState();
    // cbSize tells which of the two structures the caller passed, so it must be set before the
    // call; the device name is written only for the larger one.
    if (info == nullptr || !IsMonitor(state, monitor) ||
        (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    info->rcWork = WorkAreaOf(info->rcMonitor);
    info->dwFlags = MONITORINFOF_PRIMARY;
    if (info->cbSize == sizeof(MONITORINFOEXA)) {
        std::strcpy(static_cast<MONITORINFOEXA*>(info)->szDevice, "\\\\.\\DISPLAY1");
    }
    return TRUE;
}

TitleBarRoom GetTitleBarRoom() noexcept {
    ui::backend::TitleBar bar;
    if (!ui::backend::TitleBarOf(bar)) {
        return TitleBarRoom{};
    }
    return TitleBarRoom{bar.dpi, bar.margin};
}

RECT WorkAreaNear(HWND window) noexcept {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // A window without a rectangle gives a null monitor, which GetMonitorInfoA refuses, so the
    // whole screen is returned below.
    if (GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor) != FALSE) {
        return monitor.rcWork;
    }
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

RECT PlaceInWorkArea(HWND window, POINT corner, int width, int height) noexcept {
    const RECT work = WorkAreaNear(window);
    // The size is cut before the corner is clamped, which keeps the upper bound of each clamp from
    // falling below its lower one, as std::clamp requires. In an area of 0, 0 to 1280, 1024, a 300
    // x 200 window asked for at 1200, -10 goes to 980, 0.
    width = std::min<int>(width, work.right - work.left);
    height = std::min<int>(height, work.bottom - work.top);
    const int left = std::clamp<int>(corner.x, work.left, work.right - width);
    const int top = std::clamp<int>(corner.y, work.top, work.bottom - height);
    return RECT{left, top, left + width, top + height};
}

LONG ChangeDisplaySettingsExA(LPCSTR device, DEVMODEA* mode, HWND window, DWORD flags,
                              LPVOID parameter) noexcept {
    constexpr DWORD kSize = DM_PELSWIDTH | DM_PELSHEIGHT;
    // Both size bits must be set in dmFields: a mode with DM_PELSWIDTH alone is refused. A null
    // mode skips these checks, as it asks for the screen's own size.
    if (device != nullptr || window != nullptr || parameter != nullptr ||
        (mode != nullptr && (mode->dmFields & kSize) != kSize)) {
        return DISP_CHANGE_BADPARAM;
    }
    if (mode != nullptr && (mode->dmPelsWidth < 1 || mode->dmPelsWidth > 16384 ||
                            mode->dmPelsHeight < 1 || mode->dmPelsHeight > 16384)) {
        return DISP_CHANGE_BADMODE;
    }
    // On an X server the mode changes only to a size the server offers (XRandR).
    if (ui::backend::IsX11()) {
        if (mode != nullptr) {
            const auto width = static_cast<int>(mode->dmPelsWidth);
            const auto height = static_cast<int>(mode->dmPelsHeight);
            // The server is asked before the state is touched, so a refused size leaves the
            // recorded mode, the count and the metrics as they were.
            if (!ui::backend::ScreenSizeOffered(width, height) ||
                !ui::backend::SetScreenSize(width, height)) {
                return DISP_CHANGE_BADMODE;
            }
        } else {
            ui::backend::SetScreenSize(0, 0);
        }
    }
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    ++state.displayChanges;
    // Tells a set mode from a return to the native size, for which the stored mode is zeroed.
    state.displayModeSet = mode != nullptr;
    state.displayMode = mode != nullptr ? *mode : DEVMODEA{};
    state.displayFlags = flags;
    state.screenWidth = mode != nullptr ? static_cast<int>(mode->dmPelsWidth) : state.nativeWidth;
    state.screenHeight =
        mode != nullptr ? static_cast<int>(mode->dmPelsHeight) : state.nativeHeight;
    return DISP_CHANGE_SUCCESSFUL;
}

int DisplayChangeCount() noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    return state.displayChanges;
}

bool LastDisplayMode(DEVMODEA& mode, DWORD& flags) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    // After a return to the screen's own size the result is false and the mode is all zeros, but
    // the flags are still those of that last change.
    mode = state.displayMode;
    flags = state.displayFlags;
    return state.displayModeSet;
}

const char* UiBackendName() noexcept {
    static_cast<void>(ui::GetState()); // The backend starts with the layer's state.
    return ui::backend::IsX11() ? "x11" : "headless";
}

// The answer belongs to the calling thread, so it can differ between threads of one process.
bool WindowsShowOnServer() noexcept {
    return ui::backend::IsEventThread();
}

bool UiBackendFailed() noexcept {
    // Getting the state first starts the backend, so a failure to open the display is known before
    // it is asked for.
    static_cast<void>(ui::GetState());
    return ui::backend::X11Failed();
}
