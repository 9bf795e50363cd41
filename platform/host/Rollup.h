#pragma once

// The host's rollup pages and spinners: the Render Setup window that holds a renderer's page
// (IRendParams), and the "CustEdit" and "SpinnerControl" window classes with the float spinner
// a page sets up over a pair of them.
//
// A spinner steps by its scale per click (the upper half up, the lower half down) or per pixel
// of a vertical drag (up increases), takes a typed value when Enter is pressed in its edit or the
// edit loses the focus, clamps to its limits, shows the value in its edit and then sends
// CC_SPINNER_CHANGE to the dialog (the spinner's id in the low word of wParam, 1 in the high
// word while a drag goes on, the ISpinnerControl in lParam). SetValue without notice sends
// nothing.

#include "platform/controls/Dialog.h"

#include <functional>
#include <vector>

#pragma GCC visibility push(default)

/// The notification of a spinner's change to its dialog.
inline constexpr UINT CC_SPINNER_CHANGE = WM_USER + 0x600;

/// The rollup category of the standard pages.
inline constexpr int ROLLUP_CAT_STANDARD = 4000;

/// The rollup of the Render Setup window, as a renderer's page uses it.
class IRendParams {
public:
    /// Makes the page from template `dialogTemplate` of `module` as a child of the rollup, its
    /// procedure run with `param` (WM_INITDIALOG), and returns its window; null when the template
    /// cannot be made.
    virtual HWND AddRollupPage(HINSTANCE module, LPCSTR dialogTemplate, DLGPROC procedure,
                               LPCSTR title, LPARAM param = 0, DWORD flags = 0,
                               int category = ROLLUP_CAT_STANDARD) = 0;
    /// Destroys the page; nothing for a window that is no page of the rollup.
    virtual void DeleteRollupPage(HWND page) = 0;
    /// A page passes its mouse messages here first (the host scrolls the rollup with them).
    virtual void RollupMouseMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~IRendParams() = default;
};

/// The Render Setup window: a top-level window whose rollup stacks the pages added to it in a
/// pane, with an "OK" button (IDOK) in its lower right corner under the pane; the window grows to
/// hold its pages whole (in the pixels their dialog units take in the pages' font), but no
/// taller than the work area of its owner's screen, its whole frame on it: there the pane
/// scrolls the pages (its vertical bar, the wheel) and "OK" stays in reach. The mouse messages the
/// pages pass on are recorded. Closing the window, "OK" or Esc hides it and marks the rollup
/// closed, unless the close check (SetCloseCheck) keeps it open.
class RenderSetupRollup final : public IRendParams {
public:
    RenderSetupRollup() = default;
    RenderSetupRollup(const RenderSetupRollup&) = delete;
    RenderSetupRollup& operator=(const RenderSetupRollup&) = delete;
    ~RenderSetupRollup();

    /// Makes the window ("Render Setup", owned by `owner`); FALSE when it cannot be made.
    BOOL Create(HWND owner);
    [[nodiscard]] HWND Window() const noexcept { return m_window; }

    HWND AddRollupPage(HINSTANCE module, LPCSTR dialogTemplate, DLGPROC procedure, LPCSTR title,
                       LPARAM param = 0, DWORD flags = 0,
                       int category = ROLLUP_CAT_STANDARD) override;
    void DeleteRollupPage(HWND page) override;
    void RollupMouseMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) override;

    /// Whether the user closed the window (WM_CLOSE hides it; the window and its pages stay
    /// until the rollup is destroyed).
    [[nodiscard]] bool Closed() const noexcept { return m_closed; }
    void MarkClosed() noexcept { m_closed = true; }

    /// `check` is asked as the user closes the window (its close box, "OK", Esc): false keeps
    /// it open, the check having told the user why (a value the pages cannot take). None:
    /// the window always closes.
    void SetCloseCheck(std::function<bool()> check) { m_closeCheck = std::move(check); }
    /// Whether the window may close now, as the close check answers.
    [[nodiscard]] bool MayClose();

    /// The pane that holds the pages (their parent), and how far it scrolled them (pixels).
    [[nodiscard]] HWND Pane() const noexcept { return m_pane; }
    [[nodiscard]] int Scrolled() const noexcept { return m_scrolled; }
    /// Scrolls the pages so that `position` pixels of their stack lie above the pane (clamped to
    /// the pane's bar); nothing where they fit.
    void ScrollPagesTo(int position);

    /// The pages in order, and the mouse messages passed on (message numbers), for tests.
    [[nodiscard]] const std::vector<HWND>& Pages() const noexcept { return m_pages; }
    [[nodiscard]] const std::vector<UINT>& MouseMessages() const noexcept { return m_mouse; }

private:
    // Grows the window to hold its pages and the "OK" row (within the work area, the pane
    // scrolling the pages beyond it), and puts "OK" in its corner.
    void FitToPages();
    // Puts the pages one below the other in the pane, as far up as it scrolled them.
    void PlacePages();

    HWND m_window = nullptr;
    HWND m_pane = nullptr;
    SIZE m_madeSize{0, 0}; // The client area the window was made with, its least.
    int m_scrolled = 0;
    std::function<bool()> m_closeCheck;
    std::vector<HWND> m_pages;
    std::vector<UINT> m_mouse;
    bool m_closed = false;
};

/// A float spinner over a "SpinnerControl" window and its "CustEdit".
class ISpinnerControl {
public:
    virtual float GetFVal() = 0;
    /// Sets the value (clamped) and shows it; `notify` sends CC_SPINNER_CHANGE.
    virtual void SetValue(float value, BOOL notify) = 0;
    virtual void SetLimits(float minimum, float maximum, BOOL limitCurrent = TRUE) = 0;
    virtual void SetScale(float scale) = 0;

protected:
    ~ISpinnerControl() = default;
};

/// Binds the dialog's spinner `spinnerId` to its edit `editId` with limits, value and step, and
/// returns the spinner (to be released with ReleaseISpinner); null when either control is
/// missing or is not of its class.
ISpinnerControl* SetupFloatSpinner(HWND dialog, int spinnerId, int editId, float minimum,
                                   float maximum, float value, float scale = 0.1f);

/// Releases a spinner of SetupFloatSpinner; its windows stay as they are.
void ReleaseISpinner(ISpinnerControl* spinner);

/// Registers "CustEdit" and "SpinnerControl" (once; SetupFloatSpinner and the window do it too).
void RegisterHostControls();

#pragma GCC visibility pop
