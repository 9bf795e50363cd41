#pragma once

// Windows: classes, creation and destruction, the default window procedure, relations, styles,
// geometry, texts and icons. The queue and timers are in MessageQueue.h, painting in Paint.h,
// input in Input.h.
//
// A window is named by a handle of the window table (platform/win/HandleTable.h): a destroyed
// window's handle, or a made-up one, is refused with ERROR_INVALID_WINDOW_HANDLE by every call,
// also after its slot names a newer window, so a handle copied to another thread never reaches
// a later window. A window belongs to the thread that made it: only that thread destroys it,
// sends to it or changes it (other threads post, invalidate and ask).
//
// The frame comes from the styles, with the classic metrics (Screen.h): WS_THICKFRAME a 4-pixel
// sizing frame, else a caption or WS_DLGFRAME (or WS_EX_DLGMODALFRAME) a 3-pixel dialog frame,
// else WS_BORDER 1 pixel; WS_EX_CLIENTEDGE adds 2 and WS_EX_STATICEDGE 1; a caption
// (WS_CAPTION) adds 19 pixels at the top; WS_VSCROLL and WS_HSCROLL take 17 pixels of the
// client. Top-level windows and their children draw into one surface of the top-level window's
// client size (Paint.h); under X11 that client area is an X window, and the frame exists only in
// these rectangles (there is no window manager).

#include "platform/gdi/Gdi.h"
#include "platform/gdi/UiTypes.h"
#include "platform/win/ShowCommands.h"

#pragma GCC visibility push(default)

/// The window procedure.
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001u;
inline constexpr UINT CS_HREDRAW = 0x0002u;
inline constexpr UINT CS_DBLCLKS = 0x0008u;
inline constexpr UINT CS_OWNDC = 0x0020u;
inline constexpr UINT CS_CLASSDC = 0x0040u;
inline constexpr UINT CS_PARENTDC = 0x0080u;
inline constexpr UINT CS_NOCLOSE = 0x0200u;
inline constexpr UINT CS_SAVEBITS = 0x0800u;

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground; // A brush, or a system colour index + 1.
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000u;
inline constexpr DWORD WS_TABSTOP = 0x00010000u;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr DWORD WS_GROUP = 0x00020000u;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
inline constexpr DWORD WS_THICKFRAME = 0x00040000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_HSCROLL = 0x00100000u;
inline constexpr DWORD WS_VSCROLL = 0x00200000u;
inline constexpr DWORD WS_DLGFRAME = 0x00400000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000u;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_MINIMIZE = 0x20000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

// Extended styles.
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001u;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004u;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010u;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020u;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100u;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200u;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000u;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000u;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;

/// The default position or size of a top-level window.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

/// What WM_NCCREATE and WM_CREATE carry: CreateWindowExA's arguments.
struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCTA = CREATESTRUCTA*;

/// What WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED carry.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

/// What WM_GETMINMAXINFO carries.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

/// What WM_DRAWITEM carries: the owner-drawn control, its context and rectangle, and what to
/// draw (ODA_*) in which state (ODS_*).
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// Messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_GETICON = 0x007F;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCRBUTTONUP = 0x00A5;
inline constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
inline constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr UINT WM_NCMBUTTONUP = 0x00A8;
inline constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_DEADCHAR = 0x0103;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_KEYLAST = 0x0108;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;
inline constexpr UINT WM_CTLCOLORDLG = 0x0136;
inline constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSELAST = 0x020A;
inline constexpr UINT WM_PARENTNOTIFY = 0x0210;
inline constexpr UINT WM_ENTERMENULOOP = 0x0211;
inline constexpr UINT WM_EXITMENULOOP = 0x0212;
inline constexpr UINT WM_SIZING = 0x0214;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_MOVING = 0x0216;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// WM_GETDLGCODE answers.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

// WM_SIZE kinds.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_ACTIVATE states.
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;

// WM_NCHITTEST results.
inline constexpr LRESULT HTERROR = -2;
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTSYSMENU = 3;
inline constexpr LRESULT HTHSCROLL = 6;
inline constexpr LRESULT HTVSCROLL = 7;
inline constexpr LRESULT HTMINBUTTON = 8;
inline constexpr LRESULT HTMAXBUTTON = 9;
inline constexpr LRESULT HTLEFT = 10;
inline constexpr LRESULT HTRIGHT = 11;
inline constexpr LRESULT HTTOP = 12;
inline constexpr LRESULT HTTOPLEFT = 13;
inline constexpr LRESULT HTTOPRIGHT = 14;
inline constexpr LRESULT HTBOTTOM = 15;
inline constexpr LRESULT HTBOTTOMLEFT = 16;
inline constexpr LRESULT HTBOTTOMRIGHT = 17;
inline constexpr LRESULT HTBORDER = 18;
inline constexpr LRESULT HTCLOSE = 20;

// WM_SETICON and WM_GETICON kinds.
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

// GetWindowLongPtrA and SetWindowLongPtrA indices (0 and above: the window's extra bytes).
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int GWLP_ID = -12;

// SetWindowPos.
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<intptr_t>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<intptr_t>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))
inline constexpr UINT SWP_NOSIZE = 0x0001u;
inline constexpr UINT SWP_NOMOVE = 0x0002u;
inline constexpr UINT SWP_NOZORDER = 0x0004u;
inline constexpr UINT SWP_NOREDRAW = 0x0008u;
inline constexpr UINT SWP_NOACTIVATE = 0x0010u;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020u;
inline constexpr UINT SWP_DRAWFRAME = SWP_FRAMECHANGED;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040u;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080u;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100u;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200u;
inline constexpr UINT SWP_NOREPOSITION = SWP_NOOWNERZORDER;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400u;
inline constexpr UINT SWP_DEFERERASE = 0x2000u;
inline constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000u;

// ShowWindow's commands (SW_...) are in platform/win/ShowCommands.h.

// GetWindow relations.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// GetAncestor.
inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;

/// Registers a window class of the module and returns its atom. Class names are compared without
/// regard to ASCII case. 0 with ERROR_CLASS_ALREADY_EXISTS for a name registered before,
/// ERROR_INVALID_PARAMETER for a null class, name or procedure, or negative extra bytes.
ATOM RegisterClassA(const WNDCLASSA* windowClass) noexcept;

/// Copies the class's registration to `windowClass`. FALSE with ERROR_CLASS_DOES_NOT_EXIST for a
/// name never registered.
BOOL GetClassInfoA(HINSTANCE module, LPCSTR name, WNDCLASSA* windowClass) noexcept;

/// Makes a window and returns its handle. The messages, in order: WM_GETMINMAXINFO (sizing frame
/// or top-level overlapped windows), WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_PARENTNOTIFY to
/// the parent of a child (unless WS_EX_NOPARENTNOTIFY), then ShowWindow (SW_SHOW) with
/// WS_VISIBLE. A child's rectangle is in its parent's client coordinates, a top-level window's
/// in screen coordinates (CW_USEDEFAULT places and sizes it). `menu` is a child's identifier.
/// A top-level window's owner is the top-level window of `parent`; owned by a topmost window, it
/// is topmost (WS_EX_TOPMOST), so that it stays above its owner. A procedure that answers
/// WM_NCCREATE with FALSE or WM_CREATE with -1 fails the creation (the window is destroyed, null
/// with the last error unchanged). Null with ERROR_CLASS_DOES_NOT_EXIST for an unknown class,
/// ERROR_TLW_WITH_WSCHILD for WS_CHILD without a parent, ERROR_INVALID_WINDOW_HANDLE for a parent
/// that names no window, ERROR_ACCESS_DENIED for a child of another thread's window,
/// ERROR_NOT_ENOUGH_MEMORY when a top-level window's surface (beyond 16384 x 16384 or the heap)
/// cannot be made.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) noexcept;

/// Destroys the window, its owned windows and its children: hides it, takes the focus, capture
/// and activation away, sends WM_DESTROY (the window first, then its children) and WM_NCDESTROY
/// (children first), kills its timers, drops its queued messages and frees the handle. A window
/// being destroyed already (from one of its own handlers) is destroyed once: TRUE and nothing
/// more. FALSE with ERROR_INVALID_WINDOW_HANDLE for a handle that names no window,
/// ERROR_ACCESS_DENIED off the window's thread.
BOOL DestroyWindow(HWND window) noexcept;

/// What Windows does for a message the window's procedure does not handle: WM_CLOSE destroys the
/// window, WM_ERASEBKGND fills with the class brush, WM_PAINT validates, WM_NCHITTEST answers
/// from the frame model, WM_SETTEXT and WM_GETTEXT keep the text, WM_WINDOWPOSCHANGED sends
/// WM_MOVE and WM_SIZE, WM_ACTIVATE gives the focus, WM_MOUSEWHEEL goes on to the parent,
/// WM_SETCURSOR shows the class cursor, WM_NCPAINT draws a child's border and edges, WM_SETICON
/// and WM_GETICON keep the icons, WM_GETMINMAXINFO is left as it came, WM_SYSKEYDOWN of Alt+F4
/// sends WM_CLOSE; 0 for the rest.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

/// Calls `procedure` with the message (the way subclassing reaches the procedure it replaced).
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) noexcept;

/// Whether the handle names a live window (also another thread's).
BOOL IsWindow(HWND window) noexcept;

/// The desktop window: the screen, the parent of every top-level window.
HWND GetDesktopWindow() noexcept;

/// The parent of a child, the owner of an owned top-level window, else null (the desktop is not
/// answered). Null with ERROR_INVALID_WINDOW_HANDLE for a handle that names no window.
HWND GetParent(HWND window) noexcept;

/// Makes the child window a child of `parent` at the same position in its new parent's client
/// coordinates and returns the old parent; it draws into the new parent's surface from then on.
/// Null with ERROR_INVALID_WINDOW_HANDLE as above, ERROR_INVALID_PARAMETER for a window without
/// WS_CHILD, a null parent, or a parent that is the window or one of its descendants,
/// ERROR_ACCESS_DENIED for another thread's window.
HWND SetParent(HWND window, HWND parent) noexcept;

/// The window related to `window` in the way `relation` asks (GW_*); null when there is none.
HWND GetWindow(HWND window, UINT relation) noexcept;

/// The first child of `window` (null: the first top-level window) in z-order, top first.
HWND GetTopWindow(HWND window) noexcept;

/// The parent (GA_PARENT, the desktop for top-level windows), the top-level window (GA_ROOT) or
/// the top of the owner chain (GA_ROOTOWNER).
HWND GetAncestor(HWND window, UINT flags) noexcept;

/// Whether `child` is a descendant of `parent` through WS_CHILD links.
BOOL IsChild(HWND parent, HWND child) noexcept;

/// The child with identifier `id`. Null with ERROR_INVALID_WINDOW_HANDLE as above, and without
/// an error when there is no such child.
HWND GetDlgItem(HWND window, int id) noexcept;

/// The child identifier; 0 for a top-level window.
int GetDlgCtrlID(HWND window) noexcept;

/// The value at `index` (GWL_*, GWLP_*, or an offset into the window's extra bytes, which must
/// leave room for the whole value). 0 with ERROR_INVALID_WINDOW_HANDLE as above or
/// ERROR_INVALID_INDEX for an index the window does not have.
LONG_PTR GetWindowLongPtrA(HWND window, int index) noexcept;

/// Sets the value at `index` and returns the previous one. Setting GWL_STYLE or GWL_EXSTYLE
/// changes the bits only (SetWindowPos with SWP_FRAMECHANGED applies a new frame); WS_VISIBLE
/// and WS_DISABLED keep their meaning. Fails as GetWindowLongPtrA, also with ERROR_ACCESS_DENIED
/// off the window's thread.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) noexcept;

/// The window's rectangle in screen coordinates. FALSE with ERROR_INVALID_WINDOW_HANDLE as
/// above or ERROR_INVALID_PARAMETER for a null rectangle.
BOOL GetWindowRect(HWND window, LPRECT rect) noexcept;

/// The client rectangle: (0, 0, client width, client height). FALSE as GetWindowRect.
BOOL GetClientRect(HWND window, LPRECT rect) noexcept;

/// Converts a point between a window's client coordinates and the screen's. FALSE as above.
BOOL ClientToScreen(HWND window, LPPOINT point) noexcept;
BOOL ScreenToClient(HWND window, LPPOINT point) noexcept;

/// Converts `count` points from `from`'s client coordinates to `to`'s (null: the screen) and
/// returns the horizontal offset in the low word and the vertical one in the high word.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) noexcept;

/// Grows a client rectangle to the window rectangle the styles give it (the frame model above;
/// `menu` adds nothing, menus are not drawn). FALSE with ERROR_INVALID_PARAMETER for null.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) noexcept;

/// Moves, sizes, orders, shows or hides the window (SWP_* flags), with WM_WINDOWPOSCHANGING
/// (unless SWP_NOSENDCHANGING; the procedure may change the WINDOWPOS), WM_GETMINMAXINFO when a
/// window with a sizing frame changes size, then WM_WINDOWPOSCHANGED (whose default sends WM_MOVE
/// and WM_SIZE). `after` is a window, HWND_TOP, HWND_BOTTOM, HWND_TOPMOST or HWND_NOTOPMOST;
/// HWND_TOPMOST and HWND_NOTOPMOST set and clear WS_EX_TOPMOST of a top-level window. Shown
/// top-level windows are activated unless SWP_NOACTIVATE. FALSE with ERROR_INVALID_WINDOW_HANDLE
/// as above, ERROR_ACCESS_DENIED off the window's thread, ERROR_NOT_ENOUGH_MEMORY for a top-level
/// client too large for a surface (the window keeps its old size).
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height,
                  UINT flags) noexcept;

/// SetWindowPos with the new rectangle, no z-order change and no activation; `repaint` FALSE adds
/// SWP_NOREDRAW.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) noexcept;

/// Shows, hides, minimises, maximises or restores the window (SW_*): WM_SHOWWINDOW when the
/// visibility changes, then SetWindowPos. Returns whether it was visible before; FALSE with
/// ERROR_INVALID_WINDOW_HANDLE as above.
BOOL ShowWindow(HWND window, int command) noexcept;

/// Whether the window and all its parents are visible (WS_VISIBLE).
BOOL IsWindowVisible(HWND window) noexcept;

/// Whether the window is minimised or maximised.
BOOL IsIconic(HWND window) noexcept;
BOOL IsZoomed(HWND window) noexcept;

/// Enables or disables input to the window: WM_ENABLE when the state changes; disabling the
/// focus window takes the focus away. Returns whether it was disabled before.
BOOL EnableWindow(HWND window, BOOL enable) noexcept;

/// Whether the window takes input (no WS_DISABLED).
BOOL IsWindowEnabled(HWND window) noexcept;

/// Lets the top-level window `window`, while disabled, be activated by the user all the same
/// (the window manager's activation, a click on its title bar) as long as `holder`, a window that
/// holds its input without a modal run (a progress window), is shown and takes input: it then
/// becomes the active window without the keyboard focus, so that keys typed reach neither it nor
/// the holder. While the holder takes no input (a box over it) the activation goes to the active
/// window as for any disabled window. A null `holder` ends it. FALSE for a handle that names no
/// window.
BOOL SetActivatedWhileHeldBy(HWND window, HWND holder) noexcept;

/// Sets the window's text through WM_SETTEXT. FALSE with ERROR_INVALID_WINDOW_HANDLE as above.
BOOL SetWindowTextA(HWND window, LPCSTR text) noexcept;

/// Copies the window's text (WM_GETTEXT) to `buffer`, cut to `size` - 1 characters, and returns
/// its length. 0 with ERROR_INVALID_WINDOW_HANDLE as above. Another thread's window answers its
/// stored text without a message, as Win32 does.
int GetWindowTextA(HWND window, LPSTR buffer, int size) noexcept;

/// The length of the window's text (WM_GETTEXTLENGTH).
int GetWindowTextLengthA(HWND window) noexcept;

/// The topmost visible, enabled window under the screen point (children before their parents,
/// windows answering WM_NCHITTEST with HTTRANSPARENT passed through); null when there is none.
/// Hidden and disabled windows are never answered.
HWND WindowFromPoint(POINT point) noexcept;

/// The visible child of `parent` that holds the point (client coordinates of `parent`), the
/// parent itself when no child does, null when the point lies outside the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point) noexcept;

/// Records that the window's updates are locked (null unlocks) and returns TRUE; FALSE with
/// ERROR_INVALID_PARAMETER while another window holds the lock. Drawing goes on (the lock is only
/// recorded: LockedWindow answers it).
BOOL LockWindowUpdate(HWND window) noexcept;

/// For tests: the window LockWindowUpdate holds; null when none.
[[nodiscard]] HWND LockedWindow() noexcept;

/// The number of live windows (the desktop excluded), for tests.
[[nodiscard]] uint32_t LiveWindowCount() noexcept;

#pragma GCC visibility pop
