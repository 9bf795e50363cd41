// Loading scenes into the host program.
//
// BM_DescriptionNodes/N: a scene description of N nodes, a box every tenth, each hung below a node
// named before it (so every statement looks a name up), read into a fresh scene. Nodes per second
// is the rate, a growth series: the rate holds while the load grows linearly with its nodes (each
// look-up is one in the scene's table of names).
//
// BM_ImportScene/i: the 1M scenes of the project's shared test scenes through the whole import:
// the importer process reads the file through Assimp and hands it over a pipe, the host builds its
// nodes (welding, smoothing groups, materials). Triangles per second is the rate. The scenes are
// read from the folder VORPANE_SCENES names, else `shared/scenes` beside the project; an absent
// scene is said to be absent.

#include "bench/BenchTable.h"
#include "bench/SharedScenes.h"
#include "host/SceneDescription.h"
#include "platform/host/Interface.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

void BM_DescriptionNodes(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i % 10 == 0 ? "box N" : "node N") + std::to_string(i) +
                (i % 10 == 0 ? " 1 1 1" : "") +
                (i > 0 ? " parent N" + std::to_string(i / 2) : std::string()) + "\n";
    }
    const host::DescriptionOptions options;
    for (auto _ : state) {
        GetCOREInterface()->ResetScene();
        host::HostScene scene;
        GetCOREInterface()->SetRootNode(scene.Root());
        std::string error;
        if (!host::ReadSceneDescription(text, "/bench/nodes.vpscene", scene, options, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    GetCOREInterface()->ResetScene();
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel("nodes");
}
BENCHMARK(BM_DescriptionNodes)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);
VP_BENCHMARK_BASELINE(BM_DescriptionNodes, BM_DescriptionNodes);

const char* const kMillionScenes[] = {"spheres_1M", "knot_1M", "planes_1M", "boxes_1M"};

void BM_ImportScene(benchmark::State& state) {
    const char* name = kMillionScenes[state.range(0)];
    const std::string path = SharedSceneFolder() + "/" + name + ".glb";
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(
            (path + " is absent (VORPANE_SCENES names the scenes' folder)").c_str());
        return;
    }
    int64_t faces = 0;
    for (auto _ : state) {
        INode root;
        host::ImportSummary summary;
        std::string error;
        if (!host::ImportScene(path, &root, summary, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        faces = summary.faces;
    }
    state.SetItemsProcessed(state.iterations() * faces);
    state.SetLabel(std::string(name) + ", triangles");
}
BENCHMARK(BM_ImportScene)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
