#pragma once

// The host's Render Setup window: a rollup over the host's main window holding the page the
// renderer gives for it (Renderer::CreateParamDialog), and above it, where the host's menu opens
// it, the host's own "Common Parameters" page with the render's time output (RenderFrames.h):
// the current frame, the animation range, a range of frames, and every nth frame. Each page
// edits its own copy; when the user presses "OK" or closes the window the renderer accepts its
// page (RendParamDlg::AcceptParams) and the host takes the time output, and the pages are
// deleted with the window.
//
// Under X11 the window runs until the user closes it. Headless nothing can close it, so the run
// ends when its messages are done, as a modal loop without input does.

#include "host/RenderFrames.h"
#include "platform/host/Rollup.h"

#include <string>

class Renderer;
class RendParamDlg;

namespace host {

/// The pages of the Render Setup window: the renderer's alone, or the host's time output above it.
enum class SetupPages {
    kRenderer,
    kTimeOutputAndRenderer,
};

/// The ids of the host's time output page's controls.
namespace time_output {
inline constexpr int kCurrentRadio = 1201;
inline constexpr int kRangeRadio = 1202;
inline constexpr int kFramesRadio = 1203;
inline constexpr int kRangeText = 1204;
inline constexpr int kFirstEdit = 1205;
inline constexpr int kLastEdit = 1206;
inline constexpr int kNthEdit = 1207;
} // namespace time_output

class RenderSetupWindow {
public:
    RenderSetupWindow() = default;
    RenderSetupWindow(const RenderSetupWindow&) = delete;
    RenderSetupWindow& operator=(const RenderSetupWindow&) = delete;
    /// Deletes the page (which takes itself out of the rollup), then the window.
    ~RenderSetupWindow();

    /// Makes the window over `owner` and asks `renderer` for its page (the read-only form shown
    /// while rendering when `progress`); false when the window cannot be made. A renderer without
    /// a page leaves its place empty (Page() is null). With kTimeOutputAndRenderer the host's
    /// time output page, showing the host's render time output, comes first.
    bool Open(Renderer& renderer, HWND owner, bool progress = false,
              SetupPages pages = SetupPages::kRenderer);

    /// Whether RunUntilClosed waits for the user: on an X server, not headless.
    [[nodiscard]] static bool WaitsForTheUser();

    /// Shows the window and runs the messages until the user closes it: true. Headless, false
    /// once the messages are done (the window is then closed as it is); false too when the
    /// program ends meanwhile (WM_QUIT, which it posts again for the loop that ends it).
    bool RunUntilClosed();

    /// The renderer takes the page's settings (nothing without a page), and the host the time
    /// output page's frames. False with `error` set when the time output page holds a frame, a
    /// range or a step that is none (the host's frames then stay as they were; the renderer
    /// takes its page all the same).
    bool Accept(std::string& error);
    /// Accept, for a window without the time output page.
    void Accept() {
        std::string unused;
        static_cast<void>(Accept(unused));
    }

    /// The frames the time output page shows now; false with `error` set as Accept says (also
    /// for a window without the page).
    bool ShownFrames(RenderFrames& frames, std::string& error) const;
    [[nodiscard]] HWND TimeOutputPage() const noexcept { return m_timePage; }

    [[nodiscard]] HWND Window() const noexcept { return m_rollup.Window(); }
    [[nodiscard]] RendParamDlg* Page() const noexcept { return m_page; }
    [[nodiscard]] bool Closed() const noexcept { return m_rollup.Closed(); }

private:
    RenderSetupRollup m_rollup;
    RendParamDlg* m_page = nullptr;
    HWND m_timePage = nullptr;
};

} // namespace host
