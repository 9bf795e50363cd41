/*
 * Derives an output's default name in steps: the host's scene path, its base name or the fallback,
 * the controller's form where needed, then the extension.
 */
#include "plugin/RendererOutputNames.h"

#include "platform/host/Interface.h"
#include "plugin/DeviceFileName.h"
#include "system/base/StrHelpers.h"
#include "system/files/XAFsName.h"

XAString<char> DefaultOutputBaseName(const char* extension,
                                     const XAString<char>& sceneFileName) noexcept {
    XAString<char> name = XAFsName<char>(sceneFileName).GetBaseName();
    if (name.IsEmpty()) {
        name = kDefaultOutputBaseName;
    }
    // Runs after the fallback, so an unsaved scene's "Default" is passed through too; "ANI" also
    // matches, while "swf" keeps the scene's name as it is.
    if (StrEqualNoCase(extension, kControllerFileExtension)) {
        name = MakeDeviceCompatibleName(name);
    }
    return name;
}

XAString<char> SceneOutputBaseName(const char* extension) noexcept {
    return DefaultOutputBaseName(extension, CurrentSceneFileName());
}

XAString<char> SceneOutputFileName(const char* extension) noexcept {
    return XAFsName<char>(SceneOutputBaseName(extension)).AppendExtension(extension);
}

XAString<char> CurrentSceneFileName() noexcept {
    return XAString<char>(GetCOREInterface()->GetCurFilePath().c_str());
}
