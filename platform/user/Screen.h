#pragma once

// The screen: system colours (Windows 7's defaults), system metrics (the classic frame sizes),
// the one monitor, and display settings.
//
// The screen is 1280 x 1024 headless and the X server's size under X11, until a display change
// gives it another size (ChangeDisplaySettingsExA records the change, and on an X server asks
// it of the server; no window moves).

#include "platform/gdi/Gdi.h"

#pragma GCC visibility push(default)

// System colours (GetSysColor).
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_3DFACE = COLOR_BTNFACE;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_HOTLIGHT = 26;
inline constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
inline constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
inline constexpr int COLOR_MENUHILIGHT = 29;
inline constexpr int COLOR_MENUBAR = 30;

// System metrics (GetSystemMetrics).
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYVTHUMB = 9;
inline constexpr int SM_CXHTHUMB = 10;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_CXMIN = 28;
inline constexpr int SM_CYMIN = 29;
inline constexpr int SM_CXSIZE = 30;
inline constexpr int SM_CYSIZE = 31;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXMINTRACK = 34;
inline constexpr int SM_CYMINTRACK = 35;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_CYSMCAPTION = 51;
inline constexpr int SM_CXMAXIMIZED = 61;
inline constexpr int SM_CYMAXIMIZED = 62;
inline constexpr int SM_MOUSEPRESENT = 19;
inline constexpr int SM_MOUSEWHEELPRESENT = 75;
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
inline constexpr int SM_CMONITORS = 80;

/// A system colour; black for an index Windows 7 does not define.
COLORREF GetSysColor(int index) noexcept;

/// A stock solid brush of the system colour (never deleted; DeleteObject leaves it); null with
/// ERROR_INVALID_PARAMETER for an index without a colour.
HBRUSH GetSysColorBrush(int index) noexcept;

/// A system metric: the screen's size, the classic frame metrics (caption 19, sizing frame 4,
/// dialog frame 3, border 1, edge 2, scroll bars 17), double clicks within 4 x 4 pixels, icons
/// 32 and 16, one monitor with a mouse and a wheel. 0 for the others.
int GetSystemMetrics(int index) noexcept;

// Monitors.
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;
inline constexpr int CCHDEVICENAME = 32;

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;

struct MONITORINFOEXA : MONITORINFO {
    char szDevice[CCHDEVICENAME];
};

/// The monitor that holds the point: the one monitor, or with MONITOR_DEFAULTTONULL null for a
/// point off the screen.
HMONITOR MonitorFromPoint(POINT point, DWORD flags) noexcept;

/// The monitor that holds most of the rectangle, as MonitorFromPoint.
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags) noexcept;

/// The monitor that holds most of the window, as MonitorFromPoint; null with
/// ERROR_INVALID_WINDOW_HANDLE for a handle that names no window.
HMONITOR MonitorFromWindow(HWND window, DWORD flags) noexcept;

/// The monitor's rectangle, its work area and the primary flag; with cbSize of MONITORINFOEXA
/// also its device name "\\.\DISPLAY1". The work area is where a window's rectangle keeps a
/// window manager's frame round it within what the manager leaves to windows (_NET_WORKAREA:
/// the screen less its panels): that area, less what the manager's frame round a window with a
/// title bar and a sizing frame takes beyond the classic frame (SM_CXFRAME, SM_CYCAPTION) on
/// each side; the whole screen headless or without a manager that says. FALSE with
/// ERROR_INVALID_PARAMETER for another monitor, a null pointer or another cbSize.
BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) noexcept;

// Display settings.
inline constexpr DWORD DM_BITSPERPEL = 0x00040000u;
inline constexpr DWORD DM_PELSWIDTH = 0x00080000u;
inline constexpr DWORD DM_PELSHEIGHT = 0x00100000u;
inline constexpr DWORD DM_POSITION = 0x00000020u;
inline constexpr DWORD CDS_FULLSCREEN = 0x00000004u;
inline constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr LONG DISP_CHANGE_BADMODE = -2;
inline constexpr LONG DISP_CHANGE_BADPARAM = -5;

/// The display mode fields the calls use (the rest of Win32's DEVMODEA is left out).
struct DEVMODEA {
    WORD dmSize;
    DWORD dmFields;
    POINT dmPosition;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
};

/// Changes the display mode: the screen (metrics, the monitor) takes `mode`'s width and height
/// (both needed, 1 to 16384); a null mode goes back to the screen's own size. On an X server the
/// server's screen changes size through XRandR, to a size it offers only. Every change is
/// recorded (DisplayChangeCount, LastDisplayMode). DISP_CHANGE_BADPARAM for a device name other
/// than null, a mode without both sizes or with a window or parameter; DISP_CHANGE_BADMODE for a
/// size out of range, or one the X server does not offer.
LONG ChangeDisplaySettingsExA(LPCSTR device, DEVMODEA* mode, HWND window, DWORD flags,
                              LPVOID parameter) noexcept;

/// For tests: the display changes made so far, and the mode of the last (null: the screen's own
/// size).
[[nodiscard]] int DisplayChangeCount() noexcept;
[[nodiscard]] bool LastDisplayMode(DEVMODEA& mode, DWORD& flags) noexcept;

/// Where windows are shown: "x11" while the X11 backend runs (VORPANE_UI=x11 and the display
/// opened), else "headless".
[[nodiscard]] const char* UiBackendName() noexcept;

/// Whether the calling thread's windows show on the X server (it reads the X connection): its
/// modal boxes and file dialogs are windows there.
[[nodiscard]] bool WindowsShowOnServer() noexcept;

/// The work area of the monitor nearest `window` (the screen's without a monitor).
[[nodiscard]] RECT WorkAreaNear(HWND window) noexcept;

/// Where a top-level window `width` x `height` (frame included) goes inside the work area of the
/// monitor nearest `window`: at `corner`, moved as little as it needs, no larger than the area.
[[nodiscard]] RECT PlaceInWorkArea(HWND window, POINT corner, int width, int height) noexcept;

/// How the window manager's title bar holds a caption, read from the server: the resolution its
/// font is drawn at, in dots per inch, and the width of a bar its caption does not get (the
/// window's icon, the bar's buttons and the gaps between them), the widest of the frames it drew
/// round the program's windows. Each 0 where it is not known (headless, before the manager
/// framed a window, a manager that draws its bar in one window).
struct TitleBarRoom {
    int dpi = 0;
    int margin = 0;
};
[[nodiscard]] TitleBarRoom GetTitleBarRoom() noexcept;

/// Whether VORPANE_UI asked for X11 and the display could not be opened, or was lost since.
[[nodiscard]] bool UiBackendFailed() noexcept;

#pragma GCC visibility pop
