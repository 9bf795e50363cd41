#include "host/WindowsCommand.h"

#include "host/CommandChecks.h"
#include "host/InputGuards.h"
#include "host/LaserDeviceMemory.h"
#include "host/RenderFrames.h"
#include "host/RenderProgressWindow.h"
#include "host/ViewportPicture.h"
#include "host/VorpaneProgram.h"
#include "platform/controls/FileDialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/HostWindows.h"
#include "platform/host/Interface.h"
#include "platform/host/ViewportScene.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "platform/user/Window.h"
#include "platform/win/Path.h"
#include "platform/win/TakenFolder.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace host {
namespace {

/// The plug-in's "Interactive Rendering" and "Lock To Current View" commands.
constexpr int kInteractiveRenderingAction = 40009;
constexpr int kLockToViewAction = 40014;

/// The file of the picture of viewport `index` (from 0) in the interactive run's folder.
std::string ViewportPictureName(int index) {
    return "viewport" + std::to_string(index + 1) + ".png";
}

/// Hears the renderer's boxes during interactive redraws: the box of a failed rendering is
/// answered "Cancel" (interactive rendering goes off) and its error kept, the first one; any
/// other box goes on to the responder that was in place. Where that responder lets boxes show as
/// windows (on the X server), every box shows as one and the user answers it; the error of a
/// failed rendering shown is kept all the same.
class RenderFailureBoxes final : public MessageBoxResponder {
public:
    int Answer(const char* text, const char* caption, UINT type) override {
        if (Hear(text, caption, type)) {
            return IDCANCEL;
        }
        if (next != nullptr) {
            return next->Answer(text, caption, type);
        }
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return DefaultMessageBoxAnswer(type);
    }
    [[nodiscard]] bool GivesWayToWindows() const noexcept override {
        // SetMessageBoxResponder hands back the default responder, which gives way, for none.
        return next == nullptr || next->GivesWayToWindows();
    }
    void ShownOnScreen(const char* text, const char* caption, UINT type, int answer) override {
        if (!Hear(text, caption, type) && next != nullptr) {
            next->ShownOnScreen(text, caption, type, answer);
        }
    }
    MessageBoxResponder* next = nullptr;
    /// The failed rendering's error, as one line; empty while none failed.
    std::string text;

private:
    /// Keeps the error of the box of a failed rendering (the first one); whether it was one.
    bool Hear(const char* said, const char* caption, UINT type) {
        const std::string box = said;
        constexpr std::string_view kFailed = "Rendering failed:";
        if (std::strcmp(caption, "vorPane max Renderer") != 0 || !box.starts_with(kFailed) ||
            (type & MB_TYPEMASK) != MB_OKCANCEL) {
            return false;
        }
        if (text.empty()) {
            // "Rendering failed:\n\nERROR\n\nSelect 'Cancel' ..." as one line.
            const std::string failed = box.substr(0, box.find("\n\nSelect "));
            for (const char c : failed) {
                const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
                if (!blank) {
                    text += c;
                } else if (!text.empty() && text.back() != ' ') {
                    text += ' ';
                }
            }
            while (!text.empty() && text.back() == ' ') {
                text.pop_back();
            }
        }
        return true;
    }
};

/// How a render from the "File" menu ended, in a user's words: `headline` opens its box, with
/// the box's icon; `cancelled` says when a cancel the user asked for stopped it ("after frame
/// 50"), empty for any other end.
struct RenderEnd {
    std::string headline;
    UINT icon = MB_ICONERROR;
    std::string cancelled;
};

/// What a render that did not finish failed at, by the code the command would exit with: the
/// windowed program goes on, so its box says the failure in words, never the number.
struct FailedRender {
    int code;
    const char* headline;
};
constexpr FailedRender kFailedRenders[] = {
    {kExitRenderFailed, "The render failed"},
    {kExitUsage, "The render was refused"},
    {kExitScene, "The render could not read its scene"},
    {kExitPlugin, "The render found no renderer in the plug-in"},
    {kExitOutput, "The render could not write its outputs"},
};

/// The end of a render that ended with `code`, with `progress` the window it ran under: a
/// cancel the user asked for (`cancelled`: Cancel, Esc, the main window closed, "Cancel" in the
/// renderer's Retry/Cancel box) is said as that, with the frame it came after, and is no error; a
/// stop by a signal as a stop; any other failure by what failed.
RenderEnd EndOfRender(int code, bool cancelled, const RenderProgressWindow& progress) {
    if (code == kExitDone) {
        return {"The render finished with warnings", MB_ICONEXCLAMATION, std::string()};
    }
    if (cancelled && code == kExitStopped + SIGINT) {
        const std::string when = progress.FramesDone() > 0
                                     ? "after frame " + std::to_string(progress.LastFrameDone())
                                     : std::string("before its first frame");
        return {"The render was cancelled " + when, MB_ICONINFORMATION, when};
    }
    if (code > kExitStopped) {
        return {"The render was stopped", MB_ICONERROR, std::string()};
    }
    for (const FailedRender& failed : kFailedRenders) {
        if (failed.code == code) {
            return {failed.headline, MB_ICONERROR, std::string()};
        }
    }
    return {"The render failed", MB_ICONERROR, std::string()};
}

/// The text of the box after a render from the "File" menu: how it ended, then what the render
/// said on the console (its warnings and errors), a line each without the program's name, the
/// first lines of a long report only.
std::string RenderReport(const RenderEnd& end, const std::string& said) {
    constexpr int kLinesShown = 20;
    constexpr std::string_view kProgram = "vorpane: ";
    std::string text = end.headline + ":\n";
    int lines = 0;
    size_t at = 0;
    while (at < said.size()) {
        const size_t end = std::min(said.find('\n', at), said.size());
        std::string_view line(said.data() + at, end - at);
        at = end + 1;
        if (line.empty()) {
            continue;
        }
        if (++lines > kLinesShown) {
            continue;
        }
        if (line.starts_with(kProgram)) {
            line.remove_prefix(kProgram.size());
        }
        text += '\n';
        text += line;
    }
    if (lines > kLinesShown) {
        text += "\n... and " + std::to_string(lines - kLinesShown) + " more lines on the console.";
    }
    return text;
}

} // namespace

WindowsCommand::WindowsCommand(HostSession& session, RenderCommand& render, SaveCommand& save)
    : session(session), render(render), save(save), out(session.out), err(session.err) {
    // The render of the "File" menu sets these for its length (RenderFromTheMenu, the render's
    // write failures): the windows' own boxes and errors meanwhile go where they went before it.
    beside.KeepPerStack({[] { return static_cast<void*>(GetMessageBoxResponder()); },
                         [](void* responder) {
                             SetMessageBoxResponder(static_cast<MessageBoxResponder*>(responder));
                         }});
    beside.KeepPerStack(
        {[this] {
             std::string* const copy = this->session.MirrorErrors(nullptr);
             this->session.MirrorErrors(copy);
             return static_cast<void*>(copy);
         },
         [this](void* copy) { this->session.MirrorErrors(static_cast<std::string*>(copy)); }});
}

int WindowsCommand::Open() {
    GetCOREInterface()->ForceCompleteRedraw();
    return ShowUntilClosed();
}

int WindowsCommand::ShowUntilClosed() {
    if (std::strcmp(UiBackendName(), "x11") != 0) {
        session.Say(err, "vorpane: no X server to show the host's windows on (VORPANE_UI=x11 shows "
                         "them on $DISPLAY): nothing to show\n");
        return kExitDone;
    }
    PumpHostWindows();
    session.Note("the host's windows are shown; close the main window to end");
    RunHostWindowsUntilClosed();
    if (UiBackendFailed()) {
        // No window is left to cancel the render in: it goes on to its end (its set put in
        // place), then the program ends.
        beside.Finish();
    }
    FinishRender();
    if (stoppedBy != 0) {
        return stoppedBy;
    }
    return UiBackendFailed() ? kExitDisplayLost : kExitDone;
}

bool WindowsCommand::CanRunHostCommand(HostCommand command) {
    switch (command) {
    case HostCommand::Render:
    case HostCommand::RenderSetup:
        return !busy && !rendering && session.renderer != nullptr && session.scene != nullptr;
    case HostCommand::SaveScene:
        return !busy && !rendering && session.scene != nullptr;
    case HostCommand::Exit:
        // A render ends (or is cancelled) before the host does.
        return !rendering;
    }
    return false;
}

void WindowsCommand::RunHostCommand(HostCommand command) {
    struct Busy {
        explicit Busy(bool& running) : flag(running) { flag = true; }
        ~Busy() { flag = false; }
        bool& flag;
    } busyNow(busy);
    if (!titleBeforeNote.empty()) {
        SetWindowTextA(HostMainWindow(), titleBeforeNote.c_str());
        titleBeforeNote.clear();
    }
    switch (command) {
    case HostCommand::Render:
        // The render runs beside the windows (the Super Preview's dialogs stay live); without a
        // fiber for it it holds the thread until it ends.
        rendering = true;
        if (!beside.Begin([this] { RenderFromTheMenu(); })) {
            RenderFromTheMenu();
        }
        break;
    case HostCommand::RenderSetup:
        static_cast<void>(save.RunRenderSetup(RenderSetupFrom::kMenu));
        break;
    case HostCommand::SaveScene: {
        char file[1024] = {};
        OPENFILENAMEA dialog;
        dialog.hwndOwner = HostMainWindow();
        // The scene's own type first; a name typed without an extension takes its extension,
        // and a folder that is missing or is none is refused in the dialog, which asks again.
        dialog.lpstrFilter = "vorPane Scenes (*.vpscene)\0*.vpscene\0All Files (*.*)\0*.*\0";
        dialog.nFilterIndex = 1;
        dialog.lpstrDefExt = "vpscene";
        dialog.lpstrFile = file;
        dialog.nMaxFile = sizeof file;
        dialog.lpstrTitle = "Save Scene As";
        dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                       OFN_NOCHANGEDIR | OFN_EXPLORER;
        // The dialog answers with the system's name; the scene is saved under the Linux
        // path it stands for. Save says what it saved, or what went wrong: on the console, and
        // in a box over the main window.
        std::string path;
        if (GetSaveFileNameA(&dialog) == FALSE) {
            break;
        }
        std::string said;
        std::string* const outer = session.MirrorErrors(&said);
        if (!TranslatePath(file, path)) {
            // A network name ("//server/share/..."): no share stands behind it here.
            std::string shown = file;
            static_cast<void>(UserPathOf(file, PathText::kUtf8, shown));
            std::fprintf(err, "vorpane: cannot save the scene as '%s': no file stands for it\n",
                         shown.c_str());
        } else {
            static_cast<void>(save.Save(path));
        }
        session.MirrorErrors(outer);
        std::fflush(out);
        session.ShowErrors(said, HostMainWindow());
        break;
    }
    case HostCommand::Exit:
        PostMessageA(HostMainWindow(), WM_CLOSE, 0, 0);
        break;
    }
    // What the command printed shows now, also through a pipe or into a file: the host
    // runs on.
    std::fflush(out);
    std::fflush(err);
}

void WindowsCommand::RenderFromTheMenu() {
    // The render says what it made, or what went wrong, as the command does; the host goes on
    // either way. Its window names the frames it makes, the frame it is at (the main window's
    // title too) and cancels it; the windows repaint and answer between frames and at the
    // renderer's steps, and a box at the end says what it said on the console's error stream.
    std::string said;
    int code = kExitDone;
    bool closed = false;
    RenderEnd end;
    // A folder that holds another scene's set: its box asks whether to move it aside and render
    // (No, the default, leaves it and renders nothing, and the box has said all there is).
    bool declined = false;
    render.askMoveAside = [&declined](const std::string& question) {
        LeaveMenuAndCapture();
        declined = MessageBoxA(nullptr, WindowTextOf(question).c_str(), "Render",
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES;
        return !declined;
    };
    {
        Interface* core = GetCOREInterface();
        RenderProgressWindow progress(
            HostMainWindow(),
            RenderFramesText(RenderFrames::FromHost(), core->GetAnimRange(), core->GetTime()));
        progressShown = &progress;
        session.progress.SetWatcher(&progress);
        std::string* const outer = session.MirrorErrors(&said);
        render.fromWindows = true;
        code = render.Render(session.scenePath, session.menuRenderFolder.empty()
                                                    ? kDefaultOpenOut
                                                    : session.menuRenderFolder);
        render.fromWindows = false;
        render.askMoveAside = nullptr;
        session.MirrorErrors(outer);
        session.progress.SetWatcher(nullptr);
        progressShown = nullptr;
        closed = progress.OwnerClosed();
        end = EndOfRender(code, render.Cancelled(), progress);
    }
    // What it said on stdout shows before the box waits for the user; the box says it too (where
    // what it made went), before the warnings.
    std::fflush(out);
    // A stop signal stopped the render, or came once its outputs were put in place: the program
    // ends with its code, asking nothing (no one may be there to answer); the render said on the
    // console where it stopped.
    const int signal = StopSignals::Caught();
    const bool signalled = signal != 0;
    if (signalled && code != kExitStopped + signal) {
        // It ended before it heard the signal at a step of its own (it failed as the signal
        // answered its box): the stop is said here.
        std::fprintf(err,
                     "vorpane: stopped by %s: the render of the \"File\" menu ended with "
                     "code %d\n",
                     StopSignals::Name(signal), code);
        code = kExitStopped + signal;
    }
    if (!said.empty() && WindowsShowOnServer() && !signalled && !declined) {
        LeaveMenuAndCapture();
        // Once up, the box is answered before the host ends: a close of the main window waits.
        HoldHostClose(true);
        static_cast<void>(MessageBoxA(HostMainWindow(),
                                      WindowTextOf(RenderReport(end, render.Made() + said)).c_str(),
                                      "Render", MB_OK | end.icon));
        HoldHostClose(false);
    }
    if (declined && HostMainWindow() != nullptr) {
        // No box follows the user's No: the main window's title says why nothing was rendered
        // until the next command of the menu.
        char title[1024] = {};
        GetWindowTextA(HostMainWindow(), title, sizeof title);
        titleBeforeNote = title;
        SetWindowTextA(
            HostMainWindow(),
            ("Not rendered: the other scene's pictures were left in place - " + titleBeforeNote)
                .c_str());
    }
    if (!end.cancelled.empty()) {
        std::fprintf(err, "vorpane: the render of the \"File\" menu was cancelled %s\n",
                     end.cancelled.c_str());
    } else if (code != kExitDone && !signalled) {
        // A stop by a signal has said so on its own line, and the run ends with its code.
        std::fprintf(err, "vorpane: the render of the \"File\" menu ended with code %d\n", code);
    }
    // Only now: a command of the menu started from the box would have run on this render's stack.
    rendering = false;
    std::fflush(nullptr);
    if (signalled) {
        stoppedBy = code;
        PostQuitMessage(code);
        return;
    }
    if (closed) {
        // The main window was closed during the render: the host ends now, as it would have
        // then.
        PostMessageA(HostMainWindow(), WM_CLOSE, 0, 0);
        return;
    }
    GetCOREInterface()->ForceCompleteRedraw();
}

void WindowsCommand::FinishRender() {
    if (!beside.Running()) {
        return;
    }
    if (progressShown != nullptr) {
        progressShown->Cancel();
    }
    beside.Finish();
}

int WindowsCommand::Interactive(const std::string& folder, int layout, int active, bool lock,
                                int redraws) {
    // Every viewport's picture, whichever the run writes, before anything is written.
    std::vector<std::string> pictures;
    for (int i = 0; i < GetCOREInterface()->NumViewports(); ++i) {
        pictures.push_back((std::filesystem::path(folder) / ViewportPictureName(i)).string());
    }
    if (!OutputsKeepWhatItReads(session, pictures, kViewportPictureWords)) {
        return kExitOutput;
    }
    if (RememberedLaserDevice().empty()) {
        // The viewport's rendering asks for the device in a dialog nobody answers here.
        std::fprintf(err, "vorpane: the interactive rendering needs a laser device, and none is "
                          "remembered: name one with --device NAME\n");
        return kExitRenderFailed;
    }
    Interface* core = GetCOREInterface();
    IActionManager* actions = core->GetActionManager();
    ActionItem* interactive = actions->FindAction(kPluginActionTable, kInteractiveRenderingAction);
    ActionItem* lockToView = actions->FindAction(kPluginActionTable, kLockToViewAction);
    if (interactive == nullptr || lockToView == nullptr) {
        session.Say(err,
                    "vorpane: the plug-in has no \"Interactive Rendering\" or \"Lock To Current "
                    "View\" action\n");
        return kExitRenderFailed;
    }
    const std::filesystem::path outFolder(folder);
    // The folder is taken as a render's (made, when missing, once the folders around it are
    // held): nothing goes into a folder another render writes into, or one inside it.
    if (const int code = render.TakeOutputFolder(folder); code != kExitDone) {
        return code;
    }
    // The output folder is taken once, held open: the viewports' pictures are made through it,
    // wherever its name leads by the time they are written.
    TakenFolder taken;
    if (const int error = taken.Open(folder); error != 0) {
        std::fprintf(err, "vorpane: cannot open the output folder '%s': %s\n", folder.c_str(),
                     std::strerror(error));
        return kExitOutput;
    }
    // What is at the pictures' names is judged as every command's output is, all of them before
    // anything is written.
    for (int i = 0; i < core->NumViewports(); ++i) {
        const std::string name = ViewportPictureName(i);
        if (const std::string refusal = OutputNameRefusal(taken, name); !refusal.empty()) {
            std::fprintf(err, "vorpane: cannot write '%s': %s\n", (outFolder / name).c_str(),
                         refusal.c_str());
            return kExitOutput;
        }
    }
    if (layout != 0) {
        static_cast<void>(core->SetViewportLayout(layout == 1 ? VP_LAYOUT_1 : VP_LAYOUT_4));
    }
    const std::size_t logged = core->Log()->Entries().size();
    // A failed rendering offers to switch interactive rendering off: the command takes the
    // offer (so the rendering asks once) and fails with the error.
    RenderFailureBoxes failures;
    failures.next = SetMessageBoxResponder(&failures);
    struct RestoreResponder {
        ~RestoreResponder() { SetMessageBoxResponder(boxes.next); }
        RenderFailureBoxes& boxes;
    } restore{failures};
    // Switching on redraws the viewports, so the plug-in sees the active one.
    if (interactive->IsChecked() == FALSE) {
        static_cast<void>(interactive->ExecuteAction());
    }
    if (failures.text.empty() && interactive->IsChecked() == FALSE) {
        session.Say(err, "vorpane: the plug-in's interactive rendering did not switch on\n");
        return kExitRenderFailed;
    }
    if (failures.text.empty() && lock && lockToView->IsChecked() == FALSE) {
        static_cast<void>(lockToView->ExecuteAction());
    }
    if (failures.text.empty() && active != 0) {
        static_cast<void>(core->SetActiveViewport(active - 1));
    }
    for (int i = 0; i < redraws && failures.text.empty(); ++i) {
        core->RedrawViews(core->GetTime());
    }
    if (!failures.text.empty()) {
        std::fprintf(err, "vorpane: %s\n", failures.text.c_str());
        session.PrintRendererWarnings(logged);
        return kExitRenderFailed;
    }
    session.Say(out, "interactive: %d redraw%s, layout %d, viewport %d active%s\n", redraws,
                redraws == 1 ? "" : "s", core->GetViewportLayout() & 0xF,
                core->GetActiveViewportIndex() + 1,
                lockToView->IsChecked() != FALSE ? ", locked" : "");
    const bool single = (core->GetViewportLayout() & 0xF) <= 1;
    for (int i = 0; i < core->NumViewports(); ++i) {
        if (single && i != core->GetActiveViewportIndex()) {
            continue;
        }
        const GraphicsWindow& gw = *core->GetViewExp(i)->getGW();
        const std::string name = ViewportPictureName(i);
        ViewportRecordCounts counts;
        std::string error;
        if (!WriteViewportPicture(gw, taken, name, (outFolder / name).string(), counts, error)) {
            std::fprintf(err, "vorpane: %s\n", error.c_str());
            return kExitOutput;
        }
        session.Say(out, "viewport %d: %d line%s\n", i + 1, counts.lines,
                    counts.lines == 1 ? "" : "s");
        for (const GraphicsWindow::Call& call : gw.Calls()) {
            if (call.kind == GraphicsWindow::Call::Kind::Text) {
                session.Say(out, "  %s\n", call.text.c_str());
            }
        }
    }
    session.PrintRendererWarnings(logged);
    return kExitDone;
}

} // namespace host
