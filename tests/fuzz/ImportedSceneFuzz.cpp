// Fuzz target: the host's side of the importer's pipe: the byte form of a scene as the importer
// process writes it (DecodeImportedScene), and, when it reads, the scene built from it
// (BuildImportedScene). An importer that Assimp's bugs have taken over may write anything; the
// reader must refuse what is not a whole, consistent scene with an error, and the builder must
// build what is, or refuse it leaving its parent as it was.
//
// Input: the bytes on the pipe.

#include "host/ImportedScene.h"

#include "host/SceneImport.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::ImportedScene scene;
    std::string refusal;
    std::string error;
    const bool read = host::DecodeImportedScene(data, size, scene, refusal, error);
    Check(read == (refusal.empty() && error.empty()));
    if (!read) {
        return 0;
    }
    INode root;
    host::ImportSummary summary;
    const bool built =
        host::BuildImportedScene(scene, &root, host::ImportOptions(), summary, error);
    Check(built == error.empty());
    Check(built || root.NumberOfChildren() == 0);
    return 0;
}
