#pragma once

// The modeless frame of a parameter window: a popup from template 2149 with a caption, an
// optional toolbar along the top, the etched separator 2152 under it and a page manager
// (LDialogManager) filling the rest, whose pages a subclass adds (BuildPages). It can be resized
// only in height; its width follows the widest page (LParameterFrame, shared with the
// "Conversion Parameters" window).
//
//     constructed --SetTitle--> titled --Create--> live, hidden --BringToFront--> shown
//     shown --close box--> hidden (pages, their open state and the scroll position kept)
//     live --Close--> constructed again (the closed report, toolbar, pages and window gone)
//
// Invariants: the page manager and the toolbar exist only while the window does; the caption
// cannot change while the window lives (SetTitle is refused). The opened report goes to a
// callback only when the callback was set before the manager reported it, which the frame does
// at the end of Create: a callback set afterwards (SetCallback needs the manager, so only after
// Create) hears neither the opened nor the destroyed report. User-interface thread only.

#include "dialogs/LParameterFrame.h"
#include "platform/classlib/ControlBars.h"
#include "platform/controls/Toolbar.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"

class LCvtParsDialogCallbackInterface;

class LAutoValueHandlerDialog : public LParameterFrame {
public:
    /// No window, an empty title, no page manager, no toolbar.
    LAutoValueHandlerDialog() noexcept;
    /// Close.
    ~LAutoValueHandlerDialog() override;

    /// Stores the caption Create gives the window. False (nothing stored) while the window
    /// exists; a null text stores the empty one.
    bool SetTitle(const char* title);
    /// Makes the window from template 2149 over `parent` with the title as caption, the toolbar
    /// of resource `toolbarId` (0: none) with its tooltips, and the page manager with the
    /// subclass's pages; lays it out once and reports the opening. The window stays hidden.
    /// False when the window exists already or any step fails; a failure after the window was
    /// made undoes everything (Close).
    bool Create(CWnd* parent, UINT toolbarId);
    /// Reports the closing (only after an opening was reported), drops the toolbar and the
    /// pages and destroys the window. Nothing that does not exist is touched.
    void Close();
    /// Puts the window on top and shows it without moving or sizing it, then gives the focus back
    /// to the control that had it. False when there is no window.
    bool BringToFront();
    /// Hides the window when it exists.
    void Hide();
    /// Gives the page manager `callback` (borrowed; null: no reports). Nothing without a
    /// manager, that is before Create and after Close.
    void SetCallback(LCvtParsDialogCallbackInterface* callback);

    /// Makes the page manager (template 2006, child of the window) and asks BuildPages for the
    /// pages. False when the manager cannot be made or BuildPages fails.
    virtual bool CreatePages();
    /// Adds the subclass's pages to the page manager; false when one cannot be added.
    virtual bool BuildPages() = 0;

    [[nodiscard]] const XAString<char>& GetTitle() const noexcept { return m_title; }
    /// The page manager, or null.
    [[nodiscard]] LDialogManager* GetDialogManager() const noexcept { return m_manager.Get(); }
    /// The toolbar, or null.
    [[nodiscard]] CToolBar* GetToolBar() const noexcept { return m_toolbar.Get(); }

protected:
    [[nodiscard]] CWnd* FrameToolbar() const override { return m_toolbar.Get(); }
    [[nodiscard]] LDialogManager* FrameManager() const override { return m_manager.Get(); }
    /// Hides the window; it is not destroyed.
    void OnClose();

    DECLARE_MESSAGE_MAP()

private:
    XAString<char> m_title;
    XRef<LDialogManager> m_manager;
    XRef<CToolBar> m_toolbar;
};
