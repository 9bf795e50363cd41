#pragma once

// The host's `save` and `setup` commands (SaveCommand), also run by the host's "File" menu.

#include "host/HostSession.h"

#include <string>

class FolderLock;

namespace host {

/// Who opens the Render Setup window: the `setup` command, which tells on the console what the
/// window waits for, or the host's menu, which says nothing there.
enum class RenderSetupFrom {
    kCommand,
    kMenu,
};

/// Saves the session's scene, and runs the Render Setup window over its renderer.
class SaveCommand {
public:
    explicit SaveCommand(HostSession& session)
        : session(session), out(session.out), err(session.err) {}

    /// Writes the scene's chunks to `file` (SaveSceneFile), the scene taking the file's name; a
    /// file the run reads (the scene's source, a file it imports, a texture its materials name:
    /// SavesOverItsSource) is refused with exit code 3 and left as it is; a name every command
    /// refuses as an output (a link, a FIFO, a device, a socket: OutputNameRefusal) with exit
    /// code 5. Returns the exit code.
    int Save(const std::string& file);

    /// Opens the Render Setup window with the renderer's page and runs it until it is closed;
    /// the renderer then takes the page's settings, and `file` (when not empty) gets the scene.
    /// A `file` Save refuses is refused before the window opens.
    int Setup(const std::string& file);

    /// The Render Setup window with the host's time output and the renderer's page, run until it
    /// is closed; the renderer then takes its page's settings and the host the frames (a frame
    /// or step that is none is said, on a screen from the menu in a box too, and the frames stay
    /// as they were). Opened `from` the command, it says (unless quiet) that
    /// the window waits to be closed on a screen, that a renderer has no page and that headless
    /// it closes as it is; from the menu it prints nothing. False when the window cannot be made.
    bool RunRenderSetup(RenderSetupFrom from);

private:
    /// Whether `file` may be saved to: kExitDone; kExitScene when it is what the run reads
    /// (SavesOverItsSource), which a save never writes over; kExitOutput when its name is one no
    /// command writes at (OutputNameRefusal), or a running render holds a folder it would lie in
    /// or one inside it. Says why when it may not. `r_hold` takes the holds of the folders the
    /// file lies in, as a writer into a folder inside them (FolderLock::TryLockAroundAt), for
    /// the caller to keep while it writes the file, and no longer.
    int JudgeTarget(const std::string& file, FolderLock& r_hold);

    HostSession& session;
    std::FILE* out;
    std::FILE* err;
};

} // namespace host
