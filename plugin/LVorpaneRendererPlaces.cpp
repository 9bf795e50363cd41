// Where a final render writes, as far as the host and the render itself must know before it
// writes anything: the places it replaces (GetOutputPlaces), which the host holds against the
// files it reads, and output names whose drive stands for no folder here, which are refused
// rather than written at the top of the file system (RefuseUnmappedDrives).

#include "conversion/picture/PicFile.h"
#include "platform/win/Path.h"
#include "plugin/LVorpaneRenderer.h"

#include <new>

XAString<char> LVorpaneRenderer::FramePathStemOf(const XAString<char>& controllerFile) {
    if (controllerFile.IsEmpty()) {
        return XAString<char>();
    }
    const XAFsName<char> path(controllerFile);
    return XAString<char>(path.GetDirectory().Combine(path.GetBaseName().CStr()));
}

std::vector<std::string> LVorpaneRenderer::GetOutputPlaces() {
    const LRendererOutputSettings& settings = outputSettings;
    std::vector<XAString<char>> names;
    std::vector<std::string> places;
    try {
        if (settings.swfOutput != 0 && !settings.swfFile.IsEmpty()) {
            names.push_back(settings.swfFile);
            names.push_back(PartialOutputName(settings.swfFile));
        }
        const XAString<char> stem = FramePathStemOf(settings.controllerFile);
        if (settings.controllerFileOutput != 0 && !stem.IsEmpty()) {
            names.push_back(settings.controllerFile);
            names.push_back(PartialOutputName(settings.controllerFile));
            for (const PictureStage stage : {PictureStage::InPlace, PictureStage::Partial}) {
                names.push_back(MakePictureFolderPath(PictureFolderOf(stem, stage).CStr()));
            }
        }
        for (const XAString<char>& name : names) {
            std::string place;
            if (!name.IsEmpty() && TranslatePath(name.CStr(), place)) {
                places.push_back(std::move(place));
            }
        }
    } catch (const std::bad_alloc&) {
    }
    return places;
}

bool LVorpaneRenderer::RefuseUnmappedDrives() {
    const LRenderState& state = renderState;
    bool ready = true;
    const auto refuse = [&](const XAString<char>& name) {
        const char drive = UnmappedDriveOf(name.CStr());
        if (drive == 0) {
            return;
        }
        const char letter[] = {drive, '\0'};
        // No ": " in the reason: the report's line is "<name>: <reason>".
        RefuseOutput(name, XAString<char>("its drive '") + letter +
                               ":' stands for no folder here, and nothing is written at the top "
                               "of the file system in its place; set VORPANE_DRIVE_" +
                               letter + " to the folder the drive stands for");
        ready = false;
    };
    if (state.outputs.Has(LRenderOutput::Swf)) {
        refuse(outputSettings.swfFile);
    }
    if (state.outputs.Has(LRenderOutput::ControllerFile)) {
        refuse(state.renderControllerFile);
    }
    return ready;
}
