#include "host/PreviewCommand.h"

#include "host/CommandChecks.h"
#include "host/InputGuards.h"
#include "host/LaserDeviceMemory.h"
#include "host/VorpaneProgram.h"
#include "platform/classlib/Wnd.h"
#include "platform/host/HostWindows.h"
#include "platform/host/Interface.h"
#include "platform/host/Time.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "platform/win/FolderLock.h"
#include "platform/win/ReplaceSet.h"
#include "platform/win/TakenFolder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

namespace host {
namespace {

/// The plug-in's "Super Preview" command; the caption of the window it opens.
constexpr int kSuperPreviewAction = 40023;
constexpr const char* kSuperPreviewCaption = "SuperPreview";
/// The folder in the render's output folder that holds the window's pictures of a render (they
/// are written into its partial folder, RenderCommand::TakeReplacedFolder).
constexpr const char* kPreviewFolder = "preview";

} // namespace

int PreviewCommand::Preview(int frames, const std::string& screenshot, const std::string& scenePath,
                            const std::string& renderFolder, const std::vector<std::string>& play,
                            double seek, const std::string& settings, bool show) {
    // What the run writes is held against what it reads, the files it plays and loads among
    // them, before anything is written: the screenshot, and a render's folders with the
    // pictures' folder it clears.
    session.loadedFiles.insert(session.loadedFiles.end(), play.begin(), play.end());
    if (!settings.empty()) {
        session.loadedFiles.push_back(settings);
    }
    if (!screenshot.empty() && !OutputsKeepWhatItReads(session, {screenshot}, kScreenshotWords)) {
        return kExitOutput;
    }
    if (!renderFolder.empty()) {
        std::vector<std::filesystem::path> places = RenderCommand::FramesPlaces(renderFolder);
        places.push_back(std::filesystem::path(renderFolder) / kPreviewFolder);
        places.push_back(std::filesystem::path(renderFolder) /
                         RenderCommand::PartialFolderName(kPreviewFolder));
        if (!RenderKeepsWhatItReads(session, places)) {
            return kExitOutput;
        }
        // The screenshot is no picture of the render's folders, which it replaces as a whole.
        std::vector<std::string> replaced;
        for (const std::filesystem::path& place : places) {
            replaced.push_back(place.string());
        }
        ReadClash clash;
        if (!screenshot.empty() &&
            !ReplacesNothingRead(replaced, {{screenshot, "the screenshot"}}, clash)) {
            std::fprintf(err,
                         "vorpane: the screenshot '%s' lies in '%s', a folder the render replaces "
                         "as a whole: this run wrote nothing (name another file for it)\n",
                         screenshot.c_str(), clash.place.c_str());
            return kExitOutput;
        }
    }
    // The screenshot's folder is taken when the command starts and held open: the picture is
    // made there through it, a new file renamed over its name (a file put at the name while the
    // run goes on is replaced as a name, never written through or waited on). What is at the
    // name when it starts is judged as every command's output is: a link, a FIFO, a device or a
    // socket is refused. A folder a render holds, or one inside it, is that render's: the
    // screenshot holds the folders it lies in as a render into its folder would, so that it is
    // never written into another render's outputs, nor they around it.
    const std::filesystem::path shot(screenshot);
    TakenFolder shotFolder;
    FolderLock shotHold;
    if (!screenshot.empty()) {
        const std::string folder =
            shot.parent_path().empty() ? std::string(".") : shot.parent_path().string();
        std::string refusal;
        if (const int error = shotFolder.Open(folder); error != 0) {
            refusal = std::strerror(error);
        } else if (const int held = shotHold.TryLockAroundAt(shotFolder.Descriptor());
                   held == EWOULDBLOCK) {
            refusal = HeldAroundReason(folder, shotFolder, shotHold.Conflict()) +
                      ": the screenshot is not written; take it again when that one has finished";
        } else if (held != 0) {
            refusal = "cannot lock the folder '" + folder + "': " + std::strerror(held);
        } else {
            refusal = OutputNameRefusal(shotFolder, shot.filename().string());
        }
        if (!refusal.empty()) {
            std::fprintf(err, "vorpane: cannot write the screenshot '%s': %s\n", screenshot.c_str(),
                         refusal.c_str());
            return kExitOutput;
        }
    }
    // The pictures' folder of a render belongs to the render's set, taken with its output
    // folder before the window opens: the pictures are written into a folder of their own,
    // opened once and written only through its descriptor, which takes the place of the earlier
    // pictures' folder as a whole with the frames, or is kept apart with them.
    if (!renderFolder.empty()) {
        if (const int code = render.TakeOutputFolder(renderFolder); code != kExitDone) {
            return code;
        }
        // The window's pictures are named as the render's frames.
        if (const int code =
                render.TakeReplacedFolder(kPreviewFolder, RenderCommand::OwnPictures(scenePath));
            code != kExitDone) {
            return code;
        }
        // The screenshot is one of the run's outputs: judged with the render's (the movie, the
        // animation file, the catalogue and their partial names) before anything is written.
        if (!screenshot.empty()) {
            if (const int code = render.JudgeWithOutputs(
                    {screenshot, "screenshot", RenderOutputPlace::Kind::File});
                code != kExitDone) {
                return code;
            }
        }
    }
    ActionItem* action =
        GetCOREInterface()->GetActionManager()->FindAction(kPluginActionTable, kSuperPreviewAction);
    if (action == nullptr || action->ExecuteAction() == FALSE) {
        session.Say(err, "vorpane: the plug-in has no \"Super Preview\" action\n");
        return kExitRenderFailed;
    }
    PumpHostWindows();
    HWND window = GetTopWindow(nullptr);
    for (; window != nullptr; window = GetWindow(window, GW_HWNDNEXT)) {
        char caption[64] = {};
        GetWindowTextA(window, caption, sizeof(caption));
        if (IsWindowVisible(window) != FALSE && std::string(caption) == kSuperPreviewCaption) {
            break;
        }
    }
    if (window == nullptr) {
        session.Say(err, "vorpane: the Super Preview window did not open\n");
        return kExitRenderFailed;
    }
    if (!settings.empty()) {
        if (const int code = LoadSettings(window, settings); code != kExitDone) {
            return code;
        }
    }
    if (!renderFolder.empty()) {
        const std::filesystem::path shots =
            std::filesystem::path(renderFolder) / RenderCommand::PartialFolderName(kPreviewFolder);
        const TakenFolder* shotsTaken = render.FolderTaken(shots.string());
        // The conversion hands each picture to the window, which draws it at the redraw
        // message it posts. Each picture is made in the pictures' folder taken, through its
        // descriptor: a link, a FIFO or a file at its name is replaced as a name.
        const RenderCommand::FrameHook shoot = [&](const std::string& name) {
            PumpHostWindows();
            InvalidateRect(window, nullptr, FALSE);
            UpdateWindow(window);
            PumpHostWindows();
            const std::string file = (shots / name).string();
            if (shotsTaken == nullptr ||
                CaptureWindowToPngIn(window, *shotsTaken, name.c_str()) == FALSE) {
                std::fprintf(err, "vorpane: cannot write the screenshot '%s': %s\n", file.c_str(),
                             FailedWriteReason(file).c_str());
                return false;
            }
            return true;
        };
        if (const int code = render.Render(scenePath, renderFolder, &shoot); code != kExitDone) {
            return code;
        }
    }
    if (!play.empty()) {
        if (const int code = Play(window, play, seek); code != kExitDone) {
            return code;
        }
    } else if (renderFolder.empty() && !scenePath.empty()) {
        if (const int code = ConvertCurrentFrame(); code != kExitDone) {
            return code;
        }
    }
    for (int i = 0; i < frames; ++i) {
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        PumpHostWindows();
    }
    RECT client{};
    GetClientRect(window, &client);
    session.Say(out, "Super Preview: %d frame%s at %ld x %ld\n", frames, frames == 1 ? "" : "s",
                static_cast<long>(client.right), static_cast<long>(client.bottom));
    if (!screenshot.empty()) {
        if (CaptureWindowToPngIn(window, shotFolder, shot.filename().c_str()) == FALSE) {
            std::fprintf(err, "vorpane: cannot write the screenshot '%s': %s\n", screenshot.c_str(),
                         FailedWriteReason(screenshot).c_str());
            return kExitOutput;
        }
        session.Say(out, "screenshot: %s\n", screenshot.c_str());
    }
    if ((!play.empty() || show) && std::strcmp(UiBackendName(), "x11") == 0) {
        // On a screen the streams play on, and with --show the window stays, until the
        // window is closed (closing hides it). Full screen and back make the window anew, so
        // it is looked for by its caption each time.
        session.Note(!play.empty() ? "the Super Preview window plays; close it to end"
                                   : "the Super Preview window is shown; close it to end");
        RunHostWindowsWhile([] { return ShownSuperPreview() != nullptr; });
    }
    return kExitDone;
}

HWND PreviewCommand::ShownSuperPreview() {
    for (HWND window = GetTopWindow(nullptr); window != nullptr;
         window = GetWindow(window, GW_HWNDNEXT)) {
        char caption[256] = {};
        GetWindowTextA(window, caption, sizeof(caption));
        if (IsWindowVisible(window) != FALSE &&
            std::string_view(caption).starts_with(kSuperPreviewCaption)) {
            return window;
        }
    }
    return nullptr;
}

int PreviewCommand::ConvertCurrentFrame() {
    if (session.renderer == nullptr) {
        std::fprintf(err, "vorpane: the plug-in '%s' has no renderer\n",
                     session.plugin.path.c_str());
        return kExitPlugin;
    }
    Interface* core = GetCOREInterface();
    core->SetRendTimeType(REND_TIMESINGLE);
    const FrameWalk frames = RenderView::Frames();
    const TimeValue t = frames.At(0);
    const int frame = t / GetTicksPerFrame();
    const RenderView sceneView = session.View();
    INode* camera = sceneView.ViewCamera();
    sceneView.TakeCameraAspect(camera);
    if (const std::string problem = sceneView.RenderProblem(); !problem.empty()) {
        std::fprintf(err, "vorpane: %s\n", problem.c_str());
        return kExitScene;
    }
    RenderParams params = sceneView.MakeRenderParams(frames, camera);
    const IPoint2 size = params.FrameBufferSize();
    BitmapInfo info;
    info.SetWidth(size.x);
    info.SetHeight(size.y);
    std::unique_ptr<Bitmap, void (*)(Bitmap*)> bitmap(Bitmap::Create(info),
                                                      [](Bitmap* b) { b->DeleteThis(); });
    if (!bitmap) {
        std::fprintf(err, "vorpane: out of memory for a %d x %d frame\n", size.x, size.y);
        return kExitRenderFailed;
    }
    const std::size_t logged = core->Log()->Entries().size();
    session.progress.Start(1);
    if (!session.OpenRenderer(params, camera)) {
        session.progress.Finish();
        session.renderer->Close(nullptr, &session.progress);
        std::fprintf(err, "vorpane: the renderer did not convert the scene's picture%s\n",
                     RememberedLaserDevice().empty()
                         ? ": it needs a laser device, and none is remembered (name one with "
                           "--device NAME)"
                         : "");
        session.PrintRendererWarnings(logged);
        return kExitRenderFailed;
    }
    session.progress.Frame(0, frame);
    const bool rendered = session.renderer->Render(t, bitmap.get(), params.frp, nullptr,
                                                   &session.progress, &params.view) != 0;
    if (rendered) {
        session.progress.FrameDone();
    }
    session.progress.Finish();
    session.renderer->Close(nullptr, &session.progress);
    PumpHostWindows();
    if (!rendered) {
        std::fprintf(err, "vorpane: converting frame %d failed\n", frame);
        session.PrintRendererWarnings(logged);
        return kExitRenderFailed;
    }
    session.Say(out, "picture: frame %d, %d x %d, view: %s\n", frame, size.x, size.y,
                camera != nullptr ? camera->GetName() : "viewport");
    session.PrintRendererWarnings(logged);
    return kExitDone;
}

int PreviewCommand::LoadSettings(HWND window, const std::string& settings) {
    // Hears the boxes of the drop and passes them on to the responder that was in place: on a
    // screen they show there as that responder lets them, else it answers them.
    class SettingsBoxes final : public MessageBoxResponder {
    public:
        explicit SettingsBoxes(std::FILE* err) : m_err(err) {}
        [[nodiscard]] bool GivesWayToWindows() const noexcept override {
            return next == nullptr || next->GivesWayToWindows();
        }
        void ShownOnScreen(const char* text, const char* caption, UINT type, int answer) override {
            Hear(text, caption);
            if (next != nullptr) {
                next->ShownOnScreen(text, caption, type, answer);
            }
        }
        int Answer(const char* text, const char* caption, UINT type) override {
            Hear(text, caption);
            if (next != nullptr) {
                return next->Answer(text, caption, type);
            }
            // As the default responder: the box on stderr, its default button.
            std::fprintf(m_err, "%s: %s\n", caption, text);
            return DefaultMessageBoxAnswer(type);
        }
        MessageBoxResponder* next = nullptr;
        bool failed = false;
        std::string reason; // why, as the box says it

    private:
        void Hear(const char* text, const char* caption) {
            if (!failed && std::strcmp(caption, "Load failed!") == 0) {
                // The box says the file, a blank line and why it did not load.
                failed = true;
                const char* why = std::strstr(text, "\n\n");
                reason = why != nullptr ? why + 2 : "";
                reason.erase(reason.find_last_not_of('\n') + 1);
                std::replace(reason.begin(), reason.end(), '\n', ' ');
            }
        }
        std::FILE* m_err;
    };
    std::error_code failure;
    const std::filesystem::path path = std::filesystem::absolute(settings, failure);
    const std::string full = failure ? settings : path.string();
    const char* names[] = {full.c_str()};
    SettingsBoxes boxes(err);
    boxes.next = SetMessageBoxResponder(&boxes);
    const BOOL dropped = DriverDropFiles(window, names, 1, POINT{1, 1});
    PumpHostWindows();
    SetMessageBoxResponder(boxes.next);
    if (dropped == FALSE) {
        session.Say(err, "vorpane: the Super Preview window takes no files\n");
        return kExitRenderFailed;
    }
    if (boxes.failed) {
        session.Say(err, "vorpane: cannot load the settings file '%s'%s%s\n", settings.c_str(),
                    boxes.reason.empty() ? "" : ": ", boxes.reason.c_str());
        return kExitScene;
    }
    session.Say(out, "settings: %s\n", settings.c_str());
    return kExitDone;
}

int PreviewCommand::Play(HWND window, const std::vector<std::string>& play, double seek) {
    std::vector<std::string> full;
    for (const std::string& file : play) {
        std::error_code failure;
        const std::filesystem::path path = std::filesystem::absolute(file, failure);
        full.push_back(failure ? file : path.string());
    }
    std::vector<const char*> names;
    for (const std::string& file : full) {
        names.push_back(file.c_str());
    }
    if (DriverDropFiles(window, names.data(), static_cast<int>(names.size()), POINT{1, 1}) ==
        FALSE) {
        session.Say(err, "vorpane: the Super Preview window takes no files\n");
        return kExitRenderFailed;
    }
    PumpHostWindows();
    char caption[256] = {};
    GetWindowTextA(window, caption, sizeof(caption));
    if (std::string(caption) == kSuperPreviewCaption) {
        session.Say(err, "vorpane: no stream file could be played\n");
        return kExitScene;
    }
    session.Say(out, "playing: %s\n", caption);
    if (seek >= 0.0) {
        const auto ticks = static_cast<TimeValue>(std::llround(seek * TIME_TICKSPERSEC));
        Interface* core = GetCOREInterface();
        // The slider reports only a change: from where it stands, a step aside first.
        if (core->GetTime() == ticks) {
            core->SetTime(ticks + 1, FALSE);
        }
        core->SetTime(ticks, FALSE);
        PumpHostWindows();
        session.Say(out, "seek: %.3f s\n", seek);
    }
    return kExitDone;
}

} // namespace host
