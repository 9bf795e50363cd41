#pragma once

// Toolbars: the window system's toolbar control (TOOLBARCLASSNAMEA); the class library's CToolBar
// over it is in platform/classlib/ControlBars.h.
//
// Buttons are 23 x 22 pixels in a row from the left, 2 pixels below the top; a separator is 8
// pixels wide unless its iBitmap gives a width; a TBSTYLE_DROPDOWN button with
// TBSTYLE_EX_DRAWDDARROWS has an arrow part 14 pixels wide beside it. A button shows image
// iBitmap of the toolbar's image strip (TB_ADDBITMAP; images of TB_SETBITMAPSIZE, 16 x 15 unless
// set), centred on its face with the pixels of kToolbarMaskColour left out, greyed while the
// button is disabled; CToolBar::LoadToolBar takes the strip from the bitmap resource of the
// toolbar's id. A button without an image shows the first letter of its tooltip, which the
// toolbar asks its parent for with TTN_NEEDTEXTA (the parent's tooltip answers serve both). A
// click on a button sends WM_COMMAND with its id to the parent; a press on the arrow part sends
// TBN_DROPDOWN (WM_NOTIFY, the button's rectangle in rcButton) instead. With TBSTYLE_TOOLTIPS
// the toolbar makes a tooltip control whose tools are its buttons, answered by the parent.

#include "platform/controls/CommonControls.h"

#include <cstdint>

#pragma GCC visibility push(default)

inline constexpr char TOOLBARCLASSNAMEA[] = "ToolbarWindow32";

/// A toolbar resource: the button size and the command ids, 0 standing for a separator.
struct ToolbarResource {
    WORD width;
    WORD height;
    const WORD* items;
    int itemCount;
};
#define RT_TOOLBAR (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(241)))

/// A button's height, and the margin above the buttons (a bar is as high as both margins and a
/// button).
inline constexpr int kToolbarButtonHeight = 22;
inline constexpr int kToolbarTop = 2;

struct TBBUTTON {
    int iBitmap; // A separator's width (0: the default).
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[6];
    DWORD_PTR dwData;
    INT_PTR iString;
};

/// TB_ADDBITMAP's record: with `hInst` null, `nID` is a bitmap (HBITMAP) whose pixels the toolbar
/// copies, so the caller may delete it afterwards.
struct TBADDBITMAP {
    HINSTANCE hInst;
    UINT_PTR nID;
};

/// The colour of an image strip's pixels that let the button's face show (0xRRGGBB, as the
/// strip's 32-bit pixels hold it): the light grey of toolbar bitmaps.
inline constexpr uint32_t kToolbarMaskColour = 0xC0C0C0u;

/// TB_ADDBITMAP's answer when the images cannot be added.
inline constexpr LRESULT kToolbarAddBitmapFailed = -1;

/// TBN_DROPDOWN's record.
struct NMTOOLBARA {
    NMHDR hdr;
    int iItem;
    TBBUTTON tbButton;
    int cchText;
    LPSTR pszText;
    RECT rcButton;
};

// Button styles and states.
inline constexpr BYTE TBSTYLE_BUTTON = 0x00;
inline constexpr BYTE TBSTYLE_SEP = 0x01;
inline constexpr BYTE TBSTYLE_CHECK = 0x02;
inline constexpr BYTE TBSTYLE_DROPDOWN = 0x08;
inline constexpr BYTE TBSTATE_CHECKED = 0x01;
inline constexpr BYTE TBSTATE_PRESSED = 0x02;
inline constexpr BYTE TBSTATE_ENABLED = 0x04;
// Window styles of the toolbar.
inline constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100u;
inline constexpr DWORD TBSTYLE_FLAT = 0x0800u;
// Extended styles (TB_SETEXTENDEDSTYLE).
inline constexpr DWORD TBSTYLE_EX_DRAWDDARROWS = 0x00000001u;

// Toolbar messages.
inline constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
inline constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
inline constexpr UINT TB_GETSTATE = WM_USER + 18;
/// Appends wParam images of a strip (lParam a TBADDBITMAP) to the toolbar's images and returns
/// the index of the first; -1 for a null record, an instance other than null or a handle that
/// names no bitmap.
inline constexpr UINT TB_ADDBITMAP = WM_USER + 19;
inline constexpr UINT TB_ADDBUTTONSA = WM_USER + 20;
inline constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
inline constexpr UINT TB_GETBUTTON = WM_USER + 23;
inline constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
inline constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
inline constexpr UINT TB_GETITEMRECT = WM_USER + 29;
inline constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
/// Sets the size of the images, lParam MAKELONG(width, height); FALSE once images were added.
inline constexpr UINT TB_SETBITMAPSIZE = WM_USER + 32;
inline constexpr UINT TB_AUTOSIZE = WM_USER + 33;
inline constexpr UINT TB_GETTOOLTIPS = WM_USER + 35;
inline constexpr UINT TB_GETRECT = WM_USER + 51;
inline constexpr UINT TB_SETBUTTONINFOA = WM_USER + 66;
inline constexpr UINT TB_SETEXTENDEDSTYLE = WM_USER + 84;
inline constexpr UINT TB_GETEXTENDEDSTYLE = WM_USER + 85;

/// TBN_DROPDOWN's code and the answer that lets the toolbar go on.
inline constexpr UINT TBN_DROPDOWN = static_cast<UINT>(0u - 700u - 10u);
inline constexpr LRESULT TBDDRET_DEFAULT = 0;

/// Fields of TBBUTTONINFOA that TB_SETBUTTONINFOA sets.
inline constexpr DWORD TBIF_IMAGE = 0x0001u;
inline constexpr DWORD TBIF_STYLE = 0x0008u;
inline constexpr DWORD TBIF_COMMAND = 0x0020u;
inline constexpr DWORD TBIF_SIZE = 0x0040u;
inline constexpr DWORD TBIF_BYINDEX = 0x80000000u;

struct TBBUTTONINFOA {
    UINT cbSize;
    DWORD dwMask;
    int idCommand;
    int iImage;
    BYTE fsState;
    BYTE fsStyle;
    WORD cx;
    DWORD_PTR lParam;
    LPSTR pszText;
    int cchText;
};

#pragma GCC visibility pop
