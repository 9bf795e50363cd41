#include "host/VorpaneProgram.h"

#include "host/CommandChecks.h"
#include "host/HostSession.h"
#include "host/LaserDeviceMemory.h"
#include "host/PreviewCommand.h"
#include "host/RenderCommand.h"
#include "host/RendererSettings.h"
#include "host/SaveCommand.h"
#include "host/SceneFile.h"
#include "host/VorpaneArguments.h"
#include "host/WindowsCommand.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/HostWindows.h"
#include "platform/host/Interface.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "platform/win/Path.h"

#include <cstdlib>
#include <string>

namespace host {

int RunVorpane(int argc, char** argv, std::FILE* out, std::FILE* err) {
    VorpaneOptions options;
    std::string error;
    if (!ParseVorpaneArguments(argc, argv, options, error)) {
        std::fprintf(err, "vorpane: %s\n%s\n", error.c_str(), kUsageHint);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(kVorpaneHelp, out);
        return kExitDone;
    }
    // SIGINT, SIGTERM and SIGHUP stop a render; heard until the run's end, so that a second signal
    // of the same stop (to the process and to its group) finds the handler still there.
    const StopSignals stopSignals;
    const std::string scenePath = options.operands.empty() ? std::string() : options.operands[0];
    if (!options.settings.empty() && !IsSettingsFile(options.settings, error)) {
        std::fprintf(err, "vorpane: %s\n", error.c_str());
        return kExitScene;
    }
    if (options.hasDevice && !RememberLaserDevice(options.device, error)) {
        std::fprintf(err, "vorpane: %s\n", error.c_str());
        return kExitOutput;
    }
    // The host's windows exist before the plug-in starts (it takes the main window as owner).
    if (UiBackendFailed()) {
        std::fprintf(err,
                     "vorpane: VORPANE_UI=x11 asks for an X server, but the display \"%s\" "
                     "cannot be opened\n",
                     std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
        return kExitUsage;
    }
    // The windows' texts are Windows-1252: the scene's path as the console shows it.
    const std::string title = WindowTextOf(
        "vorPane max host - " + (scenePath.empty() ? std::string("(no scene)") : scenePath));
    if (!CreateHostWindows(title.c_str())) {
        return kExitUsage;
    }
    ShowHostWindows();
    struct WindowsGuard {
        ~WindowsGuard() { DestroyHostWindows(); }
    } hostWindows;
    HostSession session(out, err, options.quiet);
    RenderCommand render(session);
    SaveCommand save(session);
    WindowsCommand windows(session, render, save);
    PreviewCommand preview(session, render);
    // A command that holds windows for the user (open, setup, a Super Preview that plays, any
    // with --show but a render, which shows its windows after it) says why it failed in a box
    // too, where its windows show on a screen.
    const bool holdsWindows = options.command == "open" || options.command == "setup" ||
                              options.hasPlay || (options.show && options.command != "render");
    // A failure a box on the screen told already (a settings file that does not load) is not
    // told again: the boxes shown are heard, and all others pass on.
    class ShownBoxes final : public MessageBoxResponder {
    public:
        ShownBoxes() : next(SetMessageBoxResponder(this)) {}
        ~ShownBoxes() { SetMessageBoxResponder(next); }
        ShownBoxes(const ShownBoxes&) = delete;
        ShownBoxes& operator=(const ShownBoxes&) = delete;
        int Answer(const char* text, const char* caption, UINT type) override {
            return next->Answer(text, caption, type);
        }
        [[nodiscard]] bool GivesWayToWindows() const noexcept override {
            return next->GivesWayToWindows();
        }
        void ShownOnScreen(const char* text, const char* caption, UINT type, int answer) override {
            shown = true;
            next->ShownOnScreen(text, caption, type, answer);
        }
        MessageBoxResponder* const next;
        bool shown = false;
    } shownBoxes;
    std::string said;
    struct KeptErrors {
        ~KeptErrors() { session.MirrorErrors(nullptr); }
        HostSession& session;
    } keptErrors{session};
    if (holdsWindows) {
        session.MirrorErrors(&said);
    }
    const int code = [&] {
        // A run that renders into its --out completes there first what an earlier render killed
        // while it put its outputs in place left, whatever then becomes of the run; so does the
        // interactive rendering, whose pictures go there.
        // A render names the renderer's outputs after the scene: a name they cannot take is
        // refused before anything is written.
        if (options.command == "render" || (options.command == "preview" && options.render)) {
            if (const std::string refusal = SceneNameRefusal(scenePath); !refusal.empty()) {
                std::fprintf(err, "vorpane: %s\n", refusal.c_str());
                return static_cast<int>(kExitScene);
            }
        }
        if (options.command == "render" || options.command == "interactive" ||
            (options.command == "preview" && options.render)) {
            if (const int code = render.TakeOutputFolder(options.out); code != kExitDone) {
                return code;
            }
        }
        if (const int code = session.LoadPlugin(options.plugin, windows); code != kExitDone) {
            return code;
        }
        // A render takes the folders of the renderer's files too before it imports the scene:
        // a folder swapped for a link while a slow import runs is not written through.
        if (options.command == "render" || (options.command == "preview" && options.render)) {
            if (const int code = render.TakeRendererFolders(scenePath, options.out);
                code != kExitDone) {
                return code;
            }
        }
        if (scenePath.empty()) {
            // preview --play alone: an empty scene.
            GetCOREInterface()->ResetScene();
        } else if (const int code = session.LoadScene(
                       scenePath, options.limits,
                       options.command == "open" && options.out.empty() ? kDefaultOpenOut
                                                                        : options.out,
                       options.command == "preview" && !options.render ? OutputFiles::kOff
                                                                       : OutputFiles::kScene,
                       options.command == "open" ? DestFor::kFileMenu : DestFor::kRender);
                   code != kExitDone) {
            return code;
        }
        if (options.command == "save") {
            return save.Save(options.operands[1]);
        }
        if (options.command == "setup") {
            return save.Setup(options.save);
        }
        if (options.command == "interactive") {
            const int result = windows.Interactive(options.out, options.layout, options.active,
                                                   options.lock, options.redraws);
            return result == kExitDone && options.show ? windows.ShowUntilClosed() : result;
        }
        if (options.command == "open") {
            return windows.Open();
        }
        if (options.command == "preview") {
            return preview.Preview(options.frames, options.screenshot, scenePath,
                                   options.render ? options.out : std::string(), options.play,
                                   options.hasSeek ? options.seek : -1.0, options.settings,
                                   options.show);
        }
        const int result = render.Render(scenePath, options.out);
        // The viewports show the scene's last state.
        GetCOREInterface()->ForceCompleteRedraw();
        PumpHostWindows();
        if (options.show) {
            static_cast<void>(windows.ShowUntilClosed());
        }
        return result;
    }();
    // A run a stop signal ended asks nothing more: no one may be there to answer.
    if (holdsWindows && code != kExitDone && code <= kExitStopped && !shownBoxes.shown) {
        session.ShowErrors(said, HostMainWindow());
    }
    return code;
}

} // namespace host
