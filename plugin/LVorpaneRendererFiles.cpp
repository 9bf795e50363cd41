// The render's files as one: the SWF movie, the controller's animation file and the frames'
// pictures change together, and only when the render ran to its end (see "The render's files" in
// LVorpaneRenderer.h). Every file goes through a new file beside its target that takes the
// target's place in one rename (SaveArchiveFile, LTmpFile), so that no failure or kill loses an
// earlier file.

#include "conversion/picture/PicFile.h"
#include "platform/host/Interface.h"
#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Find.h"
#include "platform/win/LastError.h"
#include "plugin/DeviceFileName.h"
#include "plugin/LVorpaneRenderer.h"
#include "system/defines/CError.h"
#include "system/defines/LArchiveFile.h"
#include "system/defines/LTmpFile.h"
#include "system/defines/SysTime.h"

#include <algorithm>
#include <new>
#include <string>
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

} // namespace

XAFsName<char> LVorpaneRenderer::PictureFolder(PictureStage stage) const {
    const XAFsName<char> stem(renderState.framePathStem);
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

void LVorpaneRenderer::BeginOutputFiles() {
    LRenderState& state = renderState;
    filesReport = RenderFilesReport();
    if (state.IsPreview()) {
        return;
    }
    state.expectedHostFrames = CountHostFrames(GetCOREInterface());
    // What writers that were killed in earlier renders left beside the outputs goes now: their
    // processes run no longer, so no save of theirs is in progress.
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
}

void LVorpaneRenderer::FinishOutputFiles() {
    const LRenderState& state = renderState;
    const bool movie = swfOut.IsOpen() && swfOut.GetFrameCount() > 0;
    const bool animation = outputSettings.controllerFileOutput != 0 && HasWrittenFrames();
    const bool pictures =
        state.outputs.Has(LRenderOutput::ControllerFile) && state.writtenFrameNames.GetCount() > 0;
    if (movie || animation || pictures) {
        if (!state.failed && state.hostFrameCount >= state.expectedHostFrames) {
            if (PutOutputFilesInPlace(movie, animation, pictures)) {
                static_cast<void>(LoadIntoDeviceMemory());
            }
        } else {
            KeepPartialOutputFiles(movie, animation, pictures);
        }
    }
    if (swfOut.IsOpen()) {
        swfOut.Shutdown();
    }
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
    if (!ready) {
        if (pictures) {
            AddLine(filesReport.partial,
                    MakePictureFolderPath(PictureFolder(PictureStage::Partial).CStr()));
        }
        return false;
    }

    // 2. The pictures into the catalogue, then the animation file that lists them and the movie
    //    into their places; the outputs of an earlier render that did not finish are out of
    //    date now.
    if (pictures) {
        MovePicturesInPlace();
    }
    const auto replace = [this](LTmpFile& file, const XAString<char>& target) {
        if (!file.ReplaceTarget()) {
            CError error;
            error.SetLastWin32Error();
            ReportFileError(target, error);
            return;
        }
        AddLine(filesReport.written, target);
        static_cast<void>(DeleteFileA(PartialOutputName(target).CStr()));
    };
    if (animation) {
        replace(animationFile, renderControllerFile);
    }
    if (movie) {
        replace(movieFile, swfFile);
    }
    return filesReport.errors.empty();
}

void LVorpaneRenderer::MovePicturesInPlace() {
    const XAFsName<char> from = PictureFolder(PictureStage::Partial);
    const XAFsName<char> to = PictureFolder(PictureStage::InPlace);
    const XArray<XAString<char>>& writtenFrameNames = renderState.writtenFrameNames;
    bool moved = true;
    for (int32_t i = 0; i < writtenFrameNames.GetCount(); ++i) {
        const char* name = writtenFrameNames[i].CStr();
        const XAFsName<char> target = MakePictureFilePath(name, to.CStr());
        // A picture name the render wrote twice has moved already.
        if (!MoveFileExA(MakePictureFilePath(name, from.CStr()).CStr(), target.CStr(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) &&
            GetLastError() != ERROR_FILE_NOT_FOUND) {
            CError error;
            error.SetLastWin32Error();
            ReportFileError(target, error);
            moved = false;
        }
    }
    const XAFsName<char> partial = MakePictureFolderPath(from.CStr());
    if (!moved) {
        AddLine(filesReport.partial, partial);
        return;
    }
    // The partial catalogue folder goes when nothing else is in it.
    static_cast<void>(LTmpFile::RemoveStaleFiles(partial.CStr()));
    static_cast<void>(RemoveDirectoryA(partial.CStr()));
    AddLine(filesReport.written, MakePictureFolderPath(to.CStr()));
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
