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
    std::vector<std::string> places;
    try {
        for (RenderOutputPlace& output : GetOutputs()) {
            places.push_back(std::move(output.path));
        }
    } catch (const std::bad_alloc&) {
    }
    return places;
}

std::vector<RenderOutputPlace> LVorpaneRenderer::GetOutputs() {
    const LRendererOutputSettings& settings = outputSettings;
    std::vector<RenderOutputPlace> places;
    try {
        const auto add = [&places](const XAString<char>& name, const char* what,
                                   RenderOutputPlace::Kind kind) {
            std::string place;
            if (!name.IsEmpty() && TranslatePath(name.CStr(), place)) {
                places.push_back({std::move(place), what, kind});
            }
        };
        constexpr RenderOutputPlace::Kind kFile = RenderOutputPlace::Kind::File;
        if (settings.swfOutput != 0 && !settings.swfFile.IsEmpty()) {
            add(settings.swfFile, "SWF movie", kFile);
            add(PartialOutputName(settings.swfFile), "partial SWF movie", kFile);
        }
        const XAString<char> stem = FramePathStemOf(settings.controllerFile);
        if (settings.controllerFileOutput != 0 && !stem.IsEmpty()) {
            add(settings.controllerFile, "controller's animation file", kFile);
            add(PartialOutputName(settings.controllerFile), "partial animation file", kFile);
            add(MakePictureFolderPath(PictureFolderOf(stem, PictureStage::InPlace).CStr()),
                "controller's catalogue folder", RenderOutputPlace::Kind::Folder);
            add(MakePictureFolderPath(PictureFolderOf(stem, PictureStage::Partial).CStr()),
                "partial catalogue folder", RenderOutputPlace::Kind::Folder);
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
