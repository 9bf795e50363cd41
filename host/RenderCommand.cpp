#include "host/RenderCommand.h"

#include "host/HostModifiers.h"
#include "host/InputGuards.h"
#include "host/LaserDeviceMemory.h"
#include "host/RendererSettings.h"
#include "host/VorpaneProgram.h"
#include "platform/host/Interface.h"
#include "platform/host/Time.h"
#include "platform/host/TriObject.h"
#include "platform/outputs/RenderOutputSet.h"
#include "platform/user/Screen.h"
#include "platform/win/FolderLock.h"
#include "platform/win/RegistryBackend.h"
#include "platform/win/SaveFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace host {
namespace {

// Whether outputs of an earlier render are there: frames in `frames`, or a file or folder in
// a place of the renderer's outputs.
bool EarlierOutputsThere(const std::filesystem::path& frames,
                         const std::vector<RenderOutputPlace>& places) {
    std::error_code failure;
    if (!std::filesystem::is_empty(frames, failure) && !failure) {
        return true;
    }
    for (const RenderOutputPlace& place : places) {
        if (place.kind != RenderOutputPlace::Kind::Into &&
            std::filesystem::exists(std::filesystem::symlink_status(place.path, failure))) {
            return true;
        }
    }
    return false;
}

/// The most frames a render takes: its frames are counted in 32 bits.
constexpr int kMaxFrames = INT_MAX;

/// The deepest level of the scene's listing that is indented further; a node below it names its
/// level instead, so that a chain thousands deep lists in lines of a few dozen characters.
constexpr int kDeepestIndent = 32;

/// The folders of a render's frame PNGs in DIR: where they go while it runs and where they are
/// when it finished.
constexpr const char* kPartialFramesFolder = "frames.partial";
constexpr const char* kFramesFolder = "frames";
/// What the name of the folder a render writes into ends in while the folder it replaces as a
/// whole (TakeReplacedFolder) keeps the earlier render's pictures.
constexpr const char* kPartialFolderMark = ".partial";

/// Why the output folder `folder` was not taken (`code`, an errno value; EWOULDBLOCK: another
/// render holds it, a folder it lies in or one inside it, and this one then writes nothing).
// Where an output is found now (WhereItIs): its path, and a note (" (...)") when it is not where
// its name says.
struct OutputPlace {
    std::string path;
    std::string note;
};

// `path`, an output in a folder the set `outputs` took (the folder it lies in, else the output
// folder `outFolder`), as it is found now: when the name of that folder no longer leads to the
// folder taken (swapped for a link, or the folder moved), where the folder taken is now, and a
// note that its name leads elsewhere; the same, with `kept`, for a folder `path` that the set
// holds itself and the render kept apart (the partial frames' folder); `path` itself otherwise.
// An output put in place is at its name: the folder the set held there was the earlier one.
OutputPlace WhereItIs(const RenderOutputSet& outputs, const std::filesystem::path& outFolder,
                      const std::string& path, bool kept = false) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    const std::string folder = outputs.Holds(parent) ? parent : outFolder.string();
    // A bare name lies in the current folder, which its empty parent stands for.
    const std::string named = folder.empty() ? std::string(".") : folder;
    const TakenFolder* held = outputs.Folder(folder);
    if (held == nullptr || path.compare(0, folder.size(), folder) != 0 || held->IsAt(named)) {
        // A folder inside it that the set holds may have moved on its own.
        const TakenFolder* inner = kept ? outputs.Folder(path) : nullptr;
        if (inner == nullptr || inner->IsAt(path)) {
            return {path, std::string()};
        }
        const std::string now = inner->WhereNow();
        if (now.empty()) {
            return {path,
                    " (in the folder the render took, which '" + path + "' no longer leads to)"};
        }
        return {now, " ('" + path + "' no longer leads to the folder the render took)"};
    }
    const std::string now = held->WhereNow();
    if (now.empty()) {
        return {path, " (in the folder the render took, which '" + named + "' no longer leads to)"};
    }
    return {now + (folder.empty() ? "/" + path : path.substr(folder.size())),
            " ('" + named + "' no longer leads to the folder the render took)"};
}

// A stop point for tests that change the outputs' names while the frames run: when the variable
// VORPANE_TEST_STOP_AT_FRAME holds N, the process stops itself (SIGSTOP) before it renders its
// Nth frame (the first is 1), its earlier frames written, so that a test can act there and let
// it go on (SIGCONT).
void StopAtFrame(int64_t frame) noexcept {
    const char* text = std::getenv("VORPANE_TEST_STOP_AT_FRAME");
    if (text != nullptr && std::strtoll(text, nullptr, 10) == frame) {
        static_cast<void>(std::raise(SIGSTOP));
    }
}

// The renderer's words on one line: each run of spaces and line ends one space, none at the ends.
std::string OneLine(const std::string& text) {
    std::string line;
    bool space = false;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            space = !line.empty();
        } else {
            if (space) {
                line += ' ';
            }
            space = false;
            line += c;
        }
    }
    return line;
}

std::string LockRefusal(const std::filesystem::path& folder, int code,
                        const FolderLockConflict& held = FolderLockConflict()) {
    if (code == EWOULDBLOCK) {
        return RenderOutputSet::HeldReason(folder.string(), held) +
               (held.kind == FolderLockConflict::Kind::OtherUser
                    ? ": a render writes nothing into a folder another process holds; render "
                      "into another folder, or again when that process has let it go"
                    : ": this render writes nothing there; render again when that one has "
                      "finished");
    }
    return "cannot lock the output folder '" + folder.string() +
           "': " + FolderLockFailure(folder.string(), code);
}

/// Says, one line each, the earlier folders a set replaced that held what its render did not
/// make (`kept`): where each is kept whole, or that it kept its place. Whether there were any.
bool SayKept(const std::vector<ReplaceSetKept>& kept, std::FILE* err) {
    for (const ReplaceSetKept& folder : kept) {
        std::fprintf(err, "vorpane: %s\n",
                     RenderOutputSet::KeptWords(folder, [](const std::string& path) {
                         return ShownPath(path);
                     }).c_str());
    }
    return !kept.empty();
}

/// The name of the picture of frame `frame` of the scene whose stem is `stem`.
std::string FrameFileName(const std::string& stem, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, frame < 0 ? "-%04d.png" : "%04d.png",
                  frame < 0 ? -frame : frame);
    return stem + name;
}

/// Says what the roll forward `rolled` of the folder `place` did: that it completed the outputs
/// of an earlier render that was killed while it put them in place (with the earlier folders it
/// kept, which set `r_kept`), and the journals it refused (they touch nothing). False with
/// `error` set when a journal cannot be finished, the folder cannot be read, or another render
/// puts its outputs in place there: what that left is said.
bool SayRolledForward(const std::string& place, const ReplaceSetRollForward& rolled, std::FILE* err,
                      std::string& error, bool& r_kept) {
    r_kept = SayKept(rolled.kept, err) || r_kept;
    for (const std::string& refused : rolled.refused) {
        std::fprintf(err,
                     "vorpane: warning: refused the journal %s; it is left as it is, nothing it "
                     "names was touched, and what killed renders left beside it stays until it "
                     "is deleted\n",
                     ShownFileLine(refused).c_str());
    }
    if (rolled.error != 0) {
        // No journal was read where the folder itself failed: there may be none to complete.
        error = (rolled.unread ? "cannot read the journals of earlier renders in '"
                               : "cannot complete the outputs an earlier render left in '") +
                place + "': " + rolled.failure + "; " + rolled.Left();
        return false;
    }
    if (rolled.sets > 0) {
        std::fprintf(err,
                     "vorpane: completed the outputs in '%s' of an earlier render that was "
                     "stopped while it put them in place\n",
                     place.c_str());
    }
    return true;
}

/// Why `path`, a folder the render replaces or writes its frames into, may not be used: it is a
/// symbolic link (a render never writes or deletes through one). Empty when it may.
std::string LinkRefusal(const std::filesystem::path& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return std::string();
    }
    return "'" + path.string() +
           "' is a symbolic link: a render replaces its frames' folders as a whole and never "
           "writes or deletes through a link; remove the link, or render into another folder";
}

} // namespace

RenderCommand::RenderCommand(HostSession& session)
    : session(session), out(session.out), err(session.err) {}

RenderCommand::~RenderCommand() {
    EndOutputSet();
}

std::vector<std::filesystem::path> RenderCommand::FramesPlaces(const std::string& folder) {
    const std::filesystem::path outFolder(folder);
    return {outFolder / kFramesFolder, outFolder / kPartialFramesFolder};
}

int RenderCommand::Render(const std::string& scenePath, const std::string& folder,
                          const FrameHook* afterFrame) {
    cancelled = false;
    made.clear();
    if (session.renderer == nullptr) {
        std::fprintf(err, "vorpane: the plug-in '%s' has no renderer\n",
                     session.plugin.path.c_str());
        return kExitPlugin;
    }
    Interface* core = GetCOREInterface();
    const FrameWalk frames = RenderView::Frames();
    if (frames.count > kMaxFrames) {
        const int tpf = GetTicksPerFrame();
        std::fprintf(err,
                     "vorpane: the render's frames %lld to %lld are %lld: more than a render "
                     "can count (%d at most)\n",
                     static_cast<long long>(frames.first / tpf),
                     static_cast<long long>(frames.Last() / tpf),
                     static_cast<long long>(frames.count), kMaxFrames);
        return kExitScene;
    }
    const RenderView sceneView = session.View();
    INode* camera = sceneView.ViewCamera();
    sceneView.TakeCameraAspect(camera);
    if (const std::string problem = sceneView.RenderProblem(); !problem.empty()) {
        std::fprintf(err, "vorpane: %s\n", problem.c_str());
        return kExitScene;
    }
    if (const std::string refusal = SceneNameRefusal(scenePath); !refusal.empty()) {
        std::fprintf(err, "vorpane: %s\n", refusal.c_str());
        return kExitScene;
    }
    Describe(frames, camera);
    std::fflush(out);
    // The frames go into the partial folder, which takes the frames folder's place as a
    // whole when the render finished (with the renderer's files, as one set); a render that does
    // not finish leaves the frames of an earlier one as they were. The output folder is taken
    // first (before the scene was loaded, for a render of --out), and an earlier render killed
    // while it put its outputs in place is finished there.
    if (const int code = TakeOutputFolder(folder); code != kExitDone) {
        return code;
    }
    // The set ends with this render, its folders' locks once what the render made and left
    // empty is removed.
    struct SetEnd {
        RenderCommand& command;
        ~SetEnd() { command.EndOutputSet(); }
    } setEnd{*this};
    const std::filesystem::path outFolder(folder);
    const std::filesystem::path pngFolder = outFolder / kFramesFolder;
    const std::filesystem::path partialFolder = outFolder / kPartialFramesFolder;
    if (!RenderKeepsWhatItReads(session, {pngFolder, partialFolder})) {
        return kExitOutput;
    }
    // The render's own pictures are named by the scene and a frame number; nothing else in the
    // folders it replaces is its own.
    const ReplaceSetOwnEntries own = OwnPictures(scenePath);
    const std::string& stem = own.stem;
    // The outputs judged together, and the folders replaced as a whole judged for what they
    // hold, before anything of the render is written.
    if (const int code = RefuseMeetingOutputs(folder, session.renderer->GetOutputs());
        code != kExitDone) {
        return code;
    }
    if (const int code = RefuseForeignEntries(folder, own, Look::BeforeRender); code != kExitDone) {
        return code;
    }
    // The partial frames' folder is opened once, through the output folder's descriptor and
    // never through a link; its clearing and every frame go through it from here on.
    if (const int error = OpenOwnFolder(kPartialFramesFolder, own); error != kExitDone) {
        return error;
    }
    // What killed writers left: the partial frames' folder is the host's alone; in the frames'
    // folder only where no journal stays that may need it.
    if (outputs->IsSettled(outFolder.string()) &&
        (outputs->IsSettled(pngFolder.string()) ||
         (!outputs->Holds(pngFolder.string()) &&
          outputs->OpenFolderIn(folder, kFramesFolder, RenderOutputSet::MissingFolder::Fail) ==
              0))) {
        if (const TakenFolder* frames = outputs->Folder(pngFolder.string())) {
            static_cast<void>(RemoveStaleSaveFiles(*frames));
        }
    }
    session.renderer->UseOutputSet(outputs.get());

    RenderParams params = sceneView.MakeRenderParams(frames, camera);
    FrameRendParams& frp = params.frp;
    ViewParams& view = params.view;
    // What the renderer writes into the host's log from here on goes into the summary.
    const std::size_t logged = core->Log()->Entries().size();
    // From here on a signal stops the render (its outputs kept apart, as a failed render's),
    // and a file the renderer cannot write is said in this program's words.
    const StopSignals::Listening stopSignals;
    OutputFailureBoxes writeFailures;
    // A stop point for tests that change the folders while the scene is imported: with
    // VORPANE_TEST_STOP_AT_OPEN set the process stops itself (SIGSTOP) here, the scene imported
    // and the renderer not yet open.
    if (std::getenv("VORPANE_TEST_STOP_AT_OPEN") != nullptr) {
        static_cast<void>(std::raise(SIGSTOP));
    }
    session.progress.Start(frames.count);
    if (!session.OpenRenderer(params, camera)) {
        session.progress.Finish();
        // The outputs it refused are its reason when it names any; else the device it asked for.
        std::string unread;
        if (ReportRefusedOutputs()) {
        } else if (!RememberedLaserDevice(&unread).empty()) {
            std::fprintf(err, "vorpane: the renderer did not start the render\n");
        } else if (!unread.empty()) {
            std::fprintf(err,
                         "vorpane: the renderer did not start the render, and the laser device "
                         "remembered in the settings folder '%s' cannot be read: %s\n",
                         RegistryStoreFolder().c_str(), unread.c_str());
        } else if (WindowsShowOnServer()) {
            // The renderer asked in the device dialog, on the screen, and the user chose none.
            std::fprintf(err,
                         "vorpane: a render needs a laser device, and none was chosen in the "
                         "device dialog: choose one there (with \"Remember\" for later renders) "
                         "or by \"Select Laser Device\" in the \"vorPane\" menu%s\n",
                         fromWindows ? "" : ", or name one with --device NAME");
        } else {
            std::fprintf(err,
                         "vorpane: a render needs a laser device, and none is remembered: "
                         "name one with --device NAME, %s; it is remembered for later "
                         "renders\n",
                         kDeviceHint);
        }
        session.renderer->Close(nullptr, &session.progress);
        static_cast<void>(outputs->RemoveEmptyFolderIn(folder, kPartialFramesFolder));
        return session.renderer->GetFilesReport().errors.empty() ? kExitRenderFailed : kExitOutput;
    }
    const std::vector<std::string> notOffered = session.renderer->GetFilesReport().notOffered;
    for (const std::string& output : notOffered) {
        std::fprintf(err,
                     "vorpane: the %s is not written: the renderer does not offer it (the "
                     "render goes on and ends with exit code %d)\n",
                     ShownOutputLine(output).c_str(), kExitOutput);
    }
    int result = kExitDone;
    std::vector<std::string> written;
    // The record of the pictures the render writes there goes first, so that a later render
    // (of this scene or another) knows them for what they are, also when this one is stopped.
    {
        // As runs of frames: a record as small for five million frames as for three.
        ReplaceSetPictures planned;
        for (int64_t i = 0; i < frames.count; ++i) {
            planned.AddFrame(frames.At(i) / GetTicksPerFrame());
        }
        // The folders replaced besides (the preview's pictures) are named as the frames.
        std::vector<std::filesystem::path> places = {partialFolder};
        for (const std::string& name : replacedFolders) {
            places.push_back(outFolder / (name + kPartialFolderMark));
        }
        for (const std::filesystem::path& place : places) {
            if (const int error =
                    result == kExitDone ? outputs->WriteRecord(place.string(), own, planned) : 0;
                error != 0) {
                session.progress.Finish();
                std::fprintf(err, "vorpane: cannot write '%s': %s\n",
                             (place / kReplaceSetRecordName).string().c_str(),
                             std::strerror(error));
                result = kExitOutput;
            }
        }
    }
    // One frame buffer for the whole render, as a 3-D host keeps: a frame in which no laser
    // frame falls shows the last one drawn. A cropped render's holds the region alone.
    const IPoint2 size = params.FrameBufferSize();
    BitmapInfo info;
    info.SetWidth(size.x);
    info.SetHeight(size.y);
    std::unique_ptr<Bitmap, void (*)(Bitmap*)> bitmap(Bitmap::Create(info),
                                                      [](Bitmap* b) { b->DeleteThis(); });
    if (bitmap) {
        bitmap->Fill(0, 0, 0, 0xffff);
    } else {
        session.progress.Finish();
        std::fprintf(err, "vorpane: out of memory for a %d x %d frame\n", size.x, size.y);
        result = kExitRenderFailed;
    }
    Stop stop;
    stop.earlier = EarlierOutputsThere(pngFolder, session.renderer->GetOutputs());
    for (int64_t i = 0; i < frames.count && result == kExitDone; ++i) {
        const TimeValue t = frames.At(i);
        const int frame = t / GetTicksPerFrame();
        stop = {0, frame, i, false, stop.after, stop.earlier};
        // Between frames a signal, or the user's Cancel in the host's windows, stops the render.
        if (StopSignals::Caught() != 0) {
            break;
        }
        if (session.progress.StopAsked()) {
            stop.cancelled = true;
            break;
        }
        StopAtFrame(i + 1);
        session.progress.Frame(i, frame);
        view = sceneView.ViewAt(camera, t);
        if (!session.renderer->Render(t, bitmap.get(), frp, nullptr, &session.progress, &view)) {
            session.progress.Finish();
            if (StopSignals::Caught() == 0 &&
                (session.progress.StopAsked() || session.renderer->GetFilesReport().cancelled)) {
                // The user's Cancel, heard within the frame, or "Cancel" in the renderer's box.
                stop.cancelled = true;
                break;
            }
            if (StopSignals::Caught() == 0 && writeFailures.Files().empty()) {
                const std::string why = OneLine(session.renderer->GetFilesReport().frameFailure);
                std::fprintf(err, "vorpane: rendering frame %d failed%s%s\n", frame,
                             why.empty() ? "" : ": ", why.c_str());
            }
            result = writeFailures.Files().empty() ? kExitRenderFailed : kExitOutput;
            break;
        }
        const std::string name = FrameFileName(stem, frame);
        const std::string file = (partialFolder / name).string();
        std::string error;
        // Made in the partial frames' folder taken, through its descriptor.
        if (!bitmap->WritePng(*outputs->Folder(partialFolder.string()), name, file, error)) {
            session.progress.Finish();
            std::fprintf(err, "vorpane: %s\n", error.c_str());
            result = kExitOutput;
            break;
        }
        written.push_back(name);
        if (afterFrame != nullptr && !(*afterFrame)(name)) {
            result = kExitOutput;
            break;
        }
        session.progress.FrameDone();
        stop.after = frame;
    }
    session.progress.Finish();
    stop.signal = StopSignals::Caught();
    // The frames done are those written: a frame whose picture was written before a step after
    // it (the preview's) was stopped counts, as the frames kept apart do.
    stop.done = static_cast<int64_t>(written.size());
    if (stop.cancelled && stop.signal == 0) {
        // Cancel ends the render as Ctrl+C does.
        stop.signal = SIGINT;
    } else {
        stop.cancelled = false;
    }
    cancelled = stop.cancelled;
    if (stop.signal != 0 && static_cast<int64_t>(written.size()) < frames.count) {
        // Stopped before its frames were all there: the render did not finish.
        result = kExitStopped + stop.signal;
    }
    // Frames that are all there join the set, to change with the renderer's files as one; a
    // render whose frames are not all there keeps the whole set apart.
    if (result == kExitDone) {
        // Nothing put into the frames' folders while the frames ran goes with them.
        result = RefuseForeignEntries(folder, own, Look::BeforeCommit);
    }
    // The folders the render replaces as a whole besides (the preview's pictures) join with
    // the frames' folder, or none of them does.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> joining{
        {partialFolder, pngFolder}};
    for (const std::string& name : replacedFolders) {
        joining.emplace_back(outFolder / (name + kPartialFolderMark), outFolder / name);
    }
    for (const auto& [staged, target] : joining) {
        if (result != kExitDone) {
            break;
        }
        // The folder the frames were written into joins, and only while its name still leads
        // to it: one moved or replaced meanwhile (ESTALE) never puts what is there now in place.
        if (const int error = outputs->AddFolder(staged.string(), target.string(), own);
            error != 0) {
            std::fprintf(err, "vorpane: cannot write '%s': %s\n",
                         ShownPath(outputs->FailedPath()).c_str(),
                         error == ESTALE ? "it is no longer the folder the render wrote its frames "
                                           "into: it was moved or replaced while the render ran, "
                                           "and what is there now is left as it is"
                                         : std::strerror(error));
            result = kExitOutput;
        }
    }
    if (result != kExitDone) {
        session.renderer->RenderFailed();
    }
    session.renderer->Close(nullptr, &session.progress);
    int code = FinishFiles(result, written, pngFolder, partialFolder, logged, writeFailures, stop);
    if (const int late = StopSignals::Caught();
        late != 0 && stop.signal == 0 && code == kExitDone) {
        // A stop signal heard once the frames were all there (the renderer put the set in place
        // meanwhile): the render is whole, and the run ends with the signal's code all the same.
        std::fprintf(err, "vorpane: stopped by %s after the render's outputs were put in place\n",
                     StopSignals::Name(late));
        std::fflush(err);
        code = kExitStopped + late;
    }
    if (code != kExitDone) {
        // A render that wrote no frame leaves no record of frames either.
        if (written.empty()) {
            static_cast<void>(
                outputs->DeleteEntry((partialFolder / kReplaceSetRecordName).string()));
        }
        static_cast<void>(outputs->RemoveEmptyFolderIn(folder, kPartialFramesFolder));
    }
    return code;
}

bool RenderCommand::ReportRefusedOutputs() {
    const std::vector<std::string> errors = session.renderer->GetFilesReport().errors;
    for (const std::string& error : errors) {
        std::fprintf(err, "vorpane: cannot write %s\n", ShownFileLine(InLinuxWords(error)).c_str());
    }
    return !errors.empty();
}

int RenderCommand::FinishFiles(int result, const std::vector<std::string>& written,
                               const std::filesystem::path& pngFolder,
                               const std::filesystem::path& partialFolder, std::size_t logged,
                               OutputFailureBoxes& writeFailures, const Stop& stop) {
    const RenderFilesReport files = session.renderer->GetFilesReport();
    // Every frame written and the renderer's files complete: a failure from here on is one of
    // putting the outputs in place, not of the render.
    const bool finished = result == kExitDone && files.finished;
    for (const std::string& error : files.errors) {
        // "<path>: <what the renderer said>", whose words may hold ": " too; a folder the set
        // holds at the path (the frames' folder, the catalogue folder) is one.
        const size_t split = error.find(": ");
        const std::string path = error.substr(0, split);
        writeFailures.Add(
            path, split == std::string::npos ? std::string() : error.substr(split + 2),
            path == pngFolder.string() || outputs->Holds(ShownPath(path)) ? OutputKind::kFolder
                                                                          : OutputKind::kFile);
    }
    // Each where the folder the render took is now, and looked at there, not by its old name.
    const auto place = [this, &pngFolder](const std::string& path) {
        const OutputPlace found = WhereItIs(*outputs, pngFolder.parent_path(), path);
        return std::pair<std::string, std::string>(found.path, found.note);
    };
    for (const std::string& line : writeFailures.Lines(place)) {
        std::fprintf(err, "vorpane: %s\n", line.c_str());
    }
    if ((result == kExitDone || result == kExitRenderFailed) && !writeFailures.Files().empty()) {
        result = kExitOutput;
    }
    if (result == kExitDone && !files.partial.empty()) {
        // The renderer counted the render unfinished: its frames and files stay apart too.
        result = kExitRenderFailed;
    }
    // The renderer committed the set or kept it apart; one that took no part in it leaves the
    // frames apart.
    if (outputs->GetState() == RenderOutputSet::State::Open) {
        outputs->KeepApart();
        if (result == kExitDone) {
            std::fprintf(err, "vorpane: the renderer did not put the frames in place\n");
            result = kExitOutput;
        }
    }
    // What the set kept of the folders it replaced, which is said before all else.
    keptFolders = SayKept(outputs->Kept(), err) || keptFolders;
    if (outputs->GetState() == RenderOutputSet::State::InPart) {
        return SayInPart(*outputs, result == kExitDone ? kExitOutput : result, logged);
    }
    if (result == kExitDone && outputs->GetState() != RenderOutputSet::State::Committed) {
        if (writeFailures.Files().empty()) {
            std::fprintf(err, "vorpane: the renderer did not put the frames in place\n");
        }
        result = kExitOutput;
    }
    std::vector<std::string> kept;
    const TakenFolder* partial = outputs->Folder(partialFolder.string());
    if (result != kExitDone && !written.empty() && partial != nullptr &&
        partial->KindOf(written.front()) != TakenFolder::Entry::None) {
        const OutputPlace place =
            WhereItIs(*outputs, pngFolder.parent_path(), partialFolder.string(), true);
        kept.push_back(place.path + " (" + std::to_string(written.size()) + " frame" +
                       (written.size() == 1 ? "" : "s") + ")" + place.note);
    }
    // The pictures of the folders replaced besides are named as the frames.
    for (const std::string& name : replacedFolders) {
        const std::filesystem::path path = pngFolder.parent_path() / (name + kPartialFolderMark);
        const TakenFolder* pictures = outputs->Folder(path.string());
        if (result != kExitDone && !written.empty() && pictures != nullptr &&
            pictures->KindOf(written.front()) != TakenFolder::Entry::None) {
            const OutputPlace place =
                WhereItIs(*outputs, pngFolder.parent_path(), path.string(), true);
            kept.push_back(place.path + place.note);
        }
    }
    for (const std::string& partial : files.partial) {
        const OutputPlace place =
            WhereItIs(*outputs, pngFolder.parent_path(), ShownPath(partial), true);
        kept.push_back(place.path + place.note);
    }
    if (result == kExitStopped + stop.signal && stop.signal != 0) {
        SayStopped(stop, kept);
        session.PrintRendererWarnings(logged);
        return result;
    }
    if (result != kExitDone) {
        const bool keptApart = finished && outputs->GetState() == RenderOutputSet::State::KeptApart;
        const char* const left = stop.earlier ? "the earlier outputs are left as they were"
                                 : keptApart  ? "there were no earlier ones"
                                              : "no outputs were put in place";
        if (keptApart) {
            std::fprintf(err,
                         "vorpane: the render finished, but its outputs could not be put "
                         "in place: %s",
                         left);
        } else {
            std::fprintf(err, "vorpane: the render did not finish: %s", left);
        }
        if (kept.empty()) {
            std::fprintf(err, ", and it kept nothing of its own\n");
        } else {
            std::fprintf(err, ", and what it made is kept apart:\n");
            for (const std::string& what : kept) {
                std::fprintf(err, "  %s\n", what.c_str());
            }
        }
        SayDevice();
        session.PrintRendererWarnings(logged);
        return result;
    }
    const OutputPlace frames = WhereItIs(*outputs, pngFolder.parent_path(), pngFolder.string());
    std::string done = "rendered " + std::to_string(written.size()) + " frame" +
                       (written.size() == 1 ? "" : "s") + " into '" + frames.path + "'" +
                       frames.note + "\n";
    for (const std::string& file : files.written) {
        if (file != pngFolder.string()) {
            const OutputPlace place = WhereItIs(*outputs, pngFolder.parent_path(), ShownPath(file));
            done += "wrote '" + place.path + "'" + place.note + "\n";
        }
    }
    session.Say(out, "%s", done.c_str());
    made += done;
    SayDevice();
    for (const std::string& output : files.notOffered) {
        std::fprintf(err, "vorpane: not written, as the renderer does not offer it: the %s\n",
                     ShownOutputLine(output).c_str());
        result = kExitOutput;
    }
    session.PrintRendererWarnings(logged);
    // Folders kept for what they held that the render did not make: nothing is lost, but the
    // run did not go as asked.
    return keptFolders && result == kExitDone ? kExitOutput : result;
}

void RenderCommand::SayStopped(const Stop& stop, const std::vector<std::string>& kept) {
    const std::string by = stop.cancelled
                               ? std::string("cancelled")
                               : "stopped by " + std::string(StopSignals::Name(stop.signal));
    // One frame named: the last one done, or the one it stopped at before any was.
    const std::string where = stop.done > 0 ? " after frame " + std::to_string(stop.after)
                                            : " at frame " + std::to_string(stop.frame);
    std::string line = "vorpane: " + by + where + " (" + std::to_string(stop.done) + " frame" +
                       (stop.done == 1 ? "" : "s") + " done): " +
                       (stop.earlier ? "the earlier outputs are left as they were; "
                                     : "no outputs were put in place; ");
    if (kept.empty()) {
        line += "it kept nothing of its own";
    } else {
        line += "what it made is kept apart in ";
        for (size_t i = 0; i < kept.size(); ++i) {
            line += (i == 0 ? "" : ", ") + kept[i];
        }
    }
    std::fprintf(err, "%s\n", line.c_str());
    std::fflush(err);
}

int RenderCommand::SayInPart(const RenderOutputSet& set, int result, std::size_t logged) {
    if (set.InPlace() && set.Journals().empty()) {
        std::fprintf(err, "vorpane: the render's outputs are in place, but the deletion of their "
                          "journals is not known to be on the disk (the next render into their "
                          "folders completes what comes back)\n");
    } else if (set.InPlace()) {
        std::fprintf(err, "vorpane: the render's outputs are in place but not known to be on the "
                          "disk: a folder of theirs could not be taken to the disk after they "
                          "were moved; their journals stay, and the next render into one of "
                          "their folders takes them to the disk and completes them:\n");
    } else {
        std::fprintf(err, "vorpane: the render's outputs are in place in part only: a move "
                          "failed after their journals were written; the journals stay with the "
                          "new files, and the next render into one of their folders completes "
                          "them:\n");
    }
    for (const std::string& journal : set.Journals()) {
        std::fprintf(err, "  %s\n", journal.c_str());
    }
    SayDevice();
    session.PrintRendererWarnings(logged);
    return result;
}

void RenderCommand::SayDevice() {
    const RenderDeviceReport device = session.renderer->GetDeviceReport();
    if (device.device.empty()) {
        return;
    }
    switch (device.answer) {
    case RenderDeviceReport::Answer::Answered:
        session.Say(out, "laser device '%s': answered as %s\n", device.device.c_str(),
                    device.controller.c_str());
        break;
    case RenderDeviceReport::Answer::NoAnswer:
        if (device.needed) {
            std::fprintf(err,
                         "vorpane: error: the laser device '%s' did not answer, and the "
                         "render sends its frames to it\n",
                         device.device.c_str());
        } else {
            std::fprintf(err,
                         "vorpane: warning: the laser device '%s' did not answer (nothing "
                         "of this render went to it)\n",
                         device.device.c_str());
        }
        break;
    case RenderDeviceReport::Answer::NotAsked:
        session.Say(out, "laser device '%s': not asked\n", device.device.c_str());
        break;
    }
}

int RenderCommand::TakeOutputFolder(const std::string& folder) {
    if (outputs != nullptr && outputsFolder == folder) {
        return kExitDone;
    }
    EndOutputSet();
    const std::filesystem::path outFolder(folder);
    outputs = std::make_unique<RenderOutputSet>();
    outputsFolder = folder;
    keptFolders = false;
    const auto refuse = [this](const std::string& error) {
        std::fprintf(err, "vorpane: %s\n", error.c_str());
        EndOutputSet();
        return kExitOutput;
    };
    // The folders the host's frames go into and replace are real folders, never links.
    for (const char* name : {kFramesFolder, kPartialFramesFolder}) {
        if (const std::string error = LinkRefusal(outFolder / name); !error.empty()) {
            return refuse(error);
        }
    }
    // The output folder, then a frames' folder that holds a journal of its own (one on another
    // file system, whose files a set replaces).
    const std::filesystem::path pngFolder = outFolder / kFramesFolder;
    for (const std::filesystem::path& place : {outFolder, pngFolder}) {
        // The output folder is made, when missing, only once the folders around it are held,
        // so that a render refused makes nothing. The frames' folder is looked for through the
        // output folder's descriptor: one that is not there has nothing to complete.
        const RenderOutputSet::Taking taking =
            place == outFolder ? outputs->TakeFolder(folder, RenderOutputSet::MissingFolder::Create)
                               : outputs->TakeFolderIn(folder, kFramesFolder);
        if (place == outFolder) {
            madeOutputFolder = taking.made;
        }
        if (taking.notMade) {
            return refuse("cannot create the output folder '" + folder +
                          "': " + FolderLockFailure(folder, taking.lockError));
        }
        if (place == pngFolder && taking.result == RenderOutputSet::Taking::Result::Failed &&
            (taking.lockError == ENOENT || taking.lockError == ENOTDIR ||
             taking.lockError == ELOOP)) {
            // A link put there since it was looked at is refused as that was.
            if (const std::string error = LinkRefusal(pngFolder); !error.empty()) {
                return refuse(error);
            }
            break;
        }
        if (taking.result == RenderOutputSet::Taking::Result::Held) {
            return refuse(LockRefusal(place, EWOULDBLOCK, taking.held));
        }
        std::string error;
        if (taking.result == RenderOutputSet::Taking::Result::Failed && taking.lockError != 0) {
            return refuse(LockRefusal(place, taking.lockError));
        }
        if (!SayRolledForward(place.string(), taking.rolled, err, error, keptFolders)) {
            return refuse(error);
        }
    }
    return kExitDone;
}

std::string RenderCommand::MeetingOf(const std::vector<RenderOutputPlace>& outputs) {
    std::vector<OutputSpot> spots;
    spots.reserve(outputs.size());
    for (const RenderOutputPlace& output : outputs) {
        spots.push_back(OutputSpot::Of(output.path));
    }
    const auto named = [&outputs](size_t i) {
        return "'" + outputs[i].path + "' (the " + outputs[i].what + ")";
    };
    using Kind = RenderOutputPlace::Kind;
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (size_t j = 0; j < outputs.size(); ++j) {
            if (i == j || outputs[j].kind == Kind::Into) {
                continue;
            }
            // One name: each pair once, the folder that is only written into never alone.
            if (spots[i].Meets(spots[j], false) && (i < j || outputs[i].kind == Kind::Into)) {
                return named(i) + " and " + named(j) + " are one name";
            }
            if (spots[i].Meets(spots[j], true)) {
                return named(i) + " lies in " + named(j) + ", which the render replaces as a whole";
            }
        }
    }
    return std::string();
}

int RenderCommand::RefuseMeetingOutputs(const std::string& folder,
                                        const std::vector<RenderOutputPlace>& rendererOutputs) {
    using Kind = RenderOutputPlace::Kind;
    const std::filesystem::path outFolder(folder);
    std::vector<RenderOutputPlace> all = {
        {folder, "output folder", Kind::Into},
        {(outFolder / kFramesFolder).string(), "frames' folder", Kind::Folder},
        {(outFolder / kPartialFramesFolder).string(), "partial frames' folder", Kind::Folder}};
    // The folders replaced as a whole besides the frames' (the preview's pictures), with their
    // partial folders.
    for (const std::string& name : replacedFolders) {
        all.push_back({(outFolder / name).string(), name + " folder", Kind::Folder});
        all.push_back({(outFolder / (name + kPartialFolderMark)).string(),
                       "partial " + name + " folder", Kind::Folder});
    }
    all.insert(all.end(), rendererOutputs.begin(), rendererOutputs.end());
    all.insert(all.end(), otherOutputs.begin(), otherOutputs.end());
    const std::string meeting = MeetingOf(all);
    if (meeting.empty()) {
        return kExitDone;
    }
    std::fprintf(err,
                 "vorpane: the render's outputs meet: %s; nothing was written (give each output "
                 "a name of its own)\n",
                 meeting.c_str());
    return kExitOutput;
}

ReplaceSetOwnEntries RenderCommand::OwnPictures(const std::string& scenePath) {
    return {std::filesystem::path(scenePath).stem().string(), ".png"};
}

int RenderCommand::RefuseForeignEntries(const std::string& folder, const ReplaceSetOwnEntries& own,
                                        Look look) {
    // The frames' folders, and those the render replaces besides (the preview's pictures) with
    // their partial folders: what a partial folder holds takes the other's place with it.
    std::vector<std::string> names = {kFramesFolder, kPartialFramesFolder};
    for (const std::string& name : replacedFolders) {
        names.push_back(name);
        names.push_back(name + kPartialFolderMark);
    }
    for (const std::string& name : names) {
        if (const int code = RefuseForeignIn(folder, name, own, look); code != kExitDone) {
            return code;
        }
    }
    return kExitDone;
}

int RenderCommand::RefuseForeignIn(const std::string& folder, const std::string& name,
                                   const ReplaceSetOwnEntries& own, Look look) {
    // A folder that is not there, or that is no folder, holds nothing: the steps that open it
    // say what is wrong with it.
    const std::string path = (std::filesystem::path(folder) / name).string();
    if (outputs->OpenFolderIn(folder, name, RenderOutputSet::MissingFolder::Fail) != 0) {
        return kExitDone;
    }
    std::vector<std::string> foreign;
    ReplaceSetOwnJudge judge;
    const int error = outputs->FindForeign(path, own, foreign, judge);
    if (error != 0) {
        std::fprintf(err, "vorpane: cannot read the output folder '%s': %s\n", path.c_str(),
                     std::strerror(error));
        return kExitOutput;
    }
    if (foreign.empty()) {
        return kExitDone;
    }
    // What a partial folder holds takes its folder's place as a whole, with all that is in it.
    const bool partial = name.ends_with(kPartialFolderMark);
    const std::string replaced =
        (std::filesystem::path(folder) /
         (partial ? name.substr(0, name.size() - std::strlen(kPartialFolderMark)) : name))
            .string();
    // Another scene's set, before anything is written: the user of the windows may have it
    // moved aside whole, and the render goes on (the folder judged again: nothing is there).
    // Named after the scene, "frames.shot2"; "frames.shot2-2" and on where that is taken or is
    // an output of this run. Never of the form of a name the program works with (a partial
    // folder's, of a scene "partial"; a new folder's, a journal's), and never holding a
    // separator.
    const std::filesystem::path above(folder);
    const std::string named = judge.OtherScene().empty()
                                  ? std::string()
                                  : RenderOutputSet::AsideName(name, judge.OtherScene());
    const std::vector<std::string> avoid = OutputNamesIn(folder);
    const std::string aside =
        named.empty() ? std::string() : outputs->FreeNameIn(folder, named, avoid);
    // The other outputs of this run that hold that scene's sets too: the advice names them all.
    std::vector<std::string> also;
    for (const std::string& other : avoid) {
        const std::string shown = ShownPath((above / other).string());
        if (!named.empty() && other != name &&
            std::find(also.begin(), also.end(), shown) == also.end() &&
            outputs->SceneIn(folder, other) == judge.OtherScene()) {
            also.push_back(shown);
        }
    }
    if (askMoveAside && look == Look::BeforeRender && !judge.OtherScene().empty()) {
        if (!aside.empty() &&
            askMoveAside(RenderOutputSet::MoveAsideQuestion(
                replaced, ShownPath(path), judge, ShownPath((above / aside).string()), also))) {
            std::string moved;
            if (const int error = outputs->MoveFolderAside(folder, name, named, moved, avoid);
                error != 0) {
                // What stands in the way, and the step that renders anyway.
                const bool mount = error == EBUSY;
                std::fprintf(err,
                             "vorpane: cannot move '%s' aside to '%s': %s; nothing was written "
                             "(%s)\n",
                             ShownPath(path).c_str(), ShownPath((above / aside).string()).c_str(),
                             error == ESTALE ? "it is no longer the folder judged (it was moved or "
                                               "replaced meanwhile)"
                             : mount         ? "it is a mount point, which stays where it is"
                                             : std::strerror(error),
                             mount ? "move what it holds elsewhere, or render into another folder"
                                   : "render again, or into another folder");
                return kExitOutput;
            }
            const std::string said =
                "moved '" + ShownPath(path) + "' to '" +
                ShownPath((above / std::filesystem::path(moved).filename()).string()) +
                "', where the pictures of the scene " +
                RenderOutputSet::ShownScene(judge.OtherScene()) + " stay whole\n";
            session.Say(out, "%s", said.c_str());
            made += said;
            return RefuseForeignIn(folder, name, own, look);
        }
    }
    std::fprintf(err, "vorpane: %s\n",
                 RenderOutputSet::ForeignWords(
                     replaced, ShownPath(path), foreign.front(), own, judge,
                     look != Look::BeforeRender, "render into another folder",
                     aside.empty() ? std::string() : ShownPath((above / aside).string()), also)
                     .c_str());
    return kExitOutput;
}

std::vector<std::string> RenderCommand::OutputNamesIn(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code failure;
    const std::filesystem::path here =
        std::filesystem::absolute(folder, failure).lexically_normal();
    std::vector<RenderOutputPlace> all = otherOutputs;
    if (session.renderer != nullptr) {
        const std::vector<RenderOutputPlace> renderer = session.renderer->GetOutputs();
        all.insert(all.end(), renderer.begin(), renderer.end());
    }
    for (const RenderOutputPlace& output : all) {
        std::filesystem::path path =
            std::filesystem::absolute(output.path, failure).lexically_normal();
        if (!path.has_filename()) {
            path = path.parent_path();
        }
        if (path.parent_path() == here) {
            const std::string name = path.filename().string();
            names.push_back(name);
            // Its partial name too, which a render that does not finish writes.
            const std::filesystem::path stem = path.stem();
            names.push_back(stem.string() + kPartialFolderMark + path.extension().string());
            names.push_back(name + kPartialFolderMark);
        }
    }
    names.push_back(kFramesFolder);
    names.push_back(kPartialFramesFolder);
    for (const std::string& name : replacedFolders) {
        names.push_back(name);
        names.push_back(name + kPartialFolderMark);
    }
    return names;
}

int RenderCommand::TakeRendererFolders(const std::string& scenePath, const std::string& dest) {
    if (outputs == nullptr) {
        return kExitDone;
    }
    std::vector<RenderOutputPlace> planned;
    const std::vector<RenderOutputFolder> folders =
        session.PlannedOutputFolders(scenePath, dest, &planned);
    // Outputs that meet are refused before any folder of theirs is taken or made.
    if (const int code = RefuseMeetingOutputs(outputsFolder, planned); code != kExitDone) {
        EndOutputSet();
        return code;
    }
    for (const RenderOutputFolder& folder : folders) {
        const RenderOutputSet::Taking taking =
            outputs->TakeFolder(folder.path, folder.make ? RenderOutputSet::MissingFolder::Create
                                                         : RenderOutputSet::MissingFolder::Fail);
        if (taking.made) {
            madeFolders.push_back(folder.path);
        }
        if (taking.result == RenderOutputSet::Taking::Result::Held) {
            std::fprintf(err, "vorpane: %s\n",
                         LockRefusal(folder.path, EWOULDBLOCK, taking.held).c_str());
            EndOutputSet();
            return kExitOutput;
        }
        std::string error;
        if (taking.result == RenderOutputSet::Taking::Result::Taken) {
            static_cast<void>(
                SayRolledForward(folder.path, taking.rolled, err, error, keptFolders));
        }
    }
    return kExitDone;
}

int RenderCommand::JudgeWithOutputs(const RenderOutputPlace& output) {
    if (outputs == nullptr) {
        return kExitOutput;
    }
    otherOutputs.push_back(output);
    return session.renderer != nullptr
               ? RefuseMeetingOutputs(outputsFolder, session.renderer->GetOutputs())
               : RefuseMeetingOutputs(outputsFolder, {});
}

void RenderCommand::EndOutputSet() {
    if (outputs == nullptr) {
        return;
    }
    // The folders the takes made for a render that wrote nothing there go with it, while the set
    // still holds their locks: a render that was refused a folder never removes it (another
    // holds it). So do the partial folders of those it replaces that were left empty.
    for (const std::string& name : replacedFolders) {
        // One that holds nothing but the record of the pictures it was to hold holds nothing.
        const std::string partial =
            (std::filesystem::path(outputsFolder) / (name + kPartialFolderMark)).string();
        std::vector<std::string> held;
        if (const TakenFolder* folder = outputs->Folder(partial);
            folder != nullptr && folder->IsAt(partial) && folder->List(held) == 0 &&
            held.size() == 1 && held.front() == kReplaceSetRecordName) {
            static_cast<void>(folder->Delete(kReplaceSetRecordName));
        }
        static_cast<void>(outputs->RemoveEmptyFolderIn(outputsFolder, name + kPartialFolderMark));
    }
    for (auto made = madeFolders.rbegin(); made != madeFolders.rend(); ++made) {
        static_cast<void>(outputs->RemoveIfEmpty(*made));
    }
    if (madeOutputFolder) {
        static_cast<void>(outputs->RemoveIfEmpty(outputsFolder));
    }
    outputs.reset();
    outputsFolder.clear();
    madeOutputFolder = false;
    madeFolders.clear();
    replacedFolders.clear();
    otherOutputs.clear();
}

std::string RenderCommand::PartialFolderName(const std::string& name) {
    return name + kPartialFolderMark;
}

int RenderCommand::TakeReplacedFolder(const std::string& name, const ReplaceSetOwnEntries& own) {
    if (outputs == nullptr) {
        return kExitOutput;
    }
    const std::filesystem::path outFolder(outputsFolder);
    const std::string path = (outFolder / name).string();
    const auto refuse = [this](const std::string& error) {
        std::fprintf(err, "vorpane: %s\n", error.c_str());
        return kExitOutput;
    };
    // As the frames' folders: real folders, never links, and a journal there completed first.
    for (const std::string& entry : {name, name + kPartialFolderMark}) {
        if (const std::string error = LinkRefusal(outFolder / entry); !error.empty()) {
            return refuse(error);
        }
    }
    const RenderOutputSet::Taking taking = outputs->TakeFolderIn(outputsFolder, name);
    if (taking.result == RenderOutputSet::Taking::Result::Held) {
        return refuse(LockRefusal(path, EWOULDBLOCK, taking.held));
    }
    if (taking.result == RenderOutputSet::Taking::Result::Failed && taking.lockError != ENOENT) {
        if (const std::string error = LinkRefusal(path); !error.empty()) {
            return refuse(error);
        }
        return refuse(taking.lockError == ENOTDIR ? "cannot create the output folder '" + path +
                                                        "': " + std::strerror(ENOTDIR)
                                                  : LockRefusal(path, taking.lockError));
    }
    std::string error;
    if (!SayRolledForward(path, taking.rolled, err, error, keptFolders)) {
        return refuse(error);
    }
    // Judged with the render's other outputs first (an output the scene names inside it), then
    // what it and its partial folder hold goes with them: only the render's own pictures may.
    // Judged before the partial folder is cleared of an earlier render's.
    replacedFolders.push_back(name);
    if (const int code = session.renderer != nullptr
                             ? RefuseMeetingOutputs(outputsFolder, session.renderer->GetOutputs())
                             : kExitDone;
        code != kExitDone) {
        return code;
    }
    for (const std::string& entry : {name, name + kPartialFolderMark}) {
        if (const int code = RefuseForeignIn(outputsFolder, entry, own, Look::BeforeRender);
            code != kExitDone) {
            return code;
        }
    }
    return OpenOwnFolder(name + kPartialFolderMark, own);
}

int RenderCommand::OpenOwnFolder(const std::string& name, const ReplaceSetOwnEntries& own) {
    if (outputs == nullptr) {
        return kExitOutput;
    }
    const std::string path = (std::filesystem::path(outputsFolder) / name).string();
    const int error =
        outputs->OpenFolderIn(outputsFolder, name, RenderOutputSet::MissingFolder::Create);
    if (error == ELOOP || error == ENOTDIR) {
        std::string refusal = LinkRefusal(path);
        if (refusal.empty()) {
            refusal = "cannot create the output folder '" + path + "': " + std::strerror(error);
        }
        std::fprintf(err, "vorpane: %s\n", refusal.c_str());
        return kExitOutput;
    }
    if (error != 0) {
        std::fprintf(err, "vorpane: cannot create the output folder '%s': %s\n", path.c_str(),
                     std::strerror(error));
        return kExitOutput;
    }
    // The pictures of an earlier render there would mix with this one's; nothing else is the
    // render's to delete.
    if (const int cleared = outputs->ClearFiles(path, own); cleared != 0) {
        std::fprintf(err, "vorpane: cannot clear the output folder '%s': %s\n", path.c_str(),
                     std::strerror(cleared));
        return kExitOutput;
    }
    return kExitDone;
}

const TakenFolder* RenderCommand::FolderTaken(const std::string& path) const {
    return outputs != nullptr ? outputs->Folder(path) : nullptr;
}

void RenderCommand::Describe(const FrameWalk& frames, INode* camera) const {
    Interface* core = GetCOREInterface();
    const SceneCounts counts = CountScene(*session.scene, frames.At(0));
    session.Say(out,
                "scene '%s': %d nodes (%d meshes, %d shapes, %d cameras, %d lights, %d other), "
                "%lld triangles, %d modifiers, %d host steps\n",
                session.scene->source.c_str(), counts.nodes, counts.meshes, counts.shapes,
                counts.cameras, counts.lights, counts.others, static_cast<long long>(counts.faces),
                counts.modifiers, counts.steps);
    const int tpf = GetTicksPerFrame();
    const RenderSetup& setup = session.scene->render;
    std::string cropped;
    if (setup.type == RENDTYPE_REGIONCROP) {
        cropped = " cropped to " + std::to_string(setup.region[0]) + " " +
                  std::to_string(setup.region[1]) + " " + std::to_string(setup.region[2]) + " " +
                  std::to_string(setup.region[3]) + " (" +
                  std::to_string(setup.region[2] - setup.region[0] + 1) + " x " +
                  std::to_string(setup.region[3] - setup.region[1] + 1) + ")";
    }
    session.Say(out, "render: frames %d to %d (%lld), %d x %d%s, %d fps, view: %s%s%s\n",
                frames.At(0) / tpf, frames.Last() / tpf, static_cast<long long>(frames.count),
                core->GetRendWidth(), core->GetRendHeight(), cropped.c_str(), GetFrameRate(),
                camera ? "camera '" : "viewport ",
                camera ? camera->GetName()
                       : std::to_string(session.View().ViewViewport()->Index() + 1).c_str(),
                camera ? "'" : "");
    std::vector<std::pair<INode*, int>> pending;
    for (int i = session.scene->Root()->NumberOfChildren(); i-- > 0;) {
        pending.emplace_back(session.scene->Root()->GetChildNode(i), 1);
    }
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth <= kDeepestIndent) {
            session.Say(out, "%*s%s: %s\n", 2 * depth, "", node->GetName(),
                        NodeText(node, frames.At(0)).c_str());
        } else {
            session.Say(out, "%*s(level %d) %s: %s\n", 2 * kDeepestIndent, "", depth,
                        node->GetName(), NodeText(node, frames.At(0)).c_str());
        }
        for (int i = node->NumberOfChildren(); i-- > 0;) {
            pending.emplace_back(node->GetChildNode(i), depth + 1);
        }
    }
}

std::string RenderCommand::NodeText(INode* node, TimeValue t) {
    Object* object = node->GetObjectRef();
    std::string text;
    if (object == nullptr) {
        text = "group";
    } else if (object->IsSubClassOf(triObjectClassID)) {
        const ObjectState os = node->EvalWorldState(t);
        Object* result = os.obj;
        const int faces = result && result->IsSubClassOf(triObjectClassID)
                              ? static_cast<TriObject*>(result)->GetMesh().getNumFaces()
                              : 0;
        text = "mesh, " + std::to_string(faces) + " triangles";
    } else {
        switch (object->SuperClassID()) {
        case SHAPE_CLASS_ID:
            text = "shape";
            break;
        case CAMERA_CLASS_ID:
            text = "camera";
            break;
        case LIGHT_CLASS_ID:
            text = "light";
            break;
        default:
            text = "object";
            break;
        }
    }
    text += StackText(node);
    if (node->IsNodeHidden()) {
        text += ", hidden";
    }
    return text;
}

std::string RenderCommand::StackText(INode* node) {
    int modifiers = 0;
    std::string steps;
    int stepCount = 0;
    // The stack from the bottom up, as the steps apply.
    for (int i = 0; i < node->NumModifiers(); ++i) {
        ::Modifier* modifier = node->GetModifier(i);
        if (!IsHostStep(modifier)) {
            ++modifiers;
            continue;
        }
        steps += (stepCount++ == 0 ? "" : ", ") + std::string(modifier->GetObjectName());
    }
    std::string text;
    if (modifiers > 0) {
        text += ", " + std::to_string(modifiers) + " modifier" + (modifiers == 1 ? "" : "s");
    }
    if (stepCount > 0) {
        text += ", " + std::to_string(stepCount) + " host step" + (stepCount == 1 ? "" : "s") +
                " (" + steps + ")";
    }
    return text;
}

} // namespace host
