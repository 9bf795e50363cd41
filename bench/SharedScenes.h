#pragma once

// The shared test scenes of the extraction benchmarks: an independent tool's glTF exports, each
// with its camera, in the folder VORPANE_SCENES names, else `shared/scenes` beside the project.

#include "host/HostScene.h"
#include "host/SceneImport.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

/// The folder the shared scenes are read from.
inline std::string SharedSceneFolder() {
    const char* folder = std::getenv("VORPANE_SCENES");
    return folder != nullptr ? folder : VP_SHARED_SCENES;
}

/// Imports the shared scene `name` (`<folder>/<name>.glb`) into `scene`. Returns "" when it was
/// imported and has a camera, else why not (absent, unreadable, no camera).
inline std::string ImportSharedScene(const std::string& name, host::HostScene& scene) {
    const std::string path = SharedSceneFolder() + "/" + name + ".glb";
    host::ImportSummary summary;
    std::string error;
    if (!std::filesystem::exists(path)) {
        return path + " is absent (VORPANE_SCENES names the scenes' folder)";
    }
    if (!host::ImportScene(path, scene.Root(), summary, error)) {
        return "cannot import " + path + ": " + error;
    }
    if (scene.FirstCamera() == nullptr) {
        return path + " has no camera";
    }
    return std::string();
}

/// The shared scene `name` imported once per run into a record `T` (its members `scene`, a
/// host::HostScene, and `error`, the text of ImportSharedScene); `prepare` runs once on a scene
/// that was imported.
template <class T, class Prepare>
const T& SharedSceneNamed(const std::string& name, Prepare prepare) {
    static std::map<std::string, std::unique_ptr<T>> scenes;
    std::unique_ptr<T>& loaded = scenes[name];
    if (!loaded) {
        loaded = std::make_unique<T>();
        loaded->error = ImportSharedScene(name, loaded->scene);
        if (loaded->error.empty()) {
            prepare(*loaded);
        }
    }
    return *loaded;
}
