#pragma once

// The common controls of the window system: the trackbar (TRACKBAR_CLASSA), with its styles,
// messages and WM_HSCROLL or WM_VSCROLL codes.
//
// The trackbar's thumb moves along a channel over [minimum, maximum] (0 to 100 at first). A press
// on the thumb drags it: TB_THUMBTRACK with each new position, TB_THUMBPOSITION and TB_ENDTRACK at
// the release; a press on the channel beside the thumb moves a page (TB_PAGEUP, TB_PAGEDOWN),
// arrows a line (TB_LINEUP, TB_LINEDOWN), Page Up and Page Down a page, Home and End to the ends
// (TB_TOP, TB_BOTTOM), each followed by TB_ENDTRACK at the release. The user's positions are
// clamped to the range and move the thumb; TBM_SETPOS moves it without a notification. The
// notifications go to the parent as WM_HSCROLL (WM_VSCROLL with TBS_VERT), the trackbar in
// lParam.

#include "platform/ui/Window.h"

inline constexpr char TRACKBAR_CLASSA[] = "msctls_trackbar32";

// Trackbar styles.
inline constexpr DWORD TBS_HORZ = 0x0000u;
inline constexpr DWORD TBS_VERT = 0x0002u;
inline constexpr DWORD TBS_BOTH = 0x0008u;
inline constexpr DWORD TBS_NOTICKS = 0x0010u;

// Trackbar messages.
inline constexpr UINT TBM_GETPOS = 0x0400;
inline constexpr UINT TBM_GETRANGEMIN = 0x0401;
inline constexpr UINT TBM_GETRANGEMAX = 0x0402;
inline constexpr UINT TBM_SETPOS = 0x0405;
inline constexpr UINT TBM_SETRANGE = 0x0406;
inline constexpr UINT TBM_SETRANGEMIN = 0x0407;
inline constexpr UINT TBM_SETRANGEMAX = 0x0408;
inline constexpr UINT TBM_SETPAGESIZE = 0x0415;
inline constexpr UINT TBM_GETPAGESIZE = 0x0416;
inline constexpr UINT TBM_SETLINESIZE = 0x0417;
inline constexpr UINT TBM_GETLINESIZE = 0x0418;
inline constexpr UINT TBM_GETTHUMBRECT = 0x0419;
inline constexpr UINT TBM_GETCHANNELRECT = 0x041A;

// Trackbar notification codes (WM_HSCROLL and WM_VSCROLL).
inline constexpr WORD TB_LINEUP = 0;
inline constexpr WORD TB_LINEDOWN = 1;
inline constexpr WORD TB_PAGEUP = 2;
inline constexpr WORD TB_PAGEDOWN = 3;
inline constexpr WORD TB_THUMBPOSITION = 4;
inline constexpr WORD TB_THUMBTRACK = 5;
inline constexpr WORD TB_TOP = 6;
inline constexpr WORD TB_BOTTOM = 7;
inline constexpr WORD TB_ENDTRACK = 8;

/// Registers the window classes of the common controls for the process (they exist from the
/// first window the process makes anyway); a module calls it once as it starts, as on Win32.
void InitCommonControls() noexcept;
