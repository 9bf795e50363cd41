// Fuzz target: a file of another 3-D program through the whole import (ImportScene): the
// importer process reads it through Assimp within limits of 5 s and 512 MiB and hands it over in
// its byte form, and the host builds it. Whatever Assimp does with the file, a crash, a hang or
// a runaway allocation, the host must come back with either a scene whose meshes name only
// their own vertices or an error naming the file, and a parent left as it was.
//
// Input: a byte choosing the file's extension (SceneImportFormats.h), then the file.

#include "host/SceneImport.h"

#include "platform/host/TriObject.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/SceneImportFormats.h"
#include "tests/support/TempFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fuzz::Check;

/// The nodes below `root`, checking every mesh's faces against its vertices.
int CheckedNodes(INode* root) {
    int count = 0;
    std::vector<INode*> pending{root};
    while (!pending.empty()) {
        INode* node = pending.back();
        pending.pop_back();
        for (int i = 0; i < node->NumberOfChildren(); ++i) {
            pending.push_back(node->GetChildNode(i));
            ++count;
        }
        Object* object = node->GetObjectRef();
        if (object != nullptr && object->IsSubClassOf(triObjectClassID)) {
            const Mesh& mesh = static_cast<TriObject*>(object)->GetMesh();
            for (int f = 0; f < mesh.getNumFaces(); ++f) {
                for (int k = 0; k < 3; ++k) {
                    Check(mesh.getFace(f).getVert(k) < static_cast<DWORD>(mesh.getNumVerts()));
                }
            }
        }
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static const TempFolder folder;
    const std::string path = folder.PathOf(
        (std::string("input.") + fuzz::kImportExtensions[data[0] % fuzz::kImportExtensionCount])
            .c_str());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr);
    if (size > 1) {
        Check(std::fwrite(data + 1, 1, size - 1, file) == size - 1);
    }
    std::fclose(file);

    host::ImportOptions options;
    options.limits.seconds = 5;
    options.limits.mebibytes = 512;
    INode root;
    host::ImportSummary summary;
    std::string error;
    const bool imported = host::ImportScene(path, &root, summary, error, options);
    Check(imported == error.empty());
    if (imported) {
        Check(CheckedNodes(&root) == summary.nodes);
    } else {
        Check(error.rfind("cannot import '" + path + "': ", 0) == 0);
        Check(root.NumberOfChildren() == 0);
    }
    return 0;
}
