#pragma once

// The modeless "Conversion Parameters" window: the frame of the parameter windows (template 2149,
// resizable only in height; LParameterFrame) with the toolbar LCvtParsToolbar and a page
// manager holding the ten pages of LCvtParsPageFactory.h, all closed. The plug-in shell makes one,
// lends it a callback, creates, titles and shows it.
//
//     constructed --SetCallback (any time)--> --Create--> live, hidden, opened reported
//     live --BringToFront--> shown --close box (OnClose)--> hidden, OnWindowHidden(-1)
//     live --DestroyPages / destructor--> destroyed reported (once), window gone
//
// Commands, each ending with the focus given back to the pages' last control:
//
//     42000 reset button      LoadDefaults(0)       42001 open     OnOpen
//     42003 menu item         LoadDefaults(1)       42002 save     OnSave
//     42005 menu item         LoadDefaults(2)       42004 list closed (chosen or cancelled)
//     TBN_DROPDOWN of 42000   menu 2154 under the button (no focus step)
//
// Invariants: the toolbar and the page manager exist only while the window does (a failed
// Create leaves none of them); the callback is borrowed and may be set or cleared at any time;
// commands without a page manager do nothing. User-interface thread only.

#include "dialogs/LCvtParsToolbar.h"
#include "dialogs/LDialog.h"
#include "dialogs/LParameterFrame.h"
#include "system/base/XRef.h"

class LCvtParsDialogCallbackInterface;

/// The page set of Create: the ten pages of the table (the only set there is).
inline constexpr int kCvtParsAllPages = 1;

class LCvtParsDialog : public LParameterFrame {
public:
    /// No window, no toolbar, no page manager, no callback.
    LCvtParsDialog() noexcept;
    /// DestroyPages, then forgets the callback and drops the page manager and the toolbar.
    ~LCvtParsDialog() override;

    /// Stores `callback` (borrowed; null: no reports) and passes it to the page manager when
    /// there is one; stored before Create, it is given to the manager when the window is built.
    void SetCallback(LCvtParsDialogCallbackInterface* callback);
    /// Publishes the conversion parameters (once per process), makes the window from template
    /// 2149 over `parent`, captioned "Conversion Parameters", with the toolbar and the pages of
    /// `pageSet` (kCvtParsAllPages); lays it out and reports the opening. Not shown. False when
    /// the window exists already, or when the window, the toolbar, the manager or a page cannot
    /// be made: everything made so far is taken down again then.
    bool Create(CWnd* parent, int pageSet);
    /// Puts the window on top and shows it without moving or sizing it, then gives the focus back
    /// to the pages. False when there is no window.
    bool BringToFront();
    /// Hides the window when it exists.
    void HideWindow();
    /// The close box: HideWindow, then OnWindowHidden(-1) to the callback when one is set. The
    /// window and its pages stay.
    void OnClose();
    /// Reports the closing to the callback (only after the opening was reported to it), then
    /// destroys the window when it exists.
    void DestroyPages();

    /// The toolbar's TBN_DROPDOWN; the rest (tooltips among them) as LParameterFrame.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    /// The page manager, or null.
    [[nodiscard]] LDialogManager* GetDialogManager() const noexcept { return m_manager.Get(); }
    /// The toolbar, or null.
    [[nodiscard]] LCvtParsToolbar* GetToolBar() const noexcept { return m_toolbar.Get(); }
    [[nodiscard]] LCvtParsDialogCallbackInterface* GetCallback() const noexcept {
        return m_callback;
    }

protected:
    [[nodiscard]] CWnd* FrameToolbar() const override { return m_toolbar.Get(); }
    [[nodiscard]] LDialogManager* FrameManager() const override { return m_manager.Get(); }
    /// Makes the toolbar, the page manager and the pages, and focuses the first page. False on
    /// the first failure.
    bool BuildPages();
    /// The page object of display position `index` (MakeCvtParsPage); empty when it cannot be
    /// made. A window of other pages over the same templates gives its own.
    virtual XRef<LDialog> MakePage(int index);

    void OnResetToDefaults();
    void OnDefaultRealtime();
    void OnDefaultRender();
    void OnOpenParameters();
    void OnSaveParameters();
    void OnComboDone();
    /// Shows menu 2154 under the reset button of item `item` (42000 only).
    void OnToolbarDropDown(int item);

    DECLARE_MESSAGE_MAP()

private:
    // LoadDefaults(which) on the manager, then the focus back; nothing without a manager.
    void LoadDefaultsAndRefocus(int which);

    XRef<LCvtParsToolbar> m_toolbar;
    XRef<LDialogManager> m_manager;
    LCvtParsDialogCallbackInterface* m_callback = nullptr;
};
