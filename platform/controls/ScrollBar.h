#pragma once

// The scroll bars of windows with WS_VSCROLL or WS_HSCROLL: their range, page, position and track
// position, drawing in the frame (arrows 17 pixels square, a thumb as long as the page's share of
// the range, at least 8 pixels) and the gestures on them. A press on an arrow sends SB_LINEUP or
// SB_LINEDOWN, on the track beside the thumb SB_PAGEUP or SB_PAGEDOWN, each followed by
// SB_ENDSCROLL at the release; dragging the thumb sends SB_THUMBTRACK with each move and
// SB_THUMBPOSITION at the release (then SB_ENDSCROLL), the track position clamped to the range.
// The bar does not move itself: the window sets the new position. The gesture is a modal loop
// (WM_VSCROLL or WM_HSCROLL to the window, lParam null) that asks the modal idle hook when the
// queue runs dry (Dialog.h); headless with none it ends as a release. An arrow or the track held
// repeats its code, timer driven, 200 ms after the press and then every 50 ms, while the pointer
// stays on the part pressed (the track stops where the thumb reaches the pointer).
//
// Scroll bar controls ("SCROLLBAR", SBS_HORZ or SBS_VERT) are bars of their own: SB_CTL names
// their state, their range starts empty, their bar fills the client area, and they tell their
// parent (lParam the control). A focused one turns the arrows, Page Up/Down, Home and End into
// their codes, SB_ENDSCROLL at the key's release.

#include "platform/user/Window.h"

#pragma GCC visibility push(default)

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

// Bars.
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr int SB_BOTH = 3;

// SCROLLINFO::fMask.
inline constexpr UINT SIF_RANGE = 0x0001u;
inline constexpr UINT SIF_PAGE = 0x0002u;
inline constexpr UINT SIF_POS = 0x0004u;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x0008u;
inline constexpr UINT SIF_TRACKPOS = 0x0010u;
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// Scroll bar control styles and messages.
inline constexpr DWORD SBS_HORZ = 0x0000u;
inline constexpr DWORD SBS_VERT = 0x0001u;
inline constexpr UINT SBM_SETPOS = 0x00E0;
inline constexpr UINT SBM_GETPOS = 0x00E1;
inline constexpr UINT SBM_SETRANGE = 0x00E2;
inline constexpr UINT SBM_GETRANGE = 0x00E3;
inline constexpr UINT SBM_SETRANGEREDRAW = 0x00E6;
inline constexpr UINT SBM_SETSCROLLINFO = 0x00E9;
inline constexpr UINT SBM_GETSCROLLINFO = 0x00EA;

// WM_VSCROLL and WM_HSCROLL codes.
inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINELEFT = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_LINERIGHT = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGELEFT = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_PAGERIGHT = 3;
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_LEFT = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_RIGHT = 7;
inline constexpr WORD SB_ENDSCROLL = 8;

/// Sets what `info->fMask` names of the window's bar (SB_VERT or SB_HORZ; SB_CTL for a scroll bar
/// control) and returns the new
/// position. The page is cut to the range's size + 1 and the position clamped to
/// [nMin, nMax - max(page - 1, 0)]. With SIF_DISABLENOSCROLL a bar whose page covers its range is
/// shown disabled rather than left blank. `redraw` repaints the bar. 0 with
/// ERROR_INVALID_PARAMETER for a null record or another bar (SB_CTL of a window that is no scroll
/// bar control), ERROR_INVALID_WINDOW_HANDLE.
int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw) noexcept;

/// Copies what `info->fMask` names. FALSE as SetScrollInfo.
BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) noexcept;

/// Sets the position (clamped as above) and returns the previous one.
int SetScrollPos(HWND window, int bar, int position, BOOL redraw) noexcept;
int GetScrollPos(HWND window, int bar) noexcept;

/// Sets the range.
BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw) noexcept;

namespace ui {

/// The procedure of the scroll bar control ("SCROLLBAR"), which the controls' library registers.
LRESULT ScrollBarWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

} // namespace ui

#pragma GCC visibility pop
