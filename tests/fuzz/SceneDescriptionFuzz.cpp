// Fuzz target: the scene-description reader (ReadSceneDescription) over a text, building the
// scene it describes: primitives, materials, cameras, lights, nodes, keys, pipeline steps and
// settings. Imports are off and no plug-in is loaded, so `import` and `modifier` fail as
// statements. Texts of more than 4096 bytes, or with more than four segment counts, are passed
// over: a description may ask for any number of large meshes, and that is no fault.
//
// Input: the description's text.

#include "host/SceneDescription.h"

#include "platform/host/Interface.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

/// Stops the fuzzer when the reader breaks its own rules.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    int segments = 0;
    for (size_t at = text.find("segments"); at != std::string::npos;
         at = text.find("segments", at + 1)) {
        ++segments;
    }
    if (segments > 4) {
        return 0;
    }
    Interface* core = GetCOREInterface();
    core->ResetScene();
    SetFrameRate(30);
    AnimateOff();
    {
        host::HostScene scene;
        core->SetRootNode(scene.Root());
        host::DescriptionOptions options;
        options.allowImport = false;
        std::string error;
        const bool read =
            host::ReadSceneDescription(text, "/fuzz/input.vpscene", scene, options, error);
        Check(read == error.empty());
        Check(read || error.rfind("/fuzz/input.vpscene:", 0) == 0);
        Check(!Animating());
        // Every mesh the description made evaluates through its pipeline.
        static_cast<void>(host::CountScene(scene, core->GetTime()));
    }
    core->ResetScene();
    return 0;
}
