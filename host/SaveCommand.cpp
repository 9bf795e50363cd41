#include "host/SaveCommand.h"

#include "host/CommandChecks.h"
#include "host/InputGuards.h"
#include "host/RenderSetupWindow.h"
#include "host/RendererSettings.h"
#include "host/VorpaneProgram.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/HostWindows.h"
#include "platform/host/Interface.h"
#include "platform/user/Screen.h"
#include "platform/win/FolderLock.h"
#include "platform/win/TakenFolder.h"

#include <cerrno>
#include <filesystem>

namespace host {

int SaveCommand::Save(const std::string& file) {
    // The folders the file lies in are held while it is written, and given up with the save
    // (a "File" menu's save leaves them free for the rest of the run).
    FolderLock hold;
    if (const int code = JudgeTarget(file, hold); code != kExitDone) {
        return code;
    }
    // The scene takes the file's name as it is saved, so that the renderer's outputs named
    // after the scene follow it.
    SetCurrentSceneFile(file);
    bool failedClass = false;
    std::string error;
    if (!SaveSceneFile(file, session.scene->source, session.plugin, session.renderer, failedClass,
                       error, session.relativeOutputNames)) {
        std::fprintf(err, "vorpane: %s\n", error.c_str());
        return failedClass ? kExitRenderFailed : kExitOutput;
    }
    session.Say(out, "saved '%s'\n", file.c_str());
    return kExitDone;
}

int SaveCommand::Setup(const std::string& file) {
    if (session.renderer == nullptr) {
        std::fprintf(err, "vorpane: the plug-in '%s' has no renderer\n",
                     session.plugin.path.c_str());
        return kExitPlugin;
    }
    // Refused before the window, so that nothing done there is lost; the folders the file lies
    // in held to the command's end.
    FolderLock hold;
    if (!file.empty()) {
        if (const int code = JudgeTarget(file, hold); code != kExitDone) {
            return code;
        }
    }
    if (!RunRenderSetup(RenderSetupFrom::kCommand)) {
        return kExitUsage;
    }
    return file.empty() ? kExitDone : Save(file);
}

int SaveCommand::JudgeTarget(const std::string& file, FolderLock& r_hold) {
    std::string error;
    if (SavesOverItsSource(session, file, error)) {
        std::fprintf(err, "vorpane: %s\n", error.c_str());
        return kExitScene;
    }
    // The saved scene's renderer outputs take its name.
    if (const std::string refusal = SceneNameRefusal(file); !refusal.empty()) {
        std::fprintf(err, "vorpane: %s\n", refusal.c_str());
        return kExitOutput;
    }
    // A folder that cannot be opened is for the save itself to find and say.
    const std::filesystem::path path(file);
    TakenFolder folder;
    if (folder.Open(path.parent_path().empty() ? std::string(".") : path.parent_path().string()) !=
        0) {
        return kExitDone;
    }
    // A folder a running render holds, or one inside it (its frames, replaced as a whole), is
    // that render's: the save holds the folders it lies in as a screenshot does.
    std::string refusal;
    if (const int held = r_hold.TryLockAroundAt(folder.Descriptor()); held == EWOULDBLOCK) {
        const std::string named =
            path.parent_path().empty() ? std::string(".") : path.parent_path().string();
        refusal = HeldAroundReason(named, folder, r_hold.Conflict()) +
                  ": the scene is not saved; save it again when that one has finished";
    } else {
        // A folder that cannot be locked otherwise is for the save itself to find and say.
        refusal = OutputNameRefusal(folder, path.filename().string());
    }
    if (!refusal.empty()) {
        std::fprintf(err, "vorpane: cannot write '%s': %s\n", file.c_str(), refusal.c_str());
        return kExitOutput;
    }
    return kExitDone;
}

bool SaveCommand::RunRenderSetup(RenderSetupFrom from) {
    RenderSetupWindow setup;
    if (!setup.Open(*session.renderer, HostMainWindow(), false,
                    SetupPages::kTimeOutputAndRenderer)) {
        std::fprintf(err, "vorpane: the Render Setup window cannot be made\n");
        return false;
    }
    const bool told = from == RenderSetupFrom::kCommand;
    if (told && setup.Page() == nullptr) {
        session.Note("the renderer has no Render Setup page");
    }
    if (told && setup.WaitsForTheUser()) {
        session.Note("the Render Setup window is shown; close it to go on");
    }
    if (!setup.RunUntilClosed() && told) {
        session.Note("no input for the Render Setup window (headless): it is closed as it is");
    }
    std::string error;
    if (!setup.Accept(error)) {
        // The renderer took its page; the frames stay as they were, and the user is told.
        const std::string text =
            "Render Setup: " + error + "; the render's frames stay " +
            RenderFramesText(RenderFrames::FromHost(), GetCOREInterface()->GetAnimRange(),
                             GetCOREInterface()->GetTime());
        std::fprintf(err, "vorpane: %s\n", text.c_str());
        if (from == RenderSetupFrom::kMenu && WindowsShowOnServer()) {
            static_cast<void>(
                MessageBoxA(HostMainWindow(), text.c_str(), "Render Setup", MB_OK | MB_ICONERROR));
        }
    }
    return true;
}

} // namespace host
