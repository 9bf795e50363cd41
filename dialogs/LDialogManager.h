#pragma once

// The scrolling container of the parameter windows: a stack of pages, each under a header
// (LCaptionButton) that opens or closes it, with an etched frame around every open page.
//
//     y = -scroll position
//     for each entry:  y += 5           gap
//                      header           x 10, width widest page - 12, header height
//                      (open) y + 1     page, centred in widest page + 8, its own size
//                             y += page height + 3
//     content height = y + scroll position
//
// The stack scrolls by its vertical bar (8 pixels a line, the client height a page), the wheel
// (32 pixels a notch, forward toward the top) and the drag scrolling and visibility requests
// of its pages (LDialog), which all end in ScrollBy. The scroll position is never negative and,
// when scrolling down, never shows space below the content. The bar's range covers the content
// and the current position plus the client height, so it stays valid when the window grows;
// a bar with nothing to scroll is disabled, not hidden.
//
// The manager is the parent page of every page it holds and the outermost LDialog: focus
// reports of all controls end here and go on to the callback (borrowed, may be null), with the
// opened and destroyed reports of the owner window in pairs. While not active (focus moves it
// makes itself, activation), scrolling requests are ignored.
//
// Ownership: each entry holds one reference to its page and one to its header; emptying the
// list (WM_DESTROY, the destructor) destroys them and their windows. User-interface thread only.

#include "dialogs/LCaptionButton.h"
#include "dialogs/LDialog.h"
#include "system/base/XArray.h"
#include "system/base/XRef.h"

class LCvtParsDialogCallbackInterface;

/// The template of the manager's window (199 x 290 dialog units, a child with a vertical bar).
inline constexpr UINT kDialogManagerTemplateId = 2006;

class LDialogManager : public LDialog {
public:
    LDialogManager() noexcept;
    /// Destroys the window when it exists, forgets the callback and the remembered control,
    /// releases the pages.
    ~LDialogManager() override;

    /// Creates the header and the window of `page` (template `templateId`, title `title`,
    /// open or closed) and appends them; lays out. FALSE when `page` holds nothing or the
    /// header or page window cannot be made or the list cannot grow (nothing is added then).
    bool AddPage(const XRef<LDialog>& page, UINT templateId, const char* title, bool open);
    /// Positions headers and open pages for the scroll position, hides closed pages, updates
    /// the content height and the bar. A position past the stack's end (the stack shrank) is
    /// brought back to show the end first.
    void Layout();
    /// Sets the bar from the content height, the client height and the position.
    void UpdateScrollRange();

    void SetCallback(LCvtParsDialogCallbackInterface* callback) noexcept { m_callback = callback; }
    /// OnWindowOpened to the callback (when set); remembered for NotifyClosed.
    void NotifyOpened();
    /// OnWindowDestroyed to the callback, only once after each NotifyOpened and only when that
    /// opening was reported to the same callback (one set or replaced since hears nothing).
    void NotifyClosed();
    /// Gives the focus back to the remembered control (or the manager) without scrolling.
    void SetFocusToSelf();
    void SetActive(bool active) noexcept { m_active = active; }
    /// Widest page + dialog frame + vertical bar (system metrics) + 8.
    [[nodiscard]] int GetMinWidth() const;

    /// Command forwarders; silent without a callback.
    void LoadDefaults(int type);
    void OnOpen();
    void OnSave();

    /// Remembers the control and tells the callback.
    void OnControlFocus(bool takesText, HWND control) override;
    /// Tells the callback; the remembered control stays.
    void OnControlKillFocus(bool takesText) override;
    /// Scrolls the stack by `dy` (positive moves the content up), limited to the content.
    void ScrollBy(int dy) override;

    [[nodiscard]] int GetScrollPosition() const noexcept { return m_scrollPosition; }
    [[nodiscard]] int GetContentHeight() const noexcept { return m_contentHeight; }
    [[nodiscard]] int GetHeaderHeight() const noexcept { return m_headerHeight; }
    [[nodiscard]] int GetWidestPageWidth() const noexcept { return m_widestPageWidth; }
    [[nodiscard]] int GetPageCount() const noexcept { return m_pages.GetCount(); }
    [[nodiscard]] LDialog* GetPage(int index) const noexcept;
    [[nodiscard]] LCaptionButton* GetHeader(int index) const noexcept;
    [[nodiscard]] HWND GetFocusedControl() const noexcept { return m_focusedControl; }
    [[nodiscard]] bool IsActive() const noexcept { return m_active; }

protected:
    void OnPaint();
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnSize(UINT kind, int cx, int cy);
    void OnVScroll(UINT code, UINT position, CWnd* bar);
    void OnActivate(UINT state, CWnd* other, BOOL minimised);
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    struct PageEntry {
        XRef<LDialog> page;
        XRef<LCaptionButton> header;
    };

    // The client height.
    [[nodiscard]] int ClientHeight() const;
    // The height of the headers and open pages as Layout stacks them, independent of scrolling.
    [[nodiscard]] int StackHeight() const;
    // Moves the scroll position to `position` and the window's contents with it.
    void MoveContentTo(int position);

    int m_widestPageWidth = 0;
    int m_contentHeight = 0;
    int m_headerHeight;
    int m_scrollPosition = 0;
    bool m_active = true;
    LCvtParsDialogCallbackInterface* m_callback = nullptr;
    // The callback that heard the last opening and not yet its closing; null when none did.
    LCvtParsDialogCallbackInterface* m_openedTo = nullptr;
    XArray<PageEntry> m_pages;
    HWND m_focusedControl = nullptr;
    bool m_focusGuard = false;
};
