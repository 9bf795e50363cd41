#pragma once

// The window system's controls: buttons, statics and edits, with their styles, messages and
// notifications. Their classes ("BUTTON", "STATIC", "EDIT") exist from the first window the
// process makes. Each control draws itself with the GDI in the font WM_SETFONT gave it (the
// system's GUI font until then) and the colours its parent answers to WM_CTLCOLOR*.
//
// As Win32: setting a check, a state or a selection by message never notifies; only the user's
// input does, and WM_SETTEXT on an edit (EN_UPDATE, then EN_CHANGE). A notification goes to the
// parent as WM_COMMAND (code in the high word, identifier in the low one, the control in
// lParam). Texts longer than kMaxControlText characters are cut.

#include "platform/user/Window.h"

#pragma GCC visibility push(default)

/// The header of WM_NOTIFY.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

/// The longest text a control keeps.
inline constexpr int kMaxControlText = 65536;

// Button styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000u;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001u;
inline constexpr DWORD BS_CHECKBOX = 0x0002u;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003u;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004u;
inline constexpr DWORD BS_3STATE = 0x0005u;
inline constexpr DWORD BS_AUTO3STATE = 0x0006u;
inline constexpr DWORD BS_GROUPBOX = 0x0007u;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009u;
inline constexpr DWORD BS_OWNERDRAW = 0x000Bu;
inline constexpr DWORD BS_TYPEMASK = 0x000Fu;
inline constexpr DWORD BS_LEFTTEXT = 0x0020u;
inline constexpr DWORD BS_PUSHLIKE = 0x1000u;
inline constexpr DWORD BS_NOTIFY = 0x4000u;

// Button messages and states.
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT BST_UNCHECKED = 0x0000;
inline constexpr UINT BST_CHECKED = 0x0001;
inline constexpr UINT BST_INDETERMINATE = 0x0002;
inline constexpr UINT BST_PUSHED = 0x0004;
inline constexpr UINT BST_FOCUS = 0x0008;

// Button notifications.
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT BN_DOUBLECLICKED = 5;
inline constexpr UINT BN_SETFOCUS = 6;
inline constexpr UINT BN_KILLFOCUS = 7;

// Owner-drawn controls: WM_DRAWITEM's kinds, actions and states.
inline constexpr UINT ODT_BUTTON = 4;
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODA_SELECT = 0x0002;
inline constexpr UINT ODA_FOCUS = 0x0004;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_GRAYED = 0x0002;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_CHECKED = 0x0008;
inline constexpr UINT ODS_FOCUS = 0x0010;
inline constexpr UINT ODS_DEFAULT = 0x0020;

// Static styles and messages.
inline constexpr DWORD SS_LEFT = 0x0000u;
inline constexpr DWORD SS_CENTER = 0x0001u;
inline constexpr DWORD SS_RIGHT = 0x0002u;
inline constexpr DWORD SS_ICON = 0x0003u;
inline constexpr DWORD SS_BLACKRECT = 0x0004u;
inline constexpr DWORD SS_GRAYRECT = 0x0005u;
inline constexpr DWORD SS_WHITERECT = 0x0006u;
inline constexpr DWORD SS_SIMPLE = 0x000Bu;
inline constexpr DWORD SS_LEFTNOWORDWRAP = 0x000Cu;
/// A bitmap: the text names the bitmap resource of the creating module.
inline constexpr DWORD SS_BITMAP = 0x000Eu;
inline constexpr DWORD SS_ETCHEDHORZ = 0x0010u;
inline constexpr DWORD SS_ETCHEDVERT = 0x0011u;
inline constexpr DWORD SS_ETCHEDFRAME = 0x0012u;
inline constexpr DWORD SS_TYPEMASK = 0x001Fu;
inline constexpr DWORD SS_NOPREFIX = 0x0080u;
inline constexpr DWORD SS_NOTIFY = 0x0100u;
inline constexpr DWORD SS_CENTERIMAGE = 0x0200u;
inline constexpr DWORD SS_SUNKEN = 0x1000u;
inline constexpr UINT STM_SETICON = 0x0170;
inline constexpr UINT STM_GETICON = 0x0171;

// Edit styles.
inline constexpr DWORD ES_LEFT = 0x0000u;
inline constexpr DWORD ES_CENTER = 0x0001u;
inline constexpr DWORD ES_RIGHT = 0x0002u;
inline constexpr DWORD ES_MULTILINE = 0x0004u;
inline constexpr DWORD ES_UPPERCASE = 0x0008u;
inline constexpr DWORD ES_LOWERCASE = 0x0010u;
inline constexpr DWORD ES_PASSWORD = 0x0020u;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040u;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080u;
inline constexpr DWORD ES_NOHIDESEL = 0x0100u;
inline constexpr DWORD ES_READONLY = 0x0800u;
inline constexpr DWORD ES_WANTRETURN = 0x1000u;
inline constexpr DWORD ES_NUMBER = 0x2000u;

// Edit messages.
inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_SCROLLCARET = 0x00B7;
inline constexpr UINT EM_GETMODIFY = 0x00B8;
inline constexpr UINT EM_SETMODIFY = 0x00B9;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;
inline constexpr UINT EM_LINESCROLL = 0x00B6;
inline constexpr UINT EM_GETLINECOUNT = 0x00BA;
inline constexpr UINT EM_LINEINDEX = 0x00BB;
inline constexpr UINT EM_LINELENGTH = 0x00C1;
inline constexpr UINT EM_LINEFROMCHAR = 0x00C9;
inline constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;

// The clipboard messages of edits.
inline constexpr UINT WM_CUT = 0x0300;
inline constexpr UINT WM_COPY = 0x0301;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT WM_CLEAR = 0x0303;

// Edit notifications.
inline constexpr UINT EN_SETFOCUS = 0x0100;
inline constexpr UINT EN_KILLFOCUS = 0x0200;
inline constexpr UINT EN_CHANGE = 0x0300;
inline constexpr UINT EN_UPDATE = 0x0400;
inline constexpr UINT EN_MAXTEXT = 0x0501;

/// For tests: the edit's first visible character (ES_AUTOHSCROLL scrolls the text so that the
/// caret stays inside); -1 for a window that is no edit.
int EditScrollOffset(HWND edit) noexcept;

// List box styles, messages, answers and notifications.
inline constexpr DWORD LBS_NOTIFY = 0x0001u;
inline constexpr DWORD LBS_SORT = 0x0002u;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040u;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100u;
/// Several items may be selected: a click selects one, Ctrl+click adds or removes one,
/// Shift+click (and Shift with the keys) selects the run from the last item clicked alone.
inline constexpr DWORD LBS_EXTENDEDSEL = 0x0800u;
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
/// LBS_EXTENDEDSEL: selects (wParam TRUE) or clears item lParam (-1: every item); LB_ERR for an
/// index out of range or a single-selection list.
inline constexpr UINT LB_SETSEL = 0x0185;
/// Single selection only (LB_ERR in an LBS_EXTENDEDSEL list, whose LB_GETCURSEL gives the item
/// with the focus).
inline constexpr UINT LB_SETCURSEL = 0x0186;
/// Whether item wParam is selected (> 0), LB_ERR for an index out of range.
inline constexpr UINT LB_GETSEL = 0x0187;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_SELECTSTRING = 0x018C;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
/// LBS_EXTENDEDSEL: the count of selected items; LB_GETSELITEMS copies up to wParam of their
/// indices, in order, to the int array of lParam and answers how many. LB_ERR for a
/// single-selection list.
inline constexpr UINT LB_GETSELCOUNT = 0x0190;
inline constexpr UINT LB_GETSELITEMS = 0x0191;
inline constexpr UINT LB_FINDSTRING = 0x018F;
inline constexpr UINT LB_SETTOPINDEX = 0x0197;
inline constexpr UINT LB_GETITEMRECT = 0x0198;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
inline constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr LRESULT LB_ERRSPACE = -2;
inline constexpr UINT LBN_ERRSPACE = static_cast<UINT>(-2) & 0xFFFF;
inline constexpr UINT LBN_SELCHANGE = 1;
inline constexpr UINT LBN_DBLCLK = 2;
inline constexpr UINT LBN_SELCANCEL = 3;
inline constexpr UINT LBN_SETFOCUS = 4;
inline constexpr UINT LBN_KILLFOCUS = 5;

// Combo box styles, messages, answers and notifications.
inline constexpr DWORD CBS_SIMPLE = 0x0001u;
inline constexpr DWORD CBS_DROPDOWN = 0x0002u;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003u;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x0040u;
inline constexpr DWORD CBS_SORT = 0x0100u;
inline constexpr DWORD CBS_HASSTRINGS = 0x0200u;
inline constexpr UINT CB_GETEDITSEL = 0x0140;
inline constexpr UINT CB_LIMITTEXT = 0x0141;
inline constexpr UINT CB_SETEDITSEL = 0x0142;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_FINDSTRING = 0x014C;
inline constexpr UINT CB_SELECTSTRING = 0x014D;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
inline constexpr UINT CB_GETDROPPEDCONTROLRECT = 0x0152;
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr LRESULT CB_ERRSPACE = -2;
inline constexpr UINT CBN_ERRSPACE = static_cast<UINT>(-1) & 0xFFFF;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_DBLCLK = 2;
inline constexpr UINT CBN_SETFOCUS = 3;
inline constexpr UINT CBN_KILLFOCUS = 4;
inline constexpr UINT CBN_EDITCHANGE = 5;
inline constexpr UINT CBN_EDITUPDATE = 6;
inline constexpr UINT CBN_DROPDOWN = 7;
inline constexpr UINT CBN_CLOSEUP = 8;
inline constexpr UINT CBN_SELENDOK = 9;
inline constexpr UINT CBN_SELENDCANCEL = 10;

/// The identifier of a combo box's edit part (GetDlgItem of the combo box finds it).
inline constexpr int kComboEditId = 1001;

/// For tests: the drop-down list of a combo box while it is open; null otherwise.
HWND ComboDroppedList(HWND combo) noexcept;

/// Makes list and combo boxes refuse items (LB_ERRSPACE, CB_ERRSPACE and their notifications)
/// once `accepted` more have been added, as a system out of memory does; -1 accepts every item
/// again.
void DriverRefuseItemsAfter(int accepted) noexcept;

namespace ui {

/// Set as the controls' library loads, when their window classes are handed to the window layer.
/// Each file that includes this header refers to it, so a program that uses the controls keeps
/// the library (and its classes) even where the linker drops libraries nothing calls.
extern const bool g_controlClassesHooked;
[[gnu::used]] static const bool* const kControlClassesAnchor = &g_controlClassesHooked;

} // namespace ui

#pragma GCC visibility pop
