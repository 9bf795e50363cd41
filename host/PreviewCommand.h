#pragma once

// The host's `preview` command (PreviewCommand): the plug-in's Super Preview window opened
// through its action, the scene's current frame converted for it, or the scene rendered while it
// shows each picture (RenderCommand), or stream files played in it.

#include "host/HostSession.h"
#include "host/RenderCommand.h"
#include "platform/win/Win32Types.h"

#include <string>
#include <vector>

namespace host {

/// Runs the Super Preview window over the session's scene.
class PreviewCommand {
public:
    PreviewCommand(HostSession& session, RenderCommand& render)
        : session(session), render(render), out(session.out), err(session.err) {}

    /// Runs the plug-in's "Super Preview" action; loads the window's `settings` file when one is
    /// named; with a `renderFolder` renders the scene into
    /// it as Render does, the window showing each frame's pictures, and writes the window's
    /// picture after each frame to renderFolder/preview/<scene><frame>.png; then draws `frames`
    /// frames in the window and writes its picture to `screenshot` (a PNG file) when that is not
    /// empty.
    int Preview(int frames, const std::string& screenshot, const std::string& scenePath,
                const std::string& renderFolder, const std::vector<std::string>& play, double seek,
                const std::string& settings, bool show);

private:
    /// The shown top-level window whose caption starts with the Super Preview's; null for none.
    static HWND ShownSuperPreview();

    /// Converts the scene's frame at the host's current time through the renderer, as a render
    /// of that frame alone does, so that the open Super Preview gets its picture (LoadScene has
    /// switched the renderer's output files off: nothing is written). Returns the exit code.
    int ConvertCurrentFrame();

    /// Drops the settings file `settings` on the Super Preview `window`, which loads it; a load
    /// that fails shows its box ("Load failed!"), which ends the run with the scene's code.
    int LoadSettings(HWND window, const std::string& settings);

    /// Drops the stream files `play` on the Super Preview `window` (a user's drop, which makes
    /// them its play-list) and, for a `seek` of 0 or more, moves the host's time slider to that
    /// many seconds: the time-change callback pauses the playback and moves it there.
    int Play(HWND window, const std::vector<std::string>& play, double seek);

    HostSession& session;
    RenderCommand& render;
    std::FILE* out;
    std::FILE* err;
};

} // namespace host
