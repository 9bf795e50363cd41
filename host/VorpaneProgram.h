#pragma once

// The host program `vorpane`: it loads the plug-in and a scene, then saves the scene's chunks or
// renders it.
//
//     vorpane --help
//     vorpane save SCENE FILE [--plugin P] [--quiet] [--import-seconds S] [--import-memory MIB]
//     vorpane render SCENE --out DIR [--device NAME] [--plugin P] [--quiet] [--import-...]
//     vorpane setup SCENE [--save FILE] [--plugin P] [--quiet] [--import-...]
//     vorpane preview SCENE [--device NAME] [--frames N] [--screenshot FILE] [--show] [--plugin P]
//                     [--quiet] [--import-...]
//     vorpane preview SCENE --render --out DIR [--device NAME] [--frames N] [--screenshot FILE]
//                     [--show] [--plugin P] [--quiet] [--import-...]
//     vorpane interactive SCENE --out DIR [--layout 1|4] [--active N] [--lock] [--redraws N]
//                     [--device NAME] [--plugin P] [--show] [--quiet] [--import-...]
//     vorpane open SCENE [--out DIR] [--device NAME] [--plugin P] [--quiet] [--import-...]
//
// SCENE is a scene description (.vpscene), a saved scene (a chunk file that `save` wrote) or a
// file another 3-D program wrote (through Assimp). A run goes: load the plug-in, register its
// classes and action tables and print the classes, read the menu bar, start-up notification; load
// the scene between the file-open notifications, set its environment, let the renderer load its
// settings; save or render; then the exit callbacks, the shut-down notification and the menu bar
// written back.
//
// `render` prints what the scene holds, then renders each frame of the scene's render settings
// (walked, never listed; a count past 32 bits is refused) into one bitmap of the render size that
// it keeps across the frames, as a 3-D host keeps its frame buffer, and writes it after each
// frame as DIR/frames.partial/<scene name><frame, 4 digits>.png, moved into DIR/frames when the
// render and the renderer's files went well; DIR is also the folder of the renderer's output
// files ("vorPaneMaxDest") unless the scene's environment names one. A render that did not go
// well leaves every earlier output as it was and lists what it kept apart. Files of other
// programs are read by the importer process within `--import-seconds` and `--import-memory`.
//
// `preview` opens the plug-in's Super Preview window and converts the scene's current frame for
// it (one frame rendered with the renderer's output files switched off), or with --render renders
// the scene as `render` does while the window shows each picture, or with --play plays stream
// files in it; --show keeps the window open on an X server until it is closed.
//
// Progress goes to stderr: on a terminal one line redrawn in place (the import, then a bar of the
// frames done with the rate and the time left), else one line per rendered host frame.
//
// `interactive` sets the layout, switches the plug-in's interactive rendering on through its
// action table (and locks it to the active viewport with --lock), then sets the active viewport,
// redraws the viewports and writes each shown viewport's graphics-window record to
// DIR/viewport<N>.png (ViewportPicture.h), printing the texts it holds. A rendering that fails
// (its box offers to switch interactive rendering off, which the command takes) ends the run
// with the box's error and code 1.
//
// `open` (and `--show` after `render` and `interactive`) keeps the host's windows open until the
// main window is closed: the viewports show the scene, the menu bar holds the host's "File" menu
// (HostCommands.h; its "Render" writes into DIR, "out" unless --out) and the plug-in's menus, and
// the plug-in's shortcuts work in the host's windows. Headless there is nothing to show.
//
// `setup` opens the Render Setup window (RenderSetupWindow.h) with the renderer's page; when it is
// closed the renderer takes the page's settings, which `--save FILE` writes with the scene.

#include <cstdio>

namespace host {

/// Exit codes of `vorpane`.
enum ExitCode {
    kExitDone = 0,
    kExitRenderFailed = 1, ///< the renderer (or a class's save) failed
    kExitUsage = 2,
    kExitScene = 3,       ///< the scene cannot be read (or a file given for it is refused: a save
                          ///< over its source)
    kExitPlugin = 4,      ///< the plug-in cannot be loaded or has no renderer
    kExitOutput = 5,      ///< the output folder or a file in it cannot be written (a full disk), or
                          ///< the outputs would replace what the render reads
    kExitDisplayLost = 6, ///< the connection to the X server was lost while the windows showed
    kExitStopped = 128, ///< a signal stopped the render: 128 + the signal (130 SIGINT, 143 SIGTERM,
                        ///< 129 SIGHUP)
};

/// Runs `vorpane` with its arguments; writes what it says to `out` and its errors to `err`.
int RunVorpane(int argc, char** argv, std::FILE* out, std::FILE* err);

} // namespace host
