#pragma once

// The class library's control bars: CToolBar over the window system's toolbar control
// (platform/controls/Toolbar.h), loaded from a module's RT_TOOLBAR resources, with RepositionBars
// placing the control bars of a window (Wnd.h).

#include "platform/classlib/Wnd.h"
#include "platform/controls/Toolbar.h"

#pragma GCC visibility push(default)

// The class library's control-bar styles and identifiers.
inline constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800u;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010u;
/// Fly-by help in the frame's status bar; no window here has a status bar, so it shows nothing.
inline constexpr DWORD CBRS_FLYBY = 0x8000u;
inline constexpr DWORD CBRS_GRIPPER = 0x00400000u;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x1000u;
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
inline constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
inline constexpr UINT AFX_IDW_CONTROLBAR_LAST = 0xE8FF;
/// The class library's button style of a separator (SetButtonInfo).
inline constexpr UINT TBBS_SEPARATOR = TBSTYLE_SEP;
inline constexpr UINT TBBS_DROPDOWN = TBSTYLE_DROPDOWN;

/// Asks a control bar for its place: lParam an AFX_SIZEPARENTPARAMS whose rectangle it takes its
/// part of.
inline constexpr UINT WM_SIZEPARENT = 0x0361;
struct AFX_SIZEPARENTPARAMS {
    void* hDWP;
    RECT rect;
    SIZE sizeTotal;
    BOOL bStretch;
};

/// The class library's toolbar control.
class CToolBarCtrl : public CWnd {
public:
    DWORD SetExtendedStyle(DWORD style);
    BOOL GetRect(int id, LPRECT rect) const;
};

/// The class library's toolbar: a toolbar control along the top of its parent, sized by
/// RepositionBars.
class CToolBar : public CToolBarCtrl {
public:
    /// Makes the control (`style` TBSTYLE_* with the window and CBRS_* styles, identifier `id`);
    /// CBRS_TOOLTIPS adds its tooltips. FALSE when it cannot be made.
    BOOL CreateEx(CWnd* parent, DWORD controlStyle, DWORD style, const RECT& borders = RECT{},
                  UINT id = AFX_IDW_TOOLBAR);
    /// Loads the buttons of toolbar resource `id` of the resource module (AfxGetResourceHandle).
    /// FALSE when there is no such resource.
    BOOL LoadToolBar(UINT id);
    CToolBarCtrl& GetToolBarCtrl() { return *this; }
    /// The index of the button with `id`; -1 when there is none.
    int CommandToIndex(UINT id) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    /// Sets a button's id, style and image (a separator's width).
    void SetButtonInfo(int index, UINT id, UINT style, int image);
    void GetItemRect(int index, LPRECT rect) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

#pragma GCC visibility pop
