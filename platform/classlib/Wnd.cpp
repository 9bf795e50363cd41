/*
 * Connects native windows to CWnd objects and wraps the window and drawing calls they use.
 * AfxWndProc receives a window's messages, finds the attached object and calls WindowProc, which
 * tries the message map through OnWndMsg and otherwise hands the message to the window's earlier
 * procedure. The link has two halves, m_hWnd in the object and the object pointer kept by the ui
 * layer, and Attach and Detach change them together. A per-thread record of the message in hand
 * lets a handler that received decoded arguments pass the original on through Default.
 * Notifications from a child are offered to the child's own map before the parent's.
 */
#include "platform/classlib/Wnd.h"

#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/UserHooks.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// The message a window of the thread is handling now (for Default), saved and restored around
// nested messages.
struct CurrentMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
// One record per thread, since handlers on different threads can run at the same time and Default
// takes no arguments to tell it which message is meant.
thread_local CurrentMessage t_current;

// A borrowed pointer: it holds whatever AfxSetMainWnd was last given and is not cleared when that
// object goes.
CWnd* g_mainWnd = nullptr;

// The temporary object of a window without an attached one.
CWnd* MakeTemporary(HWND window) {
    // Allocation failure gives null rather than an exception, because FromHandle, which leads
    // here, is noexcept.
    auto* made = new (std::nothrow) CWnd;
    if (made != nullptr) {
        // The handle is set directly and not through Attach, so FromHandlePermanent does not
        // report this object and its destructor leaves the window alone.
        made->m_hWnd = window;
    }
    return made;
}

// Attaches the object being created to its window before the window's first message.
void AttachOnCreate(HWND window, void* data) {
    // The data is the CWnd pointer CreateEx gave to SetCreationHook. The result of SubclassWindow
    // is not passed on; CreateEx detects a failure by comparing m_hWnd with the new window.
    auto* wnd = static_cast<CWnd*>(data);
    wnd->SubclassWindow(window);
}

// The temporary object made for a window on request (FromHandle).
void* MakeTemporaryObject(HWND window) {
    return MakeTemporary(window);
}

} // namespace

namespace {

// Deletes a window's temporary object as the window's record goes.
void DeleteTemporary(void* object) noexcept {
    auto* wnd = static_cast<CWnd*>(object);
    // Cleared first so that the destructor does not look up or destroy a window that is already
    // going.
    wnd->m_hWnd = nullptr;
    delete wnd;
}

BOOL PreTranslateWithObjects(HWND stop, MSG* message) noexcept {
    // This wrapper is noexcept, so an exception leaving a PreTranslateMessage override would end
    // the program here.
    return CWnd::WalkPreTranslateTree(stop, message);
}

// The class library's hooks reach the window layer as the library loads.
const bool g_classLibraryHooked = (ui::SetReleaseObjectHook(&DeleteTemporary),
                                   ui::SetPreTranslateHook(&PreTranslateWithObjects), true);

} // namespace

// CDC

void CDC::FillSolidRect(const RECT* rect, COLORREF colour) noexcept {
    if (rect != nullptr) {
        FillSolidRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                      colour);
    }
}

void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF colour) noexcept {
    // The background colour stays changed after the call. A caller that draws text next must set
    // it again or save it first, as Draw3dRect does.
    SetBkColor(m_hDC, colour);
    HBRUSH brush = CreateSolidBrush(colour);
    // A negative width or height counts back from the point, as the opaque text fill does.
    const RECT area{std::min(x, x + width), std::min(y, y + height), std::max(x, x + width),
                    std::max(y, y + height)};
    // With x = 10 and width = -1 the area runs from 9 to 10, which is the single column left of x.
    FillRect(m_hDC, &area, brush);
    DeleteObject(brush);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight) noexcept {
    if (rect != nullptr) {
        Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                   topLeft, bottomRight);
    }
}

void CDC::Draw3dRect(int x, int y, int width, int height, COLORREF topLeft,
                     COLORREF bottomRight) noexcept {
    // As the class library draws it: four filled strips, keeping the background colour.
    const COLORREF background = GetBkColor(m_hDC);
    // For a 10 by 5 frame at 0,0 the top strip covers columns 0 to 8 and the left strip rows 0 to
    // 3. The right strip starts at 10 with width -1, so it fills column 9, and the bottom strip
    // fills row 4. The top right and bottom left corner pixels therefore take the bottomRight
    // colour.
    FillSolidRect(x, y, width - 1, 1, topLeft);
    FillSolidRect(x, y, 1, height - 1, topLeft);
    FillSolidRect(x + width, y, -1, height, bottomRight);
    FillSolidRect(x, y + height, width, -1, bottomRight);
    // Each FillSolidRect above replaced the background colour, so the saved one is put back last.
    SetBkColor(m_hDC, background);
}

HBRUSH CDC::GetHalftoneBrush() noexcept {
    // The static initialiser runs once, even with several threads calling. Callers share this one
    // brush and must not delete it.
    static HBRUSH brush = [] {
        // Rows of 16-bit words: 0x55 and 0xAA alternate.
        uint8_t bits[16] = {};
        for (int row = 0; row < 8; ++row) {
            // A monochrome bitmap row is padded to 16 bits, so the 8 pixels of row 1 start at byte
            // 2, and the odd bytes stay zero as padding.
            bits[row * 2] = (row & 1) == 0 ? 0x55 : 0xAA;
        }
        HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
        HBRUSH made = CreatePatternBrush(pattern);
        // The brush does not depend on the bitmap once it is made, so the bitmap can go.
        DeleteObject(pattern);
        return made;
    }();
    return brush;
}

// CWnd: attachment

CWnd::~CWnd() {
    // Just the attached object takes its window along. A temporary object, or one already
    // detached, is destroyed without touching the window.
    if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this) {
        // The window outlives no object: it goes, its last messages reaching only the base.
        HWND window = m_hWnd;
        // Detaching comes before the destroy call because the derived parts of the object are
        // already gone, and the messages sent during destruction must not reach it. PostNcDestroy
        // does not run on this path.
        ui::SetAttachedObject(window, nullptr);
        if (m_pfnSuper != nullptr) {
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        }
        m_hWnd = nullptr;
        ::DestroyWindow(window);
    }
}

CWnd* CWnd::FromHandle(HWND window) noexcept {
    if (window == nullptr) {
        return nullptr;
    }
    // The attached object is preferred, so callers get the derived class where there is one. A
    // temporary is a plain CWnd, and casting it to a derived class would be wrong.
    CWnd* attached = FromHandlePermanent(window);
    return attached != nullptr
               ? attached
               : static_cast<CWnd*>(ui::GetTemporaryObject(window, MakeTemporaryObject));
}

CWnd* CWnd::FromHandlePermanent(HWND window) noexcept {
    // The ui layer keeps a void pointer, so this cast must name the same type that Attach stored.
    return window != nullptr ? static_cast<CWnd*>(ui::GetAttachedObject(window)) : nullptr;
}

BOOL CWnd::Attach(HWND window) noexcept {
    // Keeps the link one to one: an object has at most one window and a window at most one
    // attached object. The window procedure is untouched, so Attach alone brings the object no
    // messages.
    if (m_hWnd != nullptr || window == nullptr || !IsWindow(window) ||
        FromHandlePermanent(window) != nullptr) {
        return FALSE;
    }
    m_hWnd = window;
    ui::SetAttachedObject(window, static_cast<CWnd*>(this));
    return TRUE;
}

HWND CWnd::Detach() noexcept {
    // The link in the ui layer is removed only if it names this object, but m_hWnd is cleared in
    // either case. The window procedure stays as it is; UnsubclassWindow restores it before
    // calling here.
    HWND window = m_hWnd;
    if (window != nullptr && FromHandlePermanent(window) == this) {
        ui::SetAttachedObject(window, nullptr);
    }
    m_hWnd = nullptr;
    return window;
}

BOOL CWnd::SubclassWindow(HWND window) noexcept {
    if (!Attach(window)) {
        return FALSE;
    }
    // Runs with m_hWnd already set but before the procedure is swapped, so an override can use the
    // window while its messages still go to the old procedure.
    PreSubclassWindow();
    const auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // A null previous procedure means the swap failed, so the attachment is undone and the object
    // is left without a window.
    if (previous == nullptr) {
        Detach();
        return FALSE;
    }
    // The window may already use AfxWndProc, for instance after a plain Detach. Storing it as
    // m_pfnSuper would make DefWindowProc call AfxWndProc, which would find this object again and
    // recurse without end.
    if (previous != &AfxWndProc) {
        m_pfnSuper = previous;
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) noexcept {
    // A null parent or an identifier with no matching child gives FALSE, and the object stays
    // unattached.
    HWND item = parent != nullptr ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    return item != nullptr ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow() noexcept {
    // The procedure is restored before Detach because Detach clears the handle needed here. An
    // object that was merely attached has no m_pfnSuper and is just detached.
    if (m_hWnd != nullptr && m_pfnSuper != nullptr) {
        SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        m_pfnSuper = nullptr;
    }
    return Detach();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTA&) {
    // An override may edit the structure before the window is made, or return FALSE to stop the
    // creation.
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, LPVOID parameter) {
    // The arguments are gathered in one structure so that PreCreateWindow can change them. The
    // window is then made from the structure, not from the arguments.
    CREATESTRUCTA create{};
    create.dwExStyle = exStyle;
    create.lpszClass = className;
    create.lpszName = windowName;
    create.style = static_cast<LONG>(style);
    create.x = x;
    create.y = y;
    create.cx = width;
    create.cy = height;
    create.hwndParent = parent;
    create.hMenu = idOrMenu;
    create.lpCreateParams = parameter;
    if (!PreCreateWindow(create)) {
        return FALSE;
    }
    // The hook is in place just for this creation call. Through it the object is attached early
    // enough for its map to see messages such as WM_CREATE.
    ui::SetCreationHook(AttachOnCreate, this);
    HWND window =
        CreateWindowExA(create.dwExStyle, create.lpszClass, create.lpszName,
                        static_cast<DWORD>(create.style), create.x, create.y, create.cx, create.cy,
                        create.hwndParent, create.hMenu, nullptr, create.lpCreateParams);
    // Cleared even when creation failed, or a later window could be attached to this object by
    // mistake.
    ui::SetCreationHook(nullptr, nullptr);
    // The two handles match only when AttachOnCreate succeeded. An object that already had a
    // window keeps its old handle and the call answers FALSE.
    return window != nullptr && window == m_hWnd ? TRUE : FALSE;
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, LPVOID parameter) {
    // The rectangle holds edges, not sizes: 10,20,110,50 makes a child of 100 by 30 at 10,20. For
    // a child window the menu parameter carries the control identifier, hence the cast of id.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top,
                    parent != nullptr ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), parameter);
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd != nullptr ? ::DestroyWindow(m_hWnd) : FALSE;
}

void CWnd::PreSubclassWindow() {}

// AfxWndProc does not touch the object after this call, so an override may delete it here.
void CWnd::PostNcDestroy() {}

// CWnd: message routing

LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(window);
    // No object is attached, for example after Detach or during the destructor's destroy call, so
    // the message gets default handling.
    if (wnd == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // Handling one message can send another. If a WM_SIZE handler sets the window text, the nested
    // message replaces the record, and restoring it afterwards lets a later Default still pass
    // WM_SIZE.
    const CurrentMessage saved = t_current;
    t_current = CurrentMessage{window, message, wParam, lParam};
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    t_current = saved;
    if (message == WM_NCDESTROY) {
        // The window is gone: the object is detached and hears of it last.
        if (CWnd::FromHandlePermanent(window) == wnd) {
            wnd->Detach();
            // Reset so that the object can be attached to another window without calling the
            // procedure of the old one.
            wnd->m_pfnSuper = nullptr;
            wnd->PostNcDestroy();
        }
    }
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // TRUE means the result stands, even when it is 0. FALSE sends the message on to the earlier
    // procedure.
    if (!OnWndMsg(message, wParam, lParam, &result)) {
        result = DefWindowProc(message, wParam, lParam);
    }
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Without an earlier procedure, as for an object that was attached but not subclassed, the
    // system default is used.
    return m_pfnSuper != nullptr ? CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam)
                                 : DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    // The original parameters are passed, so changes a handler made to its decoded arguments have
    // no effect here. The call makes sense only while this object is handling a message, since the
    // record is not checked against m_hWnd.
    const CurrentMessage& current = t_current;
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    // The root of the map chain: it has no entries but the end marker, and its null base pointer
    // stops the walk in FindEntry.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const {
    // This virtual method picks the map of the most derived class, while the static
    // GetThisMessageMap lets each map name its base map.
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CWnd::FindEntry(UINT message, UINT code, UINT id) const {
    // For these four messages the code also has to match. Others are found by message number
    // alone.
    const bool routed = message == WM_COMMAND || message == WM_NOTIFY ||
                        message == WM_REFLECT_BASE + WM_COMMAND ||
                        message == WM_REFLECT_BASE + WM_NOTIFY;
    // The walk goes from the most derived class to the base, so an entry in a derived class hides
    // the base's entry for the same message.
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry) {
            if (entry->nMessage != message) {
                continue;
            }
            if (!routed) {
                return entry;
            }
            // Reflected entries carry no identifier because the child is itself the target, so the
            // range test is skipped. For the rest the range is inclusive: an entry for 100 to 109
            // accepts both 100 and 109.
            const bool reflected = message >= WM_REFLECT_BASE;
            if (entry->nCode == code && (reflected || (id >= entry->nID && id <= entry->nLastID))) {
                return entry;
            }
        }
    }
    return nullptr;
}

BOOL CWnd::Dispatch(const AFX_MSGMAP_ENTRY& entry, UINT message, WPARAM wParam, LPARAM lParam,
                    LRESULT* result) {
    // The coordinates are read as signed 16-bit values, so a low word of 0xFFFF gives x = -1, as
    // needed left of the origin.
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    LRESULT answer = 0;
    // Undoes AfxToPmsg: the stored bytes are copied back into the handler's real type before the
    // call. The argument serves only for its type, and its null value is not used. An entry whose
    // signature does not fit its handler would be called with the wrong arguments.
    auto as = [&](auto type) {
        decltype(type) member;
        std::memcpy(&member, &entry.pfn, sizeof(member));
        return member;
    };
    switch (static_cast<AfxSig>(entry.nSig)) {
    case AfxSig_end:
        return FALSE;
    case AfxSig_vv:
        (this->*as(static_cast<void (CWnd::*)()>(nullptr)))();
        break;
    case AfxSig_vwp:
        (this->*as(static_cast<void (CWnd::*)(UINT, CPoint)>(nullptr)))(static_cast<UINT>(wParam),
                                                                        point);
        break;
    case AfxSig_bwsp: {
        CPoint screen(point);
        // The delta is cast to short to keep its sign: a high word of 0xFF88 becomes -120. The low
        // word holds the key and button flags.
        answer = (this->*as(static_cast<BOOL (CWnd::*)(UINT, short, CPoint)>(nullptr)))(
            LOWORD(wParam), static_cast<short>(HIWORD(wParam)), screen);
        break;
    }
    case AfxSig_vwii:
        (this->*as(static_cast<void (CWnd::*)(UINT, int, int)>(nullptr)))(
            static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
            HIWORD(static_cast<uintptr_t>(lParam)));
        break;
    case AfxSig_vii:
        (this->*as(static_cast<void (CWnd::*)(int, int)>(nullptr)))(point.x, point.y);
        break;
    case AfxSig_vwww:
        (this->*as(static_cast<void (CWnd::*)(UINT, UINT, UINT)>(nullptr)))(
            static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
            HIWORD(static_cast<uintptr_t>(lParam)));
        break;
    case AfxSig_vt:
        (this->*as(static_cast<void (CWnd::*)(UINT_PTR)>(nullptr)))(wParam);
        break;
    case AfxSig_vW: {
        // WM_CAPTURECHANGED carries the other window in lParam, while the focus messages carry it
        // in wParam. The handler gets null when there is no other window.
        const HWND other = message == WM_CAPTURECHANGED ? reinterpret_cast<HWND>(lParam)
                                                        : reinterpret_cast<HWND>(wParam);
        (this->*as(static_cast<void (CWnd::*)(CWnd*)>(nullptr)))(FromHandle(other));
        break;
    }
    case AfxSig_is:
        // The answer matters to the system: -1 from WM_CREATE stops the creation of the window.
        answer = (this->*as(static_cast<int (CWnd::*)(LPCREATESTRUCTA)>(nullptr)))(
            reinterpret_cast<LPCREATESTRUCTA>(lParam));
        break;
    case AfxSig_bD: {
        // The CDC is a local wrapper around a borrowed context, so the handler must not keep the
        // pointer.
        CDC dc(reinterpret_cast<HDC>(wParam));
        answer = (this->*as(static_cast<BOOL (CWnd::*)(CDC*)>(nullptr)))(&dc);
        break;
    }
    case AfxSig_vh:
        (this->*as(static_cast<void (CWnd::*)(HDROP)>(nullptr)))(reinterpret_cast<HDROP>(wParam));
        break;
    case AfxSig_lp:
        answer = (this->*as(static_cast<LRESULT (CWnd::*)(CPoint)>(nullptr)))(point);
        break;
    case AfxSig_vbw:
        (this->*as(static_cast<void (CWnd::*)(BOOL, UINT)>(nullptr)))(static_cast<BOOL>(wParam),
                                                                      static_cast<UINT>(lParam));
        break;
    case AfxSig_vwr:
        (this->*as(static_cast<void (CWnd::*)(UINT, LPRECT)>(nullptr)))(
            static_cast<UINT>(wParam), reinterpret_cast<LPRECT>(lParam));
        // The handler returns nothing and edits the rectangle in place. TRUE tells the system that
        // the message was processed.
        answer = TRUE;
        break;
    case AfxSig_vmmi:
        (this->*as(static_cast<void (CWnd::*)(MINMAXINFO*)>(nullptr)))(
            reinterpret_cast<MINMAXINFO*>(lParam));
        break;
    case AfxSig_vwWb:
        (this->*as(static_cast<void (CWnd::*)(UINT, CWnd*, BOOL)>(nullptr)))(
            LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam));
        break;
    case AfxSig_vwwW:
        (this->*as(static_cast<void (CWnd::*)(UINT, UINT, CWnd*)>(nullptr)))(
            LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)));
        break;
    case AfxSig_lwl:
        answer =
            (this->*as(static_cast<LRESULT (CWnd::*)(WPARAM, LPARAM)>(nullptr)))(wParam, lParam);
        break;
    case AfxSig_wv:
        answer = (this->*as(static_cast<UINT (CWnd::*)()>(nullptr)))();
        break;
    case AfxSig_vNMHDRpl: {
        // The handler answers through the pointer; if it writes nothing, the answer is 0.
        LRESULT notifyResult = 0;
        (this->*as(static_cast<void (CWnd::*)(NMHDR*, LRESULT*)>(nullptr)))(
            reinterpret_cast<NMHDR*>(lParam), &notifyResult);
        answer = notifyResult;
        break;
    }
    }
    // OnCmdMsg passes no result pointer, and the answer is then dropped.
    if (result != nullptr) {
        *result = answer;
    }
    // A handler that ran counts as having handled the message, whatever it did. If default
    // processing is also wanted, the handler must call Default itself.
    return TRUE;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            if (result != nullptr) {
                *result = 1;
            }
            return TRUE;
        }
        // The map has already been searched through OnCommand and OnCmdMsg, so the general lookup
        // below is skipped.
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        LRESULT answer = 0;
        if (OnNotify(wParam, lParam, &answer)) {
            if (result != nullptr) {
                *result = answer;
            }
            return TRUE;
        }
        return FALSE;
    }
    // A child's notification goes to the child first.
    HWND child = nullptr;
    if (message == WM_DRAWITEM || message == WM_MEASUREITEM) {
        // WM_DRAWITEM names the control in its structure. WM_MEASUREITEM has no handle there, so
        // the child is found by its identifier; an identifier of 0, as menus use, finds none.
        if (message == WM_DRAWITEM && lParam != 0) {
            child = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
        } else if (wParam != 0) {
            child = ::GetDlgItem(m_hWnd, static_cast<int>(wParam));
        }
    } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        child = reinterpret_cast<HWND>(lParam);
    }
    if (child != nullptr) {
        // A temporary object is not considered here, since it is a plain CWnd with an empty map.
        CWnd* wnd = FromHandlePermanent(child);
        if (wnd != nullptr && wnd->OnChildNotify(message, wParam, lParam, result)) {
            return TRUE;
        }
    }
    // The code and identifier are given as 0 because FindEntry does not compare them for the
    // messages that get this far.
    const AFX_MSGMAP_ENTRY* entry = FindEntry(message, 0, 0);
    return entry != nullptr ? Dispatch(*entry, message, wParam, lParam, result) : FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    const auto control = reinterpret_cast<HWND>(lParam);
    // Menu commands arrive without a control handle and go straight to OnCmdMsg.
    if (control != nullptr) {
        CWnd* child = FromHandlePermanent(control);
        // A reflected command's answer is not needed, as OnWndMsg reports 1 for a handled
        // WM_COMMAND.
        LRESULT ignored = 0;
        if (child != nullptr && child->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored)) {
            return TRUE;
        }
    }
    // OnCmdMsg is virtual, so a derived class can route commands further than its own map.
    return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnCmdMsg(UINT id, int code, void*, void*) {
    const AFX_MSGMAP_ENTRY* entry = FindEntry(WM_COMMAND, static_cast<UINT>(code), id);
    // The command handlers in the maps take no arguments, so Dispatch gets zeros and no result
    // pointer.
    return entry != nullptr ? Dispatch(*entry, WM_COMMAND, 0, 0, nullptr) : FALSE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr) {
        return FALSE;
    }
    // The sender is taken from the notification header, and the wParam of the message is not used.
    CWnd* child = FromHandlePermanent(header->hwndFrom);
    if (child != nullptr && child->OnChildNotify(WM_NOTIFY, 0, lParam, result)) {
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY* entry =
        FindEntry(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
    return entry != nullptr ? Dispatch(*entry, WM_NOTIFY, 0, lParam, result) : FALSE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // A child class can override this to handle its notifications before, or instead of, its
    // reflected map entries.
    return ReflectChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const AFX_MSGMAP_ENTRY* entry = nullptr;
    if (message == WM_COMMAND) {
        // With wParam 0x03000064 the entry must have code 0x0300; the identifier 0x64 plays no
        // part.
        entry = FindEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0);
    } else if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        entry =
            header != nullptr ? FindEntry(WM_REFLECT_BASE + WM_NOTIFY, header->code, 0) : nullptr;
    } else {
        // WM_CTLCOLOREDIT, 0x0133, is looked up as 0xBD33.
        entry = FindEntry(WM_REFLECT_BASE + message, 0, 0);
    }
    // Dispatch gets the original message number, not the reflected one, so the arguments are
    // decoded as usual.
    return entry != nullptr ? Dispatch(*entry, message, wParam, lParam, result) : FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* message) {
    // A null message, or one posted to no window, ends the loop at once with FALSE.
    for (HWND window = message != nullptr ? message->hwnd : nullptr; window != nullptr;) {
        CWnd* wnd = FromHandlePermanent(window);
        if (wnd != nullptr && wnd->PreTranslateMessage(message)) {
            return TRUE;
        }
        // Tested after the offer, so the stop window itself also gets a chance at the message.
        if (window == stop) {
            break;
        }
        // The climb ends at the first window that is not a child. GetParent would answer the owner
        // of a popup, and a dialog's messages would then be offered to the window that owns it.
        window =
            (GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD) != 0 ? ::GetParent(window) : nullptr;
    }
    return FALSE;
}

// CWnd: default handlers

int CWnd::OnCreate(LPCREATESTRUCTA) {
    // This handler and the ones below ignore their arguments, because Default takes the original
    // message from t_current. They are not virtual: a derived version runs through its map entry
    // and can call the CWnd one for default handling.
    return static_cast<int>(Default());
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnNcDestroy() {
    Default();
}
void CWnd::OnClose() {
    // When the message ends at DefWindowProcA the window is destroyed, so an override that does
    // not call this keeps the window open.
    Default();
}
void CWnd::OnPaint() {
    // An override must either paint between BeginPaint and EndPaint or call this, since WM_PAINT
    // keeps coming until the update region is validated.
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
void CWnd::OnSizing(UINT, LPRECT) {
    Default();
}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) {
    // Default receives the same structure through the original lParam, so it reads and writes the
    // very fields the handler sees.
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnActivate(UINT, CWnd*, BOOL) {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
void CWnd::OnCaptureChanged(CWnd*) {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonDblClk(UINT, CPoint) {
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSysKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnDropFiles(HDROP) {
    Default();
}
LRESULT CWnd::OnNcHitTest(CPoint) {
    return Default();
}
void CWnd::OnVScroll(UINT, UINT, CWnd*) {
    Default();
}
void CWnd::OnHScroll(UINT, UINT, CWnd*) {
    Default();
}
UINT CWnd::OnGetDlgCode() {
    return static_cast<UINT>(Default());
}

// CWnd: window calls

BOOL CWnd::ShowWindow(int command) {
    // The leading :: is needed here and below because the member of the same name hides the system
    // function.
    return ::ShowWindow(m_hWnd, command);
}
BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int width, int height, UINT flags) {
    // A null window means the top of the z-order, unless the flags contain SWP_NOZORDER.
    return ::SetWindowPos(m_hWnd, after != nullptr ? after->m_hWnd : nullptr, x, y, width, height,
                          flags);
}
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
    if (rect != nullptr) {
        MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                   repaint);
    }
}
void CWnd::GetWindowRect(LPRECT rect) const {
    ::GetWindowRect(m_hWnd, rect);
}
void CWnd::GetClientRect(LPRECT rect) const {
    ::GetClientRect(m_hWnd, rect);
}
void CWnd::ClientToScreen(LPPOINT point) const {
    ::ClientToScreen(m_hWnd, point);
}
void CWnd::ClientToScreen(LPRECT rect) const {
    // The rectangle is treated as two points, top left and bottom right, and both are moved. The
    // null target window stands for the screen.
    MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2);
}
void CWnd::ScreenToClient(LPPOINT point) const {
    ::ScreenToClient(m_hWnd, point);
}
void CWnd::ScreenToClient(LPRECT rect) const {
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2);
}
// A null rectangle marks the whole client area for repainting.
void CWnd::Invalidate(BOOL erase) {
    ::InvalidateRect(m_hWnd, nullptr, erase);
}
void CWnd::InvalidateRect(const RECT* rect, BOOL erase) {
    ::InvalidateRect(m_hWnd, rect, erase);
}
void CWnd::ValidateRect(const RECT* rect) {
    ::ValidateRect(m_hWnd, rect);
}
void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}
void CWnd::SetWindowText(LPCSTR text) {
    ::SetWindowTextA(m_hWnd, text);
}
int CWnd::GetWindowText(LPSTR buffer, int size) const {
    return ::GetWindowTextA(m_hWnd, buffer, size);
}
std::string CWnd::GetWindowText() const {
    const int length = GetWindowTextLengthA(m_hWnd);
    // One extra character leaves room for the terminator: for the text OK the length is 2 and the
    // buffer 3.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    // Cut to the count really copied, which drops the terminator and allows for a reported length
    // larger than the text.
    text.resize(static_cast<size_t>(::GetWindowTextA(m_hWnd, text.data(), length + 1)));
    return text;
}
BOOL CWnd::EnableWindow(BOOL enable) {
    // The answer is the earlier state: nonzero when the window was disabled before the call.
    return ::EnableWindow(m_hWnd, enable);
}
BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}
BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}
BOOL CWnd::IsIconic() const {
    return ::IsIconic(m_hWnd);
}
BOOL CWnd::IsZoomed() const {
    return ::IsZoomed(m_hWnd);
}
CWnd* CWnd::SetFocus() {
    // Answers the window that had the focus before, or null when there was none; the object may be
    // a temporary one.
    return FromHandle(::SetFocus(m_hWnd));
}
CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}
CWnd* CWnd::SetCapture() {
    return FromHandle(::SetCapture(m_hWnd));
}
CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}
CWnd* CWnd::GetDlgItem(int id) const {
    return FromHandle(::GetDlgItem(m_hWnd, id));
}
int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}
DWORD CWnd::GetStyle() const {
    return static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_STYLE));
}
DWORD CWnd::GetExStyle() const {
    return static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE));
}

namespace {

BOOL Modify(HWND window, int index, DWORD remove, DWORD add, UINT flags) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(window, index));
    // Removal comes first, so a bit in both masks ends up set. Style 6 with remove 2 and add 8
    // becomes 12.
    const DWORD changed = (style & ~remove) | add;
    // An unchanged style answers FALSE and skips SetWindowPos, even when flags were given.
    if (changed == style) {
        return FALSE;
    }
    SetWindowLongPtrA(window, index, static_cast<LONG_PTR>(changed));
    if (flags != 0) {
        // The zeros for place and size are ignored because of the added flags; what remains is the
        // caller's request, such as SWP_FRAMECHANGED to redraw the frame.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

} // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    return Modify(m_hWnd, GWL_STYLE, remove, add, flags);
}
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    return Modify(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    // With a null procedure the timer arrives as WM_TIMER and can reach OnTimer through the map.
    return ::SetTimer(m_hWnd, id, elapse, procedure);
}
BOOL CWnd::KillTimer(UINT_PTR id) {
    return ::KillTimer(m_hWnd, id);
}
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendMessageA(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return PostMessageA(m_hWnd, message, wParam, lParam);
}
HICON CWnd::SetIcon(HICON icon, BOOL big) {
    // Returns the icon that was set before for that size, or null.
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big != FALSE ? ICON_BIG : ICON_SMALL,
                                               reinterpret_cast<LPARAM>(icon)));
}
HFONT CWnd::GetFont() const {
    return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
}
void CWnd::SetFont(HFONT font, BOOL redraw) {
    // The window does not own the font, so the caller must keep it alive while the window uses it.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}
HDC CWnd::GetDC() {
    // Each context obtained here must be given back with ReleaseDC.
    return ::GetDC(m_hWnd);
}
int CWnd::ReleaseDC(HDC dc) {
    return ::ReleaseDC(m_hWnd, dc);
}
void CWnd::DragAcceptFiles(BOOL accept) {
    ::DragAcceptFiles(m_hWnd, accept);
}
BOOL CWnd::LockWindowUpdate() {
    return ::LockWindowUpdate(m_hWnd);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    // For a popup GetParent answers the owner; for a child it answers the parent.
    HWND over = alternateOwner != nullptr ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT bounds = area;
    // A hidden or minimised window gives no useful centre, so the screen area is kept in that
    // case.
    if (over != nullptr && ::IsWindowVisible(over) && !::IsIconic(over)) {
        ::GetWindowRect(over, &area);
    }
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    // With an area from 100 to 500 and a window 200 wide, x is (100 + 500 - 200) / 2 = 200.
    int x = (area.left + area.right - width) / 2;
    int y = (area.top + area.bottom - height) / 2;
    // Kept on the screen.
    x = std::max(bounds.left, std::min(x, static_cast<int>(bounds.right) - width));
    // The lower bound is applied last, so a window taller than the screen keeps its top visible:
    // with a screen of 768 and a height of 800 the inner limit is -32, and y becomes 0.
    y = std::max(bounds.top, std::min(y, static_cast<int>(bounds.bottom) - height));
    POINT at{x, y};
    // A child is placed in its parent's client coordinates, so the screen point is converted
    // first.
    if ((GetStyle() & WS_CHILD) != 0) {
        ::ScreenToClient(::GetParent(m_hWnd), &at);
    }
    ::SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background,
                           HICON icon) noexcept {
    static std::mutex lock;
    // A deque does not move its strings when one is added at the end, so pointers returned earlier
    // still hold.
    static auto* names = new std::deque<std::string>; // Never destroyed: names stay valid.
    // Held from the search to the registration, so two threads asking for the same values cannot
    // both try to register the class.
    std::lock_guard guard(lock);
    char name[96];
    // The name is built from the values and so serves as the key: style 3 with nothing else gives
    // Afx:3:0:0:0.
    std::snprintf(name, sizeof(name), "Afx:%x:%lx:%lx:%lx", classStyle,
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(cursor)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(background)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(icon)));
    for (const std::string& known : *names) {
        if (known == name) {
            return known.c_str();
        }
    }
    WNDCLASSA windowClass{};
    windowClass.style = classStyle;
    // CWnd puts its own procedure over this one and keeps it as m_pfnSuper.
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hCursor = cursor;
    windowClass.hbrBackground = background;
    windowClass.hIcon = icon;
    windowClass.lpszClassName = name;
    if (RegisterClassA(&windowClass) == 0) {
        return nullptr;
    }
    // The function is noexcept, so running out of memory here is turned into a null answer.
    try {
        names->emplace_back(name);
        return names->back().c_str();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CWnd* AfxGetMainWnd() noexcept {
    return g_mainWnd;
}

void AfxSetMainWnd(CWnd* window) noexcept {
    // Takes no ownership and does not attach the object; null is accepted and means no main
    // window.
    g_mainWnd = window;
}
