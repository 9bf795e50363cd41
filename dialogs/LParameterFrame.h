#pragma once

// The frame both parameter windows share (LAutoValueHandlerDialog and the "Conversion
// Parameters" window LCvtParsDialog): a modeless popup from template 2149 that can be resized
// only in height, with a toolbar along the top, the etched separator 2152 under it and the page
// manager filling the rest.
//
//     +--------------------------------+  client top
//     | toolbar (RepositionBars)       |  tb pixels
//     |--------------------------------|  separator: y tb, s pixels
//     |  (3 pixels)                    |
//     | page manager                   |  top + tb + s + 3 .. client bottom
//     +--------------------------------+
//
// Without a toolbar the manager fills the whole client area and the separator stays where its
// template put it. The window messages:
//
//     WM_CREATE         adds the sizing border and the minimize box
//     WM_NCHITTEST      corners act as the top or bottom edge, the side edges as the client
//     WM_GETMINMAXINFO  width = the manager's minimum + the left frame, fixed; height >= 100
//     WM_SIZE           the layout above (only once the manager's window exists)
//     WM_ACTIVATE       the manager inactive meanwhile, so activation never scrolls the pages
//     WM_SHOWWINDOW     a window hidden while minimized is restored first
//     TTN_NEEDTEXTA/W   the string table's text of the tool's id, cut to 79 characters
//     IDOK              nothing
//
// A subclass owns the toolbar and the manager and names them (FrameToolbar, FrameManager);
// either may be null. User-interface thread only.

#include "platform/classlib/Dlg.h"

class LDialogManager;

/// The frame's dialog template and its separator line.
inline constexpr UINT kFrameDialogTemplateId = 2149;
inline constexpr int kFrameSeparatorId = 2152;

class LParameterFrame : public CDialog {
public:
    /// No window; template 2149.
    LParameterFrame() noexcept;

    /// Nothing: the window has no OK.
    void OnOK() override;
    /// Attaches the separator to control 2152.
    void DoDataExchange(CDataExchange* exchange) override;
    /// The tooltip requests (any control's); the rest as CDialog.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    [[nodiscard]] CWnd& GetSeparator() noexcept { return m_separator; }

    /// Answers TTN_NEEDTEXTA and TTN_NEEDTEXTW in `header` with the string of the tool's control
    /// id (the id of the tool's window with TTF_IDISHWND) from the resource module's string
    /// table, at most 79 characters (wide requests converted from Windows-1252). False (not
    /// handled) for another notification, for the id 0 of a separator and for an id without a
    /// string; `result` is set to 0 when handled.
    [[nodiscard]] static bool AnswerTooltip(NMHDR& header, LRESULT* result);

protected:
    /// The toolbar, or null when there is none.
    [[nodiscard]] virtual CWnd* FrameToolbar() const = 0;
    /// The page manager, or null when there is none.
    [[nodiscard]] virtual LDialogManager* FrameManager() const = 0;

    /// False without a window; otherwise top of the z-order and shown without moving or sizing,
    /// then the focus back to the pages' last control (when there is a manager).
    bool ShowFrameOnTop();
    /// Moves the window to its own rectangle, which runs the layout once with the pages present.
    void LayOutOnce();

    int OnCreate(LPCREATESTRUCTA create);
    LRESULT OnNcHitTest(CPoint point);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnSize(UINT kind, int cx, int cy);
    void OnActivate(UINT state, CWnd* other, BOOL minimised);
    void OnShowWindow(BOOL show, UINT status);

    DECLARE_MESSAGE_MAP()

private:
    CWnd m_separator;
};
