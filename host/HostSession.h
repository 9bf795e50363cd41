#pragma once

// What every command of the host program needs (HostSession): the loaded plug-in, the scene with
// its renderer, the options of the output and the progress display. The commands work over it:
// RenderCommand (render and finishing its files), PreviewCommand (preview and play),
// WindowsCommand (the host's windows: open, interactive and the "File" menu) and SaveCommand
// (save and setup); VorpaneProgram runs them.

#include "host/ConsoleProgress.h"
#include "host/HostCommands.h"
#include "host/HostScene.h"
#include "host/ImportProcess.h"
#include "host/PluginLoader.h"
#include "host/RenderView.h"
#include "host/RendererSettings.h"
#include "host/SceneFile.h"
#include "platform/controls/FileDialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/Action.h"
#include "platform/host/Renderer.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace host {

/// The plug-in's action table.
inline constexpr ActionTableId kPluginActionTable = 0x4336508D;

/// Whether a run writes the renderer's output files as the scene sets them, or none.
enum class OutputFiles {
    kScene,
    kOff,
};

/// What the folder of the renderer's output files given to LoadScene is for: the render the
/// command makes, or the renders File > Render makes later (`open`).
enum class DestFor {
    kRender,
    kFileMenu,
};

/// One run of the host: the plug-in, the scene and the renderer, shut down in order when it
/// ends (the exit callbacks, the shut-down notification, the menu bar written back).
///
/// Invariants: `renderer` is null or the renderer of the plug-in's first renderer class, made
/// for `scene` by LoadScene (which makes `scene` anew); the session owns both.
class HostSession {
    /// Where the session's error stream goes: the stream the session was given, and a copy while
    /// one is asked for (MirrorErrors). Before the other members: `err` writes through it.
    struct ErrorMirror {
        std::FILE* to = nullptr;
        std::string* copy = nullptr;
    };
    ErrorMirror mirror;
    /// An unbuffered stream that writes to `mirror.to` (flushed at each write) and to its copy
    /// while there is one; `mirror.to` itself when none can be made.
    static std::FILE* OpenMirror(ErrorMirror& mirror);

public:
    /// Says what it says to `out` (nothing but errors when `quiet`) and its errors to `err`.
    /// On a terminal the plug-in's message boxes and file dialogs ask there.
    HostSession(std::FILE* out, std::FILE* err, bool quiet);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    /// Loads the plug-in named by `option` (PluginPath), lists its classes, restores the menu
    /// bar, installs the host's menu with its commands run by `menu` and sends the start-up
    /// notification. Returns the exit code.
    int LoadPlugin(const std::string& option, HostCommandTarget& menu);

    /// Loads the scene, importing files of other programs within `limits`; `dest`, when not
    /// empty, is the folder of the renderer's output files that the scene does not name (unless
    /// vorPaneMaxDest, from the environment or the scene, places them all). A `dest`, or the
    /// scene's folder before relative output names, that cannot be given to the renderer
    /// (RendererPathOf) is refused (exit codes 5 and 3) before anything is written.
    /// With OutputFiles::kOff the renderer's output files are switched off, whatever the scene
    /// says. `destFor` says in the refusal of `dest` what was not done: nothing written for a
    /// render, the scene not opened for File > Render's.
    int LoadScene(const std::string& path, const ImportLimits& limits,
                  const std::string& dest = std::string(), OutputFiles files = OutputFiles::kScene,
                  DestFor destFor = DestFor::kRender);

    /// The folders a render of the scene `path` into `dest` writes its renderer's files into
    /// (Renderer::GetOutputFolders), as far as they are known before the scene is loaded: from
    /// the settings of a saved scene, or the renderer statements and variables of a description
    /// (ReadDescriptionSettings), read by a renderer of its own; none when they cannot be read
    /// (the load says why). The places those files replace (Renderer::GetOutputs) go into
    /// `r_outputs` when given.
    std::vector<RenderOutputFolder>
    PlannedOutputFolders(const std::string& path, const std::string& dest,
                         std::vector<RenderOutputPlace>* r_outputs = nullptr);

    /// A renderer of the plug-in's first renderer class; null without one.
    Renderer* NewRenderer();

    /// The renderer's own names of its output files in the folder `dest` (not empty, in the
    /// system's form: RendererPathOf), its default names for the scene as vorPaneMaxDest gives
    /// them: a renderer that loads no settings but the variable, asked for the chunks it saves.
    RendererChunks DefaultOutputNames(const std::string& dest);

    /// The plug-in's warnings in the host's log from entry `logged` on (a frame without its
    /// laser picture, a pass left out, a setting read otherwise than given), even when quiet:
    /// the exit code does not tell them.
    void PrintRendererWarnings(std::size_t logged);

    /// From now on also appends what is written to `err` to `copy` (null: no more), so that the
    /// host's windows can show what a command said on the console; the copy it replaces.
    std::string* MirrorErrors(std::string* copy) noexcept {
        std::string* const previous = mirror.copy;
        mirror.copy = copy;
        return previous;
    }

    /// Where the thread's windows show on the X server, shows the errors in `said` (what was
    /// written to `err`: its lines that start with "vorpane: ", without it, and the indented
    /// lines after them) in a box over the window the user works in (`owner`; null: the
    /// thread's active window), with the error icon and the host's title as caption, each error
    /// begun with a capital letter. Nothing without a screen or without such lines.
    void ShowErrors(const std::string& said, HWND owner = nullptr) const;

    /// Prints to `to`; only errors when quiet.
    [[gnu::format(printf, 3, 4)]] void Say(std::FILE* to, const char* format, ...) const;

    /// Prints one line on stderr, "vorpane: " and the text, that tells what the program does
    /// (a window that waits to be closed): nothing when quiet.
    [[gnu::format(printf, 2, 3)]] void Note(const char* format, ...) const;

    /// The renderer's Open with `params`; false when it refused the render.
    bool OpenRenderer(RenderParams& params, INode* camera);

    /// The view of a render of the scene.
    RenderView View() const { return RenderView(*scene); }

    std::FILE* const out;
    /// The error stream given, written through the mirror (unbuffered, each write flushed to it).
    std::FILE* const err;
    const bool quiet;
    Plugin plugin;
    std::unique_ptr<HostScene> scene;
    /// The saved scene the scene was read from; null for another file.
    std::unique_ptr<SceneFile> saved;
    Renderer* renderer = nullptr;
    /// The renderer's output names that the scene gave relative to itself (a saved scene writes
    /// them relative to itself).
    std::vector<USHORT> relativeOutputNames;
    ConsoleProgress progress;
    /// Files the command loads besides the scene (a settings file), which a render keeps.
    std::vector<std::string> loadedFiles;
    /// The scene as the command named it, and where the host's "Render" writes.
    std::string scenePath;
    std::string menuRenderFolder;

private:
    bool ReadScene(const std::string& path, const ImportLimits& limits, std::string& error);
    /// The renderer chunks a scene read from `path` gives `renderer` (`file`, its saved scene or
    /// null, and the settings its description gave, `described`), its output names placed
    /// relative to the file that holds them (`r_relative`, PlaceOutputNames) and those it does
    /// not name given the folder `dest` when not empty. kExitDone, else the exit code and what
    /// failed in `error` (a line without "vorpane: ").
    int SettingsChunks(const std::string& path, Renderer* renderer, const SceneFile* file,
                       const RendererChunks& described, const std::string& dest, DestFor destFor,
                       RendererChunks& r_chunks, std::vector<USHORT>& r_relative,
                       std::string& error);

    bool started = false;
    std::unique_ptr<MessageBoxConsoleResponder> console;
    MessageBoxResponder* previousResponder = nullptr;
    std::unique_ptr<FileDialogConsoleResponder> fileConsole;
    FileDialogResponder* previousFileResponder = nullptr;
};

/// Makes the scene file `path` the program's current file: the renderer's name of it
/// (RendererSceneFile), which the outputs named after the scene follow, and its folder the file
/// dialogs' start, by its Linux path where the system's names cannot name it.
void SetCurrentSceneFile(const std::string& path);

} // namespace host
