#pragma once

// The class library's window: CWnd with its message map, the default procedure (Default), command
// routing (OnCmdMsg), pre-translation, subclassing and notifications reflected to the child
// first; CDC for the drawing helpers the pages use; the main window (AfxGetMainWnd).
//
// A CWnd is attached to its window from the window's first message (CreateEx hooks the creation
// the way the class library does) or by SubclassWindow, and detached after WM_NCDESTROY, when
// PostNcDestroy runs. Every message of an attached window goes to WindowProc, which asks the
// message map (OnWndMsg) and falls back to the procedure the window had before (DefWindowProc).
// CWnd::FromHandle answers the attached object, or a temporary one that lives as long as the
// window.
//
// Notifications of a child (WM_COMMAND with a control, WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM and
// the WM_CTLCOLOR* messages) go to the child's OnChildNotify first; only when the child does not
// handle them (its ON_CONTROL_REFLECT, ON_NOTIFY_REFLECT or WM_REFLECT_BASE entries) does the
// parent's map see them.

#include "platform/controls/Controls.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Window.h"

#include <cstring>
#include <string>

#pragma GCC visibility push(default)

/// The message number a reflected notification takes: WM_REFLECT_BASE + the message.
inline constexpr UINT WM_REFLECT_BASE = 0xBC00;

class CPoint : public POINT {
public:
    CPoint() noexcept : POINT{0, 0} {}
    CPoint(int x0, int y0) noexcept : POINT{x0, y0} {}
    CPoint(POINT point) noexcept : POINT(point) {}
};

class CSize : public SIZE {
public:
    CSize() noexcept : SIZE{0, 0} {}
    CSize(int cx0, int cy0) noexcept : SIZE{cx0, cy0} {}
};

class CRect : public RECT {
public:
    CRect() noexcept : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) noexcept : RECT{l, t, r, b} {}
    CRect(const RECT& rect) noexcept : RECT(rect) {}
    [[nodiscard]] int Width() const noexcept { return right - left; }
    [[nodiscard]] int Height() const noexcept { return bottom - top; }
    operator LPRECT() noexcept { return this; }
    operator LPCRECT() const noexcept { return this; }
};

/// A device context of the class library: a holder of an HDC with the drawing helpers the pages
/// call. It does not own the context unless it made it.
class CDC {
public:
    CDC() noexcept = default;
    explicit CDC(HDC dc) noexcept : m_hDC(dc) {}
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    operator HDC() const noexcept { return m_hDC; }

    /// Fills the rectangle with a colour (the background colour is set to it, as the class
    /// library does).
    void FillSolidRect(const RECT* rect, COLORREF colour) noexcept;
    void FillSolidRect(int x, int y, int width, int height, COLORREF colour) noexcept;

    /// A 3-D frame: the top and left edges in `topLeft`, the bottom and right ones in
    /// `bottomRight`, one pixel wide, inside the rectangle.
    void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight) noexcept;
    void Draw3dRect(int x, int y, int width, int height, COLORREF topLeft,
                    COLORREF bottomRight) noexcept;

    /// The halftone brush: an 8 x 8 checkerboard pattern, painted in the context's text and
    /// background colours. Made once, never deleted.
    static HBRUSH GetHalftoneBrush() noexcept;

    HDC m_hDC = nullptr;
};

class CWnd;

/// A handler of the message map, cast back to its own type by its signature.
using AFX_PMSG = void (CWnd::*)();

/// A handler as the map keeps it: the bytes of a member function pointer of CWnd, which all have
/// one size; Dispatch copies them back into the handler's own type.
template <class T>
AFX_PMSG AfxToPmsg(T member) noexcept {
    static_assert(sizeof(T) == sizeof(AFX_PMSG));
    AFX_PMSG kept;
    std::memcpy(&kept, &member, sizeof(kept));
    return kept;
}

/// The signatures of the handlers.
enum AfxSig : UINT_PTR {
    AfxSig_end = 0,
    AfxSig_vv,      // void ()
    AfxSig_vwp,     // void (UINT flags, CPoint)
    AfxSig_bwsp,    // BOOL (UINT flags, short delta, CPoint)
    AfxSig_vwii,    // void (UINT kind, int cx, int cy)
    AfxSig_vii,     // void (int x, int y)
    AfxSig_vwww,    // void (UINT key, UINT repeat, UINT flags)
    AfxSig_vt,      // void (UINT_PTR id)
    AfxSig_vW,      // void (CWnd* other)
    AfxSig_is,      // int (LPCREATESTRUCTA)
    AfxSig_bD,      // BOOL (CDC*)
    AfxSig_vh,      // void (HDROP)
    AfxSig_lp,      // LRESULT (CPoint)
    AfxSig_vbw,     // void (BOOL show, UINT status)
    AfxSig_vwr,     // void (UINT edge, LPRECT)
    AfxSig_vmmi,    // void (MINMAXINFO*)
    AfxSig_vwWb,    // void (UINT state, CWnd* other, BOOL minimised)
    AfxSig_vwwW,    // void (UINT code, UINT position, CWnd* bar)
    AfxSig_lwl,     // LRESULT (WPARAM, LPARAM)
    AfxSig_wv,      // UINT ()
    AfxSig_vNMHDRpl // void (NMHDR*, LRESULT*)
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    UINT_PTR nSig;
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    virtual const AFX_MSGMAP* GetMessageMap() const;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                            \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                              \
        using ThisClass = theClass;                                                                \
        using TheBaseClass = baseClass;                                                            \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {

#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, 0, AfxSig_end, nullptr }                                                            \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &messageEntries[0]};   \
    return &messageMap;                                                                            \
    }

#define AFX_ENTRY(message, code, id, lastId, signature, type, member)                              \
    {message, code, id, lastId, signature, AfxToPmsg(static_cast<type>(&ThisClass::member))},

#define ON_WM_CREATE()                                                                             \
    AFX_ENTRY(WM_CREATE, 0, 0, 0, AfxSig_is, int (CWnd::*)(LPCREATESTRUCTA), OnCreate)
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), OnDestroy)
#define ON_WM_NCDESTROY() AFX_ENTRY(WM_NCDESTROY, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), OnNcDestroy)
#define ON_WM_CLOSE() AFX_ENTRY(WM_CLOSE, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), OnClose)
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), OnPaint)
#define ON_WM_ERASEBKGND()                                                                         \
    AFX_ENTRY(WM_ERASEBKGND, 0, 0, 0, AfxSig_bD, BOOL (CWnd::*)(CDC*), OnEraseBkgnd)
#define ON_WM_SIZE()                                                                               \
    AFX_ENTRY(WM_SIZE, 0, 0, 0, AfxSig_vwii, void (CWnd::*)(UINT, int, int), OnSize)
#define ON_WM_MOVE() AFX_ENTRY(WM_MOVE, 0, 0, 0, AfxSig_vii, void (CWnd::*)(int, int), OnMove)
#define ON_WM_SIZING()                                                                             \
    AFX_ENTRY(WM_SIZING, 0, 0, 0, AfxSig_vwr, void (CWnd::*)(UINT, LPRECT), OnSizing)
#define ON_WM_GETMINMAXINFO()                                                                      \
    AFX_ENTRY(WM_GETMINMAXINFO, 0, 0, 0, AfxSig_vmmi, void (CWnd::*)(MINMAXINFO*), OnGetMinMaxInfo)
#define ON_WM_SHOWWINDOW()                                                                         \
    AFX_ENTRY(WM_SHOWWINDOW, 0, 0, 0, AfxSig_vbw, void (CWnd::*)(BOOL, UINT), OnShowWindow)
#define ON_WM_ACTIVATE()                                                                           \
    AFX_ENTRY(WM_ACTIVATE, 0, 0, 0, AfxSig_vwWb, void (CWnd::*)(UINT, CWnd*, BOOL), OnActivate)
#define ON_WM_SETFOCUS()                                                                           \
    AFX_ENTRY(WM_SETFOCUS, 0, 0, 0, AfxSig_vW, void (CWnd::*)(CWnd*), OnSetFocus)
#define ON_WM_KILLFOCUS()                                                                          \
    AFX_ENTRY(WM_KILLFOCUS, 0, 0, 0, AfxSig_vW, void (CWnd::*)(CWnd*), OnKillFocus)
#define ON_WM_CAPTURECHANGED()                                                                     \
    AFX_ENTRY(WM_CAPTURECHANGED, 0, 0, 0, AfxSig_vW, void (CWnd::*)(CWnd*), OnCaptureChanged)
#define ON_WM_TIMER() AFX_ENTRY(WM_TIMER, 0, 0, 0, AfxSig_vt, void (CWnd::*)(UINT_PTR), OnTimer)
#define ON_WM_MOUSEMOVE()                                                                          \
    AFX_ENTRY(WM_MOUSEMOVE, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnMouseMove)
#define ON_WM_LBUTTONDOWN()                                                                        \
    AFX_ENTRY(WM_LBUTTONDOWN, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnLButtonDown)
#define ON_WM_LBUTTONUP()                                                                          \
    AFX_ENTRY(WM_LBUTTONUP, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK()                                                                      \
    AFX_ENTRY(WM_LBUTTONDBLCLK, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN()                                                                        \
    AFX_ENTRY(WM_RBUTTONDOWN, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnRButtonDown)
#define ON_WM_RBUTTONUP()                                                                          \
    AFX_ENTRY(WM_RBUTTONUP, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK()                                                                      \
    AFX_ENTRY(WM_RBUTTONDBLCLK, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN()                                                                        \
    AFX_ENTRY(WM_MBUTTONDOWN, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnMButtonDown)
#define ON_WM_MBUTTONUP()                                                                          \
    AFX_ENTRY(WM_MBUTTONUP, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnMButtonUp)
#define ON_WM_MBUTTONDBLCLK()                                                                      \
    AFX_ENTRY(WM_MBUTTONDBLCLK, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnMButtonDblClk)
#define ON_WM_MOUSEWHEEL()                                                                         \
    AFX_ENTRY(WM_MOUSEWHEEL, 0, 0, 0, AfxSig_bwsp, BOOL (CWnd::*)(UINT, short, CPoint),            \
              OnMouseWheel)
#define ON_WM_KEYDOWN()                                                                            \
    AFX_ENTRY(WM_KEYDOWN, 0, 0, 0, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), OnKeyDown)
#define ON_WM_KEYUP()                                                                              \
    AFX_ENTRY(WM_KEYUP, 0, 0, 0, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), OnKeyUp)
#define ON_WM_SYSKEYDOWN()                                                                         \
    AFX_ENTRY(WM_SYSKEYDOWN, 0, 0, 0, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), OnSysKeyDown)
#define ON_WM_CHAR()                                                                               \
    AFX_ENTRY(WM_CHAR, 0, 0, 0, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), OnChar)
#define ON_WM_DROPFILES()                                                                          \
    AFX_ENTRY(WM_DROPFILES, 0, 0, 0, AfxSig_vh, void (CWnd::*)(HDROP), OnDropFiles)
#define ON_WM_NCHITTEST()                                                                          \
    AFX_ENTRY(WM_NCHITTEST, 0, 0, 0, AfxSig_lp, LRESULT (CWnd::*)(CPoint), OnNcHitTest)
#define ON_WM_VSCROLL()                                                                            \
    AFX_ENTRY(WM_VSCROLL, 0, 0, 0, AfxSig_vwwW, void (CWnd::*)(UINT, UINT, CWnd*), OnVScroll)
#define ON_WM_HSCROLL()                                                                            \
    AFX_ENTRY(WM_HSCROLL, 0, 0, 0, AfxSig_vwwW, void (CWnd::*)(UINT, UINT, CWnd*), OnHScroll)
#define ON_WM_GETDLGCODE()                                                                         \
    AFX_ENTRY(WM_GETDLGCODE, 0, 0, 0, AfxSig_wv, UINT (CWnd::*)(), OnGetDlgCode)
#define ON_MESSAGE(message, member)                                                                \
    AFX_ENTRY(message, 0, 0, 0, AfxSig_lwl, LRESULT (CWnd::*)(WPARAM, LPARAM), member)
#define ON_COMMAND(id, member)                                                                     \
    AFX_ENTRY(WM_COMMAND, 0, static_cast<WORD>(id), static_cast<WORD>(id), AfxSig_vv,              \
              void (CWnd::*)(), member)
#define ON_COMMAND_RANGE_V(first, last, member)                                                    \
    AFX_ENTRY(WM_COMMAND, 0, static_cast<WORD>(first), static_cast<WORD>(last), AfxSig_vv,         \
              void (CWnd::*)(), member)
#define ON_CONTROL(code, id, member)                                                               \
    AFX_ENTRY(WM_COMMAND, code, static_cast<WORD>(id), static_cast<WORD>(id), AfxSig_vv,           \
              void (CWnd::*)(), member)
#define ON_BN_CLICKED(id, member) ON_CONTROL(BN_CLICKED, id, member)
#define ON_CONTROL_REFLECT(code, member)                                                           \
    AFX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, AfxSig_vv, void(CWnd::*)(), member)
#define ON_NOTIFY(code, id, member)                                                                \
    AFX_ENTRY(WM_NOTIFY, code, static_cast<WORD>(id), static_cast<WORD>(id), AfxSig_vNMHDRpl,      \
              void (CWnd::*)(NMHDR*, LRESULT*), member)
#define ON_NOTIFY_REFLECT(code, member)                                                            \
    AFX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, AfxSig_vNMHDRpl,                            \
              void(CWnd::*)(NMHDR*, LRESULT*), member)

/// The window of the class library. Handlers (OnXxx) run the window's default procedure unless
/// a class replaces them and lists them in its message map.
class CWnd {
public:
    CWnd() noexcept = default;
    /// Destroys a window still attached (its messages reach the base class only from then on).
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const noexcept { return m_hWnd; }
    operator HWND() const noexcept { return GetSafeHwnd(); }

    /// The object attached to the window; otherwise a temporary one that lives as long as the
    /// window. Null for a null handle or one that names no window.
    static CWnd* FromHandle(HWND window) noexcept;
    /// The object attached to the window; null when none is.
    static CWnd* FromHandlePermanent(HWND window) noexcept;

    /// Attaches the object to a window made elsewhere without taking its messages; FALSE when
    /// the object has a window or the window has an object.
    BOOL Attach(HWND window) noexcept;
    HWND Detach() noexcept;

    /// Attaches the object and routes the window's messages through it (PreSubclassWindow
    /// first); the procedure it had is what DefWindowProc calls.
    BOOL SubclassWindow(HWND window) noexcept;
    /// SubclassWindow on the parent's child with identifier `id`.
    BOOL SubclassDlgItem(UINT id, CWnd* parent) noexcept;
    /// Gives the window its earlier procedure back and detaches the object.
    HWND UnsubclassWindow() noexcept;

    /// Makes the window with the object attached from its first message.
    virtual BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                          int y, int width, int height, HWND parent, HMENU idOrMenu,
                          LPVOID parameter = nullptr);
    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, LPVOID parameter = nullptr);
    virtual BOOL PreCreateWindow(CREATESTRUCTA& create);
    virtual BOOL DestroyWindow();

    /// The procedure of an attached window: OnWndMsg, else DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    /// Looks the message up in the message map chain (commands through OnCommand, notifications
    /// through OnNotify, children's notifications reflected first); TRUE when a handler ran.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    /// The procedure the window had before the object took its messages (the class's).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    /// DefWindowProc with the message being handled now.
    LRESULT Default();
    /// Routes a command (WM_COMMAND code and id) to the map's ON_COMMAND and ON_CONTROL entries;
    /// TRUE when one ran.
    virtual BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    /// A parent's notification about this child: the child's reflected entries; TRUE when one
    /// ran (the parent then does not see it).
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    /// Before dispatch: TRUE when the message was handled and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* message);
    /// Offers the message to PreTranslateMessage of its window and of each parent up to `stop`.
    static BOOL WalkPreTranslateTree(HWND stop, MSG* message);
    virtual void PreSubclassWindow();
    /// After WM_NCDESTROY, when the object is detached.
    virtual void PostNcDestroy();

    // The window calls, on the attached window.
    BOOL ShowWindow(int command);
    BOOL SetWindowPos(const CWnd* after, int x, int y, int width, int height, UINT flags);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
    void GetWindowRect(LPRECT rect) const;
    void GetClientRect(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ScreenToClient(LPRECT rect) const;
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void ValidateRect(const RECT* rect);
    void UpdateWindow();
    void SetWindowText(LPCSTR text);
    int GetWindowText(LPSTR buffer, int size) const;
    std::string GetWindowText() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    CWnd* GetParent() const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    /// Removes and adds style bits; `flags` other than 0 applies them (SetWindowPos with them and
    /// SWP_NOSIZE, SWP_NOMOVE, SWP_NOZORDER, SWP_NOACTIVATE). TRUE when the style changed.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC procedure);
    BOOL KillTimer(UINT_PTR id);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    HICON SetIcon(HICON icon, BOOL big);
    HFONT GetFont() const;
    void SetFont(HFONT font, BOOL redraw = TRUE);
    HDC GetDC();
    int ReleaseDC(HDC dc);
    void DragAcceptFiles(BOOL accept = TRUE);
    BOOL LockWindowUpdate();
    /// Centres the window over `alternateOwner`, else its owner or parent, else the screen,
    /// kept on the screen.
    void CenterWindow(CWnd* alternateOwner = nullptr);
    /// Places the control bars among the children with ids in [first, last] (each takes its
    /// part of the client area, top down, answering WM_SIZEPARENT) and gives the child
    /// `leftOver` (0: none) what remains. Toolbar.h.
    void RepositionBars(UINT first, UINT last, UINT leftOver, UINT flags = 0,
                        LPRECT rectParam = nullptr, LPCRECT rectClient = nullptr,
                        BOOL stretch = TRUE);

    HWND m_hWnd = nullptr;

protected:
    // The handlers of the messages the maps can list; each runs Default().
    int OnCreate(LPCREATESTRUCTA create);
    void OnDestroy();
    void OnNcDestroy();
    void OnClose();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT kind, int cx, int cy);
    void OnMove(int x, int y);
    void OnSizing(UINT edge, LPRECT rect);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnShowWindow(BOOL show, UINT status);
    void OnActivate(UINT state, CWnd* other, BOOL minimised);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    void OnCaptureChanged(CWnd* window);
    void OnTimer(UINT_PTR id);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnRButtonDblClk(UINT flags, CPoint point);
    void OnMButtonDown(UINT flags, CPoint point);
    void OnMButtonUp(UINT flags, CPoint point);
    void OnMButtonDblClk(UINT flags, CPoint point);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
    void OnChar(UINT key, UINT repeat, UINT flags);
    void OnDropFiles(HDROP drop);
    LRESULT OnNcHitTest(CPoint point);
    void OnVScroll(UINT code, UINT position, CWnd* bar);
    void OnHScroll(UINT code, UINT position, CWnd* bar);
    UINT OnGetDlgCode();

    /// Offers a message to the map as a reflected one (WM_REFLECT_BASE + message).
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    WNDPROC m_pfnSuper = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    friend LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Runs the handler of `entry` for the message; its answer in `result`.
    BOOL Dispatch(const AFX_MSGMAP_ENTRY& entry, UINT message, WPARAM wParam, LPARAM lParam,
                  LRESULT* result);
    // Finds the first entry of the map chain for the message (and for commands and
    // notifications, the code and id).
    const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id) const;
};

/// The procedure of windows with an attached CWnd.
LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/// Registers (once per set of values) a class of DefWindowProcA with these values and returns its
/// name, valid for the life of the process; null when the class cannot be registered.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr) noexcept;

/// The application's main window (the host's); null before the host sets it.
CWnd* AfxGetMainWnd() noexcept;

/// The host program's stand-in for the application object's main window member.
void AfxSetMainWnd(CWnd* window) noexcept;

#pragma GCC visibility pop
