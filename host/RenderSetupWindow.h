#pragma once

// The host's Render Setup window: a rollup over the host's main window holding the page the
// renderer gives for it (Renderer::CreateParamDialog). The page edits its own copy of the
// renderer's settings; when the user presses "OK" or closes the window the renderer accepts the
// page (RendParamDlg::AcceptParams), and the page is deleted with the window.
//
// Under X11 the window runs until the user closes it. Headless nothing can close it, so the run
// ends when its messages are done, as a modal loop without input does.

#include "platform/host/Rollup.h"

class Renderer;
class RendParamDlg;

namespace host {

class RenderSetupWindow {
public:
    RenderSetupWindow() = default;
    RenderSetupWindow(const RenderSetupWindow&) = delete;
    RenderSetupWindow& operator=(const RenderSetupWindow&) = delete;
    /// Deletes the page (which takes itself out of the rollup), then the window.
    ~RenderSetupWindow();

    /// Makes the window over `owner` and asks `renderer` for its page (the read-only form shown
    /// while rendering when `progress`); false when the window cannot be made. A renderer without
    /// a page leaves the window empty (Page() is null).
    bool Open(Renderer& renderer, HWND owner, bool progress = false);

    /// Whether RunUntilClosed waits for the user: on an X server, not headless.
    [[nodiscard]] static bool WaitsForTheUser();

    /// Shows the window and runs the messages until the user closes it: true. Headless, false
    /// once the messages are done (the window is then closed as it is).
    bool RunUntilClosed();

    /// The renderer takes the page's settings (nothing without a page).
    void Accept();

    [[nodiscard]] HWND Window() const noexcept { return m_rollup.Window(); }
    [[nodiscard]] RendParamDlg* Page() const noexcept { return m_page; }
    [[nodiscard]] bool Closed() const noexcept { return m_rollup.Closed(); }

private:
    RenderSetupRollup m_rollup;
    RendParamDlg* m_page = nullptr;
};

} // namespace host
