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

#include "platform/controls/Controls.h"
#include "platform/user/Window.h"

#include <string>

#pragma GCC visibility push(default)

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

// Tooltips (TOOLTIPS_CLASSA): the tips of the tools registered with TTM_ADDTOOLA or TTM_ADDTOOLW.
// A tool whose text is LPSTR_TEXTCALLBACKA asks its window (TTN_NEEDTEXTA, or TTN_NEEDTEXTW for a
// tool added with TTM_ADDTOOLW) when the tip is shown. An answer in the request's own buffer of
// 80 characters is read up to its first terminator and never past the buffer: 80 characters at
// most, also when a handler filled it to the end. TTM_POPUP shows the tip of the tool under the
// pointer, or of the tool named by TooltipShowTool.
//
// On hover: the mouse messages of the tools' windows come in with TTM_RELAYEVENT, or by
// themselves for tools added with TTF_SUBCLASS (the tool's window, the id's with TTF_IDISHWND,
// has its procedure replaced by one that relays them until the tool, the tooltip or the window
// goes). The pointer resting on a tool shows its tip after the initial delay (500 ms), timer
// driven; it hides when the pointer leaves the tool, when a button is pressed on it, or after the
// auto-pop time (5 s), and shows again only once the pointer has left the tool. The shown text is
// also the tooltip's window text. TTM_SETDELAYTIME sets the delays (TTDT_AUTOMATIC: the initial
// one, auto-pop ten times it).
inline constexpr char TOOLTIPS_CLASSA[] = "tooltips_class32";

inline constexpr UINT TTF_IDISHWND = 0x0001u;
inline constexpr UINT TTF_SUBCLASS = 0x0010u;

inline constexpr UINT TTM_SETDELAYTIME = 0x0403;
inline constexpr UINT TTM_ADDTOOLA = 0x0404;
inline constexpr UINT TTM_DELTOOLA = 0x0405;
inline constexpr UINT TTM_RELAYEVENT = 0x0407;
inline constexpr UINT TTM_POPUP = 0x0422;
inline constexpr UINT TTM_ADDTOOLW = 0x0432;

// TTM_SETDELAYTIME kinds.
inline constexpr WPARAM TTDT_AUTOMATIC = 0;
inline constexpr WPARAM TTDT_RESHOW = 1;
inline constexpr WPARAM TTDT_AUTOPOP = 2;
inline constexpr WPARAM TTDT_INITIAL = 3;

// WM_NOTIFY codes of tooltips.
inline constexpr UINT TTN_NEEDTEXTA = static_cast<UINT>(0u - 520u);
inline constexpr UINT TTN_NEEDTEXTW = static_cast<UINT>(0u - 530u);

/// What a tool's text is when its window gives it on request.
#define LPSTR_TEXTCALLBACKA (reinterpret_cast<LPSTR>(static_cast<intptr_t>(-1)))

/// A tool: its window (`hwnd`, which is asked for callback texts) and id (a window handle with
/// TTF_IDISHWND), the area it covers in its window's client coordinates, and its text.
struct TOOLINFOA {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPSTR lpszText;
    LPARAM lParam;
};

/// The 8-bit request for a tool's text: the answer goes to lpszText (a string of the handler's)
/// or into szText, and lpszText points at it.
struct NMTTDISPINFOA {
    NMHDR hdr;
    LPSTR lpszText;
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};

/// The wide request, as NMTTDISPINFOA with UTF-16 texts.
struct NMTTDISPINFOW {
    NMHDR hdr;
    WCHAR* lpszText;
    WCHAR szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};

/// For tests: shows the tip of the tool (as TTM_POPUP does for the one under the pointer) and
/// returns the text it shows, converted to 8 bits (Windows-1252; others as "?"); empty when the
/// tooltip has no such tool or the tool gave no text.
std::string TooltipShowTool(HWND tooltip, HWND window, UINT_PTR id);

#pragma GCC visibility pop
