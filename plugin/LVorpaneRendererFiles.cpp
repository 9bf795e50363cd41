// The render's files as one: the SWF movie, the controller's animation file, the frames' pictures
// and the host's frames change together, and only when the render ran to its end (see "The
// render's files" in LVorpaneRenderer.h). Every file goes through a new file beside its target,
// made in the folder the render took and holds open (PrepareArchiveFileIn, LTmpFile::CreateForIn,
// platform/win/TakenFolder.h), never through a path looked up again; the new files and folders
// then take their targets' places as one set (platform/outputs/RenderOutputSet.h, a replace set),
// whose journals finish the set when the program is killed on the way, so that no failure or
// kill loses an earlier output or leaves outputs of two renders side by side, and nothing is
// written outside the folders the render took.

#include "conversion/picture/PicFile.h"
#include "platform/host/Interface.h"
#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Find.h"
#include "platform/win/FolderLock.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "plugin/DeviceFileName.h"
#include "plugin/LVorpaneRenderer.h"
#include "system/archive/CError.h"
#include "system/archive/LArchiveFile.h"
#include "system/files/FsLayer.h"
#include "system/files/LTmpFile.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The mark of the outputs of a render that did not finish, before their extension.
constexpr const char* kPartialMark = ".partial";

// The host frames a render of the host's render settings has when it runs to its end: the
// current frame alone, or every Nth frame of the animation or of the render range (the first
// alone when the range ends before it starts).
int64_t CountHostFrames(Interface* core) {
    int64_t first = 0;
    int64_t last = 0;
    switch (core->GetRendTimeType()) {
    case REND_TIMESEGMENT:
        first = core->GetAnimRange().Start();
        last = core->GetAnimRange().End();
        break;
    case REND_TIMERANGE:
        first = core->GetRendStart();
        last = core->GetRendEnd();
        break;
    default:
        return 1;
    }
    const int64_t step = int64_t{GetTicksPerFrame()} * std::max(core->GetRendNThFrame(), 1);
    return last < first || step <= 0 ? 1 : (last - first) / step + 1;
}

// The folder of `path`, "." for a bare name.
XAFsName<char> FolderOf(const XAString<char>& path) {
    const XAFsName<char> folder = XAFsName<char>(path).GetDirectory();
    return folder.IsEmpty() ? XAFsName<char>(".") : folder;
}

// The entries of a catalogue folder a render of the frames' path stem `framePathStem` made: the
// pictures its record names, or, in a folder without a record, those named as the render names
// its pictures ("<name><frame>.PIC", the name as the controller's pictures take it: a user's
// "LOGO2024.PIC" is no picture of a render of "show").
// The record names the scene whole (the scene file's name without its extension, else the
// animation file's), never by the cut name: two scenes whose names begin alike share the cut
// name of their pictures, never their record.
ReplaceSetOwnEntries OwnPictures(const XAString<char>& framePathStem) {
    const XAString<char> name = LVorpaneRenderer::FramePictureName(framePathStem, "0000");
    const std::string picture(name.CStr(), static_cast<size_t>(name.GetLength()));
    std::string scene = std::filesystem::path(GetCOREInterface()->GetCurFileName()).stem().string();
    if (scene.empty()) {
        scene = std::filesystem::path(framePathStem.CStr()).filename().string();
    }
    return {picture.substr(0, picture.size() >= 4 ? picture.size() - 4 : 0),
            std::string(".") + kPicFileExtension, std::move(scene),
            static_cast<size_t>(LVorpaneRenderer::kPictureNameLength)};
}

// Deletes the picture files of a render of `framePathStem` in the held catalogue folder
// `catalogue` (a Linux path), through its descriptor: 0, or the errno value of a listing that
// failed (the folder could not be read to its end) or of a picture that could not go, after which
// pictures of an earlier render may be left.
int DeletePictureFiles(RenderOutputSet& outputs, const std::string& catalogue,
                       const XAString<char>& framePathStem) {
    return outputs.ClearFiles(catalogue, OwnPictures(framePathStem));
}

// Appends `text` to one of the report's lists; a line that finds no memory is left out (the
// box has shown it).
void AddLine(std::vector<std::string>& lines, const XAString<char>& text) noexcept {
    try {
        lines.emplace_back(text.CStr(), static_cast<size_t>(text.GetLength()));
    } catch (const std::bad_alloc&) {
    }
}

// The file system's name of the renderer's path `path`; empty when it has none.
std::string LinuxPath(const XAString<char>& path) noexcept {
    std::string linux;
    if (path.IsEmpty() || !TranslatePath(path.CStr(), linux)) {
        return std::string();
    }
    return linux;
}

// The held folder of the output `target` (a renderer's path) and its plain name there; null
// when the set `outputs` holds no folder of it.
const TakenFolder* FolderOfOutput(const RenderOutputSet& outputs, const XAString<char>& target,
                                  std::string& r_name) {
    const std::string linux = LinuxPath(target);
    return linux.empty() ? nullptr : outputs.FolderOfEntry(linux, r_name);
}

// Opens the partial catalogue folder `partial` through the held folder it lies in (never
// through a link; made when `missing` says so): the folder the set holds now, null when it is
// not there or cannot be opened.
const TakenFolder* OpenPartialCatalogue(RenderOutputSet& outputs, const XAFsName<char>& partial,
                                        RenderOutputSet::MissingFolder missing) {
    const std::string linux = LinuxPath(partial);
    const std::filesystem::path path(linux);
    if (linux.empty() ||
        outputs.OpenFolderIn(path.parent_path().string(), path.filename().string(), missing) != 0) {
        return nullptr;
    }
    return outputs.Folder(linux);
}

// The error record of the errno value `code`, in the Win32 text the renderer's messages use.
CError ErrnoError(int code) noexcept {
    SetLastErrorFromErrno(code);
    CError error;
    error.SetLastWin32Error();
    return error;
}

// Why the catalogue folder `folder` (held by `outputs`) may not take the pictures of a render of
// `framePathStem` as a whole: the set of another render, or the first entry it holds that is no
// picture of this render (named in the reason, which holds no ": ", as the report's line is
// "<name>: <reason>"), or why a listing failed. Empty when it holds only this render's
// pictures, or is not held.
XAString<char> ForeignInCatalogue(const RenderOutputSet& outputs, const std::string& folder,
                                  const XAString<char>& framePathStem,
                                  const std::string& animation) {
    if (outputs.Folder(folder) == nullptr) {
        return XAString<char>();
    }
    std::vector<std::string> foreign;
    ReplaceSetOwnJudge judge;
    const ReplaceSetOwnEntries own = OwnPictures(framePathStem);
    if (const int error = outputs.FindForeign(folder, own, foreign, judge); error != 0) {
        return ErrnoError(error).GetErrorText();
    }
    if (foreign.empty()) {
        return XAString<char>();
    }
    // The animation file that lists the pictures goes with them.
    std::vector<std::string> also;
    if (!animation.empty() && !judge.OtherScene().empty()) {
        also.push_back(animation);
    }
    return RenderOutputSet::ForeignWords(folder, folder, foreign.front(), own, judge, false,
                                         "give the animation file another name", std::string(),
                                         also)
        .c_str();
}

// Why nothing may be written at the output `path` (a Linux path): a link is there, which the
// render would write through (links are names to it, never doors), or a FIFO, a device or a
// socket, which it would replace (or block on). Empty when there is none; a folder where a file
// goes, or a file where a folder goes, is for the write itself to find and report. In a folder
// the set `outputs` holds (when given) the name is looked at through its descriptor.
XAString<char> OutputRefusalAt(const std::string& path, const RenderOutputSet* outputs = nullptr) {
    if (path.empty()) {
        return XAString<char>();
    }
    std::string name;
    const TakenFolder* held = outputs != nullptr ? outputs->FolderOfEntry(path, name) : nullptr;
    TakenFolder opened;
    if (held == nullptr) {
        const std::filesystem::path whole(path);
        name = whole.filename().string();
        const std::string parent = whole.parent_path().string();
        if (opened.Open(parent.empty() ? std::string(".") : parent) != 0) {
            return XAString<char>();
        }
        held = &opened;
    }
    // The one rule of every command's outputs.
    const char* kind = nullptr;
    const TakenFolder::Entry entry = held->KindOf(name);
    if (!IsRefusedOutput(entry, kind)) {
        return XAString<char>();
    }
    if (entry == TakenFolder::Entry::Link) {
        return "it is a symbolic link: a render replaces regular files and folders only, never "
               "what a link leads to (remove the link, or name the file itself)";
    }
    return XAString<char>("it is ") + kind +
           ", not a regular file or a folder (the render replaces only those)";
}

// The error record of a failed add of the set's member `name`: ESTALE says that the member's
// folder is no longer at its name (moved, or replaced, while the render ran).
CError AddError(int code) noexcept {
    if (code != ESTALE) {
        return ErrnoError(code);
    }
    return CError("it is no longer the folder the render wrote into: it was moved or replaced "
                  "while the render ran, and what is there now is left as it is",
                  0);
}

// The outputs the settings may switch on that the renderer does not write (the Render Setup page
// shows them greyed).
struct NotOfferedOutput {
    const char* what;
    uint8_t LRendererOutputSettings::*flag;
    XAString<char> LRendererOutputSettings::*file;
};
constexpr NotOfferedOutput kNotOfferedOutputs[] = {
    {"ILDA output", &LRendererOutputSettings::ildaOutput, &LRendererOutputSettings::ildaFile},
    {"LDS output", &LRendererOutputSettings::ldsOutput, &LRendererOutputSettings::ldsFile},
    {"Lpv output", &LRendererOutputSettings::lpvOutput, &LRendererOutputSettings::lpvFile},
};

} // namespace

XAFsName<char> LVorpaneRenderer::PictureFolder(PictureStage stage) const {
    return PictureFolderOf(renderState.framePathStem, stage);
}

XAFsName<char> LVorpaneRenderer::PictureFolderOf(const XAString<char>& framePathStem,
                                                 PictureStage stage) {
    const XAFsName<char> stem(framePathStem);
    XAString<char> name = MakeDeviceCompatibleName(stem.GetFileName());
    if (stage == PictureStage::Partial) {
        name += kPartialMark;
    }
    return stem.GetDirectory().CombineAsWritten(name.CStr());
}

XAFsName<char> LVorpaneRenderer::PartialOutputName(const XAFsName<char>& path) {
    const XAFsName<char> extension = path.GetExtension();
    if (extension.IsEmpty()) {
        return XAFsName<char>(path + kPartialMark);
    }
    return XAFsName<char>(path.GetDirectory() + path.GetBaseName() + kPartialMark)
        .AppendExtension(extension.CStr());
}

void LVorpaneRenderer::WriteAnimationArchive(LArchiveBase& archive) const {
    const LRenderState& state = renderState;
    const XArray<XAString<char>>& writtenFrameNames = state.writtenFrameNames;
    archive.WriteVersion(0, 0);
    archive.WriteString(state.catalogueName.ToOem());
    archive.WriteU16(0);
    archive.WriteU16(static_cast<uint16_t>(GetPackedDate()));
    archive.WriteU16(static_cast<uint16_t>(GetPackedTime()));
    archive.WriteCount(writtenFrameNames.GetCount());
    const XAString<char> animation = state.animationCatalogueName.ToOem();
    for (int32_t i = 0; i < writtenFrameNames.GetCount(); ++i) {
        archive.WriteString(animation);
        archive.WriteString(writtenFrameNames[i].ToOem());
    }
    archive.WriteCount(0);
}

bool LVorpaneRenderer::BeginOutputFiles() {
    LRenderState& state = renderState;
    filesReport = RenderFilesReport();
    if (state.IsPreview()) {
        state.filesBegun = true;
        return true;
    }
    state.expectedHostFrames = CountHostFrames(GetCOREInterface());
    for (const NotOfferedOutput& output : kNotOfferedOutputs) {
        if (outputSettings.*output.flag != 0) {
            const XAString<char>& file = outputSettings.*output.file;
            AddLine(filesReport.notOffered,
                    XAString<char>(output.what) + " " +
                        (file.IsEmpty() ? XAString<char>("(no file named)")
                                        : XAString<char>("'") + file + "'"));
        }
    }
    // A render whose host gave no set keeps its own.
    if (hostOutputs == nullptr) {
        ownOutputs.reset(new (std::nothrow) RenderOutputSet);
    }
    // Nothing of this render goes into its folders: another render's, or not ready.
    const auto refused = [this, &state] {
        ownOutputs.reset();
        state.pictureFolder.Reset();
        state.outputs.Set(LRenderOutput::Swf, false);
        state.outputs.Set(LRenderOutput::ControllerFile, false);
        state.outputs.Set(LRenderOutput::DeviceMemory, false);
        return false;
    };
    if (CurrentOutputs() == nullptr || !LockOutputFolders()) {
        return refused();
    }
    // The folders are this render's now. Where no journal stays that may need it, what writers
    // killed in earlier renders left beside the outputs goes (their processes run no longer, so
    // no save of theirs is in progress).
    RenderOutputSet& outputs = *CurrentOutputs();
    const auto sweep = [&outputs](const XAFsName<char>& folder) {
        const std::string linux = LinuxPath(folder);
        const TakenFolder* held = outputs.Folder(linux);
        if (held != nullptr && outputs.IsSettled(linux)) {
            static_cast<void>(LTmpFile::RemoveStaleFiles(*held));
        }
    };
    if (state.outputs.Has(LRenderOutput::Swf)) {
        sweep(FolderOf(outputSettings.swfFile));
    }
    if (state.outputs.Has(LRenderOutput::ControllerFile)) {
        const XAFsName<char> folder = FolderOf(state.renderControllerFile);
        sweep(folder);
        const XAFsName<char> catalogue =
            MakePictureFolderPath(PictureFolder(PictureStage::InPlace).CStr());
        const XAFsName<char> partial =
            MakePictureFolderPath(PictureFolder(PictureStage::Partial).CStr());
        sweep(catalogue);
        // The partial catalogue folder is the render's alone: no set moves it. It is taken now,
        // through the folder taken (made when missing; a link put at its name is never
        // followed), and every picture of the render is written through it, wherever it is
        // later moved: the conversion gets it with each frame.
        // A folder of the animation file that could not be made is left to the writes to
        // report, as every output's is.
        const std::filesystem::path place(LinuxPath(partial));
        if (outputs.Holds(place.parent_path().string())) {
            const TakenFolder* held =
                OpenPartialCatalogue(outputs, partial, RenderOutputSet::MissingFolder::Create);
            if (held == nullptr) {
                RefuseOutput(partial, "the folder of the render's pictures cannot be made or "
                                      "opened there (something else than a folder is at its "
                                      "name)");
                return refused();
            }
            static_cast<void>(LTmpFile::RemoveStaleFiles(*held));
            // It takes the catalogue folder's place with all it holds: a user's file there
            // would go with the catalogue replaced by the next render.
            if (const XAString<char> foreign = ForeignInCatalogue(
                    outputs, LinuxPath(partial), state.framePathStem, std::string());
                !foreign.IsEmpty()) {
                RefuseOutput(partial, foreign);
                return refused();
            }
            // The pictures of an earlier render that did not finish would mix with this one's:
            // a folder not cleared to its end is no place for this render's.
            if (const int error =
                    DeletePictureFiles(outputs, LinuxPath(partial), state.framePathStem);
                error != 0) {
                RefuseOutput(partial, ErrnoError(error).GetErrorText());
                return refused();
            }
            const int shared = state.pictureFolder.New() != nullptr
                                   ? held->Share(*state.pictureFolder.Get())
                                   : ENOMEM;
            if (shared != 0) {
                RefuseOutput(partial, ErrnoError(shared).GetErrorText());
                return refused();
            }
        }
    }
    state.filesBegun = true;
    return true;
}

bool LVorpaneRenderer::LockOutputFolders() {
    const LRenderState& state = renderState;
    // What the outputs are named (no link and no special file may be there) and the folders
    // they go into (made when missing, taken in this order).
    std::vector<XAString<char>> outputs;
    std::vector<XAFsName<char>> folders;
    if (state.outputs.Has(LRenderOutput::Swf)) {
        outputs.push_back(outputSettings.swfFile);
        folders.push_back(FolderOf(outputSettings.swfFile));
    }
    XAFsName<char> catalogue;
    if (state.outputs.Has(LRenderOutput::ControllerFile)) {
        catalogue = MakePictureFolderPath(PictureFolder(PictureStage::InPlace).CStr());
        outputs.push_back(state.renderControllerFile);
        outputs.push_back(catalogue);
        outputs.push_back(MakePictureFolderPath(PictureFolder(PictureStage::Partial).CStr()));
        folders.push_back(FolderOf(state.renderControllerFile));
    }
    bool ready = RefuseUnmappedDrives();
    for (const XAString<char>& output : outputs) {
        const XAString<char> refusal = OutputRefusalAt(LinuxPath(output));
        if (!refusal.IsEmpty()) {
            RefuseOutput(output, refusal);
            ready = false;
        }
    }
    // Each folder is made, when missing, only once the folders around it are held: a render
    // refused makes nothing.
    for (size_t i = 0; i < folders.size() && ready; ++i) {
        ready = TakeOutputFolder(folders[i], RenderOutputSet::MissingFolder::Create);
    }
    // A catalogue folder on a file system of its own (a mount point) holds its own journal.
    struct stat info;
    if (ready && !catalogue.IsEmpty() && ::lstat(LinuxPath(catalogue).c_str(), &info) == 0 &&
        S_ISDIR(info.st_mode)) {
        ready = TakeOutputFolder(catalogue, RenderOutputSet::MissingFolder::Fail);
    }
    // The catalogue folder is replaced as a whole: one that holds anything but pictures is
    // refused before the render starts, naming what it holds.
    if (ready && !catalogue.IsEmpty()) {
        if (const XAString<char> foreign =
                ForeignInCatalogue(*CurrentOutputs(), LinuxPath(catalogue), state.framePathStem,
                                   LinuxPath(state.renderControllerFile));
            !foreign.IsEmpty()) {
            RefuseOutput(catalogue, foreign);
            ready = false;
        }
    }
    return ready;
}

std::vector<RenderOutputFolder> LVorpaneRenderer::GetOutputFolders() {
    const LRendererOutputSettings& settings = outputSettings;
    std::vector<RenderOutputFolder> folders;
    try {
        const auto add = [&folders](const XAFsName<char>& folder, bool make) {
            if (std::string linux = LinuxPath(folder); !linux.empty()) {
                while (linux.size() > 1 && linux.back() == '/') {
                    linux.pop_back();
                }
                folders.push_back({std::move(linux), make});
            }
        };
        if (settings.swfOutput != 0 && !settings.swfFile.IsEmpty()) {
            add(FolderOf(settings.swfFile), true);
        }
        const XAString<char> stem = FramePathStemOf(settings.controllerFile);
        if (settings.controllerFileOutput != 0 && !stem.IsEmpty()) {
            add(FolderOf(settings.controllerFile), true);
            add(MakePictureFolderPath(PictureFolderOf(stem, PictureStage::InPlace).CStr()), false);
        }
    } catch (const std::bad_alloc&) {
    }
    return folders;
}

bool LVorpaneRenderer::TakeOutputFolder(const XAFsName<char>& folder,
                                        RenderOutputSet::MissingFolder missing) {
    const std::string linux = LinuxPath(folder);
    if (linux.empty()) {
        return true;
    }
    const RenderOutputSet::Taking taking = CurrentOutputs()->TakeFolder(linux, missing);
    const ReplaceSetRollForward& rolled = taking.rolled;
    for (const std::string& refused : rolled.refused) {
        GetCOREInterface()->Log()->LogEntry(
            SYSLOG_WARN, FALSE, kLogTitle,
            "The journal %s: it is refused and left as it is, and nothing it names was touched; "
            "what killed renders left beside it stays until it is deleted",
            refused.c_str());
    }
    if (rolled.sets > 0) {
        GetCOREInterface()->Log()->LogEntry(
            SYSLOG_WARN, FALSE, kLogTitle,
            "The outputs in '%s' of an earlier render that was stopped while it put them in "
            "place were completed",
            folder.CStr());
    }
    switch (taking.result) {
    case RenderOutputSet::Taking::Result::Taken:
        return true;
    case RenderOutputSet::Taking::Result::Held:
        RefuseOutput(
            folder, (RenderOutputSet::HeldReason(linux, taking.held) + ": the folder is left to it")
                        .c_str());
        return false;
    case RenderOutputSet::Taking::Result::Failed:
        break;
    }
    if (taking.notMade) {
        return true; // nothing can be written there: the writes say so
    }
    if (taking.lockError != 0) {
        RefuseOutput(folder, FolderLockFailure(linux, taking.lockError).c_str());
    } else if (rolled.unread) {
        // No journal was read: whether there is one to complete cannot be told.
        RefuseOutput(folder, XAString<char>("the journals of earlier renders there cannot be "
                                            "read: ") +
                                 rolled.failure.c_str() + "; " + rolled.Left().c_str());
    } else {
        RefuseOutput(folder, XAString<char>("the outputs an earlier render left cannot be "
                                            "completed: ") +
                                 rolled.failure.c_str() + "; " + rolled.Left().c_str());
    }
    return false;
}

void LVorpaneRenderer::RefuseOutput(const XAString<char>& path, const XAString<char>& reason) {
    AddLine(filesReport.errors, path + ": " + reason);
    static_cast<void>(ReportWriteError(path.CStr(), reason.CStr()));
}

void LVorpaneRenderer::UseOutputSet(RenderOutputSet* set) {
    if (!renderState.open) {
        hostOutputs = set;
    }
}

void LVorpaneRenderer::RenderFailed() {
    if (renderState.open) {
        renderState.failed = true;
    }
}

void LVorpaneRenderer::FinishOutputFiles() {
    const LRenderState& state = renderState;
    const bool movie = swfOut.IsOpen() && swfOut.GetFrameCount() > 0;
    const bool animation = outputSettings.controllerFileOutput != 0 && HasWrittenFrames();
    const bool pictures =
        state.outputs.Has(LRenderOutput::ControllerFile) && state.writtenFrameNames.GetCount() > 0;
    const bool finished =
        state.filesBegun && !state.failed && state.hostFrameCount >= state.expectedHostFrames;
    filesReport.finished = finished;
    RenderOutputSet* outputs = state.filesBegun ? CurrentOutputs() : nullptr;
    // The host's frames, added to its set.
    const bool hostFolders = outputs != nullptr && !outputs->IsEmpty();
    if (outputs != nullptr && (movie || animation || pictures || hostFolders)) {
        if (finished) {
            if (PutOutputFilesInPlace(movie, animation, pictures)) {
                static_cast<void>(LoadIntoDeviceMemory());
            }
        } else {
            KeepPartialOutputFiles(movie, animation, pictures);
        }
    }
    if (state.outputs.Has(LRenderOutput::ControllerFile) && outputs != nullptr) {
        // A render that wrote no picture leaves no empty partial catalogue folder of its own
        // (the first frame makes it); one that holds pictures stays. It goes through the folder
        // taken: a link or a file at its name stays.
        const std::filesystem::path partial(
            LinuxPath(MakePictureFolderPath(PictureFolder(PictureStage::Partial).CStr())));
        static_cast<void>(outputs->RemoveEmptyFolderIn(partial.parent_path().string(),
                                                       partial.filename().string()));
    }
    if (swfOut.IsOpen()) {
        swfOut.Shutdown();
    }
    // The set is in place (or kept apart): the renderer's own set ends, and its folders are free
    // for the next render (the host ends its set itself).
    renderState.pictureFolder.Reset();
    ownOutputs.reset();
}

bool LVorpaneRenderer::PutOutputFilesInPlace(bool movie, bool animation, bool pictures) {
    RenderOutputSet& outputs = *CurrentOutputs();
    const XAString<char>& swfFile = outputSettings.swfFile;
    const XAString<char>& renderControllerFile = renderState.renderControllerFile;
    const XAFsName<char> partial =
        MakePictureFolderPath(PictureFolder(PictureStage::Partial).CStr());
    const XAFsName<char> catalogue =
        MakePictureFolderPath(PictureFolder(PictureStage::InPlace).CStr());
    // 1. No output's name turned into a link or a special file while the render ran (the set
    //    would replace such a link as a name; this says why nothing was written instead).
    bool ready = true;
    for (const auto& [output, on] :
         {std::pair{&swfFile, movie}, std::pair{&renderControllerFile, animation},
          std::pair{static_cast<const XAString<char>*>(&catalogue), pictures}}) {
        const XAString<char> refusal =
            on ? OutputRefusalAt(LinuxPath(*output), &outputs) : XAString<char>();
        if (!refusal.IsEmpty() && ready) {
            RefuseOutput(*output, refusal);
            ready = false;
        }
    }
    if (!ready) {
        // Nothing is replaced, and the finished files are kept apart as an unfinished render's
        // are (the partial names are judged as they are written).
        KeepPartialOutputFiles(movie, animation, pictures);
        return false;
    }
    // 2. Every file written and on the disk beside its target; the first that fails stops the
    //    others, and nothing is replaced.
    LTmpFile movieFile;
    LTmpFile animationFile;
    LTmpFile movieSpare;
    LTmpFile animationSpare;
    if (movie && ready) {
        static_cast<void>(swfOut.FinishIfSingleFrame());
        CError error;
        if (!CloseMovieIn(outputs, movieFile, error)) {
            ReportFileError(swfFile, error);
            ready = false;
        } else {
            static_cast<void>(
                movieFile.MakeSpare(movieFile.GetTarget().GetFileName().CStr(), movieSpare));
        }
    }
    if (animation && ready) {
        const CError error = PrepareAnimationIn(outputs, animationFile);
        if (error.IsError()) {
            ReportFileError(renderControllerFile, error);
            ready = false;
        } else {
            static_cast<void>(animationFile.MakeSpare(
                animationFile.GetTarget().GetFileName().CStr(), animationSpare));
        }
    }

    // 3. One set: the pictures' folder replaces the catalogue folder as a whole (no picture of
    //    an earlier, longer render stays), the animation file that lists them and the movie
    //    their targets, with the host's frames, which joined the set first; a kill on the way is
    //    finished by the next render into any of its folders. Each member takes the place of
    //    the name the settings give (a link there would be replaced, never followed), and is
    //    named as the report names it.
    XArray<XAString<char>> members;
    const auto add = [&](int error, const XAString<char>& name) {
        if (error != 0 && ready) {
            ReportFileError(name, AddError(error));
            ready = false;
        }
        // A member without memory for its name is left out of the report, not of the set.
        if (error == 0) {
            static_cast<void>(members.Append(name));
        }
    };
    // The folder of pictures holds this render's pictures alone when it joins: a link or a
    // picture put there while the frames ran goes (as a name), anything else fails the set.
    if (pictures && ready) {
        if (const XAString<char> foreign = DropForeignPictures(outputs, LinuxPath(partial));
            !foreign.IsEmpty()) {
            RefuseOutput(partial, foreign);
            ready = false;
        }
    }
    // The folder of pictures the render took joins while its name still leads to it: one moved
    // or replaced while the render ran fails the set (what is at the name now never joins).
    // It joins with the record of the pictures it holds, which tells the next render's judgement
    // which of them this one made.
    const ReplaceSetOwnEntries own = OwnPictures(renderState.framePathStem);
    if (pictures && ready && outputs.Folder(LinuxPath(partial)) != nullptr) {
        // As runs of frames where the names are of the form the record gives them.
        ReplaceSetPictures names;
        const XArray<XAString<char>>& frames = renderState.writtenFrameNames;
        for (int32_t i = 0; i < frames.GetCount(); ++i) {
            names.AddName(own, MakePictureFileName(frames[i].CStr()).CStr());
        }
        if (const int error = outputs.WriteRecord(LinuxPath(partial), own, names); error != 0) {
            ReportFileError(partial, ErrnoError(error));
            ready = false;
        }
    }
    if (pictures && ready && outputs.Folder(LinuxPath(partial)) != nullptr) {
        add(outputs.AddFolder(LinuxPath(partial), LinuxPath(catalogue), own), catalogue);
    }
    const auto addFile = [&](LTmpFile& file, const XAString<char>& target) {
        if (ready) {
            add(outputs.AddFile(file.GetFolder(), file.GetFileNameIn().CStr(), LinuxPath(target)),
                target);
            if (ready) {
                file.Keep(); // the set owns it now
            }
        }
    };
    if (animation) {
        addFile(animationFile, renderControllerFile);
    }
    if (movie) {
        addFile(movieFile, swfFile);
    }
    // The finished movie and animation file kept apart under their ".partial" names when the
    // set is given back (the set deletes the members it gives back).
    const auto keepSpares = [&] {
        if (movie && !movieSpare.GetMarked().IsEmpty()) {
            KeepAsPartial(outputs, movieSpare, PartialOutputName(swfFile));
        }
        if (animation && !animationSpare.GetMarked().IsEmpty()) {
            KeepAsPartial(outputs, animationSpare, PartialOutputName(renderControllerFile));
        }
        if (pictures) {
            AddLine(filesReport.partial, partial);
        }
    };
    if (!ready) {
        // Nothing is replaced: the host's frames go back where they were made too.
        outputs.KeepApart();
        keepSpares();
        return false;
    }
    if (const int error = outputs.Commit(); error != 0) {
        const XAString<char> failed(outputs.FailedPath().c_str());
        const bool inPart = outputs.GetState() == RenderOutputSet::State::InPart;
        // The path as it is; what the set left after the reason, on its line.
        std::string reason = ErrnoError(error).GetErrorText().CStr();
        while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back())) != 0) {
            reason.pop_back();
        }
        const XAString<char> text =
            XAString<char>(reason.c_str()) +
            (!inPart ? ""
             : outputs.InPlace()
                 ? " (the outputs are in place but not known to be on the disk: the next render "
                   "into one of their folders takes them to the disk and completes them)"
                 : " (the outputs are in place in part only: their journals stay, and the next "
                   "render into one of their folders completes them)");
        AddLine(filesReport.errors, failed + ": " + text);
        static_cast<void>(ReportWriteError(failed.CStr(), text.CStr()));
        if (!inPart) {
            keepSpares();
        }
        return false;
    }
    for (int32_t i = 0; i < members.GetCount(); ++i) {
        AddLine(filesReport.written, members[i]);
    }
    // An earlier folder that held what the render did not make was kept whole: a host that gave
    // the set says so itself, one that did not is told here.
    if (hostOutputs == nullptr) {
        for (const ReplaceSetKept& kept : outputs.Kept()) {
            const XAString<char> where(kept.keptAs.empty() ? kept.folder.c_str()
                                                           : kept.keptAs.c_str());
            RefuseOutput(where, RenderOutputSet::KeptWords(kept, [](const std::string& path) {
                                    return path;
                                }).c_str());
        }
    }
    // The outputs of an earlier render that did not finish are out of date now; they go
    // through the folders taken, a link there as a name.
    if (animation) {
        static_cast<void>(outputs.DeleteEntry(LinuxPath(PartialOutputName(renderControllerFile))));
    }
    if (movie) {
        static_cast<void>(outputs.DeleteEntry(LinuxPath(PartialOutputName(swfFile))));
    }
    return true;
}

XAString<char> LVorpaneRenderer::DropForeignPictures(const RenderOutputSet& outputs,
                                                     const std::string& folder) const {
    const TakenFolder* held = outputs.Folder(folder);
    if (held == nullptr) {
        return XAString<char>();
    }
    std::set<std::string> written;
    const XArray<XAString<char>>& names = renderState.writtenFrameNames;
    for (int32_t i = 0; i < names.GetCount(); ++i) {
        written.insert(MakePictureFileName(names[i].CStr()).CStr());
    }
    std::vector<std::string> foreign;
    if (const int error = outputs.FindForeign(
            folder,
            [&written](std::string_view name) { return written.count(std::string(name)) > 0; },
            foreign, SIZE_MAX);
        error != 0) {
        return ErrnoError(error).GetErrorText();
    }
    for (const std::string& name : foreign) {
        const TakenFolder::Entry kind = held->KindOf(name);
        const bool dropped = (kind == TakenFolder::Entry::Link ||
                              (kind == TakenFolder::Entry::File &&
                               OwnPictures(renderState.framePathStem).Takes(name))) &&
                             held->Delete(name) == 0;
        if (!dropped && kind != TakenFolder::Entry::None) {
            return XAString<char>("it holds '") + name.c_str() +
                   "', put there while the frames ran, which is no picture of this render (the "
                   "folder is kept apart with it, not put in the catalogue folder's place)";
        }
    }
    return XAString<char>();
}

void LVorpaneRenderer::KeepPartialOutputFiles(bool movie, bool animation, bool pictures) {
    // The host's frames stay where they were made, and so do the earlier outputs.
    RenderOutputSet& outputs = *CurrentOutputs();
    outputs.KeepApart();
    // Each partial file is written whole beside its output, then renamed to its ".partial" name
    // through the folder taken: a link at that name is replaced as a name, never written
    // through.
    const auto keep = [this, &outputs](LTmpFile& file, const XAFsName<char>& name) {
        KeepAsPartial(outputs, file, name);
    };
    if (movie) {
        const XAFsName<char> name = PartialOutputName(outputSettings.swfFile);
        static_cast<void>(swfOut.FinishIfSingleFrame());
        CError error;
        LTmpFile file;
        if (CloseMovieIn(outputs, file, error)) {
            keep(file, name);
        } else {
            ReportFileError(name, error);
        }
    }
    if (animation) {
        const XAFsName<char> name = PartialOutputName(renderState.renderControllerFile);
        LTmpFile file;
        const CError error = PrepareAnimationIn(outputs, file);
        if (error.IsError()) {
            ReportFileError(name, error);
        } else {
            keep(file, name);
        }
    }
    if (pictures) {
        AddLine(filesReport.partial,
                MakePictureFolderPath(PictureFolder(PictureStage::Partial).CStr()));
    }
}

bool LVorpaneRenderer::CloseMovieIn(const RenderOutputSet& outputs, LTmpFile& r_file,
                                    CError& r_error) {
    std::string name;
    if (const TakenFolder* folder = FolderOfOutput(outputs, outputSettings.swfFile, name)) {
        return swfOut.CloseToNewFileIn(r_error, r_file, *folder, name.c_str());
    }
    swfOut.Reset(false);
    r_error.Merge(FolderNotTakenError(outputSettings.swfFile));
    return false;
}

CError LVorpaneRenderer::PrepareAnimationIn(const RenderOutputSet& outputs, LTmpFile& r_file) {
    std::string name;
    if (const TakenFolder* folder =
            FolderOfOutput(outputs, renderState.renderControllerFile, name)) {
        return PrepareArchiveFileIn(
            *folder, name.c_str(),
            [this](LArchiveBase& archive) { WriteAnimationArchive(archive); }, r_file);
    }
    return FolderNotTakenError(renderState.renderControllerFile);
}

void LVorpaneRenderer::KeepAsPartial(RenderOutputSet& outputs, LTmpFile& file,
                                     const XAFsName<char>& name) {
    if (const int error =
            outputs.KeepFile(file.GetFolder(), file.GetFileNameIn().CStr(), LinuxPath(name));
        error != 0) {
        ReportFileError(name, ErrnoError(error));
        return;
    }
    file.Keep();
    AddLine(filesReport.partial, name);
}

void LVorpaneRenderer::ReportFileError(const XAString<char>& path, const CError& error) {
    const XAString<char> text = error.GetErrorText();
    AddLine(filesReport.errors, path + ": " + text);
    ReportWriteError(path.CStr(), text.CStr());
}
