// The render's files as one: the SWF movie, the controller's animation file, the frames' pictures
// and the folders the host adds change together, and only when the render ran to its end (see
// "The render's files" in LVorpaneRenderer.h). Every file goes through a new file beside its
// target (SaveArchiveFile, LTmpFile); the new files and folders then take their targets' places
// as one replace set (platform/win/ReplaceSet.h), whose journal finishes the set when the program
// is killed on the way, so that no failure or kill loses an earlier output or leaves outputs of
// two renders side by side.

#include "conversion/picture/PicFile.h"
#include "platform/host/Interface.h"
#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Find.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "platform/win/ReplaceSet.h"
#include "plugin/DeviceFileName.h"
#include "plugin/LVorpaneRenderer.h"
#include "system/archive/CError.h"
#include "system/archive/LArchiveFile.h"
#include "system/files/FsLayer.h"
#include "system/files/LTmpFile.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <sys/stat.h>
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

// Deletes the picture files in the catalogue folder `catalogue`.
void DeletePictureFiles(const XAFsName<char>& catalogue) {
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA(
        catalogue.Combine((XAString<char>("*.") + kPicFileExtension).CStr()).CStr(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            static_cast<void>(DeleteFileA(catalogue.Combine(data.cFileName).CStr()));
        }
    } while (FindNextFileA(search, &data));
    static_cast<void>(FindClose(search));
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

// The error record of the errno value `code`, in the Win32 text the renderer's messages use.
CError ErrnoError(int code) noexcept {
    SetLastErrorFromErrno(code);
    CError error;
    error.SetLastWin32Error();
    return error;
}

// Why nothing may be written at the output `path` (a Linux path, a link followed): a FIFO, a
// device or a socket is there, which the render would replace (or block on). Empty when there
// is none; a folder where a file goes, or a file where a folder goes, is for the write itself
// to find and report.
XAString<char> SpecialFileAt(const std::string& path) {
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) ||
        S_ISDIR(info.st_mode)) {
        return XAString<char>();
    }
    const char* kind = S_ISFIFO(info.st_mode)                           ? "a FIFO"
                       : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                       : S_ISSOCK(info.st_mode)                         ? "a socket"
                                                                        : "no regular file";
    return XAString<char>("it is ") + kind +
           ", not a regular file or a folder (the render replaces only those)";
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
    if (!LockOutputFolders()) {
        // Nothing of this render goes into its folders: another render's, or not ready.
        outputSet.Release();
        state.outputs.Set(LRenderOutput::Swf, false);
        state.outputs.Set(LRenderOutput::ControllerFile, false);
        state.outputs.Set(LRenderOutput::DeviceMemory, false);
        return false;
    }
    // The folders are this render's now, and no journal stays in them that may need what
    // writers killed in earlier renders left beside the outputs: that goes (their processes run
    // no longer, so no save of theirs is in progress).
    if (state.outputs.Has(LRenderOutput::Swf)) {
        static_cast<void>(LTmpFile::RemoveStaleFiles(FolderOf(outputSettings.swfFile).CStr()));
    }
    if (state.outputs.Has(LRenderOutput::ControllerFile)) {
        static_cast<void>(LTmpFile::RemoveStaleFiles(FolderOf(state.renderControllerFile).CStr()));
        const XAFsName<char> catalogue =
            MakePictureFolderPath(PictureFolder(PictureStage::InPlace).CStr());
        const XAFsName<char> partial =
            MakePictureFolderPath(PictureFolder(PictureStage::Partial).CStr());
        static_cast<void>(LTmpFile::RemoveStaleFiles(catalogue.CStr()));
        static_cast<void>(LTmpFile::RemoveStaleFiles(partial.CStr()));
        // The pictures of an earlier render that did not finish would mix with this one's.
        DeletePictureFiles(partial);
    }
    state.filesBegun = true;
    return true;
}

bool LVorpaneRenderer::LockOutputFolders() {
    const LRenderState& state = renderState;
    // What the outputs are named (no special file may be there), the folders they go into
    // (locked, in this order) and the folders whose journals are finished.
    std::vector<XAString<char>> outputs;
    std::vector<XAFsName<char>> folders;
    std::vector<XAFsName<char>> rolled;
    if (state.outputs.Has(LRenderOutput::Swf)) {
        outputs.push_back(outputSettings.swfFile);
        folders.push_back(FolderOf(outputSettings.swfFile));
    }
    if (state.outputs.Has(LRenderOutput::ControllerFile)) {
        const XAFsName<char> catalogue =
            MakePictureFolderPath(PictureFolder(PictureStage::InPlace).CStr());
        outputs.push_back(state.renderControllerFile);
        outputs.push_back(catalogue);
        outputs.push_back(MakePictureFolderPath(PictureFolder(PictureStage::Partial).CStr()));
        folders.push_back(FolderOf(state.renderControllerFile));
        // A catalogue folder that is a link or a mount point holds its own journal.
        rolled.push_back(catalogue);
    }
    rolled.insert(rolled.begin(), folders.begin(), folders.end());
    bool ready = RefuseUnmappedDrives();
    for (const XAString<char>& output : outputs) {
        const XAString<char> special = SpecialFileAt(LinuxPath(output));
        if (!special.IsEmpty()) {
            RefuseOutput(output, special);
            ready = false;
        }
    }
    for (size_t i = 0; i < folders.size() && ready; ++i) {
        const std::string linux = LinuxPath(folders[i]);
        std::error_code failure;
        std::filesystem::create_directories(linux, failure);
        if (failure) {
            continue; // nothing can be written there: the writes say so
        }
        const int error = outputSet.LockFolder(linux);
        if (error == EWOULDBLOCK) {
            RefuseOutput(folders[i], "another render is writing into this folder (it holds the "
                                     "folder's lock): the folder is left to it");
            ready = false;
        } else if (error != 0) {
            RefuseOutput(folders[i], ErrnoError(error).GetErrorText());
            ready = false;
        }
    }
    for (size_t i = 0; i < rolled.size() && ready; ++i) {
        ready = RollForwardOutputs(rolled[i]);
    }
    return ready;
}

bool LVorpaneRenderer::RollForwardOutputs(const XAFsName<char>& folder) {
    const std::string linux = LinuxPath(folder);
    if (linux.empty()) {
        return true;
    }
    const ReplaceSetRollForward rolled = RollForwardReplaceSets(linux);
    for (const std::string& refused : rolled.refused) {
        GetCOREInterface()->Log()->LogEntry(
            SYSLOG_WARN, FALSE, kLogTitle,
            "The journal %s: it is refused and left as it is, and nothing it names was touched",
            refused.c_str());
    }
    if (rolled.sets > 0) {
        GetCOREInterface()->Log()->LogEntry(
            SYSLOG_WARN, FALSE, kLogTitle,
            "The outputs in '%s' of an earlier render that was stopped while it put them in "
            "place were completed",
            folder.CStr());
    }
    if (rolled.error == 0) {
        return true;
    }
    XAString<char> reason;
    if (!rolled.unrestored.empty()) {
        XAString<char> gone;
        for (const std::string& target : rolled.unrestored) {
            gone += XAString<char>(gone.IsEmpty() ? "'" : ", '") + target.c_str() + "'";
        }
        reason = XAString<char>("an earlier render's journal '") + rolled.failedPath.c_str() +
                 "' cannot be completed: the new files of " + gone +
                 " are gone; the folder is left as it was (delete the journal to write here "
                 "again)";
    } else {
        reason = XAString<char>("the outputs an earlier render left cannot be completed (") +
                 rolled.failedPath.c_str() + ": " + ErrnoError(rolled.error).GetErrorText() +
                 "); the folder is left as it was";
    }
    RefuseOutput(folder, reason);
    return false;
}

void LVorpaneRenderer::RefuseOutput(const XAString<char>& path, const XAString<char>& reason) {
    AddLine(filesReport.errors, path + ": " + reason);
    static_cast<void>(ReportWriteError(path.CStr(), reason.CStr()));
}

RenderOutputFolderJoin LVorpaneRenderer::AddOutputFolder(const std::string& staged,
                                                         const std::string& target) {
    if (renderState.open) {
        return {};
    }
    return outputSet.JoinHostFolder(staged, target);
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
    const bool hostFolders = state.filesBegun && !outputSet.HostFolders().empty();
    if (movie || animation || pictures || hostFolders) {
        if (finished) {
            if (PutOutputFilesInPlace(movie, animation, pictures)) {
                static_cast<void>(LoadIntoDeviceMemory());
            }
        } else {
            KeepPartialOutputFiles(movie, animation, pictures);
        }
    }
    if (state.outputs.Has(LRenderOutput::ControllerFile)) {
        // A render that wrote no picture leaves no empty partial catalogue folder of its own
        // (the first frame makes it); one that holds pictures stays.
        static_cast<void>(RemoveDirectoryA(
            MakePictureFolderPath(PictureFolder(PictureStage::Partial).CStr()).CStr()));
    }
    if (swfOut.IsOpen()) {
        swfOut.Shutdown();
    }
    // The set is in place (or kept apart): the folders are free for the next render.
    outputSet.Release();
}

bool LVorpaneRenderer::PutOutputFilesInPlace(bool movie, bool animation, bool pictures) {
    // 1. Every file written and on the disk beside its target; the first that fails stops the
    //    others, and nothing is replaced.
    const XAString<char>& swfFile = outputSettings.swfFile;
    LTmpFile movieFile;
    LTmpFile animationFile;
    bool ready = true;
    if (movie) {
        static_cast<void>(swfOut.FinishIfSingleFrame());
        CError error;
        if (!swfOut.CloseToNewFile(error, movieFile, swfFile.CStr(), true)) {
            ReportFileError(swfFile, error);
            ready = false;
        }
    }
    const XAString<char>& renderControllerFile = renderState.renderControllerFile;
    if (animation && ready) {
        const CError error = PrepareArchiveFile(
            renderControllerFile.CStr(), LSaveFolder::Create,
            [this](LArchiveBase& archive) { WriteAnimationArchive(archive); }, animationFile);
        if (error.IsError()) {
            ReportFileError(renderControllerFile, error);
            ready = false;
        }
    }
    const XAFsName<char> partial =
        MakePictureFolderPath(PictureFolder(PictureStage::Partial).CStr());
    const XAFsName<char> catalogue =
        MakePictureFolderPath(PictureFolder(PictureStage::InPlace).CStr());

    // 2. One set: the pictures' folder replaces the catalogue folder as a whole (no picture of
    //    an earlier, longer render stays), the animation file that lists them and the movie
    //    their targets, and the host's folders theirs; a kill on the way is finished by the next
    //    render (RollForwardOutputs). Each member is named as the report names it.
    ReplaceSet set;
    XArray<XAString<char>> members;
    const auto add = [&](int error, const XAString<char>& name) {
        if (error != 0 && ready) {
            ReportFileError(name, ErrnoError(error));
            ready = false;
        }
        // A member without memory for its name is left out of the report, not of the set.
        if (error == 0) {
            static_cast<void>(members.Append(name));
        }
    };
    // Picture names without a folder of pictures (none was written) move nothing.
    if (pictures && ready && FsCheckFolder(partial.AnsiToOem().CStr()) == 0) {
        add(set.AddFolder(LinuxPath(partial), LinuxPath(catalogue)), catalogue);
    }
    const auto addFile = [&](LTmpFile& file, const XAString<char>& target) {
        if (ready) {
            add(set.AddFile(LinuxPath(file), LinuxPath(file.GetTarget())), target);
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
    for (const LHostOutputFolder& folder : outputSet.HostFolders()) {
        if (ready) {
            add(set.AddFolder(folder.staged, folder.target), XAString<char>(folder.target.c_str()));
        }
    }
    if (ready) {
        if (const int error = set.Commit(); error != 0) {
            const XAString<char> failed(set.FailedPath().c_str());
            ReportFileError(set.JournalWritten()
                                ? failed + " (the outputs are in place in part only: their "
                                           "journal stays, and the next render into the folder "
                                           "completes them)"
                                : failed,
                            ErrnoError(error));
            for (const std::string& journal : set.Journals()) {
                AddLine(filesReport.inPart, XAString<char>(journal.c_str()));
            }
            ready = false;
        }
    }
    if (!ready) {
        if (pictures && !set.JournalWritten()) {
            AddLine(filesReport.partial, partial);
        }
        return false;
    }
    for (int32_t i = 0; i < members.GetCount(); ++i) {
        AddLine(filesReport.written, members[i]);
    }
    // The outputs of an earlier render that did not finish are out of date now.
    if (animation) {
        static_cast<void>(DeleteFileA(PartialOutputName(renderControllerFile).CStr()));
    }
    if (movie) {
        static_cast<void>(DeleteFileA(PartialOutputName(swfFile).CStr()));
    }
    return true;
}

void LVorpaneRenderer::KeepPartialOutputFiles(bool movie, bool animation, bool pictures) {
    if (movie) {
        const XAFsName<char> name = PartialOutputName(outputSettings.swfFile);
        static_cast<void>(swfOut.FinishIfSingleFrame());
        CError error;
        if (swfOut.Close(error, name.CStr(), true)) {
            AddLine(filesReport.partial, name);
        } else {
            ReportFileError(name, error);
        }
    }
    if (animation) {
        const XAFsName<char> name = PartialOutputName(renderState.renderControllerFile);
        const CError error =
            SaveArchiveFile(name.CStr(), LSaveFolder::Create,
                            [this](LArchiveBase& archive) { WriteAnimationArchive(archive); });
        if (error.IsError()) {
            ReportFileError(name, error);
        } else {
            AddLine(filesReport.partial, name);
        }
    }
    if (pictures) {
        AddLine(filesReport.partial,
                MakePictureFolderPath(PictureFolder(PictureStage::Partial).CStr()));
    }
}

void LVorpaneRenderer::ReportFileError(const XAString<char>& path, const CError& error) {
    const XAString<char> text = error.GetErrorText();
    AddLine(filesReport.errors, path + ": " + text);
    ReportWriteError(path.CStr(), text.CStr());
}
