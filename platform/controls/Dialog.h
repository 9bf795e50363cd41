#pragma once

// Dialogs: windows built from templates, their default procedure, modal runs and the dialog keys.
//
// A template is a DialogResource record (a module gives it as resource RT_DIALOG, or a caller
// passes it to the Indirect calls). Its rectangles are in dialog units: a horizontal unit is a
// quarter of the base width, a vertical one an eighth of the base height. The base units come
// from the dialog's font, as Win32 derives them: the width is the average advance of the 52
// letters A-Z and a-z, rounded ((extent / 26 + 1) / 2), the height the font's cell height; so a
// template laid out for one face keeps its texts whole in a wider or narrower face that stands
// in for it. A DS_SETFONT template's font (its face at -MulDiv(points, 96, 72) pixels) goes to
// the dialog and to every control with WM_SETFONT; a template without one, or whose font cannot
// be made, has the base units of the system font (kDialogBaseUnitX x kDialogBaseUnitY).
//
// Creation: the dialog window (class "#32770" unless the template names one, WS_VISIBLE held
// back), WM_SETFONT, each control in template order (WS_CHILD added; the first is the top of the
// z-order, so z-order is tab order), then WM_INITDIALOG to the dialog procedure, the focus to the
// first WS_TABSTOP control when it answers TRUE, and the window shown when the template asks.
// A control that cannot be made (an unknown class, a missing resource) fails the whole
// creation: the dialog is destroyed and null returned, no half-built window stays.
//
// The dialog procedure answers TRUE for a message it handled (its result in DWLP_MSGRESULT),
// FALSE to leave it to the dialog's default handling.

#include "platform/gdi/UiTypes.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/UserHooks.h"
#include "platform/user/Window.h"

#pragma GCC visibility push(default)

/// The dialog procedure.
using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Dialog styles.
inline constexpr DWORD DS_SETFONT = 0x0040u;
inline constexpr DWORD DS_MODALFRAME = 0x0080u;
inline constexpr DWORD DS_3DLOOK = 0x0004u;
inline constexpr DWORD DS_FIXEDSYS = 0x0008u;
inline constexpr DWORD DS_NOFAILCREATE = 0x0010u;
inline constexpr DWORD DS_CONTROL = 0x0400u;
inline constexpr DWORD DS_CENTER = 0x0800u;

// Dialog messages.
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
/// Moves the dialog's focus: wParam the control when lParam is TRUE, else the next (wParam 0) or
/// previous tab stop.
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;
/// DM_GETDEFID's answer carries this in its high word.
inline constexpr WORD DC_HASDEFID = 0x534B;

// GetWindowLongPtrA indices of a dialog.
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = 8;
inline constexpr int DWLP_USER = 16;

/// The extra bytes of the dialog class; a class that a template names must have at least these.
inline constexpr int DLGWINDOWEXTRA = 32;

/// The base units of the system font, in pixels: those of a template without a font of its own.
inline constexpr int kDialogBaseUnitX = 6;
inline constexpr int kDialogBaseUnitY = 13;

/// One control of a template, in dialog units.
struct DialogItemResource {
    /// "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX", "SCROLLBAR", a common control's class
    /// or any registered class.
    LPCSTR className;
    /// The text; an SS_ICON static names its icon here (MAKEINTRESOURCEA or a name).
    LPCSTR text;
    WORD id;
    DWORD style; // WS_CHILD is added.
    DWORD exStyle;
    short x;
    short y;
    short cx;
    short cy;
};

/// A dialog template, in dialog units. The record and its items must stay valid while a dialog
/// is made from it (a module's look-up keeps it for as long as it is set).
struct DialogResource {
    DWORD style;
    DWORD exStyle;
    short x;
    short y;
    short cx; // The client size.
    short cy;
    LPCSTR caption;
    /// The class of the dialog window; null: "#32770".
    LPCSTR className;
    /// The font of DS_SETFONT: its size in points and its face.
    WORD pointSize;
    LPCSTR typeface;
    const DialogItemResource* items;
    int itemCount;
};

/// The window a box or a dialog that waits for an answer goes over when it is asked for over
/// `owner`: `owner` itself when its window takes input, or owns no shown window with a caption;
/// else (a window it owns holds the input: a modal dialog, a progress window) the highest shown
/// window with a caption that it owns, and the one that holds that one in turn, so that the box
/// comes above the window that takes the input and can be answered there. A modal run goes there
/// by itself; a modeless box that waits for an answer is made with it as its owner.
HWND AnswerableOwner(HWND owner) noexcept;

/// Makes a modeless dialog from template `name` of `module` (or from `resource`), owned by
/// `owner` (a child of it with WS_CHILD), and returns it. The owner stays the owner also when it
/// takes no input: a window the user opens (a tool window, a parameter window) belongs to the
/// window it was opened for, not to what holds that window's input for a while. Null with
/// ERROR_RESOURCE_NAME_NOT_FOUND for a template the module lacks, ERROR_CLASS_DOES_NOT_EXIST for
/// a control of an unknown class, or the error of the control or window that could not be made;
/// nothing of the dialog stays then.
HWND CreateDialogParamA(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC procedure,
                        LPARAM parameter) noexcept;
HWND CreateDialogIndirectParamA(HINSTANCE module, const DialogResource* resource, HWND owner,
                                DLGPROC procedure, LPARAM parameter) noexcept;

/// Runs the dialog modally: made as CreateDialogParamA over AnswerableOwner(owner) (the window
/// that holds the owner's input when the owner takes none), that owner's top-level window
/// disabled,
/// the dialog shown, then the calling thread's messages pumped (through IsDialogMessageA) until
/// EndDialog; the owner is enabled again and the dialog destroyed. Returns EndDialog's result;
/// -1 when the dialog could not be made (the error as CreateDialogParamA). When the queue runs
/// dry, the modal idle hook (SetModalIdleHook) is asked; with none, headless, the run ends as
/// IDCANCEL with a line on stderr (it never blocks), and under X11 it waits for input.
INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC procedure,
                        LPARAM parameter) noexcept;
INT_PTR DialogBoxIndirectParamA(HINSTANCE module, const DialogResource* resource, HWND owner,
                                DLGPROC procedure, LPARAM parameter) noexcept;

/// Ends the dialog with `result`: a modal run returns it once the current message is done (also
/// when called inside WM_INITDIALOG, before the dialog is shown); a modeless dialog is hidden.
/// FALSE with ERROR_INVALID_WINDOW_HANDLE for a handle that names no dialog.
BOOL EndDialog(HWND dialog, INT_PTR result) noexcept;

/// The dialog's default handling: the dialog procedure first; WM_CLOSE sends IDCANCEL,
/// DM_GETDEFID and DM_SETDEFID keep the default button (IDOK unless set), WM_CTLCOLORDLG paints
/// the button face, WM_SETFONT and WM_GETFONT keep the font, WM_NEXTDLGCTL moves the focus; the
/// rest goes to DefWindowProcA.
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

/// Converts a rectangle from dialog units of `dialog` (the base units of its font; for a window
/// that is no dialog, those of the system font) to pixels. FALSE with ERROR_INVALID_PARAMETER for
/// null.
BOOL MapDialogRect(HWND dialog, LPRECT rect) noexcept;

/// Offers a message to the dialog's keys and dispatches it when it belongs to the dialog or one
/// of its descendants; FALSE (nothing done) for another window's message. Keys: WM_GETDLGCODE is
/// asked first (DLGC_WANTALLKEYS takes every key; DLGC_WANTTAB, DLGC_WANTARROWS and
/// DLGC_WANTCHARS their kinds); Tab and Shift+Tab move over the WS_TABSTOP controls in z-order,
/// into WS_EX_CONTROLPARENT children (DS_CONTROL dialogs); the arrows move within a WS_GROUP,
/// from a radio button only over the group's radio buttons (a radio button reached is clicked);
/// Enter clicks the focused push button, else the default
/// button (DM_GETDEFID) or IDOK; Esc sends IDCANCEL; a character (with Alt, or when the focus
/// does not want characters) clicks or focuses the control whose "&" mnemonic it is (a static's
/// next control).
BOOL IsDialogMessageA(HWND dialog, LPMSG message) noexcept;

/// The WS_TABSTOP control after (before, with `previous`) `control` in the dialog's tab order,
/// wrapping; visible and enabled controls only, descending into WS_EX_CONTROLPARENT children.
/// Null when there is none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) noexcept;

/// The next (previous) visible, enabled control of `control`'s WS_GROUP, wrapping within it.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) noexcept;

/// Sends a message to the dialog's control `id`; 0 when there is no such control.
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam,
                            LPARAM lParam) noexcept;

/// Sets or reads the text of the dialog's control `id`. FALSE (0) when there is no such control.
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) noexcept;
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) noexcept;

/// Sets a check box's or radio button's state (BM_SETCHECK, no notification) and reads it.
BOOL CheckDlgButton(HWND dialog, int id, UINT check) noexcept;
UINT IsDlgButtonChecked(HWND dialog, int id) noexcept;

/// Checks radio button `check` and clears the others of [first, last].
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) noexcept;

/// The client width `window` needs for its caption (its window text) to show whole in a window
/// manager's title bar, beside the bar's icon and buttons: the caption measured in the bar's font
/// at the resolution the manager draws it, and the room the bar leaves beside it as read from the
/// manager's frames (GetTitleBarRoom; estimated where none is read); never more than the screen's
/// width allows. 0 when the caption is empty or cannot be measured. A box, a progress window, any
/// window whose caption says something the user must read is at least this wide.
int CaptionClientWidth(HWND window) noexcept;

/// Whether a modeless dialog that waits for its user's answer can get one, by the rule of the
/// modal loops: under X11 always; headless only while the calling thread has a modal idle hook
/// (input played from outside). FALSE writes the line a modal loop writes for a dialog nobody can
/// answer ("dialog "<caption>": no input to answer it, taken as cancelled") to stderr, followed
/// by the texts of the dialog's static controls, so that what it asked is not lost.
BOOL DialogCanBeAnswered(HWND dialog) noexcept;

#pragma GCC visibility pop
