// The three passes of a frame's line extraction on the 100k scenes of the project's shared test
// scenes (an independent tool's glTF exports, each with its camera), on a frame of 1024 x 1024
// with the default parameters: the scene collection, the triangle tree and the edge pass. The
// scenes are read when the program runs, from the folder VORPANE_SCENES names, else from
// `shared/scenes` beside the project's folder; a scene that is absent is reported as such.
// Importing is not timed.

#include "conversion/picture/LPic.h"
#include "host/HostScene.h"
#include "host/SceneImport.h"
#include "scene/ExtractLaserFrame.h"
#include "scene/LEmissionContext.h"
#include "scene/LLineExtractor.h"
#include "scene/MyRendererView.h"
#include "scene/NodeEnum.h"
#include "scene/RendINodeEnumFrame.h"
#include "scene/RendINodeEnumPass1.h"
#include "tests/scene/CameraView.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kFrame = 1024;

// The scenes (range(0)).
const char* const kScenes[] = {"spheres_100k", "knot_100k", "planes_100k", "boxes_100k"};

std::string SceneFolder() {
    const char* folder = std::getenv("VORPANE_SCENES");
    return folder != nullptr ? folder : VP_SHARED_SCENES;
}

// A scene imported once per run, with the request of its camera's frame.
struct LoadedScene {
    host::HostScene scene;
    LFrameRequest request;
    std::string error;
};

const LoadedScene& Scene(int64_t index) {
    static std::map<int64_t, std::unique_ptr<LoadedScene>> scenes;
    std::unique_ptr<LoadedScene>& loaded = scenes[index];
    if (!loaded) {
        loaded = std::make_unique<LoadedScene>();
        const std::string path = SceneFolder() + "/" + kScenes[index] + ".glb";
        host::ImportSummary summary;
        if (!std::filesystem::exists(path)) {
            loaded->error = path + " is absent (VORPANE_SCENES names the scenes' folder)";
        } else if (!host::ImportScene(path, loaded->scene.Root(), summary, loaded->error)) {
            loaded->error = "cannot import " + path + ": " + loaded->error;
        } else if (loaded->scene.FirstCamera() == nullptr) {
            loaded->error = path + " has no camera";
        } else {
            LFrameRequest& request = loaded->request;
            request.sceneRoot = loaded->scene.Root();
            request.viewParams = scene_fixtures::ViewFromCamera(loaded->scene.FirstCamera());
            request.rendParams.width = kFrame;
            request.rendParams.height = kFrame;
        }
    }
    return *loaded;
}

// How far a frame is run before the timed pass.
enum class Stage { Collection, Tree };

// The scene of range(0), or null when it cannot be had (the benchmark then says why).
const LoadedScene* Ready(benchmark::State& state) {
    const LoadedScene& scene = Scene(state.range(0));
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return nullptr;
    }
    state.SetLabel(kScenes[state.range(0)]);
    return &scene;
}

// The frame of one scene, set up and run up to a pass; its view lives with it.
class Frame {
public:
    explicit Frame(const LoadedScene& scene) : request(scene.request) {}

    void Setup() { walk = SetupLaserFrame(x, request, view); }
    void Collect() {
        RendINodeEnumPass1 pass(x, walk);
        EnumNodeTree(request.sceneRoot, pass);
        x.instances.Clear();
    }
    // The frame up to the collection or up to the tree.
    void Prepare(Stage last) {
        Setup();
        Collect();
        if (last == Stage::Tree) {
            (void)x.geometry.BuildTriangleTree();
        }
    }
    // Draws the frame's edges into a new picture; returns the context's counts.
    LFrameCounts Draw() {
        LPic picture;
        x.nodeNumber = 0;
        LEmissionContext context(x, &picture, x.geometry.visits);
        RendINodeEnumFrame edges(x, walk, context);
        EnumNodeTree(request.sceneRoot, edges);
        benchmark::DoNotOptimize(picture.GetCount());
        return {context.linesEmitted, context.clipSegmentCalls, context.limitedSearches};
    }

    LLineExtractor x;
    LFrameRequest request;
    MyRendererView view;
    LSceneWalk walk;
};

// "Pass 1...": the scene collection, stores reset first.
void BM_ExtractionCollect(benchmark::State& state) {
    const LoadedScene* scene = Ready(state);
    if (scene == nullptr) {
        return;
    }
    Frame frame(*scene);
    for (auto _ : state) {
        frame.Setup();
        frame.Collect();
    }
    state.SetItemsProcessed(state.iterations() * frame.x.geometry.faceData.GetCount());
    state.counters["clipTriangles"] = frame.x.geometry.clipTriangles.GetCount() - 1;
}

// "Prepare Tree...": the triangle tree over the collected clip triangles.
void BM_ExtractionTree(benchmark::State& state) {
    const LoadedScene* scene = Ready(state);
    if (scene == nullptr) {
        return;
    }
    Frame frame(*scene);
    frame.Prepare(Stage::Collection);
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame.x.geometry.BuildTriangleTree());
    }
    state.SetItemsProcessed(state.iterations() * (frame.x.geometry.clipTriangles.GetCount() - 1));
}

// "Rendering...": the edge pass into a new picture; items are the edges given to the emission,
// with the triangles each asks to cut it.
void BM_ExtractionEdges(benchmark::State& state) {
    const LoadedScene* scene = Ready(state);
    if (scene == nullptr) {
        return;
    }
    Frame frame(*scene);
    frame.Prepare(Stage::Tree);
    LFrameCounts counts;
    for (auto _ : state) {
        counts = frame.Draw();
    }
    state.SetItemsProcessed(state.iterations() * counts.lines);
    state.counters["clipSegmentPerLine"] =
        counts.lines > 0 ? static_cast<double>(counts.clipSegmentCalls) / counts.lines : 0.0;
}

BENCHMARK(BM_ExtractionCollect)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractionTree)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractionEdges)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
