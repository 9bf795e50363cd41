#pragma once

// The host's windows (WindowsCommand): `open` and `--show` keep them on the screen, `interactive`
// switches the plug-in's interactive rendering on in the viewports and writes what it drew, and
// the host's "File" menu runs its commands (render, Render Setup, save, exit) here.

#include "host/HostCommands.h"
#include "host/HostSession.h"
#include "host/RenderCommand.h"
#include "host/SaveCommand.h"
#include "platform/user/BesideWindows.h"

#include <string>

namespace host {

class RenderProgressWindow;

/// Where the host's "Render" writes for `open` without --out.
inline constexpr const char* kDefaultOpenOut = "out";

/// Runs the host's windows over the session's scene, and the commands of its menu.
class WindowsCommand final : public HostCommandTarget {
public:
    WindowsCommand(HostSession& session, RenderCommand& render, SaveCommand& save);
    ~WindowsCommand() { FinishRender(); }

    /// Shows the host's windows, the viewports drawn afresh, until the main window is closed; the
    /// host's "Render" writes into the scene's output folder. Without an X server there is
    /// nothing to show.
    int Open();

    /// Keeps the host's windows on the screen until the main window is closed: kExitDone. A stop
    /// signal that stopped a render of the "File" menu ends them once it stopped, with the
    /// signal's code (kExitStopped + the signal); a lost connection to the X server once the
    /// render in progress finished, with kExitDisplayLost. Headless it says there is nothing to
    /// show.
    int ShowUntilClosed();

    bool CanRunHostCommand(HostCommand command) override;

    void RunHostCommand(HostCommand command) override;

    /// Switches the plug-in's interactive rendering on (its action), with `layout` (1 or 4; 0
    /// keeps the scene's), locked to the scene's active viewport when `lock`, then viewport
    /// `active` (1 to 4; 0 keeps the scene's) active; redraws the viewports `redraws` times and
    /// writes each shown viewport's record to folder/viewport<N>.png.
    int Interactive(const std::string& folder, int layout, int active, bool lock, int redraws);

    /// Ends a render of the "File" menu still running once the windows' loop ended (the main
    /// window closed): it is cancelled as by Cancel and runs to its end, its box answered.
    void FinishRender();

private:
    /// The render of the "File" menu, its progress window, and its box at the end.
    void RenderFromTheMenu();

    HostSession& session;
    RenderCommand& render;
    SaveCommand& save;
    std::FILE* out;
    std::FILE* err;
    /// A command of the host's menu runs; `rendering`: the render runs (the menu's commands and
    /// Exit wait for it).
    bool busy = false;
    bool rendering = false;
    /// The main window's title as it was before a note of why the last render of the "File"
    /// menu made nothing was put before it; empty while no note is shown. The next command of
    /// the menu takes the note away.
    std::string titleBeforeNote;
    /// The render's progress window while it lives.
    RenderProgressWindow* progressShown = nullptr;
    /// The code the windows end with once a stop signal stopped a render of the "File" menu
    /// (kExitStopped + the signal); kExitDone while none did.
    int stoppedBy = 0;
    /// Runs the render beside the windows; last, so that it ends first.
    ui::BesideWindows beside;
};

} // namespace host
